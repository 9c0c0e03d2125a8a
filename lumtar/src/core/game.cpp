// The game object and the main loop.
#include "lumtar/core/game.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/core/input.h"
#include "lumtar/core/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lumtar {

// Shared by every Game. The first constructor that finds it null creates it, and only the exit
// handler deletes it, so a later Game reuses the same window.
Window* Game::window = nullptr;
Input* Game::input = nullptr;
// Set by the constructor that succeeds and cleared by that object's destructor. create and quit
// reach the game through it.
Game* Game::instance = nullptr;

namespace {
// The window and the input belong to the process: they go when it exits.
void deleteWindowAndInput() {
    // Registered with std::atexit by the first constructor. Each pointer is nulled after deletion,
    // so the Game accessors, which test for null, return their defaults if called afterwards.
    delete Game::window;
    Game::window = nullptr;
    delete Game::input;
    Game::input = nullptr;
}
} // namespace

// The constructor stores the new object in instance, so the result of new is not kept here. If an
// instance already exists, only its rate changes. A rate of 0 makes run use the variable-step
// loop.
Game* Game::create(int width, int height, int colourBits, bool fullscreen, int rate, int antialias) {
    if (!instance)
        new Game(width, height, colourBits, fullscreen, antialias);
    else
        std::printf("Warning: A game instance already exists.\n");
    instance->updatesPerSecond = rate;
    return instance;
}

// The clock starts as the system clock; setClock can replace it.
Game::Game(int width, int height, int colourBits, bool fullscreen, int antialias) : clock(&Clock::system()) {
    if (instance) {
        std::printf("Warning: Cant have more than one Game instance\n");
        return;
    }
    instance = this;
    // A game made after an earlier one was deleted keeps the process's window and input.
    static bool exitHandlerSet = false;
    // The window is created, centred, made current and given GL once per process. Later games skip
    // this and keep the existing window and its context.
    if (!window) {
        window = new SDLWindow(width, height, fullscreen, colourBits, 24, antialias);
        window->centre();
        window->create();
        window->makeCurrent();
        window->initialiseGL();
    }
    manager = new GameStateManager();
    if (!input) input = new Input();
    updatesPerSecond = 0;
    // exitHandlerSet stops later games from registering the handler again.
    if (!exitHandlerSet) std::atexit(deleteWindowAndInput);
    exitHandlerSet = true;
}

// Only the manager is deleted; the window and input stay for the next game.
Game::~Game() {
    delete manager;
    if (instance == this) instance = nullptr;
}

void Game::setFrameRate(int rate) { updatesPerSecond = rate; }

void Game::setState(GameState* state) {
    if (manager) manager->setState(state);
}

GameState* Game::getState() const { return manager ? manager->current : nullptr; }

// Static, so any code can end the game without a reference to it. It does nothing when no game or
// manager exists.
void Game::quit() {
    if (instance && instance->manager) instance->manager->clearNextState();
}

void Game::setClock(Clock* newClock) { clock = newClock ? newClock : &Clock::system(); }

// Blending, back-face culling and less-or-equal depth testing are set once before the loop. This
// is skipped when the glEnable entry point is not loaded. The loop then runs while the manager has
// a state.
void Game::run() {
    if (!manager) return;
    if (!window || !window->isCreated()) {
        // Every draw would call GL without a context.
        std::printf("Error: The game has no window to run in\n");
        return;
    }
    if (glEnable) {
        GLState::enable(GL_BLEND, true);
        GLState::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        GLState::enable(GL_CULL_FACE, true);
        GLState::enable(GL_DEPTH_TEST, true);
        GLState::depthFunc(GL_LEQUAL);
        LUMTAR_CHECK_GL();
    }
    if (updatesPerSecond != 0)
        runFixed();
    else
        runVariable();
}

// Input is updated before window events are pumped into it. A quit message from the window clears
// the manager's next state.
void Game::pumpInput() {
    if (input) input->update();
    if (window->pumpEvents(input) == Window::QuitMessage) manager->clearNextState();
}

