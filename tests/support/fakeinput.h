#pragma once
// A window and an input the test drives by hand, installed as Game::window and Game::input for
// the life of the scope: code that reads the pointer, the window size, keys, buttons or the
// wheel through the game sees what the test set.
//
//   test::FakeInput fake(1280, 1024);
//   fake.input.bindKey(0, Input::getKeyCode(0x11));
//   fake.next();                    // a new update
//   fake.press(0x11);               // W held from now on
//   fake.input.mouse->wheel = 2;    // this update's wheel

#include "lumtar/core/input.h"
#include "lumtar/core/window.h"

#include <vector>

namespace lumtar::test {

// The pointer is wherever the test puts it; warps move it and are recorded (client
// coordinates, y down).
struct FakeWindow : Window {
    Point pointer;
    std::vector<Point> warps;

    FakeWindow(int width, int height) : Window(width, height, false, 32, 24, 0) {}
    void setTitle(const char*) override {}
    void setPosition(int, int) override {}
    void setSize(int, int) override {}
    bool isCreated() const override { return true; }
    bool create() override { return true; }
    void destroy() override {}
    bool makeCurrent() override { return true; }
    void swapBuffers() override {}
    int pumpEvents(Input*) override { return 0; }
    Point getMousePosition() override { return pointer; }
    bool setMousePosition(int x, int y) override {
        pointer = Point(x, y);
        warps.push_back(pointer);
        return true;
    }
    void setCursor(int) override {}
    void createCursor(int, const uint8_t*, int, int, int, int) override {}
    bool switchFullscreen(bool) override { return true; }
};

class FakeInput {
public:
    FakeInput(int width, int height);
    ~FakeInput();
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    // Starts a new update with the pointer at x, y (y from the bottom, as the input reports it),
    // so that the movement is measured from where it was.
    void next();
    void next(int x, int y);
    // Key events by set-1 scan code; mouse buttons 1 left, 2 middle, 3 right, where the pointer
    // is.
    void press(int scanCode) { input.setKey(scanCode, true); }
    void release(int scanCode) { input.setKey(scanCode, false); }
    void pressButton(int button) { input.setMouseButton(button, true, window.pointer); }
    void releaseButton(int button) { input.setMouseButton(button, false, window.pointer); }

    FakeWindow window;

private:
    // Puts the window in place before the input is made (the input reads the pointer at once)
    // and the previous window and input back at the end.
    struct Installed {
        Window* savedWindow;
        Input* savedInput;
        explicit Installed(Window* window);
        ~Installed();
    } installed;

public:
    Input input;
};

} // namespace lumtar::test
