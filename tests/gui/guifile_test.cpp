// Gui files without drawing: the value syntax, widget elements and their attributes, every message
// of the reader, design-size scaling, templates, class properties, names entering the root's map,
// reading files from disk and from the data folders, reloading, and the limits on numbers.
#include "lumtar/gui/guifile.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include "support/capture.h"
#include "support/guitext.h"
#include "support/guitree.h"
#include "support/resourcefolder.h"
#include "support/skinnedroot.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace lumtar::test;
using gui::Rect;
using gui::Widget;
using lumtar::Point;

namespace {

// Registered in the fixture under its type name so files can name it as a class; FileButton
// derives from it for the type-change message.
class FileLabel : public Widget {
    LUMTAR_WIDGET_TYPE(FileLabel, Widget, "FileLabel")
};
class FileButton : public FileLabel {
    LUMTAR_WIDGET_TYPE(FileButton, FileLabel, "FileButton")
};
// Keeps a copy of the properties its last initialise got.
class PropertyRecorder : public Widget {
    LUMTAR_WIDGET_TYPE(PropertyRecorder, Widget, "PropertyRecorder")
public:
    // The base initialise runs first, and the map is then cleared so it holds only this call's
    // properties.
    void initialise(const gui::Root* root, const gui::PropertyMap& properties) override {
        Widget::initialise(root, properties);
        seen.clear();
        for (const auto& entry : properties) seen[entry.key] = entry.value;
    }
    std::map<std::string, std::string> seen;
};

struct GuiFile : ::testing::Test {
    void SetUp() override {
        // The registry is reached through the class rather than through a root, so the fresh roots
        // that the Messages cases make see these classes too.
        gui::Root::widgetTypes()["FileLabel"] = []() -> Widget* { return new FileLabel(); };
        gui::Root::widgetTypes()["FileButton"] = []() -> Widget* { return new FileButton(); };
        gui::Root::widgetTypes()["PropertyRecorder"] = []() -> Widget* { return new PropertyRecorder(); };
    }
    SkinnedRoot gui{400, 300};
    // Initialised after gui because members are built in declaration order; the widgets read below
    // become its children.
    Widget* top = gui.root.getRootWidget();
};

} // namespace

// ---- Value syntax ----------------------------------------------------------------------------

TEST(GuiFileSyntax, Numbers) {
    const struct {
        const char* text;
        int max;
        int count;
        std::vector<int> values; // the max slots after the read
    } cases[] = {
        {"1 2 3", 4, 3, {1, 2, 3, 0}},
        {"1 2 3 4 5", 4, 4, {1, 2, 3, 4}},
        {"0x10 -010 +7", 3, 3, {16, -8, 7}},
        {"12abc 5", 2, 1, {12, 0}},
        {"", 2, 0, {0, 9}},
        {"99999999999 -99999999999", 2, 2, {INT32_MAX, INT32_MIN}},
    };
    // Reading stops at the first text that is not a number, so '12abc 5' gives only 12. Bases
    // follow C, so 0x10 is 16 and -010 is -8, and values past 32 bits clamp to INT32_MAX or
    // INT32_MIN.
    for (const auto& c : cases) {
        // One slot past the array holds a guard: a full read leaves it alone.
        std::vector<int> slots(size_t(c.max) + 1, 9);
        EXPECT_EQ(gui::readNumbers(c.text, slots.data(), c.max), c.count) << c.text;
        // When fewer than max numbers are read, the slot right after the last one is set to 0 and
        // later slots keep their value: '' with max 2 leaves {0, 9}, and '1 2 3' with max 4 ends
        // in 0.
        EXPECT_EQ(std::vector<int>(slots.begin(), slots.begin() + c.max), c.values) << c.text;
        EXPECT_EQ(slots.back(), 9) << c.text;
    }
    EXPECT_EQ(gui::readNumbers(nullptr, nullptr, 4), 0);
}

