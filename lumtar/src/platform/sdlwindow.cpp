// The window over SDL2: creation of the window and its OpenGL context, the event pump, the
// pointer, cursors and display modes.
//
// Sections: set-up, display modes, creation and context, settings, event pump, pointer and cursors.
#include "lumtar/core/gl.h"
#include "lumtar/core/input.h"
#include "lumtar/core/window.h"
#include "platform/platform.h"
#include "platform/x11pointer.h"

#include <SDL.h>
#include <cstdio>

namespace lumtar {

// ---- Set-up ----

namespace {
// SDL's video subsystem for the life of the process. The GL library is pinned as well: SDL would
// unload it with the last GL window, and code that still holds GL pointers (or a leak checker
// reading the driver's allocations at exit) needs it loaded.
bool startVideo() {
    static const bool started = [] {
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_LoadLibrary(nullptr);
        return true;
    }();
    return started;
}

bool isSystemKey(const SDL_KeyboardEvent& key) {
    // Alt, F10 and keys held with Alt (but not with AltGr, which comes with Ctrl) are system keys.
    const SDL_Scancode code = key.keysym.scancode;
    if (code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_F10) return true;
    return (key.keysym.mod & KMOD_LALT) && !(key.keysym.mod & KMOD_CTRL);
}
} // namespace

// ---- Display modes ----

Point Window::getScreenSize() {
    static Point size;
    if (size.x == 0 && startVideo()) {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) size = Point(mode.w, mode.h);
    }
    return size;
}

Window::Area Window::getUsableArea() {
    SDL_Rect bounds{};
    if (!startVideo() || SDL_GetDisplayUsableBounds(0, &bounds) != 0) return Area();
    return Area{Point(bounds.x, bounds.y), Point(bounds.w, bounds.h)};
}

const std::vector<Point>& Window::getDisplayModes() {
    static std::vector<Point> modes;
    if (modes.empty() && startVideo()) {
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0) continue;
            const Point size(mode.w, mode.h);
            bool listed = false;
            for (const Point& p : modes) listed = listed || p == size;
            if (!listed) modes.push_back(size);
        }
    }
    return modes;
}

// ---- Creation and context ----

SDLWindow::SDLWindow(int width, int height, bool fullscreen, int colourBits, int depthBits, int antialias)
    : Window(width, height, fullscreen, colourBits, depthBits, antialias) {
    startVideo();
}

SDLWindow::~SDLWindow() {
    destroy();
    for (SDL_Cursor*& cursor : cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
}

uint32_t SDLWindow::getWindowId() const { return window ? SDL_GetWindowID(window) : 0; }

bool SDLWindow::create() {
    if (window) return true;
    const bool shallow = colourBits <= 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, shallow ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, shallow ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, shallow ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, antialias > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, antialias > 0 ? antialias : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // GL objects made in a context current now (another window's) stay usable in this one.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);

    auto open = [&] {
        const Uint32 flags =
            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
        return SDL_CreateWindow("", x, y, width, height, flags);
    };
    if (startVideo()) window = open();
    if (!window && fullscreen) {
        std::printf("Unable to change to fullscreen.\n");
        fullscreen = false;
        window = open();
    }
    if (!window && antialias > 0) {
        std::printf("Cannot support %dx antialiasing\n", antialias);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        window = open();
    }
    if (!window) {
        std::printf("Failed to create window [%s]\n", SDL_GetError());
        return false;
    }
    if (!title.empty()) SDL_SetWindowTitle(window, title.c_str());

    glContext = SDL_GL_CreateContext(window);
    if (!glContext) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        std::printf("Legacy context created\n");
        glContext = SDL_GL_CreateContext(window);
    }
    if (!makeCurrent()) {
        // A window without a context would only crash the first draw.
        destroy();
        return false;
    }
    if (!initialiseGLExtensions()) std::printf("Fatal: Failed to initialise extensions.\n");
    // Core profiles have no default vertex array object; code binding attributes needs one.
    if (glGenVertexArrays && glBindVertexArray) {
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
    }
    return true;
}

void SDLWindow::destroy() {
    if (!window) return;
    if (glContext) {
        if (SDL_GL_GetCurrentContext() == glContext) SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(glContext);
    }
    SDL_DestroyWindow(window);
    window = nullptr;
    glContext = nullptr;
}

bool SDLWindow::makeCurrent() {
    if (!window || !glContext) {
        std::printf("wglMakeCurrent failed [%s]\n", window ? SDL_GetError() : "no window");
        return false;
    }
    if (SDL_GL_MakeCurrent(window, glContext) != 0) {
        std::printf("wglMakeCurrent failed [%s]\n", SDL_GetError());
        return false;
    }
    return true;
}

void SDLWindow::swapBuffers() {
    if (window) SDL_GL_SwapWindow(window);
}

// ---- Settings ----

void SDLWindow::setTitle(const char* text) {
    title = text ? text : "";
    if (window) SDL_SetWindowTitle(window, title.c_str());
}

void SDLWindow::setPosition(int newX, int newY) {
    if (fullscreen) return;
    x = newX;
    y = newY;
    if (window) SDL_SetWindowPosition(window, x, y);
}

void SDLWindow::setSize(int newWidth, int newHeight) {
    if (window && fullscreen) return;
    width = newWidth;
    height = newHeight;
    // SDL reports the new size as an event, which the pump turns into resized.
    if (window) SDL_SetWindowSize(window, width, height);
}

