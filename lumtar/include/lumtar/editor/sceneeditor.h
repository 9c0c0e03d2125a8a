#pragma once
// editor::SceneEditor, the game-state component that carries the in-game editors. Hidden at
// start; its toggle key (F12) shows and hides it. While shown it feeds its own gui::Root the
// input, takes what that GUI uses (the mouse over its widgets and the presses they took, the wheel
// a widget used, the keys while a text box has the focus), offers the rest to its tools in list
// order until one consumes it (a tool that takes the mouse takes the update's presses), updates
// the tools, shows tooltips and draws its GUI over the game.
//
// The tools are made on the first show, from the factory list in order; a tool's initialise may
// add more tools, which go behind it. The host owns its tools, its GUI and its pick frame buffer.
// It finds the scene it edits in its game state: the first scene component's scene, the camera of
// its chain's "default" slot and the slot holding its compiled chain.
//
// Main thread only. Update order -50, draw order 80, kept on a state switch.

#include "lumtar/core/delegate.h"
#include "lumtar/core/gamestate.h"
#include "lumtar/editor/editorcomponent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gui {
class Button;
class Root;
class Widget;
} // namespace gui

namespace lumtar {
class Camera;
class CompositorChain;
class FrameBuffer;
class Scene;
class SceneNode;
} // namespace lumtar

namespace editor {

class SceneEditor : public lumtar::GameStateComponent {
public:
    static constexpr int UpdateOrder = -50;
    static constexpr int DrawOrder = 80;
    static constexpr int F12 = 58;
    // Updates of rest before a tooltip shows.
    static constexpr int TooltipDelay = 20;

    using Factory = std::function<EditorComponent*()>;
    using AssetListener = Delegate<void(const Asset&, bool)>;
    // Takes an asset dropped over the scene view; null: not taken.
    using DropHandler = std::function<void*(const Asset&)>;

    // Hidden, toggled by F12, with the factories of the engine's own tools.
    SceneEditor();
    // Deletes the tools, then the pick frame buffer, then the GUI.
    ~SceneEditor() override;
    SceneEditor(const SceneEditor&) = delete;
    SceneEditor& operator=(const SceneEditor&) = delete;

    void update() override;
    void draw() override;
    void resize(const int32_t* size) override;
    // The state ends: hidden, and the scene, its camera and the slot are forgotten.
    void end() override;

    bool isActive() const { return active; }
    void setActive(bool on);
    // 0: no toggle key.
    void setToggleKey(int key) { toggleKey = key; }

    // A tool to be made on the first show, behind the ones listed already.
    void addFactory(Factory factory) { factories.push_back(std::move(factory)); }
    // The factories not yet run, in order, for whoever places a tool among the engine's own.
    std::vector<Factory>& getFactories() { return factories; }

    void setScene(lumtar::Scene* scene, lumtar::Camera* camera);
    void setCompositorSlot(lumtar::CompositorChain** slot);
    // The first scene component of the owning state; false when there is none.
    bool findScene();
    lumtar::Scene* getScene() const { return scene; }
    lumtar::Camera* getCamera() const { return camera; }
    lumtar::SceneNode* getSceneRoot() const;
    // Puts the chain in the scene component's place (deleting the one there); nothing for null
    // or without a slot.
    void setCompositorGraph(lumtar::CompositorChain* chain);
    // The slot of the scene's compiled chain (null when no scene was found), and the chain in it.
    lumtar::CompositorChain** getCompositorSlot() const { return compositorSlot; }
    lumtar::CompositorChain* getCompositorChain() const { return compositorSlot ? *compositorSlot : nullptr; }

    gui::Root* getGUI() const { return gui; }
    const std::vector<EditorComponent*>& getEditors() const { return components; }
    // Appends the tool, sets its back pointer and initialises it.
    void addEditor(EditorComponent* component);
    void cancelOthers(EditorComponent* component);
    // refresh on every open tool.
    void refreshEditors();
    // Moves the tool to the front of the list (the others keep their order).
    void moveToFront(EditorComponent* component);

    void addAssetListener(const AssetListener& listener);
    // A tool changed an asset in memory (true) or saved it (false).
    void notifyAssetModified(const Asset& asset, bool modified);

    // The scene node whose drawable is nearest under the window pixel (y from the bottom); null
    // when none, or without a scene or camera.
    lumtar::SceneNode* pickDrawable(int x, int y);

    // An asset released at a point of the editor GUI: the tools are offered the widget under it;
    // over no widget the scene drop handlers are asked.
    void dropAsset(const lumtar::Point& point, const Asset& asset);
    bool canDropAsset(const lumtar::Point& point, const Asset& asset);
    void addDropHandler(DropHandler handler) { dropHandlers.push_back(std::move(handler)); }
    // Last to first; the first non-null answer.
    void* queryDropHandlers(const Asset& asset);

    // Decodes a PNG in memory and gives its pixels to the editor GUI's renderer under the name;
    // false when it does not decode.
    bool registerIcons(const char* name, const uint8_t* png, size_t size);
    // A toolbar button from the template "iconbutton" with the icon of the list; null when the
    // template makes no button.
    gui::Button* createIconButton(const char* iconList, const char* icon);

private:
    // The first show: the GUI, its common layout and the tools.
    void createEditors();
    // The input of one update for the GUI and the tools.
    void dispatchInput();
    void takeLastPresses(const lumtar::Input& input, int buttons);
    void updateTooltip(bool mouseMoved);
    // The widget under the point, the tools asked in order; whether one took (or would take) it.
    bool offerDrop(const lumtar::Point& point, const Asset& asset, bool apply, bool* overWidget);

    std::vector<AssetListener> listeners;
    bool active = false;
    int toggleKey = F12;
    gui::Root* gui = nullptr;
    gui::Widget* tooltip = nullptr;
    gui::Widget* lastHovered = nullptr;
    int hoverTimer = 0; // updates the pointer rested on lastHovered
    lumtar::CompositorChain** compositorSlot = nullptr;
    lumtar::Camera* camera = nullptr;
    lumtar::Scene* scene = nullptr;
    lumtar::FrameBuffer* pickBuffer = nullptr;
    std::vector<EditorComponent*> components; // owned
    std::vector<Factory> factories;
    std::vector<DropHandler> dropHandlers;
};

} // namespace editor
