// Labels and images without drawing: word wrap, the preferred sizes of captions and pictures, what
// they read from gui files and what their clones keep. The fixed font is 8 pixels a character and
// 16 high at size 16.
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include "support/capture.h"
#include "support/guitext.h"
#include "support/guitree.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Image;
using gui::Label;
using gui::Rect;

namespace {

// A label in the root's "default" skin (the fixed font at 16), width pixels wide.
std::unique_ptr<Label> skinnedLabel(SkinnedRoot& gui, const char* caption, int width) {
    auto label = std::make_unique<Label>(caption);
    label->setSkin(gui.root.getSkin("default"));
    label->setSize(width, 16);
    return label;
}

} // namespace

TEST(LabelWrap, BreaksOnlyOnSpacesWhereTheCaptionOverflows) {
    SkinnedRoot gui(200, 100);
    const struct {
        const char* name;
        const char* caption;
        int width;
        std::vector<int> breaks;
    } cases[] = {
        {"fits", "ab cd", 40, {}},
        {"three words, room for one", "aaa bbb ccc", 40, {3, 7}},
        {"two words a line", "aa bb cc dd", 40, {5}},
        {"one long word", "abcdefghij", 40, {}},
        {"a first word wider than the label", "abcdefgh ij kl", 40, {8}},
        {"a wide word keeps a line of its own", "ab cdefghijk lm", 40, {2, 12}},
    };
    for (const auto& c : cases) {
        auto label = skinnedLabel(gui, c.caption, c.width);
        label->setWordWrap(true);
        EXPECT_EQ(label->getWrapPositions(), c.breaks) << c.name;
        EXPECT_STREQ(label->getCaption(), c.caption) << c.name;
    }
}

TEST(LabelWrap, FollowsWidthCaptionAndFontSize) {
    SkinnedRoot gui(200, 100);
    auto label = skinnedLabel(gui, "aa bb cc dd", 100);
    label->setWordWrap(true);
    EXPECT_EQ(label->getWrapPositions(), std::vector<int>());
    label->setSize(40, 16);
    EXPECT_EQ(label->getWrapPositions(), std::vector<int>({5}));
    label->setFontSize(32); // 16 pixels a character
    EXPECT_EQ(label->getWrapPositions(), std::vector<int>({2, 5, 8}));
    label->setCaption("aaaa bb");
    EXPECT_EQ(label->getWrapPositions(), std::vector<int>({4}));
    label->setWordWrap(false);
    EXPECT_EQ(label->getWrapPositions(), std::vector<int>());
    label->setCaption("aa bb cc dd");
    EXPECT_EQ(label->getWrapPositions(), std::vector<int>());
    label->setCaption("");
    EXPECT_STREQ(label->getCaption(), "");
}

// With autosize a label takes its caption's size ("XX" for none) plus twice the skin's text offset,
// keeping the edge its anchor holds.
TEST(LabelSize, AutosizeTakesTheCaptionsSize) {
    SkinnedRoot gui(200, 100);
    gui::Skin* offset = gui.addSkin("offset", {0xFFFFFFFF});
    gui::Skin::State state = offset->getState(0);
    state.textOffset = {2, 1};
    offset->setState(0, state);

    const struct {
        const char* name;
        const char* caption;
        gui::Skin* skin;
        const char* anchor;
        bool wrap;
        Rect expected;
    } cases[] = {
        {"no caption", "", gui.root.getSkin("default"), "", false, {100, 10, 16, 16}},
        {"a caption", "abc", gui.root.getSkin("default"), "", false, {100, 10, 24, 16}},
        {"a skin's text offset", "abc", offset, "", false, {100, 10, 28, 18}},
        {"anchored right", "abcdef", gui.root.getSkin("default"), "r", false, {92, 10, 48, 16}},
        {"anchored to the centre", "abcdef", gui.root.getSkin("default"), "c", false, {96, 10, 48, 16}},
        {"broken into lines", "aaa bbb ccc", gui.root.getSkin("default"), "", true, {100, 10, 24, 48}},
    };
    for (const auto& c : cases) {
        Label label(c.caption);
        label.setSkin(c.skin);
        label.setPosition(100, 10);
        label.setSize(40, 16);
        label.setAnchor(c.anchor);
        label.setWordWrap(c.wrap);
        label.setAutosize(true);
        EXPECT_EQ(label.getRect(), c.expected) << c.name;
    }

    // Without a skin the label's own font at its own size, 16 for 0.
    Label own("ab", gui.font, 0);
    own.setAutosize(true);
    EXPECT_EQ(own.getSize(), Point(16, 16));
    own.setFontSize(32);
    EXPECT_EQ(own.getSize(), Point(32, 32));
    own.setFont(nullptr, 0); // no font at all: the size stays
    EXPECT_EQ(own.getSize(), Point(32, 32));
}

