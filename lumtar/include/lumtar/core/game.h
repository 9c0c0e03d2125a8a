#pragma once
// The game object: the one window with its OpenGL context, the input and the game-state manager,
// and the main loop that alternates updates and draws until no game state is left.
//
// With a fixed rate the loop runs updates of exactly 1/rate of game time each whenever the clock
// says one is due (at most 6 in one pass, older backlog is dropped), sleeping 1 ms while none is,
// and draws once per pass. With rate 0 every pass is one update with the measured time step.

#include "lumtar/core/clock.h"
#include "lumtar/core/gamestate.h"
#include "lumtar/core/math.h"

#include <cstdint>

namespace lumtar {

class Input;
class Window;

class Game {
public:
    // The game, made at the first call; a later call warns and returns the existing game. Both set
    // the update rate.
    static Game* create(int width, int height, int colourBits, bool fullscreen, int updatesPerSecond,
                        int antialias);
    Game(int width, int height, int colourBits, bool fullscreen, int antialias);
    // Deletes the manager; the window and the input live until the process exits.
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    static Game* getInstance() { return instance; }

    // The main loop; returns when the manager has neither a current nor a next state.
    void run();
    // Updates per second, 0 for the variable step; read when run starts.
    void setFrameRate(int updatesPerSecond);
    // The manager's next state: the switch happens at the next update.
    void setState(GameState* state);
    GameState* getState() const;
    // Ends the current state at the next update, which stops the loop.
    static void quit();
    // The clock the loop measures with (the system clock unless a test gives another).
    void setClock(Clock* clock);

    static Point getSize();
    static int getWidth();
    static int getHeight();
    void getTimings(int32_t& frame, int32_t& idle, int32_t& update, int32_t& draw) const;
    float getGameTime() const { return gameTime; }
    float getFrameTime() const { return frameTime; }

    static bool isKeyDown(int key);
    static bool isKeyPressed(int key);
    static int getMouseButtons();
    // Pointer position (y from the bottom) and buttons held.
    static int getMouseState(int& x, int& y);
    static int getMousePressed();
    static void warpMouse(int x, int y);
    static float getMouseWheel();
    static int getLastKey();
    static char getLastChar();

    GameStateManager* getManager() const { return manager; }

    static Window* window;
    static Input* input;

    GameStateManager* manager = nullptr;
    int32_t updatesPerSecond = 0;
    int32_t frameTicks = 0;
    int32_t idleTicks = 0;
    int32_t drawTicks = 0;
    int32_t updateTicks = 0;
    float gameTime = 0;
    float frameTime = 0;

private:
    void runFixed();
    void runVariable();
    // Input update and message pump of one update; a quit message ends the current state.
    void pumpInput();

    static Game* instance;
    Clock* clock;
};

} // namespace lumtar
