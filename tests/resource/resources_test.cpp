// The resource hub: resource files read from a data folder made in a temporary folder, with
// stand-in element readers that record what they are given; its set-up steps and destruction;
// and the number and name readers the element readers use.

#include "lumtar/resource/resources.h"

#include "lumtar/core/xml.h"

#include "support/capture.h"
#include "support/tempdir.h"
#include "support/zipwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using lumtar::ResourceManager;
using lumtar::Resources;
using lumtar::XMLElement;
using lumtar::test::CaptureStdout;
using lumtar::test::TempDir;

namespace {

// "<element> <name> <path>" for each element read, joined by "|".
std::string reads;

// Appends one entry per reader call. The "|" goes only between entries, so an empty log means no
// reader ran. A null path is logged as "<null>" so it can be told from an empty one.
void record(Resources&, const XMLElement& element, const char* name, const char* path) {
    if (!reads.empty()) reads += "|";
    reads += std::string(element.getName()) + " " + name + " " + (path ? path : "<null>");
}

// Stands in for the readers of the rendering layer while it lives.
class RecordingReaders {
public:
    // Clears the shared log so each case starts empty. It then installs record for every listed
    // element name, keeping what registerResourceElement hands back. That value is the reader the
    // name had before, which is null when the name had none.
    RecordingReaders() {
        reads.clear();
        for (const char* element : elements) kept.push_back(lumtar::registerResourceElement(element, record));
    }
    // Puts each kept reader back under its own name. This relies on kept[i] having been pushed for
    // elements[i] in the same order. Putting back a null previous reader leaves the name without a
    // reader, as the registration test below shows.
    ~RecordingReaders() {
        for (size_t i = 0; i < kept.size(); ++i) lumtar::registerResourceElement(elements[i], kept[i]);
    }

private:
    // Names not listed here, such as shader, reach no reader, so loading one gives the "Unknown
    // resource type" warning.
    static constexpr const char* elements[] = {"material", "compositor", "graph", "shared"};
    std::vector<lumtar::ResourceElementReader> kept;
};

// Priorities of the set-up steps, in the order a Resources constructor ran them.
std::vector<int> setupRuns;
// The bool only makes the registration happen during static initialisation. This step is
// registered before the 1000 one yet must run after it, so steps are ordered by their number and
// not by when they were registered.
[[maybe_unused]] const bool laterStep =
    lumtar::registerResourceSetup(1001, [](Resources&) { setupRuns.push_back(1001); });
// Runs inside the Resources constructor. It checks that instance already points at the object
// being built and that the file index already holds one folder.
[[maybe_unused]] const bool earlierStep = lumtar::registerResourceSetup(1000, [](Resources& resources) {
    // The step runs once the managers and the index are there.
    EXPECT_EQ(Resources::instance, &resources);
    EXPECT_EQ(resources.getFileIndex().getFolders().size(), 1u);
    setupRuns.push_back(1000);
});

} // namespace

