// One frame of a GUI screen drawn by the GUI root and its renderer against Dear ImGui 1.86 with its
// OpenGL 3 back end drawing the same set: 200 labels, 50 buttons, 20 check boxes, a list of 1,000
// rows showing 40 of them and a slider, in a 1280 x 720 window, text in "helvetica" at 16 pixels.
// Each iteration builds the frame, submits it to GL and waits for GL to finish, so both pay for
// the same rasterisation. The counters give the batches (ours: one per texture, line width and
// scissor box; ImGui's: draw commands) and GL draw calls per frame; the retained tree pays nothing
// per frame for widgets that did not change, ImGui rebuilds its whole frame.

#include "guipeer.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int Width = 1280, Height = 720, FontSize = 16;
constexpr int Labels = 200, Buttons = 50, Checkboxes = 20, Rows = 1000, RowsShown = 40;

// Where widget i of a kind stands: columns 120 wide, rows 24 high, from the given corner.
void place(gui::Widget* widget, int i, int left, int top, int columns) {
    widget->setPosition(left + i % columns * 120, top + i / columns * 24);
}

void LumtarGuiFrame(benchmark::State& state) {
    ensureContext(Width, Height);
    gui::Root root(Width, Height);
    gui::Skin* skin = addDefaultSkin(root, FontSize);
    gui::Renderer* renderer = root.getRenderer();
    root.parse(R"(<gui>
        <template name="slider" class="Slider" rect="0 0 300 16"><widget name="_block" rect="0 0 16 16"/></template>
        <widget template="slider" name="slider" rect="900 680 300 16"/></gui>)");

    gui::Widget* top = root.getRootWidget();
    char text[32];
    for (int i = 0; i < Labels; ++i) {
        std::snprintf(text, sizeof text, "Label %d", i);
        auto* label = new gui::Label(text);
        label->setSkin(skin);
        label->setSize(110, 20);
        place(label, i, 0, 0, 5);
        top->add(label);
    }
    for (int i = 0; i < Buttons + Checkboxes; ++i) {
        std::snprintf(text, sizeof text, i < Buttons ? "Button %d" : "Check %d", i);
        gui::Button* button = i < Buttons ? new gui::Button(text) : new gui::Checkbox(text);
        button->setSkin(skin);
        button->setSize(110, 20);
        place(button, i, 620, 0, 3);
        top->add(button);
    }
    auto* list = new gui::Listbox();
    list->setSkin(skin);
    list->initialise(&root, gui::PropertyMap());
    list->setSize(260, RowsShown * list->getItemHeight());
    list->setPosition(980, 0);
    top->add(list);
    for (int i = 0; i < Rows; ++i) {
        std::snprintf(text, sizeof text, "Row %d", i);
        list->addItem(text, i);
    }
    list->select(3);

    for (auto _ : state) {
        root.draw({Width, Height});
        lumtar::glFinish();
    }
    int batches = 0;
    for (const gui::Renderer::GLBatch& batch : renderer->getGLBatches()) batches += batch.indexCount > 0;
    state.counters["batches"] = batches;
    state.counters["draw_calls"] = batches;
}
BENCHMARK(LumtarGuiFrame)->Unit(benchmark::kMicrosecond);

void ImGuiFrame(benchmark::State& state) {
    if (!startImGui(state, Width, Height, FontSize)) return;
    bool checked[Checkboxes] = {};
    float slider = 0.5f;
    int selected = 3;
    char text[32];

    ImDrawData* data = nullptr;
    for (auto _ : state) {
        beginImGuiScreen("screen");
        for (int i = 0; i < Labels; ++i) {
            ImGui::SetCursorPos(ImVec2(float(i % 5 * 120), float(i / 5 * 24)));
            ImGui::Text("Label %d", i);
        }
        for (int i = 0; i < Buttons + Checkboxes; ++i) {
            ImGui::SetCursorPos(ImVec2(float(620 + i % 3 * 120), float(i / 3 * 24)));
            if (i < Buttons) {
                std::snprintf(text, sizeof text, "Button %d", i);
                ImGui::Button(text, ImVec2(110, 20));
            } else {
                std::snprintf(text, sizeof text, "Check %d", i);
                ImGui::Checkbox(text, &checked[i - Buttons]);
            }
        }
        ImGui::SetCursorPos(ImVec2(980, 0));
        if (ImGui::BeginListBox("##rows", ImVec2(260, RowsShown * ImGui::GetTextLineHeightWithSpacing()))) {
            ImGuiListClipper clipper;
            clipper.Begin(Rows);
            while (clipper.Step()) {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    std::snprintf(text, sizeof text, "Row %d", i);
                    if (ImGui::Selectable(text, i == selected)) selected = i;
                }
            }
            ImGui::EndListBox();
        }
        ImGui::SetCursorPos(ImVec2(900, 680));
        ImGui::SetNextItemWidth(300);
        ImGui::SliderFloat("##slider", &slider, 0, 1);
        data = endImGuiScreen();
    }
    const int commands = stopImGui(data);
    state.counters["batches"] = commands;
    state.counters["draw_calls"] = commands;
}
BENCHMARK(ImGuiFrame)->Unit(benchmark::kMicrosecond);

} // namespace
