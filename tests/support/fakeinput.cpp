/*
 * Swaps a hand-driven window and input into Game's globals for a FakeInput's lifetime, restores
 * the earlier pair afterwards, and steps updates with the pointer placed between them.
 */
#include "support/fakeinput.h"

#include "lumtar/core/game.h"

namespace lumtar::test {

FakeInput::Installed::Installed(Window* window) : savedWindow(Game::window), savedInput(Game::input) {
    Game::window = window;
}

FakeInput::Installed::~Installed() {
    Game::window = savedWindow;
    Game::input = savedInput;
}

FakeInput::FakeInput(int width, int height) : window(width, height), installed(&window) {
    Game::input = &input;
}

FakeInput::~FakeInput() = default;

void FakeInput::next() { input.update(); }

void FakeInput::next(int x, int y) {
    // Flips y from bottom-up to top-down: in a 1024-high window, y 0 becomes 1024.
    window.pointer = Point(x, window.getHeight() - y);
    input.update();
}

} // namespace lumtar::test
