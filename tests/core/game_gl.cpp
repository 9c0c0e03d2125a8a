// The game object and its main loop on a clock driven by the test, and the window's event pump
// fed with SDL_PushEvent.
#include "lumtar/render/framebuffer.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/input.h"
#include "lumtar/core/window.h"
#include "support/capture.h"
#include "support/fakeinput.h"
#include "support/glcontext.h"

#include <SDL.h>
#include <cmath>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// A 10 MHz counter that moves only when the loop sleeps or a test moves it.
struct FakeClock : Clock {
    uint64_t now = 5000000000ull;
    int sleeps = 0;
    uint64_t counter() override { return now; }
    uint64_t frequency() override { return 10000000; }
    void sleep(int milliseconds) override {
        ++sleeps;
        now += uint64_t(milliseconds) * 10000;
    }
};

// Stands in for the window: counts pumps and swaps and reports a quit at a chosen pump.
struct FakeWindow : test::FakeWindow {
    int pumps = 0, swaps = 0, quitAtPump = -1;
    FakeWindow() : test::FakeWindow(320, 240) {}
    void swapBuffers() override { ++swaps; }
    int pumpEvents(Input*) override { return ++pumps == quitAtPump ? QuitMessage : 0; }
};

Game* game() {
    static Game* instance = [] {
        test::CaptureStdout quiet; // the window's set-up lines
        return Game::create(320, 240, 32, false, 60, 0);
    }();
    return instance;
}

// Runs the loop on a fake clock and a fake window, restoring the real ones afterwards.
struct LoopFixture : ::testing::Test {
    FakeClock clock;
    FakeWindow fakeWindow;
    Window* realWindow = nullptr;
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        ASSERT_NE(game(), nullptr);
        realWindow = Game::window;
        Game::window = &fakeWindow;
        game()->setClock(&clock);
    }
    void TearDown() override {
        Game::window = realWindow;
        game()->setClock(nullptr);
        game()->setFrameRate(60);
        test::ensureGLContext();
    }
};

struct Sample {
    float gameTime, frameTime;
    int pass; // draws before this update
};

// What a probe saw; it outlives the probe, which the manager deletes when the game ends.
struct Record {
    std::vector<Sample> samples;
    std::vector<std::string> log;
    int draws = 0;
};

// Records every update; can stall the clock or quit at chosen updates.
struct Probe : GameState {
    FakeClock& clock;
    Record& record;
    int stallAt = -1, quitAt = -1;
    uint64_t stallTicks = 10000000, stepTicks = 0;
    Probe(FakeClock& clock, Record& record) : clock(clock), record(record) {}
    ~Probe() override { record.log.push_back("deleted"); }
    void end() override { record.log.push_back("end"); }
    void update() override {
        record.samples.push_back({game()->getGameTime(), game()->getFrameTime(), record.draws});
        const int n = int(record.samples.size());
        if (n == stallAt) clock.now += stallTicks;
        clock.now += stepTicks;
        if (n == quitAt) Game::quit();
    }
    void draw() override { ++record.draws; }
};

} // namespace

