// The game on a real X server, worked by a hand at the X server (XTest) with the game's default
// settings: the mouse turns the view and nothing else does (neither resizing nor moving the window),
// the freed pointer's mark keeps to the window, the editors (F12) free the pointer and give it back
// and take quick clicks, which then do nothing in the world, each press is the world's or a window's
// by where it comes (a right press a window took frees no pointer), and keys typed faster than the
// updates come all reach the console.

#include "lumtar/core/input.h"
#include "lumtar/core/window.h"
#include "lumtar/editor/assetbrowser.h"
#include "lumtar/editor/audioeditor.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/console.h"

#include "menu.h"
#include "npc.h"
#include "support/editorhost.h"
#include "support/guitree.h" // prints points
#include "support/menuaim.h"
#include "support/playerview.h"
#include "support/xplayer.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

const vec3 StartEye(6, 1.6f, 13);
// The start view looks north along -z.
const vec3 StartDirection(0, 0, -1);

float distance(const vec3& a, const vec3& b) { return length(a - b); }

template <typename T> T* componentOf(const Demo& demo) {
    for (GameStateComponent* component : demo.getUpdateList())
        if (auto* found = dynamic_cast<T*>(component)) return found;
    return nullptr;
}

template <typename T> T* toolOf(const editor::SceneEditor& editors) {
    for (editor::EditorComponent* tool : editors.getEditors())
        if (auto* found = dynamic_cast<T*>(tool)) return found;
    return nullptr;
}

// The pointer onto a window pixel (y from the bottom), a few pixels an update as a hand moves it.
bool moveOnto(test::XPlayer& player, Point pixel) {
    for (int i = 0; i < 60 && player.hand.pointer() != pixel; ++i) {
        const Point at = player.hand.pointer();
        player.step(std::clamp(pixel.x - at.x, -40, 40), std::clamp(pixel.y - at.y, -40, 40));
    }
    return player.hand.pointer() == pixel;
}

// The window pixel (y from the bottom) at the middle of a widget of the editors' GUI.
Point pixelOf(const gui::Widget* widget) {
    const Point centre = test::centreOf(widget);
    return Point(centre.x, Game::getHeight() - centre.y);
}

// The game in a window the test resizes and moves. The window is kept for the next game in the
// process: it gets its place and size back however the test ends.
struct WindowedGame : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(hand.isReady()); }
    ~WindowedGame() override { hand.placeWindow(origin, size); }

    // The window's size once the game has taken the events of the last test's placing.
    Point settledSize() {
        player.game.step();
        return {Game::getWidth(), Game::getHeight()};
    }

    test::XPlayer player;
    test::XHand& hand = player.hand;
    const Point origin = hand.windowPosition(), size = settledSize();
};

} // namespace

