// The console: standard output in its lines and in the log, running lines (commands, expressions,
// assignments), completion, the band's slide and the editing of the input line.
#include "lumtar/core/gamestate.h"
#include "lumtar/gui/console.h"
#include "lumtar/script/expression.h"

#include "support/capture.h"
#include "support/fakeinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;

namespace {

// Key codes, not scan codes: key() writes them straight into the input's key state and typed-key
// list instead of going through fake.press, which takes set-1 scan codes and maps them with
// Input::getKeyCode.
constexpr int Toggle = 60, Backspace = 63, Tab = 64, Enter = 67, Delete = 77, Home = 78, End = 79;
constexpr int Left = 82, Right = 83, Up = 84, Down = 85;

// The console's lines, oldest first.
std::vector<std::string> linesOf(const Console& console) {
    std::vector<std::string> lines;
    const script::TextRing& ring = console.getOutput();
    // Age count - 1 is the oldest line and age 0 the newest, so walking down to 0 gives the lines
    // oldest first; a null line is kept as an empty string so positions still line up.
    for (int i = ring.count() - 1; i >= 0; --i) {
        const char* line = Console::newest(ring, i);
        lines.push_back(line ? line : "");
    }
    return lines;
}

// The capture is declared before the console, and members are built in declaration order, so
// stdout is already captured when the console's constructor prints "Buffer initialised", which the
// log expectations below include.
struct ConsoleFixture : ::testing::Test {
    // One update in which the key went down with that character.
    void key(int code, char character = 0) {
        fake.next();
        // The fields are set by hand, so the code and the character are independent: key(1, 'a')
        // types 'a' whatever the code, and key(Left) types nothing because the character is 0.
        fake.input.lastKey = code;
        fake.input.lastChar = character;
        fake.input.typedKeys.push_back({code, character});
        fake.input.keyState[code] |= Input::KeyWentDown;
        console.update();
    }
    void type(const char* text) {
        // Every character goes in under code 1; KeysEditTheLine shows that the code does not
        // matter for typing, only the character.
        for (const char* c = text; *c; ++c) key(1, *c);
    }
    void idle(int updates = 1) {
        for (int i = 0; i < updates; ++i) {
            fake.next();
            console.update();
        }
    }
    // Opens the band all the way.
    void open() {
        key(Toggle, '`');
        // Each update after the toggle adds 24 pixels, so sixteen updates reach 384 and the
        // seventeenth is held at the band's full 400.
        idle(17);
    }

    FakeInput fake{640, 480};
    CaptureStdout log;
    // No font, a 640 x 400 band, and 32 kept output lines, which is the limit
    // AThousandLinesBetweenTwoUpdatesAreAllKept checks.
    Console console{nullptr, Point(640, 400), 32};
};

using ConsoleOutput = ConsoleFixture;

TEST_F(ConsoleOutput, TheLogReachesTheConsoleAtItsNextUpdate) {
    EXPECT_TRUE(linesOf(console).empty());
    // Nothing shows in the console until the idle() below, because printed text only reaches its
    // lines when the console updates.
    std::printf("first\n\x1b[32mgreen\x1b[0m\n\x1b no colour end\nno newline");
    idle();
    // A colour code at the start of a line is dropped but one later in the line stays, a lone
    // escape byte is dropped without the blank after it, and a last line with no newline still
    // arrives. The log keeps the raw bytes.
    EXPECT_EQ(linesOf(console), (std::vector<std::string>{"Buffer initialised", "first", "green\x1b[0m",
                                                          " no colour end", "no newline"}));
    EXPECT_EQ(log.text(), "Buffer initialised\nfirst\n\x1b[32mgreen\x1b[0m\n\x1b no colour end\nno newline");
}

// Far more than the stream buffers between two updates: every line in the log and in order, the
// newest 32 in the console.
TEST_F(ConsoleOutput, AThousandLinesBetweenTwoUpdatesAreAllKept) {
    idle();
    // Drops "Buffer initialised" and anything else already captured, so the log holds only the
    // thousand lines that follow.
    log.take();
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        std::printf("line %d of the log\n", i);
        expected += "line " + std::to_string(i) + " of the log\n";
    }
    idle();
    const std::vector<std::string> lines = linesOf(console);
    ASSERT_EQ(lines.size(), 32u);
    // Of 1000 lines, only the newest 32 remain, numbers 999 - 31 = 968 through 999; "Buffer
    // initialised" has been pushed out too.
    EXPECT_EQ(lines.front(), "line 968 of the log");
    EXPECT_EQ(lines.back(), "line 999 of the log");
    EXPECT_EQ(log.text(), expected);
}

