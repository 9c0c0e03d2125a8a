// editor::SceneEditor: showing and hiding, the first show, the input of an update, tooltips,
// the scene it edits, asset notifications, picking and dropping.

#include "lumtar/editor/sceneeditor.h"

#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/core/image.h"
#include "lumtar/core/input.h"
#include "lumtar/core/png.h"
#include "lumtar/editor/assetbrowser.h"
#include "lumtar/editor/compositoreditor.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/editor/layoutviewer.h"
#include "lumtar/editor/particleeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/guicomponent.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderstate.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/scenecomponent.h"
#include "lumtar/render/texture.h"

#include <algorithm>
#include <cstdio>

namespace editor {

using lumtar::Game;
using lumtar::GameState;
using lumtar::Point;

namespace {
// The input's modifier bits (Ctrl 0x200 ...) shifted down to the GUI's (Ctrl 1 ...).
constexpr int ModifierShift = 9;
// These are the editor's common layout and icon image. The icons are read only from the embedded
// copy. The layout is loaded from the path first and parsed from the embedded copy of the same
// name if that fails.
constexpr const char* CommonLayout = "data/editor/editor.xml";
constexpr const char* CommonIcons = "data/editor/editoricons.png";
} // namespace

// Only registers one factory per tool. The tools are built by createEditors on the first show, in
// this order, which becomes their first order in the components list.
SceneEditor::SceneEditor() : GameStateComponent(UpdateOrder, DrawOrder, 1) {
    addFactory([] { return static_cast<EditorComponent*>(new LayoutViewer()); });
    addFactory([] { return static_cast<EditorComponent*>(new CompositorEditor()); });
    addFactory([] { return static_cast<EditorComponent*>(new AssetBrowser()); });
    addFactory([] { return static_cast<EditorComponent*>(new ParticleEditorComponent()); });
    addFactory([] { return static_cast<EditorComponent*>(new RenderDoc()); });
}

// The editor deletes its tools, the pick buffer and the GUI root.
SceneEditor::~SceneEditor() {
    for (EditorComponent* component : components) delete component;
    delete pickBuffer;
    delete gui;
}

// ---- Showing and hiding ----------------------------------------------------------------------

void SceneEditor::setActive(bool on) {
    // Setting the current state again does nothing, so this never activates or deactivates the
    // tools twice in a row.
    if (on == active) return;
    active = on;
    if (!on) {
        // Hiding deactivates every tool, open or not.
        for (size_t i = 0; i < components.size(); ++i) components[i]->deactivate();
        return;
    }
    // The GUI and the tools are made on the first show. The scene is looked up only when none was
    // set or found before, for example after end().
    if (!gui) createEditors();
    if (!scene) findScene();
    gui->getRootWidget()->setFocus();
    // Only open tools are activated and refreshed when the editor is shown.
    for (size_t i = 0; i < components.size(); ++i) {
        if (!components[i]->isOpen()) continue;
        components[i]->activate();
        components[i]->refresh();
    }
}

void SceneEditor::createEditors() {
    std::printf("------ EDITOR ------\n");
    // The root is sized to the game window, and resize keeps it in step later.
    gui = new gui::Root(Game::getWidth(), Game::getHeight());
    if (const EmbeddedFile* icons = findEmbeddedFile(CommonIcons))
        registerIcons(CommonIcons, icons->bytes(), icons->size());
    constexpr int flags = gui::Root::LoadAll;
    gui::Widget* common = gui->load(CommonLayout, nullptr, flags);
    if (!common) common = gui->parse(embeddedText(CommonLayout), nullptr, flags);
    // Tools are made only when the layout came up. The factories are dropped either way, so they
    // run at most once, and a failed load leaves the editor without tools or a tooltip.
    if (common) {
        tooltip = gui->getWidget("tooltip");
        for (Factory& factory : factories)
            if (EditorComponent* component = factory()) addEditor(component);
    }
    factories.clear();
    std::printf("--------------------\n");
}

// Drops the scene, camera and chain slot, so the next show finds the scene again through
// findScene.
void SceneEditor::end() {
    setActive(false);
    scene = nullptr;
    camera = nullptr;
    compositorSlot = nullptr;
}

// ---- Per update ------------------------------------------------------------------------------

void SceneEditor::update() {
    // A toggle key of 0 turns the key off. The key is checked while the editor is hidden as well,
    // while everything below runs only while it is shown.
    if (toggleKey != 0 && Game::isKeyPressed(toggleKey)) setActive(!active);
    if (!active || !gui) return;
    dispatchInput();
    for (size_t i = 0; i < components.size(); ++i) components[i]->update();
}

// Input claimed by components before this one (the console's keys) is neither fed to the GUI nor
// offered to the tools.
void SceneEditor::dispatchInput() {
    const lumtar::Input* input = Game::input;
    if (!input) return;
    int unused = 0;
    // Without an owner the claims go to a local and are lost after this update.
    int& taken = owner ? owner->inputTaken : unused;
    const lumtar::Input::Mouse& mouse = *input->mouse;

    gui->setKeyModifiers(input->getModifiers() >> ModifierShift);
    // Whether the mouse, wheel and keys are free is judged from the claims of earlier components,
    // before the GUI adds its own.
    const bool mouseFree = !(taken & GameState::MouseTaken);
    const int wheel = taken & GameState::WheelTaken ? 0 : int(mouse.wheel);
    const bool pressTaken = lumtar::GUIComponent::feedMouse(*gui, mouseFree, 1, wheel, owner);
    const bool keysFree = !(taken & GameState::KeysTaken);
    const int key = keysFree ? Game::getLastKey() : 0;
    // The GUI's text boxes get every key typed since the last update, in order; the tools below
    // are offered the last one.
    if (keysFree)
        for (const lumtar::Input::TypedKey& typed : input->getTypedKeys())
            gui->keyEvent(typed.key, uint8_t(typed.character));
    gui->update();

    const gui::Widget* focus = gui->getFocusWidget();
    MouseEvent event;
    event.mouse = &mouse;
    event.modifiers = gui->getKeyModifiers();
    // A press that went to a window is the GUI's, also when the window closed on its release.
    event.overGui = gui->getHoverWidget() != nullptr || pressTaken;
    // These are the GUI's claims. A pointer over a widget or a press the GUI took claims the
    // mouse, and wheel motion a widget used claims the wheel. A focused text box claims the keys,
    // which keeps typing out of the tools.
    if (event.overGui) taken |= GameState::MouseTaken;
    if (wheel != 0 && gui->isWheelUsed()) taken |= GameState::WheelTaken;
    if (focus && focus->isType(gui::Textbox::staticTypeID())) taken |= GameState::KeysTaken;
    // The pick ray is filled in only when a camera is set.
    if (camera) {
        const lumtar::Ray ray = camera->getRay(mouse.x, mouse.y, Game::getWidth(), Game::getHeight());
        event.rayOrigin = ray.origin;
        event.rayDirection = ray.direction;
    }

    // Each offer walks a copy: a tool may reorder the list (moveToFront) while it handles one.
    const auto offer = [&](int bit, auto ask) {
        const std::vector<EditorComponent*> order = components;
        for (EditorComponent* component : order) {
            if (ask(component)) {
                taken |= bit;
                return true;
            }
        }
        return false;
    };
    // The mouse is offered on any motion or button change, judged by mouseFree from before the
    // GUI. The tools therefore get it over widgets too and can tell by overGui; the first tool
    // that accepts takes the update's presses.
    const bool moved = mouse.dx != 0 || mouse.dy != 0 || mouse.pressed != 0 || mouse.released != 0;
    if (moved && mouseFree &&
        offer(GameState::MouseTaken, [&](EditorComponent* c) { return c->mouseEvent(event); }))
        takeLastPresses(*input, mouse.pressed);
    // Unlike the mouse, the wheel and keys are checked against taken after the GUI's claims. In
    // each offer the first tool that accepts claims the input and ends the offer.
    if (mouse.wheel != 0 && !(taken & GameState::WheelTaken))
        offer(GameState::WheelTaken, [&](EditorComponent* c) { return c->mouseWheel(event); });
    if (key != 0 && !(taken & GameState::KeysTaken))
        offer(GameState::KeysTaken, [&](EditorComponent* c) { return c->keyEvent(key); });

    // The tooltip only exists when the layout defines a "tooltip" widget.
    if (tooltip) updateTooltip(mouse.dx != 0 || mouse.dy != 0);
}

// A tool that took the mouse took the update's presses with it: the last press of each button (a
// tool sees the update's mouse as a whole).
void SceneEditor::takeLastPresses(const lumtar::Input& input, int buttons) {
    // Changes are examined newest first, and each button's newest press is taken while its earlier
    // presses stay. With buttons 1|2 and changes press 1, press 2, press 1, change 2 takes button
    // 1 and change 1 takes button 2, and the loop ends with no buttons left.
    if (!owner) return;
    const std::vector<lumtar::Input::ButtonChange>& changes = input.getButtonChanges();
    for (size_t i = changes.size(); i-- > 0 && buttons != 0;) {
        const int pressed = changes[i].pressed & buttons;
        if (pressed == 0) continue;
        owner->takePresses(i, pressed);
        buttons &= ~pressed;
    }
}

// The tip of the widget under the pointer once the pointer has rested on it for TooltipDelay
// updates; any button held, another widget or a move while the tip is hidden starts the count
// again.
void SceneEditor::updateTooltip(bool mouseMoved) {
    gui::Widget* hovered = gui->getHoverWidget();
    const bool buttonHeld = Game::input && Game::input->mouse->buttons != 0;
    // The count restarts when the hovered widget changes, when any button is held, or when the
    // pointer moves while the tip is hidden. A move while the tip shows leaves it up.
    if (hovered != lastHovered || buttonHeld || (!tooltip->isVisible() && mouseMoved)) {
        lastHovered = hovered;
        hoverTimer = 0;
        tooltip->setVisible(false);
    } else if (hoverTimer < TooltipDelay) {
        tooltip->setVisible(false);
    } else if (hovered && *hovered->getTip() && !tooltip->isVisible()) {
        if (gui::Label* text = cast<gui::Label>(tooltip->getWidget(0))) text->setCaption(hovered->getTip());
        tooltip->setVisible(true);
        tooltip->raise();
    }
    // The tip sits one pixel right of the pointer and 16 below it, pulled left to stay inside its
    // parent. With parent width 800, tip width 120 and pointer x 750, x goes from 751 (871 > 800)
    // to 680.
    if (tooltip->isVisible()) {
        const Point pointer = gui->getLastMousePoint();
        const gui::Widget* parent = tooltip->getParent(true);
        int x = pointer.x + 1;
        if (parent && x + tooltip->getWidth() > parent->getWidth())
            x = parent->getWidth() - tooltip->getWidth();
        tooltip->setPosition(x, pointer.y + 16);
    }
    // The count goes on every update, also while the tip shows.
    hoverTimer += 1;
}

void SceneEditor::draw() {
    // The GUI is drawn only while the editor is shown, at the game's size.
    if (active && gui) gui->draw(Game::getSize());
}

void SceneEditor::resize(const int32_t* size) {
    if (gui) gui->setSize(size[0], size[1]);
}

// ---- The edited scene ------------------------------------------------------------------------

void SceneEditor::setScene(lumtar::Scene* newScene, lumtar::Camera* newCamera) {
    // Refreshing the open tools lets them pick up the new scene and camera.
    scene = newScene;
    camera = newCamera;
    refreshEditors();
}

void SceneEditor::setCompositorSlot(lumtar::CompositorChain** slot) {
    compositorSlot = slot;
    refreshEditors();
}

// Takes the first SceneComponent in the owner's update list: its chain slot, its scene, and the
// chain's camera named "default" when the slot holds a chain. The result is false without an owner
// or without such a component.
bool SceneEditor::findScene() {
    if (!owner) return false;
    for (lumtar::GameStateComponent* component : owner->getUpdateList()) {
        auto* sceneComponent = dynamic_cast<lumtar::SceneComponent*>(component);
        if (!sceneComponent) continue;
        compositorSlot = sceneComponent->getChainSlot();
        camera = *compositorSlot ? (*compositorSlot)->getCamera("default") : nullptr;
        scene = sceneComponent->getScene();
        return true;
    }
    return false;
}

lumtar::SceneNode* SceneEditor::getSceneRoot() const { return scene ? scene->getRoot() : nullptr; }

// The old chain in the slot is deleted and the new one takes its place. A null chain or a missing
// slot leaves the slot as it is.
void SceneEditor::setCompositorGraph(lumtar::CompositorChain* chain) {
    if (!chain || !compositorSlot) return;
    delete *compositorSlot;
    *compositorSlot = chain;
}

// ---- Tools -----------------------------------------------------------------------------------

void SceneEditor::addEditor(EditorComponent* component) {
    // The back pointer is set before initialise, so the tool can already reach the editor there.
    components.push_back(component);
    component->editor = this;
    component->initialise();
}

// Cancels every tool except the given one.
void SceneEditor::cancelOthers(EditorComponent* component) {
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i] != component) components[i]->cancel();
}

