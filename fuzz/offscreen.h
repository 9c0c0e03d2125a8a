#pragma once
// The window and OpenGL context a fuzz target draws and loads with: made once for the whole run by
// the engine's own game object, on SDL's offscreen driver (llvmpipe; no display needed). The
// targets that read into the game also find the data pack here.
#include "lumtar/core/game.h"
#include "lumtar/core/window.h"

#include <cstdlib>
#include <filesystem>

// What the OpenGL driver (Mesa's llvmpipe) and fontconfig keep for the life of the process, as
// the tests' tests/support/lsan.supp says: none of it is ours. A target defines
// FUZZ_LEAK_SUPPRESSIONS before including this for suppressions of its own.
#ifndef FUZZ_LEAK_SUPPRESSIONS
#define FUZZ_LEAK_SUPPRESSIONS ""
#endif
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libGLX_mesa.so\nleak:libglapi.so\n"
           "leak:libfontconfig.so\n" FUZZ_LEAK_SUPPRESSIONS;
}

// The game object with its window and current context; the run stops when none can be made.
inline lumtar::Game* offscreenGame() {
    static lumtar::Game* game = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        lumtar::Game* made = lumtar::Game::create(320, 240, 32, false, 60, 0);
        if (!made || !lumtar::Game::window || !lumtar::Game::window->isCreated()) std::abort();
        return made;
    }();
    return game;
}

// The data pack the build writes (tools/gencontent), as the game reads it.
inline const std::filesystem::path DataFolder = LUMTAR_DATA_DIR;
