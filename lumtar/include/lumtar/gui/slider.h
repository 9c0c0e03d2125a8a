#pragma once
// gui::Slider holds a range of one or two float values between a minimum and a maximum, shown by
// the places of its "_block" (the low end) and "_block2" (the high end) along the slider. Dragging
// a block or turning the wheel moves the values; a step above 0 snaps them to its multiples. With
// one block both ends are the same value. The game's settings menu uses it for the volume.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/widget.h"

namespace gui {

class Slider : public Widget {
    LUMTAR_WIDGET_TYPE(Slider, Widget, "Slider")

public:
    struct Range {
        float low = 0, high = 1;
        bool operator==(const Range&) const = default;
    };

    Slider();

    // The user moved the values (or code asked for the event); the values are passed.
    Delegate<void(Slider*, const Range&)> eventChanged;

    // Clamps both into the range (the high end not below the low end, and equal to it with one
    // block), snaps them to the step; new values place the blocks, and fire the event when asked.
    void setValues(float low, float high, bool fire);
    void setValue(float value, bool fire = false) { setValues(value, value, fire); }
    // A maximum below the minimum becomes the minimum; the values stay as they are.
    void setRange(float min, float max);
    // Negative steps are 0 (no snapping); the high end takes the low end's value.
    void setStep(float step);

    const Range& getValues() const { return value; }
    float getValue() const { return value.low; }
    float getMin() const { return min; }
    float getMax() const { return max; }
    float getStep() const { return step; }
    int getOrientation() const { return orientation; }

    void setSize(int width, int height) override;
    // Moves both ends by a step per notch, or 5% of the range per notch without a step.
    bool onMouseWheel(int delta) override;
    // Reads "min", "max", "orientaton" (so spelled in gui files: "vertical" or horizontal), then
    // "value" and "value2".
    void initialise(const Root* root, const PropertyMap& properties) override;
    void copyData(const Widget* source) override;

private:
    void updateBlocks();
    // The extents of the two blocks along the axis, 0 for a missing one.
    int lowBlockLength() const;
    int highBlockLength() const;

    void onBlockPressed(Widget* widget, const Point& point, int buttons);
    void onBlockDrag(Widget* widget, const Point& point, int buttons);

    int orientation = 0;
    Widget* block = nullptr;  // the part "_block"
    Widget* block2 = nullptr; // the part "_block2"
    int grab = -1;            // where a block was pressed, along the axis; -1 when not held
    float min = 0, max = 1;
    Range value;
    float step = 0;
};

} // namespace gui