// However far from the window's centre the pointer rests at the start, the view is the start view
// for as long as the hand does not move; a steady movement turns it by the camera's 0.004 radians a
// pixel each way, and freeing the pointer (Space, the editors) and taking it back makes no jump.
TEST(MouseLook, TheViewTurnsOnlyWithTheHandAndByWhatItMoves) {
    test::XHand hand;
    ASSERT_TRUE(hand.isReady());
    // Far up and left of where the middle of the window is.
    const Point screen = hand.screenSize();
    hand.moveOnScreen(screen.x / 2 - 450, screen.y / 2 - 380);
    test::XPlayer player;
    Demo& demo = *player.demo;
    const Point centre(Game::getWidth() / 2, Game::getHeight() / 2);
    EXPECT_GT(std::abs(hand.pointer().x - centre.x), 400) << "the pointer starts far from the centre";

    player.game.step(120);
    EXPECT_LT(distance(player.camera().getDirection(), StartDirection), 1e-6f);
    EXPECT_LT(distance(player.eye(), StartEye), 1e-5f);
    EXPECT_TRUE(player.camera().isMouseCaptured());
    EXPECT_EQ(Game::window->getCursor(), 0) << "the system cursor is hidden under the pointer mark";

    struct Move {
        const char* name;
        int dx, dy;           // pixels the hand moves the mouse in each of 20 updates, y up
        float heading, pitch; // after them, radians
    };
    const Move moves[] = {
        {"right", 6, 0, 0.48f, 0},  {"back left", -6, 0, 0, 0}, {"left", -5, 0, -0.4f, 0},
        {"back right", 5, 0, 0, 0}, {"up", 0, 4, 0, 0.32f},     {"down", 0, -7, 0, -0.24f},
        {"level", 0, 3, 0, 0},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        for (int i = 0; i < 20; ++i) player.step(move.dx, move.dy);
        EXPECT_NEAR(player.heading(), move.heading, 1e-4f);
        EXPECT_NEAR(player.pitch(), move.pitch, 1e-4f);
        EXPECT_EQ(hand.pointer(), centre) << "the captured pointer is put back in the middle";
    }

    // While the pointer is free the view stays (the pointer mark follows the hand while the camera
    // keeps the mouse); taken back, the view turns from where it stood.
    struct Pause {
        const char* name;
        unsigned long keysym;
        bool toggles;  // pressed once to free, once more to take back; else held
        bool captured; // the camera keeps the mouse while freed
        int cursor;    // the system cursor while freed
    };
    const Pause pauses[] = {
        {"the editors", XK_F12, true, false, 1},
        {"Space", XK_space, false, true, 0},
    };
    for (const Pause& pause : pauses) {
        SCOPED_TRACE(pause.name);
        const float before = player.heading();
        if (pause.toggles) {
            player.press(pause.keysym);
        } else {
            player.key(pause.keysym, true);
            player.step();
        }
        EXPECT_EQ(player.camera().isMouseCaptured(), pause.captured);
        EXPECT_EQ(Game::window->getCursor(), pause.cursor);
        for (int i = 0; i < 20; ++i) player.step(9, -3);
        EXPECT_NEAR(player.heading(), before, 1e-6f);
        EXPECT_NEAR(player.pitch(), 0, 1e-6f);
        const Point mark = pause.captured ? Point(centre.x + 180, centre.y - 60) : centre;
        EXPECT_EQ(demo.cursorPosition, mark) << "the pointer mark";
        if (pause.toggles) {
            player.press(pause.keysym);
        } else {
            player.key(pause.keysym, false);
            player.step();
        }
        EXPECT_TRUE(player.camera().isMouseCaptured());
        EXPECT_NEAR(player.heading(), before, 1e-6f) << "no jump when the pointer is taken back";
        for (int i = 0; i < 20; ++i) player.step(6, 0);
        EXPECT_NEAR(player.heading(), before + 0.48f, 1e-4f);
        for (int i = 0; i < 20; ++i) player.step(-6, 0);
        EXPECT_NEAR(player.heading(), before, 1e-4f);
    }
    EXPECT_EQ(componentOf<editor::SceneEditor>(demo)->isActive(), false);
}

// Resizing the window and moving it on the screen, with the hand at rest, turn nothing: only the
// hand's movement turns the view, and by as much as before.
TEST_F(WindowedGame, NeitherResizingNorMovingItTurnsTheView) {
    player.step(10, 0);
    const float heading = player.heading();
    EXPECT_NEAR(heading, 0.04f, 1e-4f);
    ASSERT_TRUE(player.camera().isMouseCaptured());

    const struct {
        const char* name;
        Point offset, size;
    } placements[] = {
        {"smaller", {0, 0}, {1000, 700}},
        {"smaller still, elsewhere", {150, 120}, {900, 650}},
        {"its size, elsewhere", {-100, 60}, size},
        {"as it was", {0, 0}, size},
    };
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.name);
        hand.placeWindow(origin + placement.offset, placement.size);
        player.game.step(5);
        EXPECT_EQ(Point(Game::getWidth(), Game::getHeight()), placement.size) << "the game sees the size";
        EXPECT_EQ(hand.windowPosition(), origin + placement.offset);
        EXPECT_NEAR(player.heading(), heading, 1e-6f);
        EXPECT_NEAR(player.pitch(), 0, 1e-6f);
    }
    for (int i = 0; i < 20; ++i) player.step(6, 0);
    EXPECT_NEAR(player.heading(), heading + 0.48f, 1e-4f);
    EXPECT_NEAR(player.pitch(), 0, 1e-6f);
    EXPECT_EQ(hand.pointer(), Point(size.x / 2, size.y / 2))
        << "the captured pointer is put back in the middle";
}

