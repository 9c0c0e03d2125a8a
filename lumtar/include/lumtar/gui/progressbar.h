#pragma once
// gui::ProgressBar sizes its "_progress" part along its axis to a float value's place in a range:
// full at the maximum, keeping the margins the template gave the part at both ends of its parent.
// The bar grows from the end the progress bar's own anchor names on that axis (the far end for a
// far anchor, from the middle for a centred one). The game shows creatures' health with it.

#include "lumtar/gui/widget.h"

namespace gui {

class ProgressBar : public Widget {
    LUMTAR_WIDGET_TYPE(ProgressBar, Widget, "ProgressBar")

public:
    // Horizontal 0, vertical 1; range 0 to 1 at 1.
    explicit ProgressBar(int orientation = 0);

    // Stores the value (not clamped) and sizes the bar; a range without extent shows no bar.
    void setValue(float value);
    void setRange(float min, float max);
    // The bar drawn in this colour (0xRRGGBB, opaque) instead of its skin's.
    void setBarColour(uint32_t rgb);

    float getValue() const { return value; }
    float getMin() const { return min; }
    float getMax() const { return max; }
    int getOrientation() const { return orientation; }
    Widget* getBar() const { return progress; }

    void setSize(int width, int height) override;
    // Binds "_progress" and takes its margins, then reads "orientation", "barcolour", "min",
    // "max" and "value".
    void initialise(const Root* root, const PropertyMap& properties) override;
    void copyData(const Widget* source) override;

private:
    float min = 0, max = 1, value = 1;
    int startMargin = 0, endMargin = 0; // of the full bar from its parent's ends, along the axis
    int orientation;
    Widget* progress = nullptr; // the part "_progress"
};

} // namespace gui