void SceneEditor::refreshEditors() {
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i]->isOpen()) components[i]->refresh();
}

// Rotation moves the tool to the front and keeps the others in order, so [A, B, C] with C becomes
// [C, A, B]. C is then offered input and drops first, and a tool not in the list leaves the order
// alone.
void SceneEditor::moveToFront(EditorComponent* component) {
    const auto at = std::find(components.begin(), components.end(), component);
    if (at != components.end()) std::rotate(components.begin(), at, at + 1);
}

void SceneEditor::addAssetListener(const AssetListener& listener) { listeners.push_back(listener); }

void SceneEditor::notifyAssetModified(const Asset& asset, bool modified) {
    // Listeners that are not bound are skipped.
    for (size_t i = 0; i < listeners.size(); ++i)
        if (listeners[i].isBound()) listeners[i](asset, modified);
}

// ---- Icons -----------------------------------------------------------------------------------

bool SceneEditor::registerIcons(const char* name, const uint8_t* png, size_t size) {
    // Decodes the PNG and registers its first level with the renderer under the name, with the
    // channel count of its format. The result is false without a GUI, PNG data, decoded levels or
    // a renderer.
    if (!gui || !png) return false;
    const lumtar::Image image = lumtar::decodePNG(png, size);
    if (!image.levels) return false;
    // Channels by pixel format: grey, grey-alpha, RGB, RGBA; none for the block formats.
    static constexpr int channels[13] = {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 2, 2, 4};
    // A format outside the table counts as 0, which gives no channels.
    const int format = image.format >= 0 && image.format < 13 ? image.format : 0;
    gui::Renderer* renderer = gui->getRenderer();
    if (!renderer) return false;
    renderer->addImage(name, image.width, image.height, channels[format], image.levels[0].get());
    return true;
}