TEST_F(LoopFixture, FixedStepFigures) {
    Record record;
    auto* probe = new Probe(clock, record);
    probe->stallAt = 3; // a 1 s stall inside the third update
    probe->quitAt = 12;
    game()->setState(probe);
    const uint64_t start = clock.now;
    game()->run();

    // Waiting sleeps 1 ms at a time until 166,666 ticks are due: 17 sleeps before the first update.
    ASSERT_EQ(record.samples.size(), 12u);
    EXPECT_NEAR(record.samples[0].frameTime, 0.017f, 1e-6f);
    EXPECT_NEAR(record.samples[0].gameTime, 1.0f / 60, 1e-6f);
    // The stall is followed by exactly 6 updates in one pass, 0.1 s of game time in all; the
    // first of them measures the whole stall.
    for (int i = 3; i < 9; ++i) EXPECT_EQ(record.samples[i].pass, 3) << i;
    EXPECT_EQ(record.samples[9].pass, 4);
    EXPECT_NEAR(record.samples[8].gameTime - record.samples[2].gameTime, 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(record.samples[3].frameTime, 1.0f);
    EXPECT_EQ(record.samples[4].frameTime, 0.0f);
    int32_t frame, idle, update, draw;
    game()->getTimings(frame, idle, update, draw);
    EXPECT_EQ(update, 0);
    EXPECT_EQ(record.log, (std::vector<std::string>{"end", "deleted"}));
    // The quit takes effect at the next update, which ends the state; its pass draws nothing.
    EXPECT_EQ(fakeWindow.pumps, 13);
    EXPECT_EQ(fakeWindow.swaps, record.draws + 1);
    EXPECT_GT(clock.now - start, 10000000u);
}

// A quit read in the second update of a six-update pass: that update's state update ends the
// state; the four remaining updates find no state; one draw and one swap follow.
TEST_F(LoopFixture, QuitInTheMiddleOfAPass) {
    Record record;
    auto* probe = new Probe(clock, record);
    probe->stallAt = 1;
    fakeWindow.quitAtPump = 3;
    game()->setState(probe);
    game()->run();
    EXPECT_EQ(record.log, (std::vector<std::string>{"end", "deleted"}));
    EXPECT_EQ(fakeWindow.pumps, 7); // one update, then a pass of six
    EXPECT_EQ(fakeWindow.swaps, 2);
    EXPECT_EQ(game()->getState(), nullptr);
}

TEST_F(LoopFixture, VariableStep) {
    Record record;
    auto* probe = new Probe(clock, record);
    probe->stepTicks = 500000; // each update takes 50 ms
    probe->stallAt = 3;
    probe->stallTicks = 5000000000ull; // 500 s: more than a 32-bit tick count holds
    probe->quitAt = 5;
    game()->setFrameRate(0);
    game()->setState(probe);
    game()->run();
    ASSERT_EQ(record.samples.size(), 5u);
    const float expected[] = {0.0f, 0.05f, 0.05f, 500.05f, 0.05f};
    float total = 0;
    for (int i = 0; i < 5; ++i) {
        total += expected[i];
        EXPECT_NEAR(record.samples[i].frameTime, expected[i], 1e-3f) << i;
        EXPECT_NEAR(record.samples[i].gameTime, total, 1e-2f) << i;
        EXPECT_EQ(record.samples[i].pass, i) << i; // one update per draw
    }
    EXPECT_EQ(record.draws, 5);
    EXPECT_EQ(fakeWindow.swaps, 6); // the pass that ends the state swaps too
    EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(LoopFixture, RunWithoutStateSetsTheGLDefaultsAndReturns) {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    game()->run();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(fakeWindow.swaps, 0);
    EXPECT_EQ(fakeWindow.pumps, 0);
}

TEST(Game, CreateTwiceKeepsTheFirst) {
    LUMTAR_REQUIRE_GL();
    Game* first = game();
    Window* window = Game::window;
    test::CaptureStdout capture;
    EXPECT_EQ(Game::create(64, 64, 32, true, 30, 0), first);
    EXPECT_EQ(first->updatesPerSecond, 30);
    EXPECT_EQ(Game::window, window);
    Game second(64, 64, 32, false, 0);
    EXPECT_EQ(second.getManager(), nullptr);
    EXPECT_EQ(capture.text(), "Warning: A game instance already exists.\n"
                              "Warning: Cant have more than one Game instance\n");
    EXPECT_EQ(Game::getInstance(), first);
    first->setFrameRate(60);
    EXPECT_EQ(Game::getWidth(), 320);
    EXPECT_EQ(Game::getSize(), Point(320, 240));
}

namespace {
// Notes what reaches the components of the current state.
struct Listener : GameStateComponent {
    std::string name;
    std::vector<std::string>& log;
    Listener(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void update() override {}
    void draw() override {}
    void resize(const int32_t* size) override {
        log.push_back(name + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
    }
    void focus(bool focused) override { log.push_back(name + (focused ? " focus" : " blur")); }
};

// The game's real window with a state of two listeners made current.
struct WindowFixture : ::testing::Test {
    SDLWindow* window = nullptr;
    std::vector<std::string> log;
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        ASSERT_NE(game(), nullptr);
        window = dynamic_cast<SDLWindow*>(Game::window);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isCreated());
        auto* state = new GameState();
        state->addComponent(new Listener("a", log));
        state->addComponent(new Listener("b", log));
        game()->setState(state);
        game()->getManager()->update();
        while (window->pumpEvents(Game::input) != 0) {
        }
        log.clear();
    }
    void TearDown() override {
        Game::quit();
        game()->getManager()->update();
        int32_t size[2] = {320, 240};
        window->resized(size);
        test::ensureGLContext();
    }
    void pushWindowEvent(Uint8 kind, int data1 = 0, int data2 = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window->getWindowId();
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        SDL_PushEvent(&event);
    }
    void pushQuit() {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
};
} // namespace

TEST_F(WindowFixture, SizeChangesArriveInOrderAndTheLastWins) {
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED); // a minimised window is 0 x 0
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    EXPECT_EQ(window->pumpEvents(Game::input), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a 640x480", "b 640x480", "a 0x0", "b 0x0", "a 800x600",
                                             "b 800x600"}));
    EXPECT_EQ(window->getWidth(), 800);
    EXPECT_EQ(Game::getHeight(), 600);
    EXPECT_EQ(FrameBuffer::screen.width, 800);
    EXPECT_EQ(FrameBuffer::screen.height, 600);
}

