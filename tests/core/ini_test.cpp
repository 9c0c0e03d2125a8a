/*
 * Exercises INIFile: parsing text into named sections of keyed or bare entries, the stdout
 * warnings for malformed lines, Value conversions between text, float, bool and integer types,
 * section lookup and insertion, and a save-then-load round trip through a temporary directory. The
 * describe helper flattens a parsed file into one comparable string, and CaptureStdout collects
 * what the parser prints during each case. The last test parses every prefix of a sample file and
 * seeded random noise, accepting only the three known messages.
 */
#include "lumtar/core/ini.h"
#include "lumtar/core/random.h"

#include "support/capture.h"
#include "support/tempdir.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using lumtar::INIFile;
using lumtar::test::CaptureStdout;
using lumtar::test::TempDir;
using Value = INIFile::Value;

namespace {

// One line per section in slot order: "[name] key=text | bare | ...".
std::string describe(const INIFile& ini) {
    std::string out;
    // Sections come out in storage order, not file order: the sample file lists video before
    // audio, yet audio is described first.
    for (const auto& pair : ini.getSections()) {
        out += "[" + pair.value->getName() + "]";
        for (const auto& entry : pair.value->getEntries()) {
            const char* text = entry.value.getText();
            // An entry with a null key is a bare line, shown as " |text"; a null text shows as
            // "null".
            out += entry.key ? std::string(" ") + entry.key + "=" : std::string(" |");
            out += text ? text : "null";
        }
        out += "\n";
    }
    return out;
}

// A sample file with comments after values, spaces around names and keys, a key with an inner
// space, and a bare line.
const char* const Settings = "; settings written by hand\n"
                             "[video]\n"
                             "width = 1280   ; the window\n"
                             "height=720\n"
                             "fullscreen = yes # comment\n"
                             "\n"
                             "[ audio ]\n"
                             "  volume = 0.75\n"
                             "device name = default output\n"
                             "plain line\n";

} // namespace

TEST(INIFile, ParsesLinesAndReportsFaults) {
    struct Case {
        const char* what;
        const char* text;
        const char* sections;
        const char* printed;
    } cases[] = {
        {"header blanks", "[ video ]\nk = v\n", "[video] k=v\n", ""},
        {"short names", "[ok]\n[x]\na = 1\n[]\nb = 2\n", "[ok] a=1 b=2\n",
         "Invalid ini section name\nInvalid ini section name\n"},
        {"unclosed header", "[ok]\n[video\nc = 3\n", "[ok] c=3\n", "Expected ']' for ini section\n"},
        {"unclosed at end", "[ok]\n[vid", "[ok]\n", "Expected ']' for ini section\n"},
        {"comment after value", "[sec]\nwidth = 1280   ; note\n", "[sec] width=1280\n", ""},
        {"empty values", "[sec]\nwidth=\nwidth = ;x\n", "[sec]\n", ""},
        {"no name", "[sec]\n= 5\n  = 6\n", "[sec]\n",
         "INI Warning: found '=' with no name\nINI Warning: found '=' with no name\n"},
        {"inner spaces", "[sec]\nkey name = some value\n", "[sec] key name=some value\n", ""},
        {"bare lines", "[sec]\nab\nc\n  de  # x\n", "[sec] |ab |de  \n", ""},
        {"repeated key", "[sec]\nk = 1\nj = 0\nk = 2\n", "[sec] k=2 j=0\n", ""},
        {"repeated binding", "[input]\nk = 1\nj = 0\nk = 2\n", "[input] k=1 j=0 k=2\n", ""},
        {"repeated header", "[sec]\na = 1\n[tt]\n[sec]\nb = 2\n", "[sec] a=1 b=2\n[tt]\n", ""},
        {"quotes kept", "[sec]\nq = \"x y\"\n", "[sec] q=\"x y\"\n", ""},
        {"equals in value", "[sec]\nk = a=b\n", "[sec] k=a=b\n", ""},
        {"before any section", "\xEF\xBB\xBFstray = 1\nbare\n= 2\n[sec]\nk = v\n", "[sec] k=v\n", ""},
        {"header rest ignored", "[sec] trailing words\nk = v", "[sec] k=v\n", ""},
        {"crlf", "[sec]\r\nk = v\r\nab\r\n", "[sec] k=v |ab\n", ""},
        {"blank only", " \t\r\n", "", ""},
    };
    // From the table: a header name needs at least two characters, and after a rejected or
    // unclosed header, entries keep going into the previous section. Empty values, nameless '='
    // lines and one-character bare lines are dropped, while trailing spaces before a comment stay
    // in a bare line. A repeated key replaces in place, except in section input, where each copy
    // is kept. Text before the first section is ignored without a message.
    for (const Case& c : cases) {
        // Capture starts before parse, so every message it prints is compared with printed.
        CaptureStdout capture;
        INIFile ini = INIFile::parse(c.text);
        EXPECT_EQ(capture.stop(), c.printed) << c.what;
        EXPECT_EQ(describe(ini), c.sections) << c.what;
    }
}

