// gui::Scrollbar: the value, its range, the block's place and size, and the parts that move it.
//
// Block positions are worked out in 64 bits, so that no range of 32-bit values and no track
// length overflows them.

#include "lumtar/gui/scrollbar.h"

#include "gui/axes.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/propertymap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gui {

Scrollbar::Scrollbar(int axis, int low, int high)
    : Widget(axis == Vertical ? 16 : 64, axis == Vertical ? 64 : 16), orientation(axis), min(low), max(high),
      value(low) {}

void Scrollbar::setValue(int newValue) { applyValue(newValue, false); }

void Scrollbar::applyValue(int newValue, bool always) {
    newValue = newValue < min ? min : std::min(newValue, max);
    if (newValue == value && !always) return;
    value = newValue;
    updateBlock();
    eventChanged(this, value);
}

// The block moves to the value's place in the new range also when the value stays.
void Scrollbar::setRange(int low, int high, int newStep) {
    min = low;
    step = newStep;
    max = std::max(high, low);
    const int before = value;
    setValue(value);
    if (value == before) updateBlock();
}

int Scrollbar::trackLength() const {
    const Widget* track = block ? block->getParent() : nullptr;
    return track ? along(track->getSize(), orientation) : 0;
}

void Scrollbar::setBlockSize(float fraction) {
    if (!block) return;
    const int track = trackLength();
    double length = std::floor(double(track) * double(fraction) + 0.5);
    if (!(length >= 16)) length = 16; // also a fraction that is not a number
    length = std::min(length, double(track));
    const Point size = withAlong(block->getSize(), orientation, toPixels(length));
    block->setSize(size.x, size.y);
    updateBlock();
}

void Scrollbar::updateBlock() {
    if (!block) return;
    if (min >= max) {
        block->setPosition(0, 0);
        return;
    }
    const int64_t room = int64_t(trackLength()) - along(block->getSize(), orientation);
    const int64_t position = (int64_t(value) - min) * room / (int64_t(max) - min);
    const Point place = withAlong(Point(), orientation, saturate(position));
    block->setPosition(place.x, place.y);
}

void Scrollbar::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    updateBlock();
}

bool Scrollbar::onMouseWheel(int delta) {
    setValue(saturate(int64_t(value) - int64_t(delta) * step));
    return true;
}

void Scrollbar::onIncPressed(Button*) { setValue(saturate(int64_t(value) + step)); }
void Scrollbar::onDecPressed(Button*) { setValue(saturate(int64_t(value) - step)); }

void Scrollbar::onBlockPressed(Widget*, const Point& point, int) {
    if (min < max) grab = point;
}

// The block follows the pointer from where it was grabbed; the value is where that puts it. A
// place beyond either end of the track gives the end's value.
void Scrollbar::onBlockDrag(Widget*, const Point& point, int buttons) {
    if (!buttons || grab.x < 0) {
        grab.x = -1;
        return;
    }
    if (!block) return;
    const int64_t room = int64_t(trackLength()) - along(block->getSize(), orientation);
    if (room <= 0) return;
    const int64_t position =
        std::clamp<int64_t>(int64_t(along(point, orientation)) + along(block->getPosition(), orientation) -
                                along(grab, orientation),
                            0, room);
    setValue(saturate(min + (int64_t(max) - min) * position / room));
}

void Scrollbar::initialise(const Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    if (properties.getText("min")) min = properties.getInt("min", 0);
    if (properties.getText("max")) max = properties.getInt("max", 0);
    max = std::max(max, min);
    if (const char* axis = properties.getText("orientation"); axis && !std::strcmp(axis, "horizontal"))
        orientation = Horizontal;

    Button* dec = getTemplateWidget<Button>("_dec");
    Button* inc = getTemplateWidget<Button>("_inc");
    block = getTemplateWidget("_block");
    if (inc) inc->eventPressed = Delegate<void(Button*)>(this, &Scrollbar::onIncPressed);
    if (dec) dec->eventPressed = Delegate<void(Button*)>(this, &Scrollbar::onDecPressed);
    if (block) {
        block->eventMouseDown = Delegate<void(Widget*, const Point&, int)>(this, &Scrollbar::onBlockPressed);
        block->eventMouseMove = Delegate<void(Widget*, const Point&, int)>(this, &Scrollbar::onBlockDrag);
    }
    // Placed and announced even when the value stays as it was.
    applyValue(properties.getInt("value", 0), true);
}

void Scrollbar::copyData(const Widget* source) {
    const Scrollbar* other = cast<Scrollbar>(source);
    if (!other) return;
    min = other->min;
    max = other->max;
    value = other->value;
    orientation = other->orientation;
    step = other->step;
}

} // namespace gui
