// gui::SpinboxT and its two instances: clamping, the parts and their events, checking typed text
// and committing it.
//
// Sections: numbers, construction, value, parts, edits.

#include "lumtar/gui/spinbox.h"

#include "lumtar/gui/button.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/textbox.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gui {

// ---- Numbers ---------------------------------------------------------------------------------

namespace {

// A number at the start of a text, read as scanf's "%d" and "%g" would (leading blanks, a sign);
// returns how many characters it took, 0 when the text holds none. An int beyond the type's range
// saturates; a float that is not finite counts as none.
int scanNumber(const char* text, int& number) {
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    number = int(read < INT_MIN ? INT_MIN : read > INT_MAX ? INT_MAX : read);
    return int(end - text);
}

int scanNumber(const char* text, float& number) {
    char* end = nullptr;
    const float read = std::strtof(text, &end);
    if (end == text || !std::isfinite(read)) return 0;
    number = read;
    return int(end - text);
}

std::string printNumber(int number) { return std::to_string(number); }

std::string printNumber(float number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(number));
    return text;
}

float readProperty(const PropertyMap& properties, const char* name, float fallback) {
    return properties.getFloat(name, fallback);
}

int readProperty(const PropertyMap& properties, const char* name, int fallback) {
    return properties.getInt(name, fallback);
}

} // namespace

// ---- Construction ----------------------------------------------------------------------------

template <typename T> SpinboxT<T>::SpinboxT(T wheel) : wheelStep(wheel) {}

// The text part goes after this object, and losing the focus on its way must not call back here.
template <typename T> SpinboxT<T>::~SpinboxT() {
    if (!textPart) return;
    textPart->eventChanged.release();
    textPart->eventCommit.release();
    textPart->eventLostFocus.release();
    textPart->eventMouseWheel.release();
}

Spinbox::Spinbox() : SpinboxT<int>(1) {}

SpinboxFloat::SpinboxFloat() : SpinboxT<float>(1.0f) {}

// ---- Value -----------------------------------------------------------------------------------

template <typename T> void SpinboxT<T>::setValue(T newValue, bool fire) {
    const T clamped = newValue < min ? min : (max < newValue ? max : newValue);
    if (textPart) {
        const std::string text = printNumber(clamped);
        textPart->setText(text.c_str());
        lastAccepted = lumtar::String(text.c_str());
    }
    if (clamped == value) return;
    value = clamped;
    if (fire) valueChanged();
}

template <typename T> void SpinboxT<T>::setRange(T low, T high, bool fire) {
    min = low;
    max = high;
    setValue(value, fire);
}

template <typename T> void SpinboxT<T>::setStep(T buttons, T wheel) {
    step = buttons;
    wheelStep = wheel;
}

template <typename T> void SpinboxT<T>::setSuffix(const char* text) {
    if (textPart) textPart->setSuffix(text);
}

template <typename T> T SpinboxT<T>::stepped(T amount, int count) const {
    if constexpr (std::is_same_v<T, int>) {
        const long long moved = (long long)value + (long long)amount * count;
        return int(moved < INT_MIN ? INT_MIN : moved > INT_MAX ? INT_MAX : moved);
    } else {
        return value + amount * T(count);
    }
}

// ---- Parts -----------------------------------------------------------------------------------

template <typename T> void SpinboxT<T>::initialise(const Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    if (properties.getText("value")) value = readProperty(properties, "value", value);
    if (properties.getText("min")) min = readProperty(properties, "min", min);
    if (properties.getText("max")) max = readProperty(properties, "max", max);
    if (properties.getText("step")) {
        const T amount = readProperty(properties, "step", step);
        setStep(amount, amount);
    }
    textPart = getTemplateWidget<Textbox>("_text");
    Button* inc = getTemplateWidget<Button>("_inc");
    Button* dec = getTemplateWidget<Button>("_dec");
    if (const char* suffix = properties.getText("suffix"); suffix && textPart) textPart->setSuffix(suffix);
    if (inc) inc->eventPressed = Delegate<void(Button*)>(this, &SpinboxT::onIncPressed);
    if (dec) dec->eventPressed = Delegate<void(Button*)>(this, &SpinboxT::onDecPressed);
    if (textPart) {
        textPart->eventChanged = Delegate<void(Textbox*, const char*)>(this, &SpinboxT::onTextChanged);
        textPart->eventCommit = Delegate<void(Textbox*)>(this, &SpinboxT::onCommit);
        textPart->eventLostFocus = Delegate<void(Widget*)>(this, &SpinboxT::onLostFocus);
        textPart->eventMouseWheel = Delegate<void(Widget*, int)>(this, &SpinboxT::onWheel);
    }
    setValue(value, false);
}

// The same registered class holds the same value type.
template <typename T> void SpinboxT<T>::copyData(const Widget* source) {
    if (!source || source->getTypeID() != getTypeID()) return;
    const SpinboxT* other = static_cast<const SpinboxT*>(source);
    min = other->min;
    max = other->max;
    value = other->value;
    step = other->step;
    wheelStep = other->wheelStep;
}

template <typename T> void SpinboxT<T>::onIncPressed(Button*) { setValue(stepped(step, 1), true); }

template <typename T> void SpinboxT<T>::onDecPressed(Button*) { setValue(stepped(step, -1), true); }

// ---- Edits -----------------------------------------------------------------------------------

// A text is let through when a number takes all of it, or, for texts of one or two characters,
// all of it with a "0" after it (a lone sign, a decimal point, a digit and an exponent letter).
template <typename T> void SpinboxT<T>::onTextChanged(Textbox*, const char* text) {
    T number = 0;
    const int size = int(std::strlen(text));
    bool accepted = scanNumber(text, number) == size;
    if (!accepted && size < 3) {
        const std::string completed = std::string(text) + "0";
        accepted = scanNumber(completed.c_str(), number) == size + 1;
    }
    if (accepted) {
        edited = true;
        lastAccepted = lumtar::String(text);
    } else if (textPart) {
        textPart->setText(lastAccepted.text());
    }
}

template <typename T> void SpinboxT<T>::commitText(bool fire) {
    T number = 0; // also for a text that is no number
    if (textPart) scanNumber(textPart->getText(), number);
    setValue(number, fire);
    edited = false;
}

template <typename T> void SpinboxT<T>::onCommit(Textbox*) { commitIfEdited(true); }

template <typename T> void SpinboxT<T>::onLostFocus(Widget*) { commitIfEdited(true); }

// Float steps of 0.1 do not add up to 0 exactly; what comes close enough is taken as 0.
template <typename T> void SpinboxT<T>::onWheel(Widget*, int delta) {
    commitIfEdited(false);
    T moved = stepped(wheelStep, delta);
    if constexpr (std::is_same_v<T, float>) {
        if (std::fabs(moved) < 1e-6f) moved = 0;
    }
    setValue(moved, true);
}

template class SpinboxT<int>;
template class SpinboxT<float>;

} // namespace gui