// With the pointer free the mark keeps to the window's pixels however far the hand goes past an
// edge, and the hand's first movement back moves it; a smaller window keeps it to its own pixels.
TEST_F(WindowedGame, ThePointerMarkKeepsToItPastItsEdges) {
    const Point& mark = player.demo->cursorPosition;
    player.step(); // the mark rests in the middle while the mouse turns the view
    player.freePointer(true);
    EXPECT_EQ(mark, Point(size.x / 2, size.y / 2));

    // 2000 pixels past a corner, then 30 and 20 back.
    const struct {
        const char* name;
        int dx, dy;
        Point corner;
    } pushes[] = {
        {"up and right", 200, 200, {size.x - 1, size.y - 1}},
        {"down and left", -200, -200, {0, 0}},
    };
    for (const auto& push : pushes) {
        SCOPED_TRACE(push.name);
        for (int i = 0; i < 10; ++i) player.step(push.dx, push.dy);
        EXPECT_EQ(mark, push.corner);
        const int backX = push.dx > 0 ? -30 : 30, backY = push.dy > 0 ? -20 : 20;
        player.step(backX, backY);
        EXPECT_EQ(mark, Point(push.corner.x + backX, push.corner.y + backY));
    }

    for (int i = 0; i < 10; ++i) player.step(200, 200);
    hand.placeWindow(origin, Point(1000, 700));
    player.step();
    EXPECT_EQ(mark, Point(999, 699)) << "inside the smaller window";
    player.freePointer(false);
}

// A minimised window has no pixels: the mark stays where it was, with the pointer free or a battle
// framed, and is there when the window comes back.
TEST_F(WindowedGame, ThePointerMarkStaysWhileTheWindowIsMinimised) {
    const Point& mark = player.demo->cursorPosition;
    player.step();
    player.freePointer(true);
    player.step(150, -90);
    const Point before = mark;
    ASSERT_EQ(before, Point(size.x / 2 + 150, size.y / 2 - 90));

    hand.minimiseWindow(true);
    player.game.step(5);
    EXPECT_EQ(Point(Game::getWidth(), Game::getHeight()), Point(0, 0)) << "the game sees no pixels";
    EXPECT_EQ(mark, before);
    hand.minimiseWindow(false);
    // The window lost the keys while it was away: Space is pressed again before the next update.
    player.key(XK_space, false);
    player.freePointer(true);
    EXPECT_EQ(Point(Game::getWidth(), Game::getHeight()), size);
    EXPECT_EQ(mark, before);
    player.freePointer(false);
}

namespace {

// The game with its editors, which F12 shows and hides. Where a click would act in the world, the
// menu's "Permanent death" box is under the pointer mark: a click there ticks or unticks it.
struct EditorsInTheGame : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(player.hand.isReady());
        ASSERT_NE(editors, nullptr);
        ASSERT_NE(demo.getMenu(), nullptr);
    }

    gui::Button* toolbarButton(const char* icon) const {
        return test::toolbarButtonOf(*editors->getGUI(), icon);
    }
    const gui::Widget* hovered() const { return editors->getGUI()->getHoverWidget(); }
    // A pixel of the world with no window over it.
    static Point beside() { return Point(Game::getWidth() - 20, 20); }
    static Point centre() { return Point(Game::getWidth() / 2, Game::getHeight() / 2); }

    vec3 deathBox() const {
        Menu& menu = *demo.getMenu();
        return test::pointOf(menu, test::centreOf(menu, "death"));
    }
    // Where the player stands to click the box, 0.8 in front of it.
    vec3 deathBoxFront() const {
        const vec3 front = deathBox() - test::axesOf(*demo.getMenu()).normal * 0.8f;
        return vec3(front.x, 0, front.z);
    }

    test::XPlayer player;
    Demo& demo = *player.demo;
    editor::SceneEditor* editors = componentOf<editor::SceneEditor>(demo);
};

} // namespace