TEST(GuiFileSyntax, RectsPointsAndBorders) {
    const Rect fallback(0, 0, 42, 20);
    const struct {
        const char* text;
        Rect expected;
    } rects[] = {
        {"", fallback},        {"junk", fallback},        {"10 20", {10, 20, 0, 20}},
        {"7", {7, 0, 42, 20}}, {"1 2 3 4", {1, 2, 3, 4}}, {"1 2 3", {1, 2, 3, 0}},
    };
    // A rect starts from the fallback and takes numbers in x, y, width, height order, with the
    // slot after the last one zeroed, so '7' gives 7, 0, 42, 20. When no number is read at all, as
    // with 'junk', the whole fallback stands.
    for (const auto& c : rects) EXPECT_EQ(gui::readRect(c.text, fallback), c.expected) << c.text;

    // One number fills both coordinates.
    EXPECT_EQ(gui::readPoint("5", {2, 2}), Point(5, 5));
    EXPECT_EQ(gui::readPoint("3 4", {2, 2}), Point(3, 4));
    EXPECT_EQ(gui::readPoint("", {2, 2}), Point(2, 2));

    const struct {
        const char* text;
        std::vector<int> expected; // left, top, right, bottom
    } borders[] = {
        {"4", {4, 4, 4, 4}},       {"4 2", {4, 2, 4, 2}}, {"1 2 3", {1, 2, 3, 0}},
        {"1 2 3 4", {1, 2, 3, 4}}, {"", {9, 8, 7, 6}},    {"-5 99999", {0, 32767, 0, 32767}},
    };
    // Borders are left, top, right, bottom. One number fills all four, two give the left-right and
    // top-bottom pairs, three zero the bottom, and none leave the array as it was. Each value
    // clamps to 0 to 32767.
    for (const auto& c : borders) {
        int16_t border[4] = {9, 8, 7, 6};
        gui::readBorder(c.text, border);
        EXPECT_EQ(std::vector<int>(border, border + 4), c.expected) << c.text;
    }
}

TEST(GuiFileSyntax, Colours) {
    const uint32_t fallback = 0x12345678;
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"#80ff80", 0xFF80FF80},
        {"#fff", 0xFF000FFF},
        {"#80112233", 0x80112233},
        {"#1234567", 0x01234567},
        {"#123456789", fallback},
        {"#", 0xFF000000},
        {"  #00FF00", 0xFF00FF00},
        {"", fallback},
        {nullptr, fallback},
        {"255 128 0", 0xFFFF8000},
        {"255 128 0 64", 0x40FF8000},
        {"300 -4 0", 0xFFFF0000},
        {"1 2", fallback},
        {"red", fallback},
    };
    // Hex of up to six digits gets alpha 0xFF, so '#fff' is 0xFF000FFF rather than being expanded.
    // Seven or eight digits are taken as written, with alpha in front, and nine fall back. Decimal
    // needs three or four numbers (red, green, blue, then alpha), each clamped to 0 to 255; two
    // numbers or a word fall back.
    for (const auto& c : cases)
        EXPECT_EQ(gui::readColour(c.text, fallback), c.expected) << (c.text ? c.text : "null");
}

TEST(GuiFileSyntax, StateNames) {
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"normal", 0},
        {"highlight", 1},
        {"pressed", 2},
        {"disabled", 3},
        {"selected", 4},
        {"normal selected", 4},
        {"selectedpressed", 6},
        {"disabled,selected", 7},
        {"pressed normal", 0},
        {"hover", -1},
        {"", -1},
        {nullptr, -1},
    };
    // 'selected' adds 4 to the base state, so 'selectedpressed' is 6 and 'disabled,selected' is 7,
    // with words joined by a space, a comma or nothing. Base words don't add: 'pressed normal'
    // gives 0, not 2. An unknown or missing name gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(gui::getStateIndex(c.name), c.expected) << (c.name ? c.name : "null");
}

// ---- Widget elements -------------------------------------------------------------------------