TEST_F(ConsoleOutput, ALongLineStaysOneLine) {
    const std::string line(20000, 'x');
    std::printf("%s\n", line.c_str());
    idle();
    EXPECT_EQ(linesOf(console).back(), line);
}

TEST_F(ConsoleOutput, EveryConsoleSeesTheOutputWhileItLives) {
    // The second console prints its own "Buffer initialised", which the first one also gets; after
    // the delete, "one" reaches only the first.
    auto* second = new Console(nullptr, Point(10, 10), 4);
    std::printf("both\n");
    delete second;
    std::printf("one\n");
    idle();
    EXPECT_EQ(linesOf(console),
              (std::vector<std::string>{"Buffer initialised", "Buffer initialised", "both", "one"}));
}

using ConsoleLines = ConsoleFixture;

TEST_F(ConsoleLines, LinesRunCommandsOrExpressions) {
    std::vector<std::string> arguments;
    console.addFunction("echo", "Say it",
                        [&](const char* text) { arguments.push_back(text ? text : "(null)"); });
    std::vector<std::string> assigned;
    console.eventVariableChanged = [&](const script::VariableName& name) {
        assigned.push_back(name.toString());
    };
    // Starts at 1280 so that the later "video.width * 2 = 1280" holds only if the assignment to
    // 640 in between took effect (640 x 2).
    console.getVariables().getOrCreatePath("video.width").setInt(1280);
    // A line whose first word is a command runs it with the rest after the blanks that follow the
    // word, trailing blanks kept and an empty string when nothing follows; "echo=3" shows the word
    // ends at the '='. Any other line is an assignment, which prints "Set" and fires
    // eventVariableChanged, or an expression, which prints its value.
    const struct {
        const char* line;
        const char* printed;
        std::vector<std::string> arguments;
        std::vector<std::string> assigned;
    } cases[] = {
        {"echo me", "", {"me"}, {}},
        {"echo=3", "", {"=3"}, {}},
        {"  echo   a b ", "", {"a b "}, {}},
        {"echo", "", {""}, {}},
        {"volume = 0.5", "Set volume to 0.5\n", {}, {"volume"}},
        {"volume", "volume = 0.5\n", {}, {}},
        {"  video.width=640", "Set video.width to 640\n", {}, {"video.width"}},
        {"video.width * 2", "video.width * 2 = 1280\n", {}, {}},
        {")", "Invalid expression\n", {}, {}},
    };
    // Clears earlier output so each case's take() holds only what that one line printed.
    log.take();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The cases run on the same console in order, so the volume and video.width values carry
        // from one line to the next.
        arguments.clear();
        assigned.clear();
        console.execute(c.line);
        EXPECT_EQ(log.take(), c.printed);
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(assigned, c.assigned);
    }
}

