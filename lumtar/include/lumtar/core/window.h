#pragma once
// The engine's window: title, position, size, fullscreen, vertical sync, the OpenGL context, the
// buffer swap, the message pump that feeds lumtar::Input, the pointer and the cursor shape.
//
// lumtar::Window holds what every window has and the behaviour common to all; SDLWindow is the
// one implementation. Size and focus changes reach the game states through resized and
// focusChanged; the screen frame buffer follows the window's size.

#include "lumtar/core/math.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Cursor;

namespace lumtar {

class Input;

// The native handles of a window's OpenGL context under Xlib and GLX, as APIs that render into the
// context from outside take them (OpenXR's Xlib graphics binding). Plain values, so that no X11 or
// GLX header is needed here: display is a Display*, fbConfig a GLXFBConfig, drawable a
// GLXDrawable and context a GLXContext.
struct GLXBinding {
    void* display = nullptr;
    uint32_t visualId = 0;
    void* fbConfig = nullptr;
    uint64_t drawable = 0;
    void* context = nullptr;
};

class Window {
public:
    // pumpEvents' answer when the quit message was seen.
    static constexpr int QuitMessage = 256;
    static constexpr int CursorSlots = 32;

    Window(int width, int height, bool fullscreen, int colourBits, int depthBits, int antialias);
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void setTitle(const char* title) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setSize(int width, int height) = 0;
    // Without a window the value is only stored; with one the change happens in place, so GL
    // objects held anywhere survive it.
    bool setFullscreen(bool value);
    // Stored and used when the window is next created: the pixel format of an existing window
    // cannot change without a new context, which would lose every GL object.
    bool setAntialiasing(int samples);
    virtual bool setVsync(bool) { return false; }
    virtual bool isCreated() const = 0;
    virtual bool create() = 0;
    virtual void destroy() = 0;
    virtual bool makeCurrent() = 0;
    virtual void swapBuffers() = 0;
    // Handles every queued event; QuitMessage when the quit message was seen (later events stay
    // queued), else 0.
    virtual int pumpEvents(Input* input) = 0;
    // The pointer in client coordinates (y down).
    virtual Point getMousePosition() { return Point(); }
    // The pointer in client coordinates and on the screen (both y down), read at one moment. Only
    // the hand and warps move the screen position, whatever the window's size and place do. By
    // default the client position offset by the window's place.
    virtual void getMousePositions(Point& client, Point& screen) {
        client = getMousePosition();
        screen = client + Point(x, y);
    }
    virtual bool setMousePosition(int, int) { return false; }
    // Cursor kinds 0 (hidden) to 31: 1 to 11 the system shapes, others as made by createCursor.
    virtual void setCursor(int kind) = 0;
    // A cursor from 4-byte pixels (alpha, red, green, blue; alpha of 128 or more is opaque) into
    // cursor slot index.
    virtual void createCursor(int index, const uint8_t* pixels, int width, int height, int hotX,
                              int hotY) = 0;
    // The GLX handles of the window's OpenGL context, which must be current. False, with the
    // binding cleared, when the context is not a GLX one (EGL: the offscreen driver, Wayland).
    virtual bool getGLXBinding(GLXBinding& binding) const {
        binding = GLXBinding();
        return false;
    }

    // Windowed only: the middle of the desktop, inside its usable area as far as the window fits.
    void centre();
    // The default GL state: clear colour (0, 0, 0.1, 1), depth test, back-face culling, alpha blending.
    void initialiseGL();
    // The client size changed; size points to width then height.
    void resized(const int32_t* size);
    void focusChanged(bool value);

    // Told the client size from construction on and at every change. The renderer's screen frame
    // buffer registers here, so that the window needs nothing of the renderer.
    static void (*screenSizeChanged)(int width, int height);

    // A part of the desktop: its top-left corner and its size.
    struct Area {
        Point origin, size;
    };

    static Point getScreenSize();
    // The part of the desktop that windows may take (without panels and docks); empty when the
    // system cannot tell.
    static Area getUsableArea();
    // Where centre() puts a window of the size: the middle of the screen, moved into the usable
    // area where it would stick out of it, and to the area's top or left edge where the window is
    // larger than the area, so that its title bar stays on the screen.
    static Point centredPosition(Point size, Point screen, const Area& usable);
    // The distinct display mode sizes, in the order the system lists them.
    static const std::vector<Point>& getDisplayModes();

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    Point getSize() const { return Point(width, height); }
    bool isFullscreen() const { return fullscreen; }
    bool isFocused() const { return focused; }
    int getCursor() const { return cursorKind; }

    int32_t antialias = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t colourBits = 32;
    int32_t depthBits = 24;
    int32_t cursorKind = -1;
    bool fullscreen = false;
    bool focused = true;

protected:
    // Fullscreen on or off for an existing window; false leaves the window as it was.
    virtual bool switchFullscreen(bool value) = 0;
};

// The window over SDL2 with its OpenGL context.
class SDLWindow : public Window {
public:
    SDLWindow(int width, int height, bool fullscreen, int colourBits, int depthBits, int antialias);
    ~SDLWindow() override;

    void setTitle(const char* title) override;
    void setPosition(int x, int y) override;
    void setSize(int width, int height) override;
    bool setVsync(bool value) override;
    bool isCreated() const override { return window != nullptr; }
    bool create() override;
    void destroy() override;
    bool makeCurrent() override;
    void swapBuffers() override;
    int pumpEvents(Input* input) override;
    Point getMousePosition() override;
    void getMousePositions(Point& client, Point& screen) override;
    bool setMousePosition(int x, int y) override;
    void setCursor(int kind) override;
    void createCursor(int index, const uint8_t* pixels, int width, int height, int hotX, int hotY) override;
    bool getGLXBinding(GLXBinding& binding) const override;

    SDL_Window* getHandle() const { return window; }
    void* getGLContext() const { return glContext; }
    uint32_t getWindowId() const;

protected:
    bool switchFullscreen(bool value) override;

private:
    SDL_Window* window = nullptr;
    void* glContext = nullptr;
    std::string title;
    SDL_Cursor* cursors[CursorSlots] = {};
};

} // namespace lumtar