TEST_F(GuiFile, WidgetAttributes) {
    const struct {
        const char* name;
        const char* element;
        Rect rect;
        uint32_t colour;
        uint16_t colourFlags;
    } cases[] = {
        {"defaults", "<widget/>", {0, 0, 42, 20}, 0xFFFFFFFF, 0},
        {"two numbers of a rect", R"(<widget rect="10 20"/>)", {10, 20, 0, 20}, 0xFFFFFFFF, 0},
        {"a rect out of bounds",
         R"(<widget rect="999999 -999999 999999 -5"/>)",
         {65536, -65536, 65536, 0},
         0xFFFFFFFF,
         0},
        {"a colour gets opaque",
         R"(<widget colour="#80ff80"/>)",
         {0, 0, 42, 20},
         0xFF80FF80,
         Widget::ColourSet | Widget::AlphaSet},
        {"a colour of eight digits",
         R"(<widget colour="#40123456"/>)",
         {0, 0, 42, 20},
         0xFF123456,
         Widget::ColourSet | Widget::AlphaSet},
        {"a decimal colour",
         R"(<widget colour="255"/>)",
         {0, 0, 42, 20},
         0xFF0000FF,
         Widget::ColourSet | Widget::AlphaSet},
        {"alpha alone", R"(<widget alpha="0.5"/>)", {0, 0, 42, 20}, 0x7FFFFFFF, Widget::AlphaSet},
        {"alpha over a colour",
         R"(<widget colour="#102030" alpha="0.25"/>)",
         {0, 0, 42, 20},
         0x3F102030,
         Widget::ColourSet | Widget::AlphaSet},
        {"alpha above one", R"(<widget alpha="2"/>)", {0, 0, 42, 20}, 0xFFFFFFFF, Widget::AlphaSet},
        {"alpha below zero", R"(<widget alpha="-1"/>)", {0, 0, 42, 20}, 0x00FFFFFF, Widget::AlphaSet},
        {"alpha not a number", R"(<widget alpha="nan"/>)", {0, 0, 42, 20}, 0x00FFFFFF, Widget::AlphaSet},
    };
    // Each case reads one element into a widget outside the root; every case must read without
    // messages and get the default skin.
    for (const auto& c : cases) {
        std::string messages;
        const auto widget = readWidgetText(gui.root, c.element, &messages);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(messages, "") << c.name;
        // Rects read over the default 42 x 20 as readRect does, then positions clamp to -65536 to
        // 65536 and sizes to 0 to 65536, so '999999 -999999 999999 -5' gives 65536, -65536, 65536,
        // 0.
        EXPECT_EQ(widget->getRect(), c.rect) << c.name;
        // A colour attribute comes out opaque: the 0x40 of '#40123456' is dropped, and a lone
        // decimal '255' becomes 0xFF0000FF. Alpha is scaled by 255 and truncated, so 0.5 gives
        // 0x7F and 0.25 gives 0x3F. It clamps to 0 to 1, with 'nan' giving 0. Alpha sets AlphaSet
        // alone, while a colour sets both flags.
        EXPECT_EQ(widget->getColour(), c.colour) << c.name;
        EXPECT_EQ(widget->getFlags() & (Widget::ColourSet | Widget::AlphaSet), c.colourFlags) << c.name;
        EXPECT_EQ(widget->getSkin(), gui.root.getSkin("default")) << c.name;
    }

    const auto w = readWidgetText(gui.root, R"(<widget class="FileLabel" name="w" anchor="rb" relative="1"
        inheritstate="1" visible="0" enabled="0" tangible="1" tip="Press" autosize="1"
        layout="HorizontalLayout" margin="99999999" spacing="-5"/>)");
    EXPECT_STREQ(w->getTypeName(), "FileLabel");
    EXPECT_STREQ(w->getName(), "w");
    EXPECT_EQ(w->getAnchor(), 0x11);
    EXPECT_TRUE(w->isRelative());
    EXPECT_TRUE(w->getFlags() & Widget::InheritState);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->getTangible(), 1);
    EXPECT_STREQ(w->getTip(), "Press");
    EXPECT_TRUE(w->isAutosize());
    ASSERT_NE(w->getLayout(), nullptr);
    EXPECT_STREQ(w->getLayout()->getName(), "HorizontalLayout");
    // The margin clamps to MaxGuiCoordinate and the negative spacing clamps to 0.
    EXPECT_EQ(w->getLayout()->getMargin(), gui::MaxGuiCoordinate);
    EXPECT_EQ(w->getLayout()->getSpacing(), 0);
    EXPECT_FALSE(w->isLayoutPaused());
    // readWidgetText leaves the widget outside the root.
    EXPECT_EQ(w->getRoot(), nullptr);
}

