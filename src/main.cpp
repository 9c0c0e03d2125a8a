// Pelloquin: start-up. Standard output and error become the log files in the working directory
// before anything else runs; then the game is made, set up and run until no state is left.
#include "lumtar/game.h"
#include "lumtar/input.h"
#include "lumtar/window.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    std::freopen("log.txt", "w", stdout);
    std::freopen("err.txt", "w", stderr);

    // Any argument (the program name included) equal to "-vr" selects the headset.
    bool vr = false;
    for (int i = 0; i < argc; ++i) vr = vr || std::strcmp(argv[i], "-vr") == 0;

    lumtar::Game* game = lumtar::Game::create(1280, 1024, 32, false, 60, 0);
    lumtar::Game::window->setTitle("Pelloquin");
    if (vr) {
        game->setFrameRate(0);
        lumtar::Game::window->setVsync(false);
    }
    lumtar::Game::window->setCursor(0);

    lumtar::Game::input->update();
    game->run();

    delete game;
    return 0;
}
