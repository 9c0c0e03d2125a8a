#pragma once
// VariableWidget edits one audio::Value of the audio system: a number, or the audio variable it
// follows. It is built from the audio editor's template "variablevalue": a gui::SpinboxFloat
// part "value" and a gui::Combobox part "variable" whose rows carry the variable index in
// column 1 (-1, or no value, for the row meaning none). The owner binds the value and shows it
// (showValue); while none is bound the parts' events change nothing.
//
// The bound value lives in a table of the audio system that loading, unloading and adding items
// may move: the owner binds it again (or unbinds it) after every such change.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/widget.h"

namespace audio {
struct Value;
}

namespace gui {
class Combobox;
class ListItem;
class SpinboxFloat;
} // namespace gui

class VariableWidget : public gui::Widget {
    LUMTAR_WIDGET_TYPE(VariableWidget, gui::Widget, "VariableWidget")

public:
    ~VariableWidget() override;

    // Binds the parts' events.
    void initialise(const gui::Root* root, const gui::PropertyMap& properties) override;
    // Binds the value (null unbinds) and shows it without firing: the number, enabled only while
    // no variable is chosen, and the row of its variable (none when no row has it).
    void showValue(audio::Value* value);
    audio::Value* getValue() const { return bound; }
    gui::SpinboxFloat* getNumber() const { return number; }
    gui::Combobox* getVariables() const { return variables; }

    // After a part changed the bound value.
    Delegate<void(audio::Value&)> eventChanged;

private:
    void onNumberChanged(gui::SpinboxFloat* part, float value);
    void onVariableChosen(gui::Combobox* part, gui::ListItem& row);
    // The variable's current value when one is chosen, else the value's own.
    float shownNumber() const;

    audio::Value* bound = nullptr;
    gui::SpinboxFloat* number = nullptr; // the part "value"
    gui::Combobox* variables = nullptr;  // the part "variable"
};
