// The in-world menu in the running game: where it stands and when it shows, its check boxes and
// slider working the settings, the settings working the menu (from the console), the texture and
// the quad showing the widget, the restart, and a gui file without a menu.

#include "lumtar/audio/system.h"
#include "lumtar/core/window.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/console.h"
#include "lumtar/gui/slider.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/scene.h"

#include "menu.h"
#include "support/drawtarget.h"
#include "support/gameharness.h"
#include "support/menuaim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

using test::axesOf;
using test::centreOf;
using test::pointOf;

// A ray to the pixel from `distance` before the quad, on the side a fingertip's ray comes from.
Ray rayTo(Menu& menu, Point pixel, float distance = 0.5f) {
    const vec3 target = pointOf(menu, pixel);
    const vec3 normal = axesOf(menu).normal;
    return {target - normal * distance, normal};
}

void click(Menu& menu, Point pixel) {
    menu.handlePointer(rayTo(menu, pixel), 1, 0);
    menu.handlePointer(rayTo(menu, pixel), 0, 0);
}

Console& consoleOf(const test::GameHarness& game) {
    // The live state's components; before the first update that is the state made at start.
    const GameState* state = game.state() ? game.state() : game.demo();
    return *static_cast<ConsoleComponent*>(state->getUpdateList()[0])->getConsole();
}

const script::Variable& setting(Demo& demo, const char* name) {
    return demo.getWorld()->getDefinitions().getMember(name);
}

float musicVolume() {
    const audio::System* sound = audio::getSystem();
    const unsigned index = sound->variableNames.get("music_volume", audio::NoSound);
    return index < sound->variables.size() ? sound->variables[index].value : -1;
}

// The brightness of a rectangle (GUI pixels, y from the top) of an image of rows bottom first.
long brightness(const std::vector<uint8_t>& pixels, int width, int height, gui::Rect rect) {
    long sum = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const uint8_t* p = &pixels[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
            sum += p[0] + p[1] + p[2];
        }
    return sum;
}

// A data file of the pack with a piece of its text replaced.
std::function<void(const fs::path&)> replaceInFile(const char* file, std::string from, std::string to) {
    return [=](const fs::path& data) {
        std::ifstream in(data / file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(data / file) << text;
    };
}

// The game started on the pack, with its Demo and that state's menu.
class MenuInWorld : public ::testing::Test {
protected:
    void start(const std::function<void(const fs::path&)>& prepare = {}) {
        game = std::make_unique<test::GameHarness>(std::vector<std::string>{}, prepare);
        demo = game->demo();
        menu = demo->getMenu();
    }

    std::unique_ptr<test::GameHarness> game;
    Demo* demo = nullptr;
    Menu* menu = nullptr;
};

} // namespace

TEST_F(MenuInWorld, StandsAtItsLayoutNodeAndShowsOnlyToARayStartingNearIt) {
    start();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getParent(), demo->getScene()->getRoot());
    EXPECT_EQ(menu->getTextureSize(), Point(256, 256));
    EXPECT_EQ(menu->getScale(), vec3(-1, 1, -1));
    EXPECT_NE(menu->getPosition(), vec3(0, 1.5f, 0)) << "the world model's \"Menu\" node placed it";
    // The widget moved into the menu's own root; the main root keeps its pointer mark.
    EXPECT_EQ(game->getGuiWidget("menu"), nullptr);
    EXPECT_EQ(menu->getWidget()->getRoot(), menu->getRoot());
    EXPECT_EQ(game->getGuiWidget("cursor"), demo->cursorWidget);
    EXPECT_FALSE(menu->isVisible()) << "no pointer has come near yet";

    // Rays from straight before the centre, aimed at a button: a far one is not looked at, and
    // the hover stays where the last near one left it.
    struct Case {
        float distance; // of the ray's origin before the quad's centre
        const char* aim;
        bool shown;
        const char* hover;
    };
    const Case cases[] = {{0.5f, "restart", true, "restart"},
                          {1.25f, "exit", false, "restart"},
                          {1.2f, "exit", true, "exit"},
                          {3, "restart", false, "exit"},
                          {0.3f, "restart", true, "restart"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const test::MenuAxes axes = axesOf(*menu);
        const vec3 origin = axes.centre - axes.normal * c.distance;
        menu->handlePointer({origin, normalise(pointOf(*menu, centreOf(*menu, c.aim)) - origin)}, 0, 0);
        EXPECT_EQ(menu->isVisible(), c.shown);
        EXPECT_EQ(menu->getRoot()->getHoverWidget(), menu->getRoot()->getWidget(c.hover));
    }
    // Off the quad the hover goes, and the texture is drawn once more, then left alone.
    menu->handlePointer(rayTo(*menu, {300, 10}), 0, 0);
    EXPECT_EQ(menu->getRoot()->getHoverWidget(), nullptr);
    EXPECT_FALSE(menu->isDirty());
    game->finish();
}

