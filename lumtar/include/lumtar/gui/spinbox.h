#pragma once
// Spin boxes: one number in a text box ("_text") with buttons that step it ("_inc", "_dec") and
// the mouse wheel over the text, kept within a range. gui::Spinbox holds an int, gui::SpinboxFloat
// a float; both are gui::SpinboxT over their type, which does the work.
//
// Typing changes the text, not the value: each edit is checked at once, and a text that cannot
// become a number (a digit followed by a letter ...) is replaced by the last one that could. A
// partial number such as a lone minus sign or decimal point is let through. The text becomes the
// value on Enter, when the text box loses the focus, or before a wheel step; a text that is no
// number gives 0. A value that changes fires the change event.

#include "lumtar/core/delegate.h"
#include "lumtar/core/string.h"
#include "lumtar/gui/widget.h"

namespace gui {

class Button;
class Textbox;

template <typename T> class SpinboxT : public Widget {
public:
    ~SpinboxT() override;

    // Clamps the value into the range and shows it in the text (also when it stays the same,
    // which undoes a pending edit); a new value is stored and, with fire, announced.
    void setValue(T value, bool fire);
    T getValue() const { return value; }
    T getMin() const { return min; }
    T getMax() const { return max; }
    T getStep() const { return step; }
    T getWheelStep() const { return wheelStep; }
    // Stores both ends as given, then clamps the value (announcing a change with fire).
    void setRange(T min, T max, bool fire = false);
    // The amount of the buttons and of one wheel notch.
    void setStep(T step, T wheelStep);
    // Shown after the number.
    void setSuffix(const char* text);
    Textbox* getTextPart() const { return textPart; }
    bool isEdited() const { return edited; }

    // The text part's text becomes the value.
    void commitText(bool fire);
    void commitIfEdited(bool fire) {
        if (edited) commitText(fire);
    }

    // Reads "value", "min", "max" and "step", binds the parts, reads "suffix", then shows the
    // clamped value.
    void initialise(const Root* root, const PropertyMap& properties) override;
    // Range, value and steps of a spin box of the same type.
    void copyData(const Widget* source) override;

protected:
    explicit SpinboxT(T wheelStep);
    // A new value was stored with fire set.
    virtual void valueChanged() = 0;

private:
    void onIncPressed(Button*);
    void onDecPressed(Button*);
    void onTextChanged(Textbox*, const char* text);
    void onCommit(Textbox*);
    void onLostFocus(Widget*);
    void onWheel(Widget*, int delta);
    // The value moved by count steps, held within the type's range.
    T stepped(T amount, int count) const;

    Textbox* textPart = nullptr; // the part "_text"
    T value = 0, min = 0, max = 100;
    T step = 1, wheelStep = 1;
    bool edited = false;
    lumtar::String lastAccepted; // the text an edit that is refused puts back
};

class Spinbox : public SpinboxT<int> {
    LUMTAR_WIDGET_TYPE(Spinbox, Widget, "Spinbox")

public:
    Spinbox();
    Delegate<void(Spinbox*, int)> eventChanged;

protected:
    void valueChanged() override { eventChanged(this, getValue()); }
};

class SpinboxFloat : public SpinboxT<float> {
    LUMTAR_WIDGET_TYPE(SpinboxFloat, Widget, "SpinboxFloat")

public:
    SpinboxFloat();
    Delegate<void(SpinboxFloat*, float)> eventChanged;

protected:
    void valueChanged() override { eventChanged(this, getValue()); }
};

extern template class SpinboxT<int>;
extern template class SpinboxT<float>;

} // namespace gui
