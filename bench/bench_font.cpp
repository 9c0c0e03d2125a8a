// Building a GUI font: matching "helvetica", rasterising the 95 printable ASCII glyphs at 24 px and
// uploading the texture, against Dear ImGui's font atlas (stb_truetype and stb_rect_pack) on the
// same font file with the same range, also uploaded. ImGui is measured with its default settings
// (three-times horizontal oversampling) and with oversampling off, which matches our one sample
// per pixel; its mouse cursors and baked lines are left out of the atlas in both.

#include "fontfile.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/gui/font.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int Size = 24;
const ImWchar asciiRange[] = {32, 126, 0};

// The GL context both sides upload into.
void ensureContext() {
    static lumtar::Game* game = nullptr;
    if (game) return;
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    game = lumtar::Game::create(64, 64, 32, false, 60, 0);
}

void LumtarSystemFont(benchmark::State& state) {
    ensureContext();
    for (auto _ : state) {
        gui::Font font("helvetica", Size);
        benchmark::DoNotOptimize(font.getTexture());
    }
    lumtar::glFinish();
}
BENCHMARK(LumtarSystemFont)->Unit(benchmark::kMicrosecond);

void ImGuiFontAtlas(benchmark::State& state) {
    ensureContext();
    const std::string path = fontFile("helvetica");
    if (path.empty()) {
        state.SkipWithError("no font file for helvetica");
        return;
    }
    const int oversample = int(state.range(0));
    ImGui::CreateContext();
    for (auto _ : state) {
        ImFontAtlas atlas;
        atlas.Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines;
        ImFontConfig config;
        config.OversampleH = oversample;
        atlas.AddFontFromFileTTF(path.c_str(), float(Size), &config, asciiRange);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
        GLuint texture = 0;
        lumtar::glGenTextures(1, &texture);
        lumtar::glBindTexture(GL_TEXTURE_2D, texture);
        lumtar::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        lumtar::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        lumtar::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        benchmark::DoNotOptimize(texture);
        lumtar::glDeleteTextures(1, &texture);
    }
    lumtar::glFinish();
    ImGui::DestroyContext();
}
BENCHMARK(ImGuiFontAtlas)->Arg(3)->Arg(1)->ArgName("oversample")->Unit(benchmark::kMicrosecond);

} // namespace