TEST_F(ConsoleLines, HelpAndLsPrintCommandsAndData) {
    {
        const std::string description = "Made from a temporary text";
        console.addFunction("zap", description.c_str(), [](const char*) {});
    }
    console.getVariables().getOrCreateMember("volume").setFloat(0.5f);
    log.take();
    console.execute("help");
    std::string expected = "Commands:\n";
    // The expected text follows getCommands() in its own order, so the test does not fix an order;
    // the finds below check that particular entries are present.
    for (const auto& entry : console.getCommands())
        expected += std::string("  ") + entry.key + " - " + entry.value.description.text() + "\n";
    EXPECT_EQ(log.take(), expected);
    EXPECT_NE(expected.find("  help - Show this help\n"), std::string::npos);
    EXPECT_NE(expected.find("  ls - List data\n"), std::string::npos);
    EXPECT_NE(expected.find("  zap - Made from a temporary text\n"), std::string::npos);
    console.execute("ls");
    EXPECT_EQ(log.take(), console.getVariables().toString(1, false, 1000, 0) + "\n");
}

// Completion against help, ls and the variables volume, video {width, height}, list [1, 2] and a
// member whose name does not fit a small buffer.
TEST_F(ConsoleLines, TabCompletesTheLastWord) {
    script::Variable& variables = console.getVariables();
    variables.getOrCreateMember("volume").setFloat(0.5f);
    variables.getOrCreatePath("video.width").setInt(1280);
    variables.getOrCreatePath("video.height").setInt(1024);
    variables.getOrCreateMember("list").setArraySize(2);
    const std::string longName = "zz" + std::string(198, 'q');
    variables.getOrCreateMember(longName.c_str()).setInt(1);
    const std::string nearlyFull = std::string(250, ' ') + "vol"; // 253 + "ume " would pass 255

    const struct {
        const char* name;
        std::string line;
        bool listing;
        std::string completed;
        int added;
        std::string printed;
    } cases[] = {
        {"a command", "h", false, "help ", 5 - 1, ""},
        {"a member", "vol", false, "volume ", 4, ""},
        {"an object member takes no blank", "vi", false, "video", 3, ""},
        {"a member of a member", "video.w", false, "video.width ", 5, ""},
        {"candidates that differ", "video.", false, "video.", 0, ""},
        {"listed on the second Tab", "video.", true, "video.", 0, "width height \n"},
        {"after an operator", "x = vol", false, "x = volume ", 4, ""},
        {"the argument of help", "help vo", false, "help vo", 0, ""},
        {"an array has no members", "list.", false, "list.", 0, ""},
        {"an expression path", "list[0].", false, "list[0].", 0, ""},
        {"an expression that does not parse", "a[+].", false, "a[+].", 0,
         "Error: Unexpected operator on line 0\nError: Invalid subtext on line 0\nInvalid expression a[+]\n"},
        {"a bracket not before a dot", "a[1]", false, "a[1]", 0, ""},
        {"a bracket without its opening", "x].", false, "x].", 0, ""},
        {"another character", "v(", false, "v(", 0, ""},
        {"a long candidate", "zz", false, longName + " ", 199, ""},
        {"a long word", std::string(200, 'v'), false, std::string(200, 'v'), 0, ""},
        {"no room on the line", nearlyFull, false, nearlyFull, 0, ""},
    };
    log.take();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char line[Console::LineCapacity] = {};
        std::snprintf(line, sizeof line, "%s", c.line.c_str());
        // The return value counts the characters added: "h" becomes "help ", which is 5 - 1 = 4,
        // and "zz" plus 198 q's plus a blank is 199. Whenever the line is left as it was, the
        // count is 0.
        EXPECT_EQ(console.complete(line, c.listing), c.added);
        EXPECT_EQ(std::string(line), c.completed);
        EXPECT_EQ(log.take(), c.printed);
    }
}

TEST_F(ConsoleLines, TwoBlanksListEverything) {
    console.getVariables().getOrCreateMember("volume").setFloat(0.5f);
    // Two blanks hold no word to complete, so without listing nothing happens. With listing, every
    // command is printed and then every variable.
    char line[Console::LineCapacity] = "  ";
    log.take();
    EXPECT_EQ(console.complete(line, false), 0);
    EXPECT_EQ(log.take(), "");
    EXPECT_EQ(console.complete(line, true), 0);
    std::string expected;
    for (const auto& entry : console.getCommands()) expected += std::string(entry.key) + " ";
    EXPECT_EQ(log.take(), expected + "volume \n");
}

