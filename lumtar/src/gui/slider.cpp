// gui::Slider: its values, the places of its blocks and dragging them.

#include "lumtar/gui/slider.h"

#include "gui/axes.h"
#include "lumtar/gui/propertymap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gui {

namespace {

// Into [low, high], defined also for a range the wrong way round.
float limit(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

} // namespace

Slider::Slider() = default;

void Slider::setValues(float low, float high, bool fire) {
    Range next{limit(low, min, max), limit(high, min, max)};
    if (next.high < next.low || !block2) next.high = next.low;
    if (step > 0) {
        next.low = std::floor(next.low / step + 0.5f) * step;
        next.high = std::floor(next.high / step + 0.5f) * step;
    }
    if (next == value) return;
    value = next;
    updateBlocks();
    if (fire) eventChanged(this, value);
}

void Slider::setRange(float low, float high) {
    min = low;
    max = std::max(high, low);
    updateBlocks();
}

void Slider::setStep(float newStep) {
    step = std::max(0.0f, newStep);
    setValues(value.low, value.low, false);
}

int Slider::lowBlockLength() const { return block ? along(block->getSize(), orientation) : 0; }
int Slider::highBlockLength() const { return block2 ? along(block2->getSize(), orientation) : 0; }

// The low block moves over the slider less both blocks, the high one over the same room after the
// low block's length, so equal values put the blocks side by side. A range without extent puts
// them at its start.
void Slider::updateBlocks() {
    const double track = along(getSize(), orientation);
    const double s1 = lowBlockLength(), s2 = highBlockLength();
    const double room = track - s1 - s2;
    auto place = [this](Widget* part, double at) {
        const Point position = withAlong(part->getPosition(), orientation, toPixels(at));
        part->setPosition(position.x, position.y);
    };
    if (block) place(block, rangeFraction(value.low, min, max) * room);
    if (block2) place(block2, rangeFraction(value.high, min, max) * room + s1);
}

void Slider::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    updateBlocks();
}

bool Slider::onMouseWheel(int delta) {
    const float change = step != 0 ? step * float(delta) : (max - min) * float(delta) * 0.05f;
    setValues(value.low + change, value.high + change, true);
    return true;
}

void Slider::onBlockPressed(Widget*, const Point& point, int) {
    if (max != min) grab = along(point, orientation);
}

// The grabbed block follows the pointer; its place gives its end's value. The low block pushes
// the high end up before it, the high block the low end down.
void Slider::onBlockDrag(Widget* sender, const Point& point, int buttons) {
    if (!buttons || grab < 0) {
        grab = -1;
        return;
    }
    if (sender != block && sender != block2) return;
    const int track = along(getSize(), orientation);
    const int s1 = lowBlockLength(), s2 = highBlockLength();
    const int room = sender == block ? track - s1 - s2 : track - s2;
    const int offset = sender == block ? 0 : s1;
    if (offset >= room) return;
    const double at =
        double(along(point, orientation)) + along(sender->getPosition(), orientation) - grab - offset;
    const float v = limit(float(at / (room - offset) * (double(max) - min) + min), min, max);
    if (sender == block)
        setValues(v, std::max(v, value.high), true);
    else
        setValues(std::min(v, value.low), v, true);
}

void Slider::initialise(const Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    min = properties.getFloat("min", min);
    max = properties.getFloat("max", max);
    block = getTemplateWidget("_block");
    block2 = getTemplateWidget("_block2");
    // A clone keeps its template's orientation unless the element gives one.
    if (const char* axis = properties.getText("orientaton")) orientation = !std::strcmp(axis, "vertical");
    const Delegate<void(Widget*, const Point&, int)> pressed(this, &Slider::onBlockPressed);
    const Delegate<void(Widget*, const Point&, int)> dragged(this, &Slider::onBlockDrag);
    for (Widget* part : {block, block2}) {
        if (!part) continue;
        part->eventMouseDown = pressed;
        part->eventMouseMove = dragged;
    }
    if (properties.getText("value")) {
        const float low = properties.getFloat("value", value.low);
        setValues(low, properties.getFloat("value2", low), false);
    }
}

void Slider::copyData(const Widget* source) {
    const Slider* other = cast<Slider>(source);
    if (!other) return;
    orientation = other->orientation;
    step = other->step;
    min = other->min;
    max = other->max;
    value = other->value;
}

} // namespace gui