// Each case loads one file from a fresh data folder and checks the result, the printed messages
// and the reader log. Comments are skipped. An unnamed or empty-named element warns but still
// reaches its reader with an empty name. A root with no child elements fails, while one holding
// only a comment succeeds. An include is looked up beside the including file first, then by its
// own name, and the failed first lookup still prints. A missing or self-including include prints
// two messages, and loading goes on with the next element.
TEST(Resources, ReadsResourceFiles) {
    // "./main.xml" is caught as a self-include like "main.xml". In a.xml including b.xml including
    // a.xml, only the return to a.xml is refused, so b's material is read before a's. The same
    // file included twice without a cycle is read twice.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files; // in the data folder
        const char* path;
        bool result;
        const char* messages;
        const char* reads;
    } cases[] = {
        {"elements in order",
         {{"main.xml", "<resources><material name='stone'/><!-- note --><material/><shader/>"
                       "<graph name='Main'/><compositor name=''/></resources>"}},
         "main.xml",
         true,
         "Warning: Unnamed material in main.xml\n"
         "Warning: Unknown resource type shader\n"
         "Warning: Unnamed compositor in main.xml\n",
         "material stone main.xml|material  main.xml|graph Main main.xml|compositor  main.xml"},
        {"a root of any name with only a comment",
         {{"main.xml", "<x><!-- nothing --></x>"}},
         "main.xml",
         true,
         "",
         ""},
        {"an empty root",
         {{"main.xml", "<resources/>"}},
         "main.xml",
         false,
         "Error: Failed to load resource file: main.xml\n",
         ""},
        {"no such file", {}, "none.xml", false, "Error: Failed to load resource file: none.xml\n", ""},
        {"includes in order",
         {{"main.xml", "<r><material name='a'/><include file='more.xml'/><material name='c'/></r>"},
          {"more.xml", "<r><shared name='b'/></r>"}},
         "main.xml",
         true,
         "",
         "material a main.xml|shared b more.xml|material c main.xml"},
        {"an include beside the including file first",
         {{"sub/main.xml", "<r><include file='more.xml'/></r>"},
          {"sub/more.xml", "<r><material name='near'/></r>"},
          {"more.xml", "<r><material name='far'/></r>"}},
         "sub/main.xml",
         true,
         "",
         "material near sub/more.xml"},
        {"then by its own name",
         {{"sub/main.xml", "<r><include file='more.xml'/></r>"},
          {"more.xml", "<r><material name='far'/></r>"}},
         "sub/main.xml",
         true,
         "Error: Failed to load resource file: sub/more.xml\n",
         "material far more.xml"},
        {"a missing include",
         {{"main.xml", "<r><include file='none.xml'/><material name='after'/></r>"}},
         "main.xml",
         true,
         "Error: Failed to load resource file: none.xml\nFailed to load resource file none.xml\n",
         "material after main.xml"},
        {"a file that includes itself",
         {{"main.xml", "<r><material name='a'/><include file='main.xml'/><include file='./main.xml'/></r>"}},
         "main.xml",
         true,
         "Error: Resource file includes itself: main.xml\nFailed to load resource file main.xml\n"
         "Error: Resource file includes itself: ./main.xml\nFailed to load resource file ./main.xml\n",
         "material a main.xml"},
        {"two files that include each other",
         {{"a.xml", "<r><include file='b.xml'/><material name='a'/></r>"},
          {"b.xml", "<r><include file='a.xml'/><material name='b'/></r>"}},
         "a.xml",
         true,
         "Error: Resource file includes itself: a.xml\nFailed to load resource file a.xml\n",
         "material b b.xml|material a a.xml"},
        {"an included file read twice, not in a cycle",
         {{"main.xml", "<r><include file='m.xml'/><include file='m.xml'/></r>"},
          {"m.xml", "<r><material name='m'/></r>"}},
         "main.xml",
         true,
         "",
         "material m m.xml|material m m.xml"},
    };
    // Every case gets its own folder, readers and Resources, so registrations, index entries and
    // the log never carry over. The readers are built first, so they are restored only after the
    // Resources has gone.
    for (const Case& c : cases) {
        TempDir temp;
        // Names are written under data/ so that relative names resolve against the one folder
        // added below.
        for (const auto& [name, text] : c.files) temp.write(std::string("data/") + name, text);
        RecordingReaders readers;
        Resources resources;
        // Without the folder nothing could be found, so a failure here stops the whole test rather
        // than one case.
        ASSERT_TRUE(resources.addPath(temp.file("data").c_str(), true, ""));
        // Capture starts after addPath, so only messages printed while loading are compared.
        CaptureStdout capture;
        EXPECT_EQ(resources.loadResourceFile(c.path), c.result) << c.name;
        EXPECT_EQ(capture.stop(), c.messages) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
    }
}

// Neither a "../" name nor an absolute path given in an include reaches a file outside the data
// folder. Each prints the lookup error plus the include error and reads nothing.
TEST(Resources, IncludedNamesStayInsideTheDataFolders) {
    TempDir temp;
    // write gives back the path of the file it made. That path is used below both inside an
    // include and as a direct name.
    std::string outside = temp.write("outside.xml", "<r><material name='secret'/></r>");
    temp.write("data/main.xml", "<r><include file='../outside.xml'/><include file='" + outside + "'/></r>");
    RecordingReaders readers;
    Resources resources;
    resources.addPath(temp.file("data").c_str(), true, "");
    CaptureStdout capture;
    EXPECT_TRUE(resources.loadResourceFile("main.xml"));
    // take hands over the text so far while capturing goes on, so the later stop sees only what
    // the direct load prints.
    EXPECT_EQ(capture.take(), "Error: Failed to load resource file: ../outside.xml\n"
                              "Failed to load resource file ../outside.xml\n"
                              "Error: Failed to load resource file: " +
                                  outside + "\nFailed to load resource file " + outside + "\n");
    EXPECT_EQ(reads, "");

    // The program's own call may name any file.
    EXPECT_TRUE(resources.loadResourceFile(outside.c_str()));
    // The direct load of the absolute path prints nothing, unlike the same name given in an
    // include.
    EXPECT_EQ(capture.stop(), "");
    EXPECT_EQ(reads, "material secret " + outside);
}

