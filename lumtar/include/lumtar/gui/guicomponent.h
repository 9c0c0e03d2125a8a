#pragma once
// lumtar::GUIComponent puts one gui::Root into a game state: every update it hands the root the
// mouse, wheel and keys that earlier components left and marks what the GUI took for the later ones
// (a widget under the pointer or one that a press of the update went to takes the mouse, and the
// press too; one that used the wheel the wheel; a focused text box the keys); every draw it draws
// the root over the window; a resized window resizes it.
//
// The GUI is drawn at a scale of GUI pixels per window pixel, 1 unless a fixed GUI height is
// set, which keeps the GUI that many pixels high whatever the window's height.

#include "lumtar/core/gamestate.h"

namespace gui {
class Root;
}

namespace lumtar {

class GUIComponent : public GameStateComponent {
public:
    static constexpr int UpdateOrder = -20, DrawOrder = 60;

    // Takes the root (deleted with the component) and sizes it to the window at once. Kept on a
    // state switch.
    explicit GUIComponent(gui::Root* root);
    ~GUIComponent() override;
    GUIComponent(const GUIComponent&) = delete;
    GUIComponent& operator=(const GUIComponent&) = delete;

    void update() override;
    void draw() override;
    void resize(const int32_t* size) override;

    // Hands a root the mouse of this update from the game's input: one event for each button
    // change, in order, at the pointer where it came, then one for the pointer now with the
    // buttons held and the wheel, so that a press and release within one update (a quick click,
    // a touchpad's tap) still reach it as a click. scale takes window pixels (y from the bottom)
    // to the root's (y from the top). A mouse that is not free shows the root the point
    // (-1, -1), no buttons and the wheel alone. Each press that went to a widget is marked taken
    // at its change in `state` (when given): the root took that click, also when the widget is
    // gone by the update's end (a window's close button), so it is the GUI's and not the world's;
    // a press that no widget took is left to the others, wherever the pointer goes after it.
    // Whether any press went to a widget.
    static bool feedMouse(gui::Root& root, bool mouseFree, float scale, int wheel, GameState* state);

    gui::Root* getRoot() const { return root; }
    float getScale() const { return scale; }
    // 0 follows the window; a positive height resizes the root for the window now.
    void setFixedHeight(float height);
    float getFixedHeight() const { return fixedHeight; }

private:
    gui::Root* root;
    float scale = 1;
    float fixedHeight = 0;
};

} // namespace lumtar
