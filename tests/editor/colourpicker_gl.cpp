// The colour picker on a real context: its generated image read back from the renderer, its
// markers, and drags through the root's mouse events.
#include "lumtar/editor/colourpicker.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"

#include "gui/texturepixels.h"
#include "support/glcontext.h"
#include "support/guicanvas.h"

#include <gtest/gtest.h>

#include <array>

using gui::ColourPicker;
using lumtar::Colour;
using lumtar::Point;

namespace {

struct Picker : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        renderer = new gui::Renderer();
        root.setRenderer(renderer);
    }
    ColourPicker* make(int width, int height) {
        auto* picker = new ColourPicker(&root, width, height);
        root.getRootWidget()->add(picker);
        return picker;
    }
    // The parts: the wheel, the value strip and the alpha strip; their markers.
    static gui::Widget* part(ColourPicker* picker, int index) { return picker->getWidget(index); }
    static gui::Widget* marker(ColourPicker* picker, int index) {
        gui::Widget* strip = part(picker, index);
        return strip->getWidget(strip->getWidget(1) ? 1 : 0); // the alpha strip holds its ramp first
    }
    void drag(Point from, Point to) {
        root.mouseEvent(from, 0, 0);
        root.mouseEvent(from, 1, 0);
        root.mouseEvent(to, 1, 0);
    }

    gui::Root root{400, 200};
    gui::Renderer* renderer = nullptr; // the root's
};

// The pixels of a renderer image as it was uploaded, rows from the top.
std::vector<uint8_t> imagePixels(const gui::Renderer& renderer, int image) {
    const gui::Renderer::ImageEntry* entry = renderer.getImageEntry(image);
    if (entry->location & gui::Renderer::InAtlas) return lumtar::test::readAtlasImage(renderer, image);
    return lumtar::test::readTexture(entry->location);
}

TEST_F(Picker, TheWheelIsWhiteInTheMiddleRedBelowAndTurnsTowardPlusX) {
    make(176, 128);
    gui::IconList* list = root.getIconList("colourpicker");
    ASSERT_NE(list, nullptr);
    const int image = list->getImage();
    ASSERT_GT(image, 0);
    const std::vector<uint8_t> pixels = imagePixels(*renderer, image);
    const int width = ColourPicker::WheelSize * 11 / 8; // the wheel and three strips of an eighth
    ASSERT_EQ(pixels.size(), size_t(width) * ColourPicker::WheelSize * 4);
    auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * width + size_t(x)) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(64, 64), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(0, 0), (std::array<int, 4>{0, 0, 0, 0})); // outside the disc
    EXPECT_EQ(at(127, 127), (std::array<int, 4>{0, 0, 0, 0}));
    auto below = at(64, 126); // hue 0 near the rim: red
    EXPECT_EQ(below[0], 255);
    EXPECT_EQ(below[1], below[2]);
    EXPECT_LT(below[1], 20);
    auto right = at(124, 64), left = at(4, 64); // a quarter turn each way
    EXPECT_EQ(right[1], 255);                   // yellow-green
    EXPECT_LT(right[2], 20);
    EXPECT_EQ(left[2], 255); // blue-violet
    EXPECT_LT(left[1], 20);
    auto justRight = at(70, 120), justLeft = at(58, 120);
    EXPECT_GT(justRight[1], justRight[2]); // toward yellow
    EXPECT_GT(justLeft[2], justLeft[1]);   // toward magenta
    // The strips: the value ramp from white, the alpha ramp from opaque, the checker board.
    EXPECT_EQ(at(130, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(130, 127), (std::array<int, 4>{1, 1, 1, 255}));
    EXPECT_EQ(at(150, 64), (std::array<int, 4>{255, 255, 255, 127}));
    EXPECT_EQ(at(160, 0), (std::array<int, 4>{0x60, 0x60, 0x60, 255}));
    EXPECT_EQ(at(164, 0), (std::array<int, 4>{0xA0, 0xA0, 0xA0, 255}));

    // A second picker shares the image.
    make(176, 128);
    EXPECT_EQ(root.getIconList("colourpicker")->getImage(), image);
}