// F12 shows the editors with the arrow and a free pointer; a click on a toolbar button opens its
// tool; F12 again hides them, and the mouse turns the view again.
TEST_F(EditorsInTheGame, F12FreesThePointerForTheToolbarAndGivesItBack) {
    player.step(10, 0); // the view turns: the mouse is the camera's
    const float heading = player.heading();
    EXPECT_NEAR(heading, 0.04f, 1e-4f);

    player.press(XK_F12);
    ASSERT_TRUE(editors->isActive());
    EXPECT_EQ(Game::window->getCursor(), 1) << "the arrow";
    EXPECT_FALSE(player.camera().isMouseCaptured());
    gui::Button* browse = toolbarButton("browser");
    ASSERT_NE(browse, nullptr);
    auto* browser = toolOf<editor::AssetBrowser>(*editors);
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->isOpen());

    // To the button, a few pixels at a time as a hand moves, and a click on it.
    ASSERT_TRUE(moveOnto(player, pixelOf(browse))) << "the pointer stays where the hand puts it";
    EXPECT_NEAR(player.heading(), heading, 1e-6f) << "the view stays";
    player.click();
    EXPECT_TRUE(browser->isOpen());
    EXPECT_TRUE(browse->isSelected());

    player.press(XK_F12);
    EXPECT_FALSE(editors->isActive());
    EXPECT_TRUE(player.camera().isMouseCaptured());
    EXPECT_EQ(Game::window->getCursor(), 0);
    for (int i = 0; i < 10; ++i) player.step(-5, 0);
    EXPECT_NEAR(player.heading(), heading - 0.2f, 1e-4f);
}

// A press and release that come within one update (a quick click, a touchpad's tap) on a toolbar
// button open its tool as a slower click does.
TEST_F(EditorsInTheGame, AQuickClickOnTheToolbarOpensItsTool) {
    player.press(XK_F12);
    ASSERT_TRUE(editors->isActive());
    gui::Button* browse = toolbarButton("browser");
    auto* browser = toolOf<editor::AssetBrowser>(*editors);
    ASSERT_NE(browse, nullptr);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(moveOnto(player, pixelOf(browse)));

    player.hand.quickClick(1);
    player.step();
    EXPECT_TRUE(browser->isOpen());
    EXPECT_TRUE(browse->isSelected());
    player.press(XK_F12);
    EXPECT_FALSE(editors->isActive());
}