gui::Button* SceneEditor::createIconButton(const char* iconList, const char* icon) {
    if (!gui) return nullptr;
    gui::Widget* widget = gui->createWidget("iconbutton", "Button", "", false);
    auto* button = cast<gui::Button>(widget);
    gui::Widget* toolbar = gui->getWidget("editor");
    // A widget that is not a Button, or a layout without the "editor" toolbar, makes the widget be
    // deleted and null be returned.
    if (!button || !toolbar) {
        delete widget;
        return nullptr;
    }
    toolbar->add(button);
    // The icon is set only when the named icon list exists.
    if (gui::IconList* list = gui->getIconList(iconList)) button->setIcon(list, icon);
    return button;
}

// ---- Picking ---------------------------------------------------------------------------------

namespace {

// Draws the drawables of the visible nodes below the root into the stencil, up to 255 between
// read-backs, and keeps the nearest hit under one pixel; of equal depths the later one wins.
class Picker {
public:
    // x and y go straight to glReadPixels, which counts rows from the bottom of the framebuffer.
    Picker(lumtar::RenderState& state, int x, int y) : state(state), x(x), y(y) {}

    // An invisible node is skipped with its whole subtree. A visible node's drawables are drawn
    // before its children are walked.
    void walk(lumtar::SceneNode* node) {
        for (int i = 0; i < node->getChildCount(); ++i) {
            lumtar::SceneNode* child = node->getChild(i);
            if (!child->isVisible()) continue;
            for (int d = 0; d < child->getDrawableCount(); ++d) draw(child, child->getDrawable(d));
            walk(child);
        }
    }