TEST(INIFile, LongNamesAndKeysAreKeptWhole) {
    // A 40-character section name and a 200-character key show that neither is cut to a fixed
    // length.
    std::string name(40, 's'), key(200, 'k');
    INIFile ini = INIFile::parse(("[" + name + "]\n" + key + " = 1\n").c_str());
    ASSERT_TRUE(ini.hasSection(name.c_str()));
    EXPECT_EQ(ini.getSection(name.c_str()).getName(), name);
    EXPECT_EQ(ini.getSection(name.c_str()).get(key.c_str()).getInt(), 1);
}

TEST(INIFile, ValueConversionsByType) {
    struct Case {
        Value value;
        float asFloat;
        bool asBool;
        int32_t asInt;
        uint32_t asUnsigned;
        const char* asText;
    } cases[] = {
        {Value("12.75"), 12.75f, false, 12, 12u, "12.75"},
        {Value("1"), 1.0f, true, 1, 1u, "1"},
        {Value("true"), 0.0f, true, 0, 0u, "true"},
        {Value("TRUE"), 0.0f, false, 0, 0u, "TRUE"},
        {Value("Yes"), 0.0f, false, 0, 0u, "Yes"},
        {Value::borrow("yes"), 0.0f, true, 0, 0u, "yes"},
        {Value("4000000000"), 4e9f, false, 2147483647, 4000000000u, "4000000000"},
        {Value("-1"), -1.0f, false, -1, 4294967295u, "-1"},
        {Value(), 0.0f, false, 0, 0u, nullptr},
        {Value::borrow(nullptr), 0.0f, false, 0, 0u, nullptr},
        {Value(-2.75f), -2.75f, true, -2, 4294967294u, "-2.750000"},
        {Value(10000.5f), 10000.5f, true, 10000, 10000u, "10000.500000"},
        {Value(-3e38f), -3e38f, true, -2147483647 - 1, 0u, nullptr},
        {Value(0.0f), 0.0f, false, 0, 0u, "0.000000"},
        {Value(true), 1.0f, true, 1, 1u, "true"},
        {Value(false), 0.0f, false, 0, 0u, "false"},
        {Value(int32_t(-7)), -7.0f, true, -7, 4294967289u, "-7"},
        {Value(uint32_t(4000000000u)), 4e9f, true, -294967296, 4000000000u, "4000000000"},
    };
    // Text converts by parsing, and only "1" and lower-case "true" or "yes" read as true. Too
    // large a text clamps as int but not as unsigned. Floats truncate toward zero and clamp.
    // Negative numbers mostly wrap when read as unsigned, though -3e38 gives 0, and unsigned 4e9
    // wraps to -294967296 as int. getDouble always matches the float result.
    for (Case& c : cases) {
        const char* label = c.asText ? c.asText : "?";
        EXPECT_EQ(c.value.getFloat(), c.asFloat) << label;
        EXPECT_EQ(c.value.getDouble(), double(c.asFloat)) << label;
        EXPECT_EQ(c.value.getBool(), c.asBool) << label;
        EXPECT_EQ(c.value.getInt(), c.asInt) << label;
        EXPECT_EQ(c.value.getUnsigned(), c.asUnsigned) << label;
        // Only the two text types return a pointer from getText.
        bool isText = c.value.type == Value::OwnedText || c.value.type == Value::BorrowedText;
        if (!isText) {
            EXPECT_EQ(c.value.getText(), nullptr);
        }
        // toString builds text for non-text types; a text value with no text stays null.
        const char* text = c.value.toString();
        if (c.asText) {
            EXPECT_STREQ(text, c.asText);
        } else if (isText) {
            EXPECT_EQ(text, nullptr);
        }
    }
    // The "%f" text of a large float is written whole.
    Value big(-3e38f);
    EXPECT_STREQ(big.toString(), "-300000000549775575777803994281145270272.000000");

    // setType after updateText drops the cached text, so the value is then read as unsigned.
    Value changed(int32_t(5));
    changed.updateText();
    changed.setType(Value::Unsigned);
    EXPECT_EQ(changed.text, nullptr);
    EXPECT_EQ(changed.getUnsigned(), 5u);
    // A type number the Value does not know reads as zero and false.
    Value unknown(int32_t(5));
    unknown.setType(9);
    EXPECT_EQ(unknown.getFloat(), 0.0f);
    EXPECT_FALSE(unknown.getBool());
    EXPECT_EQ(unknown.getInt(), 0);
}