bool SDLWindow::setVsync(bool value) { return SDL_GL_SetSwapInterval(value ? 1 : 0) == 0; }

bool SDLWindow::switchFullscreen(bool value) {
    if (SDL_SetWindowFullscreen(window, value ? SDL_WINDOW_FULLSCREEN : 0) != 0) {
        if (value) std::printf("Unable to change to fullscreen.\n");
        fullscreen = false;
        return true; // still a window, as a failed fullscreen creation leaves one
    }
    fullscreen = value;
    return true;
}

// ---- Event pump ----

int SDLWindow::pumpEvents(Input* input) {
    const Uint32 id = getWindowId();
    // Closing the window asks to quit; the quit comes behind everything already queued.
    bool closeRequested = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            return QuitMessage;
        case SDL_WINDOWEVENT: {
            if (event.window.windowID != id) break;
            int32_t size[2] = {event.window.data1, event.window.data2};
            switch (event.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                resized(size);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                size[0] = size[1] = 0;
                resized(size);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                SDL_GetWindowSize(window, &size[0], &size[1]);
                resized(size);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focusChanged(true);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focusChanged(false);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                closeRequested = true;
                break;
            default:
                break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (input && !isSystemKey(event.key))
                input->setKey(platform::getScanCode(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (input && event.button.button >= SDL_BUTTON_LEFT && event.button.button <= SDL_BUTTON_RIGHT)
                input->setMouseButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN,
                                      Point(event.button.x, event.button.y));
            break;
        case SDL_MOUSEWHEEL:
            if (input) {
                const float notches = event.wheel.preciseY;
                input->mouse->wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
            }
            break;
        default:
            break;
        }
    }
    return closeRequested ? QuitMessage : 0;
}

// ---- Pointer and cursors ----

Point SDLWindow::getMousePosition() {
    // On X11 the server is asked, so that a warp and the position read after it agree at once
    // (SDL's own position would wait for the warp's motion event) and every movement read is the
    // hand's. The offscreen driver, which has no warp of its own, moves SDL's position at once.
    if (Point position, screen; platform::queryX11Pointer(window, position, screen)) return position;
    int px = 0, py = 0;
    SDL_GetMouseState(&px, &py);
    return Point(px, py);
}

// One question to the X server gives both, the screen position in its root coordinates, which no
// resize or move of the window changes and which agree with a warp at once; elsewhere SDL's
// pointer in the window, offset by the window's place on the screen.
void SDLWindow::getMousePositions(Point& client, Point& screen) {
    if (platform::queryX11Pointer(window, client, screen)) return;
    int px = 0, py = 0, left = 0, top = 0;
    SDL_GetMouseState(&px, &py);
    if (window) SDL_GetWindowPosition(window, &left, &top);
    client = Point(px, py);
    screen = Point(left + px, top + py);
}

bool SDLWindow::setMousePosition(int px, int py) {
    if (!window) return false;
    SDL_WarpMouseInWindow(window, px, py);
    return true;
}

void SDLWindow::setCursor(int kind) {
    if (kind < 0 || kind >= CursorSlots) {
        std::printf("Warning: Invalid cursor %d\n", kind);
        return;
    }
    if (kind == cursorKind) return;
    if ((kind == 0) != (cursorKind == 0)) SDL_ShowCursor(kind ? SDL_ENABLE : SDL_DISABLE);
    if (kind && !cursors[kind]) {
        static constexpr SDL_SystemCursor shapes[12] = {
            SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT,
            SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
            SDL_SYSTEM_CURSOR_NO,     SDL_SYSTEM_CURSOR_SIZEALL,   SDL_SYSTEM_CURSOR_SIZENS,
            SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZENESW};
        cursors[kind] = SDL_CreateSystemCursor(kind < 12 ? shapes[kind] : SDL_SYSTEM_CURSOR_ARROW);
    }
    // Drivers without cursors (the offscreen one) give none; the kind is still remembered.
    if (cursors[kind]) SDL_SetCursor(cursors[kind]);
    cursorKind = kind;
}

void SDLWindow::createCursor(int index, const uint8_t* pixels, int cursorWidth, int cursorHeight, int hotX,
                             int hotY) {
    if (index < 0 || index >= CursorSlots) {
        std::printf("Warning: Invalid cursor %d\n", index);
        return;
    }
    if (!pixels || cursorWidth <= 0 || cursorHeight <= 0) return;
    SDL_Surface* image =
        SDL_CreateRGBSurfaceWithFormat(0, cursorWidth, cursorHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!image) return;
    for (int py = 0; py < cursorHeight; ++py) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(image->pixels) + py * image->pitch);
        for (int px = 0; px < cursorWidth; ++px) {
            const uint8_t* p = pixels + (size_t(py) * cursorWidth + px) * 4;
            row[px] = p[0] >= 128 ? 0xff000000u | Uint32(p[1]) << 16 | Uint32(p[2]) << 8 | p[3] : 0u;
        }
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, hotX, hotY);
    SDL_FreeSurface(image);
    // The cursor it replaces is freed, not leaked.
    if (cursors[index]) SDL_FreeCursor(cursors[index]);
    cursors[index] = cursor;
    if (index == cursorKind && cursor) SDL_SetCursor(cursor);
}

} // namespace lumtar