using ConsoleBand = ConsoleFixture;

TEST_F(ConsoleBand, TheBackquoteSlidesTheBand) {
    key(Toggle, '`');
    // The update in which the key goes down only sets the direction; the height starts to change
    // on the following updates.
    EXPECT_EQ(console.getHeight(), 0);
    EXPECT_EQ(console.getSlide(), 1);
    idle(16);
    EXPECT_EQ(console.getHeight(), 384);
    idle();
    EXPECT_EQ(console.getHeight(), 400);
    EXPECT_EQ(console.getSlide(), 0);

    key(Toggle, '`');
    EXPECT_EQ(console.getSlide(), -1);
    idle(2);
    // Pressed while the band is still partly shown, the backquote reverses the slide and is also
    // typed into the line, which is why the line later reads "`".
    key(Toggle, '`'); // reversed while closing: the key is typed too
    EXPECT_EQ(console.getSlide(), 1);
    EXPECT_STREQ(console.getInputLine(), "`");
    idle(10);
    EXPECT_EQ(console.getHeight(), 400);
    key(Toggle, '`');
    idle(20);
    EXPECT_EQ(console.getHeight(), 0);
    // With the band closed, typed keys do not reach the line.
    type("ignored");
    EXPECT_STREQ(console.getInputLine(), "`");
}

TEST_F(ConsoleBand, KeysEditTheLine) {
    open();
    // The cases run in sequence on one line, so each starts from the text and cursor left by the
    // case before it.
    const struct {
        const char* name;
        std::vector<std::pair<int, char>> keys;
        const char* line;
        int cursor;
    } cases[] = {
        {"typing", {{1, 'a'}, {2, 'b'}, {3, 'c'}}, "abc", 3},
        {"Left and Backspace", {{Left, 0}, {Backspace, 0}}, "ac", 1},
        {"Delete", {{Delete, 0}}, "a", 1},
        {"Delete at the end", {{Delete, 0}}, "a", 1},
        {"Home and Backspace at the start", {{Home, 0}, {Backspace, 0}, {Left, 0}}, "a", 0},
        {"typing in front", {{20, 'x'}}, "xa", 1},
        {"End and Right at the end", {{End, 0}, {Right, 0}}, "xa", 2},
        {"a key without a character", {{Left, 0}, {100, 0}}, "xa", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [code, character] : c.keys) key(code, character);
        EXPECT_STREQ(console.getInputLine(), c.line);
        EXPECT_EQ(console.getCursor(), c.cursor);
    }
}

// A loop that runs behind sees several keys in one update: every one edits the line, in the order
// typed, while the last key of the update stays the input's last key.
TEST_F(ConsoleBand, KeysTypedFasterThanTheUpdatesAllEditTheLineInOrder) {
    console.getVariables().getOrCreateMember("volume").setFloat(0.2f);
    open();
    // "volx", Backspace, "ume = 0.5", Enter (set-1 scan codes), three keys down and up an update.
    const std::vector<int> scans = {0x2F, 0x18, 0x26, 0x2D, 0x0E, 0x16, 0x32, 0x12,
                                    0x39, 0x0D, 0x39, 0x0B, 0x34, 0x06, 0x1C};
    // Fifteen codes in groups of three make five updates, each with three presses and releases;
    // scans[first + 2] is the last key of its update.
    for (size_t first = 0; first < scans.size(); first += 3) {
        fake.next();
        for (size_t i = first; i < first + 3; ++i) {
            fake.press(scans[i]);
            fake.release(scans[i]);
        }
        console.update();
        EXPECT_EQ(fake.input.getLastKey(), Input::getKeyCode(scans[first + 2]));
    }
    // The Backspace removed the x, and volume changed from 0.2 to 0.5, so the Enter in the last
    // group ran the whole line.
    EXPECT_STREQ(Console::newest(console.getHistory(), 0), "volume = 0.5");
    EXPECT_FLOAT_EQ(console.getVariables().getMember("volume").asFloat(), 0.5f);
}