TEST(LabelFile, ReadsItsPropertiesAndClonesWithItsBreaks) {
    SkinnedRoot gui(200, 100);
    std::string messages;
    const auto read = readWidgetText(gui.root,
                                     R"(<widget class="Label" font="fixed" align="15" wrap="1" fontsize="32"
                                               caption="aa bb" rect="0 0 40 20"/>)",
                                     &messages);
    EXPECT_EQ(messages, "");
    auto* label = cast<Label>(read.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFont(), gui.font);
    EXPECT_EQ(label->getAlign(), 15);
    EXPECT_EQ(label->getFontSize(), 32);
    EXPECT_STREQ(label->getCaption(), "aa bb");
    EXPECT_EQ(label->getWrapPositions(), std::vector<int>({2}));
    EXPECT_EQ(label->getTangible(), 0); // takes no mouse, passes none on

    const std::unique_ptr<gui::Widget> copy(label->clone());
    auto* clone = cast<Label>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->getCaption(), "aa bb");
    EXPECT_EQ(clone->getWrapPositions(), std::vector<int>({2}));

    const auto unknown = readWidgetText(gui.root, R"(<widget class="Label" font="nothing"/>)");
    EXPECT_EQ(cast<Label>(unknown.get())->getFont(), nullptr);
}

namespace {

// A root with the icon list "icons": a, b, c, d of 16 x 16, "wide" of 100 x 50 and "flat" of none.
struct ImageFixture : ::testing::Test {
    void SetUp() override {
        gui.root.setRenderer(nullptr); // no GL here: renderer images are never looked up
        icons = new gui::IconList();
        for (const char* name : {"a", "b", "c", "d"}) icons->addIcon(name, Rect(0, 0, 16, 16));
        icons->addIcon("wide", Rect(0, 0, 100, 50));
        icons->addIcon("flat", Rect(0, 0, 0, 0));
        gui.root.addIconList("icons", icons);
    }
    SkinnedRoot gui{200, 100};
    gui::IconList* icons = nullptr;
};

} // namespace

// "image" is a number (digits first, the rest ignored) or an icon's name.
TEST_F(ImageFixture, ChoosesTheImageAGuiFileNames) {
    const struct {
        const char* value;
        int index;
        const char* name;
    } cases[] = {{"3", 3, "d"}, {"3x", 3, "d"}, {"b", 1, "b"}, {"nothing", -1, ""}, {"", -1, ""}};
    for (const auto& c : cases) {
        const std::string element =
            std::string(R"(<widget class="Image" group="icons" angle="90" image=")") + c.value + R"("/>)";
        const auto read = readWidgetText(gui.root, element);
        auto* image = cast<Image>(read.get());
        ASSERT_NE(image, nullptr) << c.value;
        EXPECT_EQ(image->getImage(), c.index) << c.value;
        EXPECT_STREQ(image->getImageName(), c.name) << c.value;
        EXPECT_EQ(image->getIconList(), icons) << c.value;
        EXPECT_NEAR(image->getAngle(), 1.5707964f, 1e-5f) << c.value;
    }
}

TEST_F(ImageFixture, NamesNeedAListOrARoot) {
    Image image;
    EXPECT_TRUE(image.getFlags() & gui::Widget::InheritState);
    image.setImage(2);
    CaptureStdout capture;
    image.setImage("b");
    EXPECT_EQ(capture.take(), "Error: Trying to set image with no root set\n");
    EXPECT_EQ(image.getImage(), 2);
    EXPECT_EQ(image.getImageName(), nullptr);
    image.setIcon(icons, "c");
    EXPECT_EQ(image.getImage(), 2);
    EXPECT_STREQ(image.getImageName(), "c");
    image.setIcon(icons, "none");
    EXPECT_EQ(image.getImage(), -1);
    EXPECT_EQ(capture.stop(), "");

    const Image sized(icons, "wide"); // takes the icon's size once
    EXPECT_EQ(sized.getSize(), Point(100, 50));
    EXPECT_FALSE(sized.isAutosize());
}

// A stretched axis keeps the widget's extent and the other follows the picture's aspect.
TEST_F(ImageFixture, AutosizeTakesThePicturesSize) {
    const struct {
        const char* name;
        const char* icon;
        const char* anchor;
        Point expected;
    } cases[] = {
        {"not stretched", "wide", "", {100, 50}},
        {"stretched across", "wide", "lr", {200, 100}},
        {"stretched down", "wide", "tb", {240, 120}},
        {"stretched both ways", "wide", "lrtb", {200, 120}},
        {"a picture without area", "flat", "lr", {200, 0}},
    };
    for (const auto& c : cases) {
        Image image(200, 120);
        image.setIcon(icons, c.icon);
        image.setAnchor(c.anchor);
        image.setAutosize(true);
        EXPECT_EQ(image.getSize(), c.expected) << c.name;
    }
}