TEST_F(WindowFixture, QuitLeavesLaterEventsQueued) {
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 100, 50);
    pushQuit();
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 200, 150);
    EXPECT_EQ(window->pumpEvents(Game::input), Window::QuitMessage);
    EXPECT_EQ(log, (std::vector<std::string>{"a 100x50", "b 100x50"}));
    EXPECT_EQ(window->pumpEvents(Game::input), 0);
    EXPECT_EQ(window->getWidth(), 200);

    // Closing the window asks to quit behind what is already queued.
    log.clear();
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 250);
    EXPECT_EQ(window->pumpEvents(Game::input), Window::QuitMessage);
    EXPECT_EQ(log, (std::vector<std::string>{"a 300x250", "b 300x250"}));
}

TEST_F(WindowFixture, FocusReachesEveryComponent) {
    EXPECT_TRUE(window->isFocused());
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    window->pumpEvents(Game::input);
    EXPECT_FALSE(window->isFocused());
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    window->pumpEvents(Game::input);
    EXPECT_TRUE(window->isFocused());
    EXPECT_EQ(log, (std::vector<std::string>{"a blur", "b blur", "a focus", "b focus"}));
}

TEST_F(WindowFixture, EventsOfOtherWindowsAreNotOurs) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window->getWindowId() + 1000;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    event.window.data1 = 10;
    event.window.data2 = 10;
    SDL_PushEvent(&event);
    window->pumpEvents(Game::input);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(window->getWidth(), 320);
}

TEST_F(WindowFixture, SetSizeComesBackThroughThePump) {
    window->setSize(400, 300);
    window->pumpEvents(Game::input);
    EXPECT_EQ(log, (std::vector<std::string>{"a 400x300", "b 400x300"}));
    EXPECT_EQ(FrameBuffer::screen.width, 400);
    window->setSize(320, 240);
    window->pumpEvents(Game::input);
}

// The offscreen driver's contexts are EGL ones: nothing to hand to an API that wants GLX.
TEST_F(WindowFixture, NoGLXBindingOnTheOffscreenDriver) {
    ASSERT_TRUE(window->makeCurrent());
    GLXBinding binding;
    binding.visualId = 7;
    EXPECT_FALSE(window->getGLXBinding(binding));
    EXPECT_EQ(binding.display, nullptr);
    EXPECT_EQ(binding.context, nullptr);
    EXPECT_EQ(binding.visualId, 0u);
}

TEST_F(WindowFixture, InitialiseGLClearsToTheDefaultColour) {
    window->makeCurrent();
    FrameBuffer::screen.bind();
    window->initialiseGL();
    unsigned char pixel[4] = {};
    glReadBuffer(GL_FRONT);
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 26); // 0.1 x 255
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_GE(major, 4);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint blend = 0;
    glGetIntegerv(GL_BLEND_DST_RGB, &blend);
    EXPECT_EQ(blend, GL_ONE_MINUS_SRC_ALPHA);
    glReadBuffer(GL_BACK);
}