// A click the editors' windows take is theirs alone. With a character or the menu's box under the
// pointer mark (the view's centre, where the world takes clicks), a click on the toolbar or on a
// window's close button works its tool and leaves the world as it was, whether press and release
// come in one update or two; a click on the world beside the windows still reaches the world.
TEST_F(EditorsInTheGame, TheirClicksDoNothingInTheWorldAndClicksBesideThemStillDo) {
    NPC* master = nullptr;
    for (NPC* character : test::objectsOf<NPC>(demo))
        if (character->rank == 0) master = character;
    ASSERT_NE(master, nullptr);
    player.press(XK_F12); // the first showing makes the tools
    auto* audioEditor = toolOf<editor::AudioEditor>(*editors);
    auto* browser = toolOf<editor::AssetBrowser>(*editors);
    ASSERT_NE(audioEditor, nullptr);
    ASSERT_NE(browser, nullptr);
    player.press(XK_F12);

    const struct {
        const char* name;
        std::vector<vec3> route; // from where the last case left the player
        std::function<vec3()> target;
        std::function<bool()> acted; // the world did what a click on the target does
    } cases[] = {
        {"the fire master",
         {{6, 0, 7.5f}, {4, 0, 6.5f}, {2, 0, -3}, {0, 0, -4.5f}, {-2.5f, 0, -0.5f}},
         [&] { return master->getPosition() + vec3(0, 1, 0); },
         [&] { return !test::speech(*master).empty(); }},
        {"the menu's box",
         {{0, 0, -4.5f}, deathBoxFront()},
         [&] { return deathBox(); },
         [&] { return demo.death; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(player.walk(c.route, 0.2f));
        ASSERT_TRUE(player.aimAt(c.target()));
        ASSERT_FALSE(c.acted());
        player.press(XK_F12);
        ASSERT_TRUE(editors->isActive());
        ASSERT_EQ(demo.cursorPosition, centre());

        // Quick and slow clicks on the toolbar open the audio editor and the browser, and on their
        // windows' close buttons close them again: each tool takes its click (its toolbar button
        // shows whether it is open), and nothing happens where the mark is. A window its own
        // click closes is gone from under the pointer by the end of that update.
        gui::Button* audio = toolbarButton("audio");
        gui::Button* browse = toolbarButton("browser");
        ASSERT_NE(audio, nullptr);
        ASSERT_NE(browse, nullptr);
        const auto closeOf = [](const gui::Widget* window) { return window->getTemplateWidget("_close"); };
        const struct {
            const char* name;
            const gui::Widget* target;
            const gui::Button* tool; // the tool's toolbar button
            bool quick;
        } clicks[] = {
            {"the audio button, quick", audio, audio, true},
            {"the browser button, slow", browse, browse, false},
            {"the browser's close button, quick", closeOf(browser->getWindow()), browse, true},
            {"the audio editor's close button, slow", closeOf(audioEditor->getWindow()), audio, false},
        };
        for (const auto& click : clicks) {
            SCOPED_TRACE(click.name);
            ASSERT_NE(click.target, nullptr);
            const bool open = click.tool->isSelected();
            ASSERT_TRUE(moveOnto(player, pixelOf(click.target)));
            ASSERT_EQ(hovered(), click.target);
            if (click.quick) {
                player.hand.quickClick(1);
                player.step();
            } else {
                player.click();
            }
            EXPECT_NE(click.tool->isSelected(), open) << "the tool did not take the click";
            player.game.step(5);
            EXPECT_FALSE(c.acted());
        }

        // Beside the windows the click is the world's.
        ASSERT_TRUE(moveOnto(player, beside()));
        ASSERT_EQ(hovered(), nullptr) << "the pointer is on a window";
        player.click();
        EXPECT_TRUE(c.acted());
        player.press(XK_F12);
        ASSERT_FALSE(editors->isActive());
    }
}

// Each press is judged where it comes, not by where the pointer ends the update. With the menu's
// box under the pointer mark, a press beside the windows that comes in the same update as the
// release of a toolbar click, and a quick click beside them after which the pointer comes to rest
// on the toolbar within that update, are the world's: each ticks or unticks the box.
TEST_F(EditorsInTheGame, APressIsTheWorldsOrAWindowsByWhereItComes) {
    ASSERT_TRUE(player.walk({{6, 0, 7.5f}, {4, 0, 6.5f}, {2, 0, -3}, {0, 0, -4.5f}, deathBoxFront()}, 0.2f));
    ASSERT_TRUE(player.aimAt(deathBox()));
    player.press(XK_F12);
    ASSERT_TRUE(editors->isActive());
    gui::Button* audio = toolbarButton("audio");
    ASSERT_NE(audio, nullptr);
    const Point onAudio = pixelOf(audio);

    const struct {
        const char* name;
        std::function<void()> hand; // what the hand does, the pointer starting on the audio button
        bool toolTakes;             // the audio button takes a click too
    } cases[] = {
        {"pressed beside with the toolbar's release",
         [&] {
             player.hand.button(1, true);
             player.step();
             player.hand.button(1, false); // one burst: up, over the world, down
             player.hand.moveTo(beside());
             player.hand.button(1, true);
             player.step();
             player.hand.button(1, false);
             player.step();
         },
         true},
        {"a quick click beside, then onto the toolbar",
         [&] {
             player.hand.moveTo(beside());
             player.step();
             player.hand.quickClick(1); // one burst: down and up beside, back onto the button
             player.hand.moveTo(onAudio);
             player.step();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(moveOnto(player, onAudio));
        const bool death = demo.death, open = audio->isSelected();
        c.hand();
        player.game.step(5);
        EXPECT_NE(demo.death, death) << "the world's click was lost";
        EXPECT_EQ(audio->isSelected() != open, c.toolTakes);
        player.hand.moveTo(beside());
        player.step();
        ASSERT_EQ(hovered(), nullptr) << "the pointer is on a window";
    }
}

// The right button frees the pointer only when its press is the world's. Held on a window (the
// audio editor's empty property page) and dragged 200 pixels over the world, it shows no tray and
// leaves the mark at the view's centre; Space, and the right button pressed beside the windows,
// free the pointer with the editors open as without them: the tray shows and the mark follows the
// hand. The view stays throughout, as the editors keep the mouse from it.
TEST_F(EditorsInTheGame, ARightPressAWindowTookDoesNotFreeThePointer) {
    player.press(XK_F12);
    ASSERT_TRUE(editors->isActive());
    gui::Button* audio = toolbarButton("audio");
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(moveOnto(player, pixelOf(audio)));
    player.click();
    auto* audioEditor = toolOf<editor::AudioEditor>(*editors);
    ASSERT_TRUE(audioEditor && audioEditor->isOpen());
    const gui::Widget* page = audioEditor->getWindow()->findWidget("Properties");
    ASSERT_NE(page, nullptr);
    const gui::Rect rect = page->getAbsoluteRect();
    const Point onPage(rect.x + rect.width / 2, Game::getHeight() - (rect.y + rect.height - 20));
    const float heading = player.heading();

    const struct {
        const char* name;
        Point from;
        unsigned long key; // held instead of the right button
        bool frees;
    } holds[] = {
        {"the right button on the audio editor", onPage, 0, false},
        {"Space", onPage, XK_space, true},
        {"the right button beside the windows", beside(), 0, true},
    };
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.name);
        ASSERT_TRUE(moveOnto(player, hold.from));
        ASSERT_EQ(hovered() != nullptr, hold.from == onPage);
        if (hold.key)
            player.key(hold.key, true);
        else
            player.hand.button(3, true);
        player.step();
        for (int i = 0; i < 10; ++i) player.step(-20, 0);
        EXPECT_EQ(demo.getInventory()->isVisible(), hold.frees) << "the tray";
        const Point mark = hold.frees ? Point(centre().x - 200, centre().y) : centre();
        EXPECT_EQ(demo.cursorPosition, mark) << "the mark";
        EXPECT_NEAR(player.heading(), heading, 1e-6f) << "the view";
        if (hold.key)
            player.key(hold.key, false);
        else
            player.hand.button(3, false);
        player.step();
        EXPECT_FALSE(demo.getInventory()->isVisible());
        EXPECT_EQ(demo.cursorPosition, centre());
    }
}

// Typed at three keys an update, a line reaches the console whole and in order, and runs.
TEST(ConsoleInTheGame, KeysTypedFasterThanTheUpdatesAllReachTheLine) {
    test::XPlayer player;
    ASSERT_TRUE(player.hand.isReady());
    Demo& demo = *player.demo;
    player.press(XK_grave);
    player.game.step(20); // the band slides down
    auto* console = componentOf<ConsoleComponent>(demo)->getConsole();
    ASSERT_GT(console->getHeight(), 0);

    // Each update's keys, and the key code of the last of them: L, E, Space, 5.
    const struct {
        const char* keys;
        int lastKey;
    } updates[] = {{"vol", 12}, {"ume", 5}, {" = ", 75}, {"0.5", 32}};
    std::string line;
    for (const auto& update : updates) {
        SCOPED_TRACE(update.keys);
        player.hand.type(update.keys);
        player.step();
        line += update.keys;
        EXPECT_EQ(Game::input->getLastKey(), update.lastKey) << "the last key of the update";
        EXPECT_EQ(console->getInputLine(), line);
    }
    player.hand.type("\n");
    player.step();
    EXPECT_FLOAT_EQ(demo.getWorld()->getDefinitions().getMember("volume").asFloat(), 0.5f);
    EXPECT_FALSE(demo.getWorld()->getDefinitions().hasMember("vlume"));
    EXPECT_STREQ(Console::newest(console->getHistory(), 0), line.c_str());
}