// Every attribute reaches the class, "property" children add theirs over them and "item" children
// are numbered.
TEST_F(GuiFile, ClassProperties) {
    const auto widget = readWidgetText(gui.root, R"(<widget class="PropertyRecorder" name="list" text="hi">
        <property text="over" extra="1"/>
        <item>zero</item><item text="one"/><item>two</item>
    </widget>)");
    // The property child's text replaces the attribute's 'hi'. Items are keyed by index from 0,
    // with their text taken from the element body or from a text attribute.
    const std::map<std::string, std::string> expected{{"class", "PropertyRecorder"},
                                                      {"name", "list"},
                                                      {"text", "over"},
                                                      {"extra", "1"},
                                                      {"0", "zero"},
                                                      {"1", "one"},
                                                      {"2", "two"},
                                                      {"count", "2"}};
    // The cast holds because the class attribute made the widget through the PropertyRecorder
    // factory.
    EXPECT_EQ(static_cast<PropertyRecorder*>(widget.get())->seen, expected);
}

// ---- Messages --------------------------------------------------------------------------------

TEST_F(GuiFile, Messages) {
    // Put ahead of the cases that need a FileLabel template named t before their own element.
    const char* const labelTemplate = R"(<template name="t" class="FileLabel"/>)";
    const struct {
        const char* name;
        std::string text;
        // A class that is not registered falls back to the template's class when there is one, not
        // to Widget. A missing skin on a FileLabel adds a second line that a plain Widget doesn't
        // get. A template that can't be found stops its children being read, so X never reports.
        // Unknown elements are passed over with no message.
        std::string expected;
    } cases[] = {
        {"unregistered class", R"(<widget class="Nope" name="n"/>)",
         "Error: Widget type Nope not registered. Using Widget as fallback\n"},
        {"missing skin", R"(<widget skin="none" name="n"/>)", "Error: Skin none undefined for Widget 'n'\n"},
        {"missing skin of a class", R"(<widget class="FileLabel" skin="none" name="n"/>)",
         "Error: Skin none undefined for FileLabel 'n'\nError: widget 'n' [FileLabel] has no skin\n"},
        {"missing template", R"(<widget template="none"/>)", "Error: Can't find template 'none'\n"},
        {"a missing template's children are not read",
         R"(<widget template="none"><widget class="X"/></widget>)", "Error: Can't find template 'none'\n"},
        {"unregistered class over a template",
         std::string(labelTemplate) + R"(<widget template="t" class="Nope"/>)",
         "Error: Widget type Nope not registered. Using FileLabel as fallback\n"},
        {"another class over a template",
         std::string(labelTemplate) + R"(<widget template="t" class="FileButton"/>)",
         "Changing type FileLabel -> FileButton\n"},
        {"template without a name", R"(<template class="FileLabel"/>)", "Error: Template has no name\n"},
        {"template failing", R"(<template name="t" template="none"/>)",
         "Error: Can't find template 'none'\nFailed to load template t\n"},
        {"template replaced", std::string(labelTemplate) + labelTemplate, "Replacing template t\n"},
        {"layout undefined", R"(<widget layout="Grid"/>)", "Error: Layout 'Grid' undefined\n"},
        {"invalid anchor", R"(<widget anchor="lx"/>)", "Invalid anchor lx\n"},
        {"skin inheriting from nothing", R"(<skin name="s" inherit="none"/>)",
         "Skin 'none' not found when creating 's'\n"},
        {"skin replaced", R"(<skin name="default"/>)", "Replacing skin default\n"},
        {"invalid skin state", R"(<skin name="s"><state name="hover"/></skin>)",
         "Error: Invalid skin state: hover\n"},
        {"old generator", R"(<skin name="s"><generate/></skin>)",
         "Error: Old gui image generator was removed\n"},
        {"font of size 0", R"(<font name="f" size="0"/>)", "Error: Font 'f' has no valid faces\n"},
        {"face without source", R"(<font name="f"><face size="12"/></font>)",
         "Error: Font 'f' has no valid faces\n"},
        {"font file above the data folders", R"(<font name="f" source="../fonts/a.png"/>)",
         "Error: File name '../fonts/a.png' is outside the data folders\nError: Font 'f' has no valid "
         "faces\n"},
        {"font file by absolute path", R"(<font name="f"><face source="/usr/share/a.ttf"/></font>)",
         "Error: File name '/usr/share/a.ttf' is outside the data folders\nError: Font 'f' has no valid "
         "faces\n"},
        {"unknown elements", R"(<external file="x"/><widget name="n"/>)", ""},
    };
    for (const auto& c : cases) {
        // A fresh root for each case keeps the skins and templates one case defines out of
        // another's messages; 'template replaced' needs t to be new at its first definition.
        SkinnedRoot fresh(400, 300);
        EXPECT_EQ(readGui(fresh.root, c.text).messages, c.expected) << c.name;
    }

    // load writes to standard output, captured here.
    CaptureStdout capture;
    const TempDir dir;
    gui.root.load(dir.file("absent.xml").c_str());
    // An absent file prints only the loading line and no error.
    EXPECT_EQ(capture.stop(), "Loading gui " + dir.file("absent.xml") + "\n");
}

