#pragma once
// The whole game as main() starts it, for tests and benchmarks: a temporary folder holding a copy
// of the data pack becomes the working folder, the program starts in it (everything but the log
// files), and the test steps updates on a fixed sixtieth of a
// second (the engine's random numbers seeded alike), pushing SDL key, button and focus events and
// moving SDL's mouse before each.
// What start-up prints is captured; sound goes to OpenAL Soft's wave output.
//
//     test::GameHarness game;                     // the program's start-up
//     game.key(SDL_SCANCODE_W, true);             // held from the next update on
//     game.step(30);                              // half a second of updates
//     game.finish();                              // Esc: the real main loop until the game ends
//
// One game at a time per process: the window made by the first is kept by the engine for the
// next. For the game's own test binaries, which know the data folder and link the game.

#include "lumtar/core/clock.h"
#include "lumtar/core/game.h"
#include "lumtar/core/input.h"
#include "lumtar/core/random.h"
#include "lumtar/core/window.h"
#include "lumtar/gui/root.h"

#include "audio/fixture.h"
#include "demo.h"
#include "game/pack.h"
#include "program.h"
#include "support/capture.h"
#include "support/tempdir.h"

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumtar::test {

class GameHarness {
public:
    static constexpr float Dt = 1.0f / 60;

    // A clock whose every sleep is one whole update, so that the main loop runs one update per
    // pass, each exactly a sixtieth of a second, and stops the game after a number of updates.
    struct StepClock : Clock {
        uint64_t now = 0;
        int updatesLeft = 0;
        uint64_t counter() override { return now; }
        uint64_t frequency() override { return 6'000'000; }
        void sleep(int) override {
            now += 100'000;
            if (--updatesLeft < 0) Game::quit();
        }
    };

    // `prepare` may change the data folder (path given) before the program starts; `seed` starts
    // the engine's random numbers.
    explicit GameHarness(std::vector<std::string> arguments = {},
                         const std::function<void(const std::filesystem::path&)>& prepare = {},
                         unsigned seed = 1)
        : here(makeFolder(prepare)) {
        std::vector<const char*> argv{"pelloquin"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        lumtar::srand(seed);
        CaptureStdout capture;
        running = std::make_unique<Program>(int(argv.size()), argv.data());
        Game::window->setVsync(false);
        startOutput = capture.stop();
    }

    // A game still running ends as a quit ends it: its state is left and deleted.
    ~GameHarness() {
        GameStateManager* manager = game().getManager();
        if (manager->hasState()) {
            manager->clearNextState();
            manager->update();
        }
        running.reset();
        if (mouseMoved) SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), mouseStart.x, mouseStart.y);
        // The input outlives the game: the next start-up binds its actions afresh.
        Game::input->reset();
        Game::input->clearActions();
    }
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    Program& program() const { return *running; }
    Game& game() const { return *running->getGame(); }
    Demo* demo() const { return running->getDemo(); }
    GameState* state() const { return game().getManager()->current; }
    gui::Widget* getGuiWidget(const char* name) const { return running->getGui()->getWidget(name); }

    // The game time of an update stepped by hand.
    float stepTime = Dt;

    // Updates as the main loop runs them: input and events, then the game-state manager; with
    // `draw` each is followed by a frame.
    void step(int updates = 1, bool draw = false) {
        GameStateManager* manager = game().getManager();
        for (int i = 0; i < updates && manager->hasState(); ++i) {
            game().frameTime = stepTime;
            game().gameTime += stepTime;
            Game::input->update();
            if (Game::window->pumpEvents(Game::input) == Window::QuitMessage) manager->clearNextState();
            manager->update();
            if (draw) frame();
        }
    }
    void frame() {
        game().getManager()->draw();
        Game::window->swapBuffers();
    }

    // The real main loop on the step clock until the game ends, at most `updates` more updates.
    void finish(int updates = 60) {
        StepClock clock;
        clock.updatesLeft = updates;
        game().setClock(&clock);
        running->run();
        game().setClock(nullptr);
    }

    // Events for the next update.
    void key(SDL_Scancode code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = windowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        SDL_PushEvent(&event);
    }
    void button(int sdlButton, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = windowId();
        event.button.button = uint8_t(sdlButton);
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        // Where the pointer is, as the window system reports a button.
        SDL_GetMouseState(&event.button.x, &event.button.y);
        SDL_PushEvent(&event);
    }
    // The mouse moves to window pixel (x, y from the bottom), as the window system moves it: the
    // next update reads the new position (and the movement). The game's end puts it back, so that
    // the next game in the process finds it where this one did.
    void pointTo(int x, int y) {
        if (!mouseMoved) SDL_GetMouseState(&mouseStart.x, &mouseStart.y);
        mouseMoved = true;
        SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), x, Game::getHeight() - y);
    }
    void focus(bool gained) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId();
        event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
    }

    // What start-up printed. Later output is the test's to capture (gtest's own messages would
    // be lost in a capture that runs for the whole test).
    const std::string& output() const { return startOutput; }
    const std::filesystem::path& folder() const { return files.path(); }

private:
    static uint32_t windowId() { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }

    // The temporary folder with the pack copied in; becomes the working folder.
    const std::filesystem::path&
    makeFolder(const std::function<void(const std::filesystem::path&)>& prepare) {
        std::filesystem::copy(DataDir, files.path() / "data", std::filesystem::copy_options::recursive);
        if (prepare) prepare(files.path() / "data");
        return files.path();
    }

    TempDir files;
    WorkingFolder here;
    audio::test::WaveOutput sound;
    std::string startOutput;
    std::unique_ptr<Program> running;
    bool mouseMoved = false;
    Point mouseStart; // SDL's window pixel, y from the top
};

} // namespace lumtar::test