TEST_F(MenuInWorld, ACheckBoxClickChangesTheSettingAndTheStatesMember) {
    start();
    ASSERT_NE(menu, nullptr);
    struct Case {
        const char* name;
        bool Demo::*member;
        bool initial; // the definitions file's
    };
    const Case cases[] = {{"death", &Demo::death, false},
                          {"cursor", &Demo::cursorEnabled, true},
                          {"lockcamera", &Demo::lockCamera, true},
                          {"smoothturn", &Demo::smoothTurn, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = menu->getRoot()->getWidget<gui::Checkbox>(c.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(demo->*c.member, c.initial);
        EXPECT_EQ(box->isSelected(), c.initial) << "the box shows the setting from the start";
        for (bool expected : {!c.initial, c.initial}) {
            click(*menu, centreOf(*menu, c.name));
            EXPECT_EQ(box->isSelected(), expected);
            EXPECT_EQ(demo->*c.member, expected);
            EXPECT_EQ(setting(*demo, c.name).asBool(), expected);
        }
    }
    game->finish();
}

TEST_F(MenuInWorld, SettingsChangedInTheConsoleShowOnTheMenuAndTheCursor) {
    start();
    ASSERT_NE(menu, nullptr);
    game->step(); // the state takes the console's notification as it begins
    Console& console = consoleOf(*game);
    gui::Root* controls = menu->getRoot();

    // Without an update in between: the console's notification does it at once.
    console.execute("cursor = false");
    EXPECT_FALSE(demo->cursorEnabled);
    EXPECT_EQ(Game::window->getCursor(), 4) << "the system's cross";
    EXPECT_FALSE(demo->cursorWidget->isVisible());
    EXPECT_FALSE(controls->getWidget("cursor")->isSelected());
    console.execute("cursor = true");
    EXPECT_EQ(Game::window->getCursor(), 0);
    EXPECT_TRUE(demo->cursorWidget->isVisible());
    EXPECT_TRUE(controls->getWidget("cursor")->isSelected());

    console.execute("death = true");
    EXPECT_TRUE(demo->death);
    EXPECT_TRUE(controls->getWidget("death")->isSelected());
    console.execute("volume = 0.6");
    EXPECT_FLOAT_EQ(controls->getWidget<gui::Slider>("volume")->getValue(), 0.6f);
    console.execute("turnspeed = 2");
    EXPECT_FLOAT_EQ(demo->turnSpeed, 2);
    // A setting named like a widget that is no control changes nothing of it.
    console.execute("exit = true");
    EXPECT_FALSE(controls->getWidget("exit")->isSelected());
    EXPECT_EQ(game->state(), demo);
    game->step();
    EXPECT_EQ(game->state(), demo);
    game->finish();
}

TEST_F(MenuInWorld, TheSliderStartsAtItsOwnValueAndSetsTheMusicVolume) {
    // A volume from the definitions is the setting, not the slider's place.
    start(replaceInFile("creatures.def", "volume = 0.2", "volume = 0.5"));
    ASSERT_NE(menu, nullptr);
    auto* slider = menu->getRoot()->getWidget<gui::Slider>("volume");
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(setting(*demo, "volume").asFloat(), 0.5f);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.2f);

    // The block (14 pixels of 224) moves over 210: half of that adds 0.5.
    const gui::Rect block = slider->getTemplateWidget("_block")->getAbsoluteRect();
    const Point grab(block.x + block.width / 2, block.y + block.height / 2);
    menu->handlePointer(rayTo(*menu, grab), 1, 0);
    menu->handlePointer(rayTo(*menu, grab + Point(105, 0)), 1, 0);
    menu->handlePointer(rayTo(*menu, grab + Point(105, 0)), 0, 0);
    EXPECT_NEAR(slider->getValue(), 0.7f, 1e-5f);
    EXPECT_NEAR(setting(*demo, "volume").asFloat(), 0.7f, 1e-5f);
    game->step(); // the audio queue runs in the update
    EXPECT_NEAR(musicVolume(), 0.7f, 1e-5f);
    game->finish();
}

TEST_F(MenuInWorld, TheTextureAndTheQuadShowTheWidget) {
    start();
    ASSERT_NE(menu, nullptr);
    const Texture& texture = menu->getFrameBuffer()->colour[0].texture;
    ASSERT_EQ(texture.format, Texture::RGBA8);

    game->step();
    // The camera 0.9 before the quad on the side the pointer comes from, upright on the page.
    const test::MenuAxes axes = axesOf(*menu);
    FPSCamera* camera = demo->getCamera();
    camera->lookAt(axes.centre - axes.normal * 0.9f, axes.centre, normalise(axes.z));
    camera->updateFrustum();
    // What the window shows of the menu, and what its texture holds, with "death" as it is.
    auto look = [&](std::vector<uint8_t>& pixels) {
        menu->handlePointer(rayTo(*menu, centreOf(*menu, "restart"), 0.9f), 0, 0);
        pixels = texture.readPixels();
        game->game().getManager()->draw();
        return test::readScreen(Game::getWidth(), Game::getHeight());
    };
    std::vector<uint8_t> before, after;
    const test::Image shownBefore = look(before);
    ASSERT_EQ(before.size(), size_t(256 * 256 * 4));
    demo->getMenu()->getRoot()->getWidget("death")->setSelected(true);
    const test::Image shownAfter = look(after);

    // In the texture, rows bottom first: the tick shows in the "death" box and nowhere else.
    const gui::Rect death = menu->getRoot()->getWidget("death")->getAbsoluteRect();
    const gui::Rect smooth = menu->getRoot()->getWidget("smoothturn")->getAbsoluteRect();
    const gui::Rect deathBox{death.x, death.y, 24, 24}, smoothBox{smooth.x, smooth.y, 24, 24};
    EXPECT_GT(brightness(after, 256, 256, deathBox), brightness(before, 256, 256, deathBox) + 24 * 255);
    EXPECT_EQ(brightness(after, 256, 256, smoothBox), brightness(before, 256, 256, smoothBox));
    // The page is opaque where the panel is and clear beyond its rounded corner.
    EXPECT_GT(before[(size_t(128) * 256 + 128) * 4 + 3], 0);
    EXPECT_EQ(before[(size_t(255) * 256 + 0) * 4 + 3], 0);

    // On the screen the change lies left of the middle and above it, as on the page: the quad is
    // not seen mirrored.
    long count = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < shownBefore.height; ++y)
        for (int x = 0; x < shownBefore.width; ++x)
            if (shownBefore.rgba(x, y) != shownAfter.rgba(x, y)) ++count, sumX += x, sumY += y;
    ASSERT_GT(count, 20);
    EXPECT_LT(sumX / count, Game::getWidth() / 2 - 100);
    EXPECT_GT(sumY / count, Game::getHeight() / 2 + 100) << "rows count from the bottom";
    game->finish();
}