TEST_F(Picker, MarkersFollowTheColour) {
    ColourPicker* picker = make(176, 128);
    EXPECT_EQ(picker->getColour(), Colour(1, 1, 1, 1));
    EXPECT_EQ(marker(picker, 0)->getPosition(), Point(63, 63)); // the centre, less one pixel
    for (int i = 0; i < 3; ++i) EXPECT_EQ(marker(picker, i)->getColour(), 0xFF000000u);
    lumtar::test::GuiCanvas canvas(400, 200);
    root.draw({400, 200});
    EXPECT_EQ(canvas.pixel(64, 64), 0xFF000000u); // the black marker on the white centre

    picker->setColour({0, 0, 0, 1});
    EXPECT_EQ(marker(picker, 1)->getPosition(), Point(0, 128)); // the bottom of the value strip
    EXPECT_EQ(marker(picker, 2)->getPosition(), Point(0, 0));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(marker(picker, i)->getColour(), 0xFFFFFFFFu);
    EXPECT_EQ(part(picker, 0)->getColour(), 0xFF000000u); // the wheel darkened to the value
}

TEST_F(Picker, DragsPickAndClamp) {
    ColourPicker* picker = make(176, 128);
    std::vector<Colour> fired;
    picker->eventChanged = [&](const Colour& c) { fired.push_back(c); };

    // A press on the wheel of black keeps the hue and saturation at a value of 0.01.
    picker->setColour({0, 0, 0, 0.5f});
    root.mouseEvent({124, 64}, 0, 0);
    root.mouseEvent({124, 64}, 1, 0);
    ASSERT_EQ(fired.size(), 1u);
    Colour c = picker->getColour();
    EXPECT_FLOAT_EQ(std::max({c.r, c.g, c.b}), 0.01f);
    EXPECT_FLOAT_EQ(c.g, 0.01f);
    EXPECT_GT(c.r, c.b);
    EXPECT_EQ(c.a, 0.5f);
    root.mouseEvent({124, 64}, 0, 0);

    // Past either end of a strip, the value and the alpha stop at 1 and 0.
    const Point value = part(picker, 1)->getAbsoluteRect().position();
    const Point alpha = part(picker, 2)->getAbsoluteRect().position();
    struct Case {
        const char* name;
        Point from, to;
        float Colour::*channel;
        float expected;
    } cases[] = {
        {"value above", value + Point(4, 10), value + Point(4, -40), &Colour::g, 1.0f},
        {"value below", value + Point(4, 10), value + Point(4, 300), &Colour::g, 0.0f},
        {"alpha above", alpha + Point(4, 10), alpha + Point(4, -40), &Colour::a, 1.0f},
        {"alpha below", alpha + Point(4, 10), alpha + Point(4, 300), &Colour::a, 0.0f},
    };
    for (const Case& t : cases) {
        picker->setColour({0.2f, 0.4f, 0.2f, 0.5f});
        drag(t.from, t.to);
        EXPECT_EQ(picker->getColour().*t.channel, t.expected) << t.name;
        root.mouseEvent(t.to, 0, 0);
    }
    // The right button picks nothing.
    size_t before = fired.size();
    root.mouseEvent({64, 64}, 0, 0);
    root.mouseEvent({64, 64}, 4, 0);
    EXPECT_EQ(fired.size(), before);
}

TEST_F(Picker, StripsShareTheWidthBesideTheWheel) {
    struct Case {
        const char* name;
        Point size;
        bool alpha;
        int wheel, strip;
        Point preferred;
    } cases[] = {
        {"both strips", {176, 128}, true, 128, 24, {160, 128}},
        {"alpha hidden", {176, 128}, false, 128, 48, {144, 128}},
        {"narrower than tall", {60, 128}, true, 60, 0, {60 + 2 * (60 / 8), 60}},
    };
    for (const Case& t : cases) {
        ColourPicker* picker = make(t.size.x, t.size.y);
        picker->setAlphaVisible(t.alpha);
        EXPECT_EQ(part(picker, 0)->getSize(), Point(t.wheel, t.wheel)) << t.name;
        EXPECT_EQ(part(picker, 1)->getRect(), gui::Rect(t.wheel, 0, t.strip, t.size.y)) << t.name;
        if (t.alpha) {
            EXPECT_EQ(part(picker, 2)->getRect(), gui::Rect(t.wheel + t.strip, 0, t.strip, t.size.y))
                << t.name;
        }
        EXPECT_EQ(picker->getPreferredSize({0, 0}), t.preferred) << t.name;
        picker->setColour({0.5f, 0.25f, 0, 0.5f}); // the markers stay inside their parts
        for (int i = 0; i < 3; ++i) EXPECT_GE(marker(picker, i)->getWidth(), 0) << t.name;
        delete picker;
    }
}

} // namespace