TEST_F(WindowFixture, Cursors) {
    test::CaptureStdout capture;
    window->setCursor(4);
    EXPECT_EQ(window->getCursor(), 4);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    window->setCursor(0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    window->setCursor(0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    window->setCursor(12);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    const uint8_t pixels[2 * 2 * 4] = {255, 1, 2, 3, 0, 9, 9, 9, 128, 4, 5, 6, 127, 7, 8, 9};
    window->createCursor(12, pixels, 2, 2, 0, 0);
    window->createCursor(12, pixels, 2, 2, 1, 1);
    EXPECT_EQ(capture.text(), "");
    // Kinds and slots outside the 32 cursors are refused, not written past the table.
    window->setCursor(32);
    window->createCursor(-1, pixels, 2, 2, 0, 0);
    EXPECT_EQ(capture.text(), "Warning: Invalid cursor 32\nWarning: Invalid cursor -1\n");
    EXPECT_EQ(window->getCursor(), 12);
    window->setCursor(1);
}

namespace {
void pushKey(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}
void pushButton(Uint8 button, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}
void pushWheel(float notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = int(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}
} // namespace

TEST_F(WindowFixture, KeysReachTheInput) {
    Input* input = Game::input;
    input->update();
    pushKey(SDL_SCANCODE_W, true);
    pushKey(SDL_SCANCODE_RCTRL, true);
    pushKey(SDL_SCANCODE_KP_ENTER, true);
    pushKey(SDL_SCANCODE_KP_ENTER, false);
    EXPECT_EQ(window->pumpEvents(input), 0);
    EXPECT_TRUE(Game::isKeyDown(23));
    EXPECT_TRUE(Game::isKeyDown(118));
    EXPECT_TRUE(Game::isKeyPressed(91));
    EXPECT_FALSE(Game::isKeyDown(91));
    EXPECT_EQ(Game::getLastKey(), 91);
    EXPECT_EQ(Game::getLastChar(), '\n');

    // Shifted characters.
    input->update();
    pushKey(SDL_SCANCODE_LSHIFT, true);
    pushKey(SDL_SCANCODE_3, true);
    window->pumpEvents(input);
    EXPECT_EQ(Game::getLastChar(), char(0xA3));
    pushKey(SDL_SCANCODE_LSHIFT, false);
    pushKey(SDL_SCANCODE_W, false);
    pushKey(SDL_SCANCODE_RCTRL, false);
    pushKey(SDL_SCANCODE_3, false);
    window->pumpEvents(input);
    EXPECT_EQ(input->getModifiers(), 0);

    // System keys (Alt, F10, keys held with Alt) never reach the input; AltGr (Ctrl with Alt) does.
    input->update();
    pushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
    pushKey(SDL_SCANCODE_F10, true);
    pushKey(SDL_SCANCODE_F4, true, KMOD_LALT);
    pushKey(SDL_SCANCODE_Q, true, KMOD_LALT | KMOD_LCTRL);
    window->pumpEvents(input);
    EXPECT_FALSE(Game::isKeyDown(119));
    EXPECT_FALSE(Game::isKeyDown(56));
    EXPECT_FALSE(Game::isKeyDown(50));
    EXPECT_TRUE(Game::isKeyDown(17));
    pushKey(SDL_SCANCODE_Q, false);
    window->pumpEvents(input);
}

TEST_F(WindowFixture, ButtonsWheelAndPointer) {
    Input* input = Game::input;
    input->update();
    pushButton(SDL_BUTTON_LEFT, true, 10, 20);
    pushButton(SDL_BUTTON_MIDDLE, true, 10, 20);
    pushButton(SDL_BUTTON_MIDDLE, false, 10, 20);
    pushButton(SDL_BUTTON_RIGHT, true, 10, 20);
    pushButton(SDL_BUTTON_X1, true, 10, 20); // not one of the three buttons
    pushWheel(2.0f);
    pushWheel(-0.5f);
    window->pumpEvents(input);
    EXPECT_EQ(Game::getMouseButtons(), Input::LeftButton | Input::RightButton);
    EXPECT_EQ(Game::getMousePressed(), Input::LeftButton | Input::MiddleButton | Input::RightButton);
    EXPECT_EQ(input->mouse->released, Input::MiddleButton);
    EXPECT_FLOAT_EQ(Game::getMouseWheel(), 1.5f);
    pushButton(SDL_BUTTON_LEFT, false, 0, 0);
    pushButton(SDL_BUTTON_RIGHT, false, 0, 0);
    window->pumpEvents(input);
    input->update();
    EXPECT_EQ(Game::getMouseWheel(), 0.0f);

    // Real movement shows in dx, dy (y upwards); a warp moves the pointer without any.
    window->setMousePosition(100, 100);
    window->pumpEvents(input);
    input->update();
    window->setMousePosition(110, 90);
    window->pumpEvents(input);
    input->update();
    EXPECT_EQ(input->mouse->dx, 10);
    EXPECT_EQ(input->mouse->dy, 10);
    int x = 0, y = 0;
    Game::getMouseState(x, y);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, window->getHeight() - 90);
    Game::warpMouse(50, 60);
    window->pumpEvents(input);
    input->update();
    EXPECT_EQ(input->mouse->dx, 0);
    EXPECT_EQ(input->mouse->dy, 0);
    EXPECT_EQ(input->getPointerPosition(), Point(50, 60));
    // Movement before a warp is kept for the next update.
    window->setMousePosition(20, window->getHeight() - 70); // (20, 70) from the bottom
    Game::warpMouse(5, 5);
    input->update();
    EXPECT_EQ(input->mouse->dx, 20 - 50);
    EXPECT_EQ(input->mouse->dy, 70 - 60);
}