TEST(INIFile, SectionEntries) {
    INIFile ini;
    // operator[] creates the section on first use, and addSection with the same name returns that
    // same object.
    INIFile::Section& s = ini["input"];
    EXPECT_EQ(&ini.addSection("input"), &s);
    // Reading a missing key through operator[] adds an empty entry whose text is null.
    Value& first = s["first"];
    EXPECT_EQ(first.getText(), nullptr);
    for (int i = 0; i < 1000; ++i) s.set(("key" + std::to_string(i)).c_str(), Value(int32_t(i)));
    first = Value("still here"); // entries do not move as more are added
    EXPECT_STREQ(s.get("first").getText(), "still here");

    // add appends even when the key exists, and get returns the first match.
    s.add("bind", Value("a"));
    s.add("bind", Value("b"));
    EXPECT_STREQ(s.get("bind").getText(), "a");
    // set rewrites only that first match, so both bind entries remain.
    s.set("bind", Value(int32_t(3)));
    EXPECT_EQ(s.get("bind").getInt(), 3);
    size_t binds = 0;
    for (const auto& entry : s.getEntries()) binds += entry.key && std::strcmp(entry.key, "bind") == 0;
    EXPECT_EQ(binds, 2u);
    EXPECT_EQ(s["key7"].getInt(), 7);

    EXPECT_FALSE(s.has("absent"));
    // All missing keys return one shared empty value, so its address is the same for any absent
    // name.
    EXPECT_EQ(&s.get("absent"), &s.get("other absent"));
    EXPECT_EQ(s.get("absent").getText(), nullptr);
    EXPECT_FALSE(ini.hasSection("absent"));
    // getSection on a missing name returns an empty, unnamed section without creating it.
    const INIFile::Section& none = ini.getSection("absent");
    EXPECT_EQ(none.getName(), "");
    EXPECT_TRUE(none.getEntries().empty());
    EXPECT_FALSE(ini.hasSection("absent"));

    // Move construction and move assignment carry the sections over, and assignment drops what
    // other held.
    INIFile moved(std::move(ini));
    EXPECT_TRUE(moved.hasSection("input"));
    INIFile other = INIFile::parse("[other]\nk = v\n");
    other = std::move(moved);
    EXPECT_TRUE(other.hasSection("input"));
    EXPECT_FALSE(other.hasSection("other"));
}

