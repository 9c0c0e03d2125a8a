// gui::ProgressBar: the bar's length and place along its parent.

#include "lumtar/gui/progressbar.h"

#include "gui/axes.h"
#include "lumtar/gui/propertymap.h"

#include <cstdlib>
#include <cstring>

namespace gui {

// Any non-zero axis lays the bar out vertically, 0 horizontally.
ProgressBar::ProgressBar(int axis) : orientation(axis) {}

void ProgressBar::setValue(float newValue) {
    value = newValue;
    // Without a bar placed in a parent, only the value is stored.
    const Widget* track = progress ? progress->getParent(true) : nullptr;
    if (!track) return;
    const int full = along(track->getSize(), orientation);
    // The bar's length is the given fraction of the track minus both margins. Example: with a
    // track of 200, margins of 10 and 10, and a fraction of 0.25, the length is 45.
    const int length = toPixels(rangeFraction(value, min, max) * (double(full) - startMargin - endMargin));
    // The bar's start follows this widget's own anchor on the axis (taken modulo 4).
    const int mode = (orientation ? verticalMode(anchor) : horizontalMode(anchor)) % 4;
    // Near mode starts at the start margin. Far mode ends at the end margin: with the example's
    // numbers, 200 - 45 - 10 = 145.
    int64_t start = startMargin;
    if (mode == AnchorCentre)
        start = int64_t(full / 2) - length / 2 + endMargin - startMargin;
    else if (mode == AnchorFar)
        start = int64_t(full) - length - endMargin;
    const Point size = withAlong(progress->getSize(), orientation, length);
    const Point position = withAlong(progress->getPosition(), orientation, saturate(start));
    progress->setSize(size.x, size.y);
    progress->setPosition(position.x, position.y);
}

void ProgressBar::setRange(float low, float high) {
    min = low;
    max = high;
    // The bar is laid out again against the new range.
    setValue(value);
}

void ProgressBar::setBarColour(uint32_t rgb) {
    if (!progress) return;
    progress->setColour(rgb | 0xFF000000u);
    progress->setColourFlags(true, true);
}

void ProgressBar::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    setValue(value);
}

// A template's bar at the full value shows the margins it keeps; a bar at another value is made
// full instead.
void ProgressBar::initialise(const Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    progress = getTemplateWidget("_progress");
    if (const char* axis = properties.getText("orientation"); axis && !std::strcmp(axis, "vertical"))
        orientation = 1;
    if (progress) {
        const Widget* track = progress->getParent(true);
        // The margins are measured from the template's layout.
        if (value == max && track) {
            startMargin = along(progress->getPosition(), orientation);
            endMargin =
                along(track->getSize(), orientation) - startMargin - along(progress->getSize(), orientation);
        } else {
            setValue(max);
        }
    }
    if (const char* colour = properties.getText("barcolour")) {
        const unsigned long rgb =
            colour[0] == '#' ? std::strtoul(colour + 1, nullptr, 16) : std::strtoul(colour, nullptr, 10);
        // The alpha byte is dropped here; setBarColour makes the bar opaque.
        setBarColour(uint32_t(rgb) & 0x00FFFFFFu);
    }
    // The range is read before the value, so the value is placed against it.
    min = properties.getFloat("min", min);
    max = properties.getFloat("max", max);
    setValue(properties.getFloat("value", value));
}

void ProgressBar::copyData(const Widget* source) {
    const ProgressBar* other = cast<ProgressBar>(source);
    if (!other) return;
    // The margins are copied too, so the copy keeps the source's template geometry.
    orientation = other->orientation;
    min = other->min;
    max = other->max;
    value = other->value;
    startMargin = other->startMargin;
    endMargin = other->endMargin;
}

} // namespace gui