    // Reads the pixel and empties the batch; the answer so far.
    lumtar::SceneNode* finish() {
        uint32_t value = 0;
        // GL_UNSIGNED_INT_24_8 packs the depth into the upper 24 bits and the stencil into the
        // lower 8.
        lumtar::glReadPixels(x, y, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &value);
        const uint32_t stencil = value & 0xFF, depth = value >> 8;
        // Stencil 0 means no drawable covers the pixel, and stencil n means batch[n - 1]. Because
        // the test is <=, a later batch at equal depth replaces the answer.
        if (stencil != 0 && stencil <= batch.size() && depth <= nearest) {
            nearest = depth;
            answer = batch[stencil - 1];
        }
        batch.clear();
        // Only the stencil is cleared, so the depth of earlier batches stays. A later drawable
        // behind an earlier hit fails the depth test and leaves the stencil at 0.
        lumtar::glClear(GL_STENCIL_BUFFER_BIT);
        return answer;
    }

private:
    void draw(lumtar::SceneNode* node, lumtar::Drawable* drawable) {
        // Invisible drawables are skipped, and so are those whose material has no first pass or
        // whose first pass does not write depth. Drawables without a material are drawn.
        if (!drawable || !drawable->isVisible()) return;
        if (const lumtar::Material* material = drawable->getMaterial()) {
            const lumtar::Pass* pass = material->getPass(0);
            if (!pass || !pass->state.depthWrite) return;
        }
        batch.push_back(node);
        // The reference is the drawable's 1-based place in the batch. With GL_ALWAYS and REPLACE
        // on depth pass, each covered pixel keeps the index of the nearest drawable so far.
        lumtar::glStencilFunc(GL_ALWAYS, GLint(batch.size()), 0xFF);
        lumtar::AutoVariableSource* variables = state.getAutoVariables();
        variables->setTransform(drawable->getTransform());
        variables->setCustom(drawable->getCustom());
        drawable->draw(state);
        // The 8-bit stencil holds at most 255 indices, so the 255th drawable reads back and
        // empties the batch.
        if (batch.size() == 255) finish();
    }

