#pragma once
// What the GUI benchmarks share: one window with its GL context for the engine and the peer, and
// Dear ImGui 1.86 with its OpenGL 3 back end drawing a whole-screen window in the font the engine
// draws with.
//
//     if (!startImGui(state, Width, Height, FontSize)) return;
//     for (auto _ : state) { beginImGuiScreen("screen"); ...; data = endImGuiScreen(); }
//     state.counters["draw_calls"] = stopImGui(data);

#include "fontfile.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>

// The window of the size asked first, made once.
inline void ensureContext(int width, int height) {
    static lumtar::Game* game = nullptr;
    if (game) return;
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    game = lumtar::Game::create(width, height, 32, false, 60, 0);
}

// The engine's side: the font "helvetica" and a plain grey "default" skin drawing with it.
inline gui::Skin* addDefaultSkin(gui::Root& root, int fontSize) {
    auto* font = new gui::Font("helvetica", fontSize);
    root.addFont("helvetica", font);
    gui::Skin* skin = root.getRenderer()->createDefaultSkin(0xFF808080, 0xFF303030);
    skin->font = font;
    skin->fontSize = fontSize;
    root.addSkin("default", skin);
    return skin;
}

// False, with the benchmark marked as failed, when the back end does not start.
inline bool startImGui(benchmark::State& state, int width, int height, int fontSize) {
    ensureContext(width, height);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.Fonts->AddFontFromFileTTF(fontFile("helvetica").c_str(), float(fontSize));
    if (ImGui_ImplOpenGL3_Init("#version 330")) return true;
    state.SkipWithError("ImGui's OpenGL 3 back end did not start");
    ImGui::DestroyContext();
    return false;
}

// A new frame with one undecorated window over the whole screen.
inline void beginImGuiScreen(const char* name) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
}

// Ends the frame, draws it and waits for GL to finish.
inline ImDrawData* endImGuiScreen() {
    ImGui::End();
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    ImGui_ImplOpenGL3_RenderDrawData(data);
    lumtar::glFinish();
    return data;
}

// Stops ImGui; the draw commands of the last frame.
inline int stopImGui(const ImDrawData* data) {
    int commands = 0;
    for (int i = 0; data && i < data->CmdListsCount; ++i) commands += data->CmdLists[i]->CmdBuffer.Size;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    return commands;
}