// ---- Reading into the tree -------------------------------------------------------------------

// A file designed for 1024 x 768 read into a root of 1280 x 1024: anchors and relative rects fit
// the design to the real size.
TEST_F(GuiFile, DesignSizeScaling) {
    // 1280 x 1024 against the design's 1024 x 768, which the last argument gives as root
    // attributes.
    gui.root.setSize(1280, 1024);
    const GuiText read = readGui(gui.root, R"(
        <widget name="full" anchor="lrtb" rect="0 0 1024 768"/>
        <widget name="corner" anchor="rb" rect="900 700 100 50"/>
        <widget name="half" relative="1" rect="0 0 512 384"/>
        <widget name="plain" rect="5 5 10 10"/>)",
                                 nullptr, gui::Root::LoadAll, R"(width="1024" height="768")");
    EXPECT_EQ(read.messages, "");
    // The widget returned is the first one the text makes.
    EXPECT_EQ(read.widget, gui.root.getWidget("full"));
    // 'full' stretches with all four anchors. 'corner' keeps its gaps to the right and bottom,
    // 1024 - 1000 = 24 and 768 - 750 = 18, so x = 1280 - 24 - 100 = 1156 and y = 1024 - 18 - 50 =
    // 956. 'half' scales by 1280 / 1024 and 1024 / 768 to 640 x 512. 'plain' has no anchor and
    // stays as written.
    EXPECT_EQ(describeTree(top), "- 0,0 1280x1024\n"
                                 "  full 0,0 1280x1024\n"
                                 "  corner 1156,956 100x50\n"
                                 "  half 0,0 640x512\n"
                                 "  plain 5,5 10x10\n");

    // Designed for the parent's own size: straight in; nothing to read gives nothing.
    Widget* panel = addChild(top, "panel", {0, 0, 100, 50});
    // The design and parent sizes match, so the right anchor moves nothing, and the widget goes
    // under panel.
    EXPECT_NE(readGui(gui.root, R"(<widget name="in" anchor="r"/>)", panel, gui::Root::LoadAll,
                      R"(width="100" height="50")")
                  .widget,
              nullptr);
    EXPECT_EQ(gui.root.getWidget("in")->getParent(), panel);
    // Empty text makes no widget, so none is returned.
    EXPECT_EQ(readGui(gui.root, "", panel).widget, nullptr);

    // A design size out of bounds is clamped before anything is made of it.
    gui.root.setSize(100, 100);
    // The design width and the rect's x clamp to the same limit, so the widget's right side is 10
    // past the design's right edge. Keeping that gap on a 100 wide root gives x = 100 + 10 - 10 =
    // 100.
    readGui(gui.root, R"(<widget name="far" anchor="r" rect="99999 0 10 10"/>)", nullptr, gui::Root::LoadAll,
            R"(width="999999999" height="100")");
    // Both clamped to the limit: at the design's right edge, so at the root's.
    EXPECT_EQ(gui.root.getWidget("far")->getPosition(), Point(100, 0));
}

// Names enter the root's map when their widgets join the root, and leave with them.
TEST_F(GuiFile, NamesEnterTheMapOnJoining) {
    std::unique_ptr<Widget> loose(makeWidget("loose", {0, 0, 400, 300}));
    // Read into a widget outside the root: the widgets are made, but the root's map doesn't see
    // them.
    const GuiText read =
        readGui(gui.root, R"(<widget name="outer"><widget name="inner"/></widget>)", loose.get());
    ASSERT_NE(read.widget, nullptr);
    EXPECT_EQ(gui.root.getWidget("outer"), nullptr);
    EXPECT_EQ(gui.root.getWidget("inner"), nullptr);

    // add takes ownership, so the unique_ptr lets go first; joining puts both names in the map.
    top->add(loose.release());
    EXPECT_EQ(gui.root.getWidget("outer"), read.widget);
    EXPECT_NE(gui.root.getWidget("inner"), nullptr);
    // Deleting the widget takes both it and its child out of the map.
    delete gui.root.getWidget("loose");
    EXPECT_EQ(gui.root.getWidget("outer"), nullptr);
    EXPECT_EQ(gui.root.getWidget("inner"), nullptr);
}

