// The value widget of the audio editor's property rows.

#include "lumtar/editor/variablewidget.h"
#include "lumtar/audio/soundbank.h"
#include "lumtar/audio/system.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"

namespace {

// The variable index a row carries; -1 for none.
int32_t variableOf(const gui::ListItem& row) {
    // Column 1 of a row holds the variable index as an int. A row whose value there is not an int
    // reads as -1, the same as no variable.
    const gui::Any& value = row.getValue(1);
    if (const int* index = value.cast<int>()) return *index;
    return -1;
}

} // namespace

VariableWidget::~VariableWidget() { eventChanged.release(); }

void VariableWidget::initialise(const gui::Root* root, const gui::PropertyMap& properties) {
    Widget::initialise(root, properties);
    // Either template widget may be missing. Each handler is hooked up only when its widget
    // exists, and later methods check both pointers before using them.
    number = getTemplateWidget<gui::SpinboxFloat>("value");
    variables = getTemplateWidget<gui::Combobox>("variable");
    if (number)
        number->eventChanged =
            Delegate<void(gui::SpinboxFloat*, float)>(this, &VariableWidget::onNumberChanged);
    if (variables)
        variables->eventSelected =
            Delegate<void(gui::Combobox*, gui::ListItem&)>(this, &VariableWidget::onVariableChosen);
}

// Needs bound set. If the value follows a variable whose index lies inside the audio system's
// list, the result is that variable's current number; otherwise, including when there is no
// system, it is the value's own number. With three system variables, index 2 reads
// variables[2].value, and index 5 falls back to bound->value.
float VariableWidget::shownNumber() const {
    const audio::System* system = audio::getSystem();
    if (bound->variable >= 0 && system && size_t(bound->variable) < system->variables.size())
        return system->variables[size_t(bound->variable)].value;
    return bound->value;
}

void VariableWidget::showValue(audio::Value* value) {
    // The value stays bound until the next call. A null value unbinds the row and leaves both
    // widgets showing what they had.
    bound = value;
    if (!bound) return;
    if (number) {
        number->setValue(bound->value, false);
        number->setEnabled(bound->variable == -1);
    }
    if (variables) {
        int chosen = -1;
        // Looks for the first row whose variable index matches the bound one. If none matches, the
        // index one past the last row is handed to selectItem.
        for (unsigned i = 0; i < variables->getItemCount() && chosen < 0; ++i)
            if (variableOf(variables->getItem(i)) == bound->variable) chosen = int(i);
        variables->selectItem(chosen < 0 ? int(variables->getItemCount()) : chosen, false);
    }
}

void VariableWidget::onNumberChanged(gui::SpinboxFloat*, float value) {
    if (!bound) return;
    // A value that follows a variable keeps its own number.
    if (bound->variable == -1) bound->value = value;
    eventChanged(*bound);
}

void VariableWidget::onVariableChosen(gui::Combobox*, gui::ListItem& row) {
    if (!bound) return;
    // If the row has no int index, the variable becomes -1. That makes the number editable again,
    // and shownNumber then shows the value's own number.
    bound->variable = variableOf(row);
    if (number) {
        number->setEnabled(bound->variable == -1);
        number->setValue(shownNumber(), false);
    }
    eventChanged(*bound);
}