TEST_F(ConsoleBand, TheLineStopsAt255Characters) {
    open();
    type(std::string(300, 'k').c_str());
    // Of 300 characters typed, 255 are kept and the cursor stops after the last one.
    EXPECT_EQ(std::strlen(console.getInputLine()), 255u);
    EXPECT_EQ(console.getCursor(), 255);
}

TEST_F(ConsoleBand, EnterRunsTheLineAndKeepsTheHistory) {
    open();
    type("help");
    key(Enter, '\n');
    EXPECT_STREQ(console.getInputLine(), "");
    // The printed help reaches the output lines only at the next update.
    idle();
    const std::vector<std::string> lines = linesOf(console);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Commands:"), lines.end());
    EXPECT_EQ(lines.back().substr(0, 2), "  ");

    type("help");
    key(Enter, '\n');
    // The same line entered twice in a row is kept once.
    EXPECT_EQ(console.getHistory().count(), 1);
    for (int i = 0; i < 13; ++i) {
        type(("x" + std::to_string(i)).c_str());
        key(Enter, '\n');
    }
    // "help" plus x0 to x12 makes 14 entries and 12 are kept, so "help" and x0 are dropped; the
    // eleventh oldest, age 11, is x1.
    EXPECT_EQ(console.getHistory().count(), 12);
    EXPECT_STREQ(Console::newest(console.getHistory(), 0), "x12");
    EXPECT_STREQ(Console::newest(console.getHistory(), 11), "x1");

    type("draft");
    const struct {
        int key;
        const char* line;
    } steps[] = {{Up, "x12"}, {Up, "x11"}, {Down, "x12"}, {Down, ""}, {Down, ""}};
    for (const auto& step : steps) {
        key(step.key);
        EXPECT_STREQ(console.getInputLine(), step.line);
        EXPECT_EQ(console.getCursor(), int(std::strlen(step.line)));
    }
}

TEST_F(ConsoleBand, TabCompletesAtTheEndWhereverTheCursorIs) {
    console.getVariables().getOrCreateMember("volume").setFloat(0.5f);
    open();
    type("x = vo");
    key(Left);
    key(Left);
    key(Tab, '\t');
    EXPECT_STREQ(console.getInputLine(), "x = volume ");
    // The cursor was at 4 after two Lefts in "x = vo", and it moves by the 5 added characters to
    // 9, not to the end of the line at 11.
    EXPECT_EQ(console.getCursor(), 4 + 5);
    EXPECT_TRUE(console.isListing());
    key(Left);
    // The listing flag set by Tab is cleared by any other key, so only a Tab that directly follows
    // another one lists.
    EXPECT_FALSE(console.isListing());
}

TEST_F(ConsoleBand, TheComponentTakesTheKeysWhileTheBandShows) {
    GameState state(1);
    auto* component = new ConsoleComponent(new Console(nullptr, Point(640, 400), 32));
    state.addComponent(component);
    EXPECT_EQ(component->updateOrder, -90);
    EXPECT_EQ(component->drawOrder, 90);
    fake.next();
    component->update();
    EXPECT_EQ(state.inputTaken, 0);
    fake.next();
    // Only the key state is set, with no character and no typed entry; that is enough for the band
    // to open and for the component to report that it holds the keys.
    fake.input.keyState[Toggle] |= Input::KeyWentDown;
    component->update();
    fake.next();
    component->update();
    EXPECT_EQ(state.inputTaken, GameState::KeysTaken | GameState::ConsoleOpen);
}

} // namespace