TEST(INIFile, SavesEveryTypeAndReadsBack) {
    TempDir dir;
    INIFile ini;
    INIFile::Section& s = ini["values"];
    s.set("text", Value("some text"));
    s.set("borrowed", Value::borrow("lent"));
    s.set("float", Value(0.5f));
    s.set("large", Value(10000.5f));
    s.set("on", Value(true));
    s.set("off", Value(false));
    s.set("int", Value(int32_t(-12)));
    s.set("unsigned", Value(uint32_t(4000000000u)));
    // A null key adds a bare line, which is saved as its text alone.
    s.add(nullptr, Value("bare line"));
    s.add("twice", Value("1"));
    s.add("twice", Value("2"));
    // An entry made without a value is saved as "empty = " and, being empty, is dropped on reload.
    s["empty"];
    ini["second"]["k"] = Value("v");

    // The file already exists with other content, so save must replace it.
    std::string path = dir.write("settings.ini", "old");
    ASSERT_TRUE(ini.save(path.c_str()));
    std::string written = dir.read("settings.ini");
    // Entries are written in insertion order as "key = value", floats in shortest form rather than
    // %f, and each section ends with a blank line.
    EXPECT_NE(written.find("[values]\n"
                           "text = some text\n"
                           "borrowed = lent\n"
                           "float = 0.5\n"
                           "large = 10000.5\n"
                           "on = true\n"
                           "off = false\n"
                           "int = -12\n"
                           "unsigned = 4000000000\n"
                           "bare line\n"
                           "twice = 1\n"
                           "twice = 2\n"
                           "empty = \n"
                           "\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("[second]\nk = v\n\n"), std::string::npos) << written;

    INIFile back = INIFile::load(path.c_str());
    const INIFile::Section& v = back.getSection("values");
    EXPECT_EQ(v.get("unsigned").getUnsigned(), 4000000000u);
    EXPECT_EQ(v.get("large").getFloat(), 10000.5f);
    EXPECT_TRUE(v.get("on").getBool());
    EXPECT_EQ(v.get("int").getInt(), -12);
    // Section values is not input, so on reload the second twice replaces the first.
    EXPECT_STREQ(v.get("twice").getText(), "2");
    EXPECT_FALSE(v.has("empty"));
    EXPECT_STREQ(back.getSection("second").get("k").getText(), "v");

    // save reports failure both for a path in a missing folder and for a path that is a directory.
    EXPECT_FALSE(ini.save(dir.file("no/such/folder/x.ini").c_str()));
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(ini.save(dir.file("folder").c_str()));
}

TEST(INIFile, LoadAcceptsCrlfAndMissingFiles) {
    TempDir dir;
    std::string crlf;
    // Rewrites every newline as CRLF to check that load treats both line endings alike.
    for (const char* c = Settings; *c; ++c) crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    INIFile lf = INIFile::load(dir.write("lf.ini", Settings).c_str());
    INIFile dos = INIFile::load(dir.write("crlf.ini", crlf).c_str());
    EXPECT_EQ(describe(dos), describe(lf));
    // The expected text shows the trimming: "[ audio ]" becomes audio, "  volume" loses its
    // indent, and values lose trailing comments and spaces.
    EXPECT_EQ(describe(lf), "[audio] volume=0.75 device name=default output |plain line\n"
                            "[video] width=1280 height=720 fullscreen=yes\n");

    // A missing file and a null text both give an empty INIFile and print nothing.
    CaptureStdout capture;
    EXPECT_EQ(describe(INIFile::load(dir.file("missing.ini").c_str())), "");
    EXPECT_EQ(describe(INIFile::parse(nullptr)), "");
    EXPECT_EQ(capture.stop(), "");
}

// Every prefix of a valid file and random bytes parse without faults, printing only the
// parser's own messages.
TEST(INIFile, PrefixesAndNoiseParseSafely) {
    // Strips every copy of each known message; anything left over was an unexpected print.
    auto onlyKnownMessages = [](std::string printed) {
        for (const char* known : {"Expected ']' for ini section\n", "Invalid ini section name\n",
                                  "INI Warning: found '=' with no name\n"}) {
            for (size_t at; (at = printed.find(known)) != std::string::npos;)
                printed.erase(at, std::strlen(known));
        }
        return printed.empty();
    };
    std::string text = Settings;
    // Covers every prefix, from the empty string to the whole sample.
    for (size_t length = 0; length <= text.size(); ++length) {
        CaptureStdout capture;
        INIFile ini = INIFile::parse(text.substr(0, length).c_str());
        EXPECT_TRUE(onlyKnownMessages(capture.stop())) << length;
        // The audio section exists once the prefix holds its closing bracket: "[ audio ]" has nine
        // characters, so the ']' sits at find + 8 and length must exceed that.
        EXPECT_EQ(ini.hasSection("audio"), length > text.find("[ audio ]") + 8) << length;
    }
    // A fixed seed keeps the noise the same on each run.
    lumtar::srand(99);
    const char alphabet[] = "[]=#; \t\r\nab";
    for (int round = 0; round < 3000; ++round) {
        std::string noise;
        for (int i = lumtar::rand() % 64; i > 0; --i) {
            int r = lumtar::rand();
            // Odd draws pick a character from a set weighted toward INI syntax, and even draws
            // take any byte from r >> 3; sizeof alphabet - 1 leaves out the terminator.
            char c = r & 1 ? alphabet[r % (sizeof alphabet - 1)] : char(r >> 3);
            // Zero bytes are skipped because they would end the C string passed to parse.
            if (c) noise += c;
        }
        CaptureStdout capture;
        INIFile ini = INIFile::parse(noise.c_str());
        EXPECT_TRUE(onlyKnownMessages(capture.stop())) << noise;
    }
}