    lumtar::RenderState& state;
    int x, y;
    std::vector<lumtar::SceneNode*> batch;
    // 0xFFFFFF is the largest 24-bit depth, so the first hit is always accepted.
    uint32_t nearest = 0xFFFFFF;
    lumtar::SceneNode* answer = nullptr;
};

} // namespace

// Draws the scene into an off-screen depth-stencil buffer and returns the node whose drawable is
// nearest at the pixel. It returns null without a scene or camera, or when nothing covers the
// pixel.
lumtar::SceneNode* SceneEditor::pickDrawable(int x, int y) {
    if (!scene || !camera) return nullptr;
    lumtar::RenderState state;
    state.setCamera(camera);
    const int width = Game::getWidth(), height = Game::getHeight();
    // The buffer is rebuilt when the game's size changes. Afterwards the framebuffer that was
    // current before is bound again.
    if (!pickBuffer || pickBuffer->getWidth() != width || pickBuffer->getHeight() != height) {
        delete pickBuffer;
        lumtar::FrameBuffer* previous = lumtar::FrameBuffer::current;
        pickBuffer = new lumtar::FrameBuffer(width, height);
        pickBuffer->addDepth(lumtar::Texture::D24S8, 1);
        if (previous) previous->bind();
    }
    state.setTargetFull(pickBuffer);
    lumtar::GLState::enable(GL_STENCIL_TEST, true);
    // Stencil and depth failures keep the stencil, and a pass replaces it with the drawable's
    // index. The mask lets all eight bits be written.
    lumtar::glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    lumtar::glStencilMask(0xFF);
    lumtar::GLState::depthMask(true);
    lumtar::glClearStencil(0);
    lumtar::glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    Picker picker(state, x, y);
    picker.walk(scene->getRoot());
    lumtar::SceneNode* answer = picker.finish();
    // The stencil test is turned off and the render state reset once the answer is read.
    lumtar::GLState::enable(GL_STENCIL_TEST, false);
    state.reset();
    return answer;
}

// ---- Dropping assets -------------------------------------------------------------------------

bool SceneEditor::offerDrop(const Point& point, const Asset& asset, bool apply, bool* overWidget) {
    // Finds the widget at the point and reports through overWidget whether there is one. The asset
    // is then offered to the tools at the point in that widget's local coordinates; with apply
    // false this only asks whether a tool would take it.
    if (!gui) return false;
    gui::Widget* target =
        gui->getRootWidget()->getWidgetAt(point, gui::Widget::staticTypeID(), false, false, true);
    if (overWidget) *overWidget = target != nullptr;
    if (!target) return false;
    Point local;
    if (!target->getTransform().toLocal(point, local)) return false;
    // Walks a copy of the list, as in dispatchInput.
    const std::vector<EditorComponent*> order = components;
    for (EditorComponent* component : order)
        if (component->assetDropped(target, local, asset, apply)) return true;
    return false;
}

void SceneEditor::dropAsset(const Point& point, const Asset& asset) {
    bool overWidget = false;
    // A drop over any widget ends here even if no tool took it. Only a drop on free space goes to
    // the drop handlers, in order, until one returns true.
    if (offerDrop(point, asset, true, &overWidget) || overWidget) return;
    for (const DropHandler& handler : dropHandlers)
        if (handler && handler(asset)) return;
}

bool SceneEditor::canDropAsset(const Point& point, const Asset& asset) {
    return offerDrop(point, asset, false, nullptr);
}

// Asks the handlers from the last added to the first and returns the first non-null answer.
void* SceneEditor::queryDropHandlers(const Asset& asset) {
    for (size_t i = dropHandlers.size(); i-- > 0;)
        if (void* result = dropHandlers[i] ? dropHandlers[i](asset) : nullptr) return result;
    return nullptr;
}

} // namespace editor