// Fixed-step loop: real time accumulates in lag, one update runs per ticksPerUpdate of it, and one
// draw follows each batch. For example, a 1,000,000 Hz clock at 60 updates per second gives 16,666
// ticks per update and a lag cap of 99,996 ticks. So one frame runs at most six updates.
void Game::runFixed() {
    const uint64_t frequency = clock->frequency();
    // Clamped to 1 so a rate above the clock frequency cannot give 0 ticks per update, which would
    // make the inner loop never end.
    const uint64_t ticksPerUpdate = std::max<uint64_t>(frequency / uint64_t(updatesPerSecond), 1);
    const float step = 1.0f / float(updatesPerSecond);
    const uint64_t maxLag = 6 * ticksPerUpdate;
    frameTime = step;
    gameTime = 0;
    uint64_t lag = 0;
    uint64_t previous = clock->counter();
    uint64_t lastFrameEnd = previous, lastStepStart = previous;
    while (manager->hasState()) {
        const uint64_t now = clock->counter();
        lag += now - previous;
        previous = now;
        // Too early for an update: sleep and measure again. This waiting time ends up in the next
        // idleTicks.
        if (lag < ticksPerUpdate) {
            clock->sleep(1);
            continue;
        }
        idleTicks = int32_t(now - lastFrameEnd);
        // Time beyond six updates is dropped. After a long stall the game falls behind real time
        // rather than running a long burst of updates.
        lag = std::min(lag, maxLag);
        uint64_t afterUpdate = now;
        // Runs at least once, since lag is at least one step here. gameTime advances by the fixed
        // step, while frameTime is the measured time between step starts. updateTicks keeps only
        // the last update of the batch.
        do {
            lag -= ticksPerUpdate;
            gameTime += step;
            const uint64_t start = clock->counter();
            frameTime = float(double(start - lastStepStart) / double(frequency));
            lastStepStart = start;
            pumpInput();
            manager->update();
            afterUpdate = clock->counter();
            updateTicks = int32_t(afterUpdate - start);
        } while (lag >= ticksPerUpdate);
        manager->draw();
        window->swapBuffers();
        const uint64_t end = clock->counter();
        // frameTicks spans the whole pass from now; drawTicks covers only the draw and buffer swap
        // after the last update.
        frameTicks = int32_t(end - now);
        drawTicks = int32_t(end - afterUpdate);
        lastFrameEnd = end;
    }
}

// Variable-step loop: one update and one draw per pass, with frameTime the seconds between pass
// starts. The first pass sees a delta of about zero. For example, 16,667 ticks at 1,000,000 Hz
// give a frameTime of about 0.0167.
void Game::runVariable() {
    const uint64_t frequency = clock->frequency();
    const uint64_t start = clock->counter();
    gameTime = 0;
    uint64_t previousPassStart = start, lastFrameEnd = start;
    while (manager->hasState()) {
        const uint64_t passStart = clock->counter();
        // Kept in 64 bits: a 32-bit tick count wraps after 7 minutes at 10 MHz (a long stall).
        const uint64_t delta = passStart - previousPassStart;
        pumpInput();
        const uint64_t updateStart = clock->counter();
        // idleTicks includes the input pumping, as it is measured up to updateStart, after
        // pumpInput.
        idleTicks = int32_t(updateStart - lastFrameEnd);
        frameTicks = int32_t(delta);
        frameTime = float(double(delta) / double(frequency));
        gameTime += frameTime;
        manager->update();
        const uint64_t afterUpdate = clock->counter();
        updateTicks = int32_t(afterUpdate - updateStart);
        manager->draw();
        window->swapBuffers();
        const uint64_t end = clock->counter();
        drawTicks = int32_t(end - afterUpdate);
        lastFrameEnd = end;
        previousPassStart = passStart;
    }
}

// These return zeros when there is no window.
Point Game::getSize() { return window ? window->getSize() : Point(); }
int Game::getWidth() { return window ? window->getWidth() : 0; }
int Game::getHeight() { return window ? window->getHeight() : 0; }

// Copies the last pass's durations in clock ticks; dividing by the clock's frequency gives
// seconds.
void Game::getTimings(int32_t& frame, int32_t& idle, int32_t& update, int32_t& draw) const {
    frame = frameTicks;
    idle = idleTicks;
    update = updateTicks;
    draw = drawTicks;
}

bool Game::isKeyDown(int key) { return input && input->isKeyDown(key); }
bool Game::isKeyPressed(int key) { return input && input->isKeyPressed(key); }
int Game::getMouseButtons() { return input ? input->mouse->buttons : 0; }

// Both coordinates are 0 without input. The return value is the button mask from getMouseButtons.
int Game::getMouseState(int& x, int& y) {
    x = input ? input->mouse->x : 0;
    y = input ? input->mouse->y : 0;
    return getMouseButtons();
}

int Game::getMousePressed() { return input ? input->mouse->pressed : 0; }

void Game::warpMouse(int x, int y) {
    if (input) input->warpMouse(x, y);
}

float Game::getMouseWheel() { return input ? input->mouse->wheel : 0.0f; }
int Game::getLastKey() { return input ? input->getLastKey() : 0; }
char Game::getLastChar() { return input ? input->getLastChar() : 0; }

} // namespace lumtar
