#pragma once
// Draws a 2D texture over a whole frame buffer of the given size through a small shader and reads
// the pixels back, so tests see what sampling gives (mip level choice, completeness, filtering)
// rather than what was stored. Needs the test binary's GL context.

#include "lumtar/render/texture.h"

#include <cstdint>
#include <vector>

namespace lumtar::test {

// RGBA8 pixels, bottom row first; texture coordinates run 0 to 1 across the target. Empty, with
// a test failure, when the shader cannot be built. The screen is bound afterwards.
std::vector<uint8_t> drawTexture(const Texture& texture, int width, int height);

} // namespace lumtar::test