// Every widget of a template is a part but its top; a widget made from it gets those parts bound
// and takes its own children into its client. Parts stay out of the root's map.
TEST_F(GuiFile, Templates) {
    const GuiText read = readGui(gui.root, R"(
        <template name="frame" class="FileLabel" rect="0 0 80 40">
            <widget name="_title" rect="0 0 80 8" anchor="lr"/>
            <widget name="_client" rect="2 10 76 28" anchor="lrtb"/>
        </template>
        <widget template="frame" name="window" rect="10 10 100 50">
            <widget name="inside" rect="1 1 5 5"/>
        </widget>
        <widget template="frame" name="plain"/>)");
    EXPECT_EQ(read.messages, "");
    const Widget* source = gui.root.getTemplate("frame");
    ASSERT_NE(source, nullptr);
    // Only the template's top is not a part; its two named children are parts.
    EXPECT_FALSE(source->isInternal());
    EXPECT_EQ(source->getPartCount(), 2);
    EXPECT_TRUE(source->getTemplateWidget("_client")->isInternal());

    Widget* window = gui.root.getWidget<FileLabel>("window");
    ASSERT_NE(window, nullptr);
    // '_title', anchored left and right, widens by window's 20 extra pixels to 100. '_client',
    // anchored on all sides, grows to 96 x 38. 'inside' is placed in the client.
    EXPECT_EQ(describeTree(window), "window 10,10 100x50\n"
                                    "  *_title 0,0 100x8\n"
                                    "  *_client 2,10 96x38\n"
                                    "    inside 1,1 5x5\n");
    EXPECT_EQ(gui.root.getWidget("inside"), window->findWidget("inside"));
    // Part names stay out of the root's map, while 'inside', a child placed in the client, enters
    // it.
    EXPECT_EQ(gui.root.getWidget("_client"), nullptr);
    // Without a rect of its own the template's size stands.
    EXPECT_EQ(gui.root.getWidget("plain")->getRect(), Rect(0, 0, 80, 40));
}

// A template is copied at every use, so templates built on templates multiply: six levels, each
// using the one below ten times, would make over a million widgets, and six levels each a hundred
// widgets deep would nest them six hundred deep. The file is read up to the limit it passes, which
// the message names with the file; what was read before stays, and neither the element that passed
// the limit nor anything after it is kept.
TEST_F(GuiFile, TemplatesBuiltOnTemplatesAreBounded) {
    // use names template t(level - 1). wide puts ten uses in each level, so counting each
    // template's top, t0 to t4 hold 1, 11, 111, 1111 and 11111 widgets and t5 would hold 111111.
    // deep wraps a single use in a hundred nested widgets.
    const auto use = [](int level) { return "<widget template=\"t" + std::to_string(level) + "\"/>"; };
    const auto wide = [&](int level) {
        std::string inside;
        for (int i = 0; level > 0 && i < 10; ++i) inside += use(level - 1);
        return inside;
    };
    const auto deep = [&](int level) {
        std::string open, close;
        for (int i = 0; i < 100; ++i) open += "<widget>", close += "</widget>";
        return open + (level > 0 ? use(level - 1) : "") + close;
    };
    const struct {
        const char* name;
        std::function<std::string(int)> inside;
        std::string message;
    } cases[] = {
        {"ten uses a level", wide, "makes more than " + std::to_string(gui::MaxGuiFileWidgets) + " widgets"},
        {"a hundred deep a level", deep,
         "nests widgets more than " + std::to_string(gui::MaxGuiWidgetDepth) + " deep"},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = R"(<gui><widget name="before"/>)";
        for (int level = 0; level < 6; ++level)
            file += "<template name=\"t" + std::to_string(level) + "\" class=\"FileLabel\">" +
                    c.inside(level) + "</template>";
        file += R"(<widget template="t5" name="bomb"/><widget name="after"/></gui>)";
        const std::string path = dir.write("bomb.xml", file);

        SkinnedRoot fresh(400, 300);
        CaptureStdout capture;
        fresh.root.load(path.c_str());
        EXPECT_EQ(capture.stop(), "Loading gui " + path + "\nError: Gui file '" + path + "' " + c.message +
                                      "; the rest of it is not read\n");
        // The limit is passed while building t5, since t4 stays and t5 does not; nothing after
        // that element is read, which leaves 'before' as the root widget's only child.
        EXPECT_NE(fresh.root.getWidget("before"), nullptr);
        EXPECT_NE(fresh.root.getTemplate("t4"), nullptr);
        EXPECT_EQ(fresh.root.getTemplate("t5"), nullptr);
        EXPECT_EQ(fresh.root.getWidget("bomb"), nullptr);
        EXPECT_EQ(fresh.root.getWidget("after"), nullptr);
        EXPECT_EQ(fresh.root.getRootWidget()->getChildren().size(), 1u);

        // The limits are the file's: the next file starts afresh.
        EXPECT_NE(readGui(fresh.root, R"(<widget template="t4" name="again"/>)").widget, nullptr);
    }
}

