// Pelloquin: start-up. Standard output and error become the log files in the working directory
// before anything else runs; then the game is made, set up and run until no state is left.
#include "lumtar/core/game.h"
#include "lumtar/core/input.h"
#include "lumtar/core/window.h"
#include "lumtar/gui/console.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/guicomponent.h"
#include "lumtar/gui/root.h"
#include "lumtar/render/framebuffer.h"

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
    // Movement on W, S, A, D and the arrows; the right button and Space free the pointer; Shift
    // and Ctrl crouch. Action 5 is bound before action 4.
    lumtar::Input* input = lumtar::Game::input;
    const int keys[][2] = {{0, 23}, {0, 84}, {1, 19}, {1, 85}, {2, 1}, {2, 82}, {3, 4}, {3, 83}};
    for (const auto& binding : keys) input->bindKey(binding[0], binding[1]);
    input->bindMouseButton(5, lumtar::Input::RightButton);
    input->bindKey(5, 75);
    input->bindKey(4, 115);
    input->bindKey(4, 117);
    lumtar::Game::window->setCursor(0);

    // The GUI's font lives to the end of the process; the root goes with the GUI component. Both
    // components, and the console they show the log in, move with every state switch.
    static gui::Font* font = new gui::Font("helvetica", 24);
    gui::Root* root = new gui::Root(lumtar::Game::getWidth(), lumtar::Game::getHeight());
    root->load("data/gui.xml", nullptr, gui::Root::LoadAll);
    lumtar::GameState* state = new lumtar::GameState();
    state->addComponent(new lumtar::GUIComponent(root));
    Console* console = new Console(font, lumtar::Point(lumtar::FrameBuffer::screen.getWidth(), 400), 32);
    state->addComponent(new lumtar::ConsoleComponent(console));

    input->update();
    game->setState(state);
    game->run();

    delete game;
    return 0;
}
