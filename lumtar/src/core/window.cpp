// What every window does the same way: construction, centring, the default GL state, size and
// focus notifications, and the fullscreen and antialiasing settings.
#include "lumtar/core/window.h"

#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"

#include <algorithm>

namespace lumtar {

// Called with the width and height on construction and on every resize; left null, nothing is
// told.
void (*Window::screenSizeChanged)(int, int) = nullptr;

// Only records the requested settings and reports the size through the hook; no GL work happens
// here.
Window::Window(int width, int height, bool fullscreen, int colourBits, int depthBits, int antialias)
    : antialias(antialias), width(width), height(height), colourBits(colourBits), depthBits(depthBits),
      fullscreen(fullscreen) {
    if (screenSizeChanged) screenSizeChanged(width, height);
}

void Window::centre() {
    // A fullscreen window keeps its position, so centring it does nothing.
    if (fullscreen) return;
    const Point at = centredPosition(Point(width, height), getScreenSize(), getUsableArea());
    setPosition(at.x, at.y);
}

// For an 800x600 window on a 1920x1080 screen whose usable area starts at (0,40) and is 1920x1000,
// the centre is (560,240); both fit, so it stays. A 2000-wide window gives -40, clamped to
// min(-40, -80) and then raised to the area start 0.
Point Window::centredPosition(Point size, Point screen, const Area& usable) {
    Point at(screen.x / 2 - size.x / 2, screen.y / 2 - size.y / 2);
    // Into [start, start + room - extent], and to start when the window is the larger.
    const auto fit = [](int position, int extent, int start, int room) {
        // A usable area with no width or height leaves the plain screen-centred value.
        return room > 0 ? std::max(start, std::min(position, start + room - extent)) : position;
    };
    at.x = fit(at.x, size.x, usable.origin.x, usable.size.x);
    at.y = fit(at.y, size.y, usable.origin.y, usable.size.y);
    return at;
}

void Window::initialiseGL() {
    // Nothing is set until the window exists and the GL entry points are loaded, which is what a
    // non-null glClear shows.
    if (!isCreated() || !glClear) return;
    GLState::clearColour(0.0f, 0.0f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLState::clearDepth(1.0);
    GLState::enable(GL_DEPTH_TEST, true);
    GLState::depthFunc(GL_LEQUAL);
    GLState::cullFace(GL_BACK);
    GLState::enable(GL_CULL_FACE, true);
    GLState::enable(GL_BLEND, true);
    GLState::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    LUMTAR_CHECK_GL();
    // Presents the frame just cleared to the background colour.
    swapBuffers();
}

// Reads width then height from size; the hook hears of the new size before the game's manager
// does.
void Window::resized(const int32_t* size) {
    width = size[0];
    height = size[1];
    if (screenSizeChanged) screenSizeChanged(width, height);
    if (Game* game = Game::getInstance(); game && game->manager) game->manager->resize(size);
}

void Window::focusChanged(bool value) {
    focused = value;
    if (Game* game = Game::getInstance(); game && game->manager) game->manager->focus(value);
}

bool Window::setFullscreen(bool value) {
    // Before the window exists the value is only stored, and setting it always succeeds.
    if (!isCreated()) {
        fullscreen = value;
        return true;
    }
    // An unchanged value reports success without calling switchFullscreen.
    if (value == fullscreen) return true;
    return switchFullscreen(value);
}

bool Window::setAntialiasing(int samples) {
    // Only the stored sample count changes, and the call always reports success.
    antialias = samples;
    return true;
}

} // namespace lumtar