// Read again with Replace, skins are refilled in place and templates replaced; without it the
// second read only adds its widgets again.
TEST_F(GuiFile, Reloading) {
    // Each read defines skin 'panel' with one state record, template 't' with the width given, and
    // a widget 'w'.
    const auto file = [](const char* coord, const char* width) {
        return std::string(R"(<skin name="panel"><state coord=")") + coord + R"("/></skin>
            <template name="t" rect="0 0 )" +
               width + R"( 10"/>
            <widget name="w"/>)";
    };
    readGui(gui.root, file("1 1 4 4", "30"));
    gui::Skin* panel = gui.root.getSkin("panel");
    const Widget* first = gui.root.getWidget("w");

    // Without LoadReplace the skin and template keep their first values and no message is given;
    // only the widget is added again, making two.
    EXPECT_EQ(readGui(gui.root, file("2 2 8 8", "40"), nullptr, gui::Root::LoadAll & ~gui::Root::LoadReplace)
                  .messages,
              "");
    EXPECT_EQ(gui.root.getSkin("panel")->getRecord(0).rect, Rect(1, 1, 4, 4));
    EXPECT_EQ(gui.root.getTemplate("t")->getWidth(), 30);
    EXPECT_EQ(top->getChildren().size(), 2u);

    // With the default flags both are replaced and reported, and the skin is refilled in place, so
    // the pointer taken above still names it.
    EXPECT_EQ(readGui(gui.root, file("2 2 8 8", "40")).messages,
              "Replacing skin panel\nReplacing template t\n");
    EXPECT_EQ(gui.root.getSkin("panel"), panel);
    EXPECT_EQ(panel->getRecord(0).rect, Rect(2, 2, 8, 8));
    EXPECT_EQ(panel->getStateCount(), 1);
    EXPECT_EQ(gui.root.getTemplate("t")->getWidth(), 40);
    EXPECT_EQ(top->getChildren().size(), 3u);
    EXPECT_NE(gui.root.getWidget("w"), first); // the newest of that name
}

// Flags choose what a read takes.
TEST_F(GuiFile, LoadFlags) {
    const char* text = R"(<skin name="s"/><template name="t"/><iconlist name="i"/><widget name="w"/>)";
    // Each flag takes one kind of element. A read with only templates and icon lists leaves out
    // the skin and the widget, and a later read with the other two flags adds them.
    readGui(gui.root, text, nullptr, gui::Root::LoadTemplates | gui::Root::LoadIconLists);
    EXPECT_EQ(gui.root.getSkin("s"), nullptr);
    EXPECT_NE(gui.root.getTemplate("t"), nullptr);
    EXPECT_NE(gui.root.getIconList("i"), nullptr);
    EXPECT_EQ(gui.root.getWidget("w"), nullptr);
    readGui(gui.root, text, nullptr, gui::Root::LoadWidgets | gui::Root::LoadSkins);
    EXPECT_NE(gui.root.getSkin("s"), nullptr);
    EXPECT_NE(gui.root.getWidget("w"), nullptr);
}

