// The game's gui file as the build writes it into data/: it reads without a message and holds
// every name the game looks up, and an info plate cloned from it, drawn through a matrix as the
// plates in the world are, shows its creature's element, health and stars.

#include "lumtar/core/gl.h"
#include "lumtar/core/math.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/progressbar.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"
#include "lumtar/gui/slider.h"
#include "lumtar/resource/resources.h"

#include "game/pack.h"
#include "support/capture.h"
#include "support/glcontext.h"
#include "support/guicanvas.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

using namespace lumtar;

namespace {

// The game's root over the game's search paths, in the folder that holds "data", with the file
// read as the game reads it.
struct GameGui : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        here = std::make_unique<test::WorkingFolder>(test::DataDir.parent_path());
        resources = std::make_unique<Resources>();
        resources->addPath("data", true, nullptr);
        resources->addPath("data/compositor", true, nullptr);
        root = std::make_unique<gui::Root>(1280, 1024);
        test::CaptureStdout capture;
        root->load("data/gui.xml", nullptr, gui::Root::LoadAll);
        EXPECT_EQ(capture.stop(), "Loading gui data/gui.xml\n");
    }
    void TearDown() override {
        root.reset();
        resources.reset();
        here.reset();
    }

    std::unique_ptr<test::WorkingFolder> here;
    std::unique_ptr<Resources> resources;
    std::unique_ptr<gui::Root> root;
};

// Channel by channel within a tolerance: the icons are filtered where they are scaled.
::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(GameGui, HoldsEveryNameTheGameLooksUp) {
    EXPECT_NE(root->getFont("default"), nullptr);
    ASSERT_NE(root->getSkin("default"), nullptr);
    EXPECT_GE(root->getSkin("default")->image, 0);
    ASSERT_NE(root->getSkin("clear"), nullptr);
    EXPECT_EQ(root->getSkin("clear")->image, -1); // draws nothing of its own

    const gui::IconList* icons = root->getIconList("icons");
    ASSERT_NE(icons, nullptr);
    EXPECT_GE(icons->getImage(), 0);
    for (const char* name : {"earth", "fire", "wind", "water", "life", "star", "cursor", "tick"})
        EXPECT_GE(icons->find(name), 0) << name;

    const gui::Widget* plate = root->getTemplate("infoplate");
    ASSERT_NE(plate, nullptr);
    EXPECT_NE(plate->getTemplateWidget<gui::Image>("element"), nullptr);
    EXPECT_NE(plate->getTemplateWidget<gui::ProgressBar>("health"), nullptr);
    const gui::Widget* stars = plate->getTemplateWidget("stars");
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->getChildren().size(), 5u);
    const gui::Widget* speech = root->getTemplate("speech");
    ASSERT_NE(speech, nullptr);
    EXPECT_NE(speech->getTemplateWidget<gui::Label>("text"), nullptr);

    gui::Widget* menu = root->getWidget("menu");
    ASSERT_NE(menu, nullptr);
    for (const char* name : {"death", "cursor", "lockcamera", "smoothturn"})
        EXPECT_NE(menu->findWidget<gui::Checkbox>(name), nullptr) << name;
    EXPECT_NE(menu->findWidget<gui::Slider>("volume"), nullptr);
    EXPECT_NE(menu->findWidget<gui::Button>("restart"), nullptr);
    EXPECT_NE(menu->findWidget<gui::Button>("exit"), nullptr);

    // The root's "cursor" is the pointer mark, which lets the mouse through.
    gui::Widget* cursor = root->getWidget("cursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_NE(cursor, menu->findWidget("cursor"));
    EXPECT_EQ(cursor->getTangible(), 0);
    EXPECT_GE(cast<gui::Image>(cursor)->getImage(), 0);
}

// A plate as a creature makes it: its element, health 1.5 of 3 and two stars.
TEST_F(GameGui, InfoPlateShowsElementHealthAndStars) {
    gui::Widget* plate = root->createWidget("infoplate", "Widget", "", false);
    ASSERT_NE(plate, nullptr);
    root->getRootWidget()->add(plate);
    auto* health = plate->getTemplateWidget<gui::ProgressBar>("health");
    auto* element = plate->getTemplateWidget<gui::Image>("element");
    const gui::Widget* stars = plate->getTemplateWidget("stars");
    ASSERT_TRUE(health && element && stars);
    health->setRange(0, 3);
    health->setValue(1.5f);
    for (size_t i = 0; i < stars->getChildren().size(); ++i) stars->getChildren()[i]->setVisible(i < 2);

    const Point size = plate->getSize();
    test::GuiCanvas canvas(size.x, size.y);
    Matrix matrix; // plate pixels to clip space, y downwards
    matrix[0] = 2.0f / float(size.x), matrix[5] = -2.0f / float(size.y), matrix[12] = -1, matrix[13] = 1;
    const gui::Rect icon = element->getRect(), bar = health->getRect();
    const gui::Rect star = stars->getRect();
    const Point iconCentre(icon.x + icon.width / 2, icon.y + icon.height / 2);
    for (const auto& [name, colour] : {std::pair{"fire", 0xFFFFC83Cu}, std::pair{"water", 0xFF1E6ED2u}}) {
        element->setImage(name);
        canvas.clear();
        root->drawTransformed(matrix, plate, false);
        EXPECT_TRUE(near(canvas.pixel(iconCentre.x, iconCentre.y), colour, 12)) << name;
    }
    // Half of the bar's 112 pixels are green, the rest is the frame.
    const gui::Rect fill = health->getBar()->getRect();
    EXPECT_EQ(fill.width, 56);
    EXPECT_EQ(canvas.pixel(bar.x + fill.x + 1, bar.y + fill.y + 1), 0xFF50C850u);
    EXPECT_EQ(canvas.pixel(bar.x + fill.x + 55, bar.y + fill.y + 6), 0xFF50C850u);
    EXPECT_NE(canvas.pixel(bar.x + fill.x + 57, bar.y + fill.y + 6), 0xFF50C850u);
    // Two gold stars, then the plate where the third would be.
    const int starSide = stars->getChildren()[0]->getWidth(), spacing = 2;
    for (int i = 0; i < 3; ++i) {
        const uint32_t centre =
            canvas.pixel(star.x + i * (starSide + spacing) + starSide / 2, star.y + starSide / 2);
        if (i < 2)
            EXPECT_TRUE(near(centre, 0xFFFFD23C, 12)) << "star " << i;
        else
            EXPECT_FALSE(near(centre, 0xFFFFD23C, 60)) << "star " << i;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