TEST_F(MenuInWorld, ARestartByClickKeepsTheSettingsAndHandsTheMenuOn) {
    start();
    Demo* first = demo;
    ASSERT_NE(menu, nullptr);
    gui::Widget* page = menu->getWidget();
    gui::Widget* mark = first->cursorWidget;
    game->key(SDL_SCANCODE_W, true);
    game->step(20);
    game->key(SDL_SCANCODE_W, false);
    game->step();
    click(*menu, centreOf(*menu, "death"));
    consoleOf(*game).execute("turnspeed = 6");
    const vec3 eye = first->getCamera()->getPosition();
    const vec3 view = first->getCamera()->getDirection();

    click(*menu, centreOf(*menu, "restart"));
    EXPECT_EQ(game->state(), first) << "the restart waits for the state's next update";
    game->step();
    game->step(1, true);
    auto* second = dynamic_cast<Demo*>(game->state());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);

    Menu* next = second->getMenu();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getWidget(), page);
    EXPECT_EQ(page->getRoot(), next->getRoot());
    EXPECT_TRUE(next->getRoot()->getWidget("death")->isSelected());
    EXPECT_TRUE(second->death);
    EXPECT_TRUE(setting(*second, "death").asBool());
    EXPECT_FLOAT_EQ(second->turnSpeed, 6);
    EXPECT_EQ(second->cursorWidget, mark);
    EXPECT_EQ(game->getGuiWidget("cursor"), mark);
    EXPECT_NEAR(length(second->getCamera()->getPosition() - eye), 0, 1e-4f);
    EXPECT_NEAR(length(second->getCamera()->getDirection() - view), 0, 1e-4f);

    // The live state's members answer the settings, and its menu the clicks.
    consoleOf(*game).execute("smoothturn = true");
    EXPECT_TRUE(second->smoothTurn);
    click(*next, centreOf(*next, "lockcamera"));
    EXPECT_FALSE(setting(*second, "lockcamera").asBool());
    game->key(SDL_SCANCODE_ESCAPE, true);
    game->finish(3);
    EXPECT_EQ(game->state(), nullptr);
}

TEST_F(MenuInWorld, AGuiWithoutAMenuMakesNone) {
    start(replaceInFile("gui.xml", "<widget name=\"menu\"", "<widget name=\"settings\""));
    EXPECT_EQ(demo->getMenu(), nullptr);
    // The settings work all the same.
    game->step();
    consoleOf(*game).execute("cursor = false");
    EXPECT_FALSE(demo->cursorEnabled);
    EXPECT_EQ(Game::window->getCursor(), 4);
    consoleOf(*game).execute("death = true");
    EXPECT_TRUE(demo->death);
    game->step(2, true);
    game->finish();
}