// A disk folder and a zip archive both feed the same index. An archive's files appear under the
// prefix it was added with.
TEST(Resources, ReadsFilesThroughTheIndex) {
    TempDir temp;
    temp.write("data/a.txt", "disk a");
    lumtar::test::writeZip(temp.file("pack.zip"),
                           {{"a.txt", "packed a"}, {"res/list.xml", "<r><graph name='VR'/></r>"}});
    RecordingReaders readers;
    Resources resources;
    // Adding the same folder a second time fails whatever the other arguments, so a folder enters
    // the index once.
    EXPECT_TRUE(resources.addPath(temp.file("data").c_str(), false, nullptr));
    EXPECT_FALSE(resources.addPath(temp.file("data").c_str(), true, ""));
    // The test reads data up to its terminating zero.
    EXPECT_EQ(std::string(resources.openFile("a.txt").data), "disk a");
    // The archive's a.txt becomes "p/a.txt", so it sits beside the disk's a.txt instead of
    // shadowing it. A second add of the same archive fails even with another prefix.
    EXPECT_TRUE(resources.addArchive(temp.file("pack.zip").c_str(), "p"));
    EXPECT_FALSE(resources.addArchive(temp.file("pack.zip").c_str(), nullptr));
    EXPECT_EQ(std::string(resources.openFile("p/a.txt").data), "packed a");
    // A name found nowhere in the index gives null data rather than an empty file.
    EXPECT_EQ(resources.openFile("b.txt").data, nullptr);
    // A resource file inside the archive loads through the index, and the reader is given the
    // prefixed name as its path.
    EXPECT_TRUE(resources.loadResourceFile("p/res/list.xml"));
    EXPECT_EQ(reads, "graph VR p/res/list.xml");
}

TEST(Resources, RunsItsSetUpStepsInOrderAndIsTheInstanceWhileItLives) {
    // Any Resources built by earlier tests also ran the steps, so the list is emptied to count
    // only this construction.
    setupRuns.clear();
    {
        Resources resources;
        EXPECT_EQ(Resources::instance, &resources);
        // 1000 comes before 1001 though registered after it.
        EXPECT_EQ(setupRuns, (std::vector<int>{1000, 1001}));
        // With no loading work pending, a new Resources reports progress as complete.
        EXPECT_EQ(resources.progress, 1.0f);
    }
    // Destruction clears instance rather than leaving it pointing at the dead object.
    EXPECT_EQ(Resources::instance, nullptr);
}

namespace {

// Names recorded by the deleters, in the order the managers destroyed their resources.
std::vector<std::string> destroyed;

// Stores the manager's own name as its one resource, to see when the manager destroys it. The
// manager's deleter destroys it, not the loader a set-up step may have installed.
template <typename T> void track(ResourceManager<T>& manager, const char* name) {
    manager.setLoader(nullptr);
    // The name's address is stored as a T* and never used as a T. The deleter casts it back to
    // text.
    manager.add(name, reinterpret_cast<T*>(const_cast<char*>(name)), nullptr, 1);
    // The deleter is set after add, and destroyed is filled only when the manager destroys the
    // resource.
    manager.setDeleter([](T* resource) { destroyed.emplace_back(reinterpret_cast<const char*>(resource)); });
}

} // namespace

// Each manager holds one resource carrying its own name. The expected order is the exact reverse
// of the order they are tracked here.
TEST(Resources, DestroysTheManagersInReverseOrder) {
    destroyed.clear();
    {
        Resources resources;
        track(resources.models, "models");
        track(resources.textures, "textures");
        track(resources.materials, "materials");
        track(resources.shaders, "shaders");
        track(resources.shaderParts, "shader parts");
        track(resources.sharedVariables, "shared variables");
        track(resources.compositors, "compositors");
        track(resources.graphs, "graphs");
        track(resources.particleSystems, "particle systems");
    }
    EXPECT_EQ(destroyed,
              (std::vector<std::string>{"particle systems", "graphs", "compositors", "shared variables",
                                        "shader parts", "shaders", "materials", "textures", "models"}));
}