// Skin records from "state" elements over the records they fall back to.
TEST_F(GuiFile, SkinStates) {
    // A state without a name fills record 0, normal. With 'selected' among its states the skin
    // holds eight records, while 'empty' holds one.
    const GuiText read = readGui(gui.root, R"(
        <skin name="button">
            <state coord="0 0 8 8" border="2" colour="#ff0000" backcolour="#102030"/>
            <state name="pressed" coord="8 0 8 8" offset="1" forecolour="#00ff00"/>
            <state name="selected" border="1 2"/>
            <font name="fixed" size="20" align="centre middle"/>
        </skin>
        <skin name="child" inherit="button"><state name="disabled" colour="#0000ff"/></skin>
        <skin name="empty"/>)");
    EXPECT_EQ(read.messages, "");
    const gui::Skin* button = gui.root.getSkin("button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getStateCount(), 8);
    const gui::Skin::State& normal = button->getRecord(0);
    EXPECT_EQ(normal.rect, Rect(0, 0, 8, 8));
    // border '2' sets all four sides to 2, which sum to 8.
    EXPECT_EQ(normal.borderLeft + normal.borderTop + normal.borderRight + normal.borderBottom, 8);
    EXPECT_EQ(normal.foreColour, 0xFFFF0000);
    EXPECT_EQ(normal.backColour, 0xFF102030);
    // Pressed started from the highlight record, which copied normal.
    const gui::Skin::State& pressed = button->getRecord(2);
    EXPECT_EQ(pressed.rect, Rect(8, 0, 8, 8));
    // A single offset number fills both coordinates, as with readPoint.
    EXPECT_EQ(pressed.textOffset, Point(1, 1));
    EXPECT_EQ(pressed.foreColour, 0xFF00FF00);
    // No backcolour was given for pressed, so it keeps normal's.
    EXPECT_EQ(pressed.backColour, 0xFF102030);
    const gui::Skin::State& selected = button->getRecord(4);
    EXPECT_EQ(selected.borderLeft, 1);
    EXPECT_EQ(selected.borderTop, 2);
    // The skin's font is the fixture's font, at the size 20 that the element gives.
    EXPECT_EQ(button->font, gui.font);
    EXPECT_EQ(button->fontSize, 20);
    EXPECT_EQ(button->align, gui::Skin::AlignCentre | gui::Skin::AlignMiddle);

    const gui::Skin* child = gui.root.getSkin("child");
    EXPECT_EQ(child->getRecord(2).rect, Rect(8, 0, 8, 8)); // inherited
    // The child's disabled record takes the child's colour over what it copied.
    EXPECT_EQ(child->getRecord(3).foreColour, 0xFF0000FF);
    EXPECT_EQ(button->getRecord(3).foreColour, 0xFFFF0000); // the parent is untouched
    EXPECT_EQ(gui.root.getSkin("empty")->getStateCount(), 1);
    // A skin with no image keeps -1.
    EXPECT_EQ(gui.root.getSkin("empty")->image, -1);
}

// ---- Files -----------------------------------------------------------------------------------

TEST_F(GuiFile, FilesFromDiskAndFromTheDataFolders) {
    const TempDir dir;
    const std::string path =
        dir.write("menu.xml", R"(<gui><widget name="disk"/><widget name="second"/></gui>)");
    CaptureStdout capture;
    // load returns the first widget the file makes, and that widget is joined under the root.
    const Widget* loaded = gui.root.load(path.c_str());
    EXPECT_EQ(loaded, gui.root.getWidget("disk"));
    // loadWidget reads the same file into a widget left outside the root and owned by the caller.
    std::unique_ptr<Widget> alone(gui.root.loadWidget(path.c_str()));
    ASSERT_NE(alone, nullptr);
    EXPECT_STREQ(alone->getName(), "disk");
    EXPECT_EQ(alone->getRoot(), nullptr);

    ResourceFolder data;
    data.index({{"gui/menu.xml", R"(<gui><widget name="indexed"/></gui>)"}});
    // With the index in place, a relative name is found in the data folders.
    EXPECT_NE(gui.root.load("gui/menu.xml"), nullptr);
    EXPECT_NE(gui.root.getWidget("indexed"), nullptr);
    // A name that is neither indexed nor on disk gives null.
    EXPECT_EQ(gui.root.loadWidget("gui/none.xml"), nullptr);
    // Only load prints the loading line: loadWidget adds nothing, whether it succeeds or fails.
    EXPECT_EQ(capture.stop(), "Loading gui " + path + "\nLoading gui gui/menu.xml\n");
}
