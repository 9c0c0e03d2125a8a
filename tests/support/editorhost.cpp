/*
 * Drives a scene editor inside a GameState the way the game would: each action stores the pointer,
 * gives FakeInput a frame with y turned from GUI (top down) to input (bottom up), and runs one
 * updateComponents. Members are built in order: GL context, written files, working folder, then
 * resources and components.
 */
#include "support/editorhost.h"

#include "lumtar/gui/button.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/widget.h"
#include "lumtar/render/scenecomponent.h"
#include "support/glcontext.h"

namespace lumtar::test {

EditorHost::Context::Context() { ensureGLContext(); }

EditorHost::Written::Written(const TempDir& folder, const Files& files) {
    std::filesystem::create_directories(folder.path() / "data");
    for (const auto& [name, text] : files) folder.write(name, text);
}

EditorHost::EditorHost(const Files& files) : written(folder, files), working(folder.path()) {
    resources = std::make_unique<Resources>();
    resources->addPath("data", true, "");
    camera.lookAt(vec3(0, 0, 10), vec3(0, 0, 0), vec3(0, 1, 0));
    sceneComponent = new SceneComponent(&scene, &camera, nullptr);
    state.addComponent(sceneComponent);
    editor = new editor::SceneEditor();
    state.addComponent(editor);
    // Input starts at x 0, y Height, which is GUI point (0, 0) after the flip.
    input.next(0, Height);
}

// The components go with the state, before the resources they may hold.
EditorHost::~EditorHost() = default;

void EditorHost::pressKey(int scanCode) {
    // Input y runs bottom up: GUI point (100, 68) becomes (100, 700) with Height 768.
    input.next(pointer.x, Height - pointer.y);
    input.press(scanCode);
    state.updateComponents();
    // The release is queued after the update, so this update sees the key down and the next sees
    // it up.
    input.release(scanCode);
}

void EditorHost::typeKeys(const std::vector<int>& scanCodes) {
    input.next(pointer.x, Height - pointer.y);
    for (int scanCode : scanCodes) {
        input.press(scanCode);
        input.release(scanCode);
    }
    // Every press and release lands in one frame before a single update.
    state.updateComponents();
}

void EditorHost::update() {
    input.next(pointer.x, Height - pointer.y);
    state.updateComponents();
}

void EditorHost::moveTo(Point point) {
    pointer = point;
    update();
}

void EditorHost::press(int button) {
    input.next(pointer.x, Height - pointer.y);
    input.pressButton(button);
    state.updateComponents();
}

void EditorHost::release(int button) {
    input.next(pointer.x, Height - pointer.y);
    input.releaseButton(button);
    state.updateComponents();
}

void EditorHost::click(Point point, int button) {
    moveTo(point);
    press(button);
    release(button);
}

void EditorHost::quickClick(Point point, int button) {
    pointer = point;
    input.next(pointer.x, Height - pointer.y);
    input.pressButton(button);
    input.releaseButton(button);
    state.updateComponents();
}

void EditorHost::drag(Point from, Point to) {
    moveTo(from);
    press(1);
    // Integer midpoint: from (10, 10) to (21, 30) passes (15, 20).
    moveTo({(from.x + to.x) / 2, (from.y + to.y) / 2});
    moveTo(to);
    release(1);
}

Point centreOf(const gui::Widget* widget) {
    const gui::Rect rect = widget->getAbsoluteRect();
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

gui::Button* toolbarButtonOf(gui::Root& gui, const char* icon) {
    gui::Widget* toolbar = gui.getWidget("editor");
    const gui::IconList* icons = gui.getIconList("editors");
    // Stops at the first empty child index, or at once without toolbar or icon list; returns the
    // first button showing the named icon.
    for (int i = 0; toolbar && icons && toolbar->getWidget(i); ++i)
        if (auto* button = cast<gui::Button>(toolbar->getWidget(i));
            button && button->getIcon() == icons->find(icon))
            return button;
    return nullptr;
}

} // namespace lumtar::test
