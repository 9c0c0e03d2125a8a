// lumtar::GUIComponent: input for the root, the flags it leaves for later components, drawing and
// resizing.

#include "lumtar/gui/guicomponent.h"

#include "lumtar/core/game.h"
#include "lumtar/core/input.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"

namespace lumtar {

namespace {
// The input's modifier bits (Ctrl 0x200 ...) shifted down to the root's (Ctrl 1 ...).
constexpr int ModifierShift = 9;
} // namespace

GUIComponent::GUIComponent(gui::Root* root) : GameStateComponent(UpdateOrder, DrawOrder, 1), root(root) {
    const Point size = Game::getSize();
    const int32_t extent[2] = {size.x, size.y};
    resize(extent);
}

GUIComponent::~GUIComponent() { delete root; }

bool GUIComponent::feedMouse(gui::Root& root, bool mouseFree, float scale, int wheel, GameState* state) {
    const Input* input = Game::input;
    if (!mouseFree || !input) {
        root.mouseEvent(Point(-1, -1), 0, wheel);
        return false;
    }
    const int height = Game::getHeight();
    const auto feed = [&](Point p, int buttons, int turned) {
        root.mouseEvent(Point(int(float(p.x) * scale), int(float(height - p.y) * scale)), buttons, turned);
    };
    bool pressTaken = false;
    const std::vector<Input::ButtonChange>& changes = input->getButtonChanges();
    for (size_t i = 0; i < changes.size(); ++i) {
        feed(changes[i].position, changes[i].buttons, 0);
        // The widget a press went to holds the mouse until the buttons are let go.
        if (!changes[i].pressed || !root.getHoverWidget()) continue;
        pressTaken = true;
        if (state) state->takePresses(i, changes[i].pressed);
    }
    feed(Point(input->mouse->x, input->mouse->y), input->mouse->buttons, wheel);
    return pressTaken;
}

void GUIComponent::update() {
    const int taken = owner ? owner->inputTaken : 0;
    root->setKeyModifiers(Game::input ? Game::input->getModifiers() >> ModifierShift : 0);
    const int wheel = taken & GameState::WheelTaken ? 0 : int(Game::getMouseWheel());
    const bool pressTaken = feedMouse(*root, !(taken & GameState::MouseTaken), scale, wheel, owner);

    // The focus as the mouse left it: a text box there keeps the keys from later components.
    const gui::Widget* focus = root->getFocusWidget();
    const bool typing = focus && focus->isType(gui::Textbox::staticTypeID());
    // Every key typed since the last update, in order, so that a text box loses none.
    if (Game::input && !(taken & GameState::KeysTaken))
        for (const Input::TypedKey& typed : Game::input->getTypedKeys())
            root->keyEvent(typed.key, uint8_t(typed.character));
    root->update();

    if (!owner) return;
    if (root->getHoverWidget() || pressTaken) owner->inputTaken |= GameState::MouseTaken;
    if (wheel != 0 && root->isWheelUsed()) owner->inputTaken |= GameState::WheelTaken;
    if (typing) owner->inputTaken |= GameState::KeysTaken;
}

void GUIComponent::draw() { root->draw(Game::getSize()); }

void GUIComponent::resize(const int32_t* size) {
    const int width = size[0], height = size[1];
    if (fixedHeight > 0 && height > 0) scale = fixedHeight / float(height);
    root->setSize(int(float(width) * scale), int(float(height) * scale));
}

void GUIComponent::setFixedHeight(float height) {
    fixedHeight = height;
    const Point size = Game::getSize();
    const int32_t extent[2] = {size.x, size.y};
    resize(extent);
}

} // namespace lumtar