TEST(Resources, RegistersElementReadersByName) {
    // A lambda with no captures, so +first turns it into the plain function pointer that
    // registerResourceElement returns.
    auto first = [](Resources&, const XMLElement&, const char*, const char*) {};
    // Registering hands back the reader the name had before: none the first time, then first.
    // Registering null removes the name's reader. A null name registers nothing and returns null.
    auto previous = lumtar::registerResourceElement("sky", first);
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(lumtar::registerResourceElement("sky", nullptr), +first);
    EXPECT_EQ(lumtar::registerResourceElement("sky", nullptr), nullptr);
    EXPECT_EQ(lumtar::registerResourceElement(nullptr, first), nullptr);

    Resources resources;
    CaptureStdout capture;
    // Once removed, "sky" is an unknown element again and only warns. A null path is accepted
    // here.
    lumtar::loadResourceElements(resources, XMLElement::parse("<r><sky name='a'/></r>"), nullptr);
    EXPECT_EQ(capture.stop(), "Warning: Unknown resource type sky\n");
}

// findResourceEnum returns the index of an exact, case-sensitive match in the list, or the default
// given as its last argument. Thus "src_colour" gives 2. An empty or null value gives the default
// silently. Any other text gives the default and an error quoting the text, so "one " shows its
// trailing space.
TEST(Resources, FindsEnumeratedValues) {
    const char* const factors[] = {"zero", "one", "src_colour"};
    struct Case {
        const char* value;
        int expected;
        const char* message;
    } cases[] = {
        {"zero", 0, ""},
        {"src_colour", 2, ""},
        {"", 7, ""},
        {nullptr, 7, ""},
        {"One", 7, "Error: Invalid resource enum value 'One'\n"},
        {"one ", 7, "Error: Invalid resource enum value 'one '\n"},
    };
    for (const Case& c : cases) {
        CaptureStdout capture;
        EXPECT_EQ(lumtar::findResourceEnum(c.value, factors, 7), c.expected) << (c.value ? c.value : "null");
        EXPECT_EQ(capture.stop(), c.message);
    }
}

// parseFloats reads at most n numbers separated by spaces, tabs, CR or LF. It stops at the first
// text that is not a number, such as "," or "x", and returns how many it stored. For example, "4 x
// 5" stores 4 and returns 1. Too large values become infinity and too small ones become zero with
// their sign, while 1e-40 is still kept as a float.
TEST(Resources, ParsesFloats) {
    const float inf = INFINITY;
    struct Case {
        const char* text;
        int n;
        std::vector<float> expected; // the values read; the rest keep 99
    } cases[] = {
        {"1 2.5\t3", 4, {1, 2.5f, 3}},
        {"1,2", 2, {1}},
        {"  0.5\r\n-2 ", 2, {0.5f, -2}},
        {"1 2 3 4", 3, {1, 2, 3}},
        {"+1 -1e2 .5", 3, {1, -100, 0.5f}},
        {"1e60 -1e60 1e-60 -1e-60", 4, {inf, -inf, 0, -0.0f}},
        {"1e-40", 1, {1e-40f}},
        {"4 x 5", 3, {4}},
        {"", 2, {}},
        {nullptr, 2, {}},
    };
    for (const Case& c : cases) {
        // One slot more than n, all 99, so a write past n or past the returned count shows up as a
        // changed slot.
        std::vector<float> values(size_t(c.n) + 1, 99.0f);
        int count = lumtar::parseFloats(c.text, values.data(), c.n);
        std::string text = c.text ? c.text : "null";
        ASSERT_EQ(count, int(c.expected.size())) << text;
        for (size_t i = 0; i < values.size(); ++i) {
            float expected = i < c.expected.size() ? c.expected[i] : 99.0f;
            EXPECT_EQ(values[i], expected) << text << " value " << i;
            // EXPECT_EQ treats -0.0f as equal to 0.0f, so the sign is checked on its own.
            EXPECT_EQ(std::signbit(values[i]), std::signbit(expected)) << text << " value " << i;
        }
    }
}
