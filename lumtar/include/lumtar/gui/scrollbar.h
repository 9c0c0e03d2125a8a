#pragma once
// gui::Scrollbar holds an integer value in a range, shown by the place of its "_block" part along
// its track (the block's parent), moved by its "_inc" and "_dec" buttons, by dragging the block
// and by the wheel. Scroll panes, list boxes and tree views drive it through setRange,
// setBlockSize and setValue. Any part may be missing; what needs it then does nothing.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/widget.h"

#include <utility>

namespace gui {

class Button;

class Scrollbar : public Widget {
    LUMTAR_WIDGET_TYPE(Scrollbar, Widget, "Scrollbar")

public:
    enum Orientation : int { Horizontal = 0, Vertical = 1 };

    // At the minimum; 16 x 64 vertical, 64 x 16 horizontal.
    explicit Scrollbar(int orientation = Vertical, int min = 0, int max = 100);

    // The value changed; the new value is passed.
    Delegate<void(Scrollbar*, int)> eventChanged;

    // Clamps into the range; a new value places the block and fires eventChanged.
    void setValue(int value);
    // A maximum below the minimum becomes the minimum; the value is clamped into the new range.
    void setRange(int min, int max, int step);
    // The block's length as a fraction of the track: at least 16 pixels, at most the track.
    void setBlockSize(float fraction);

    int getValue() const { return value; }
    std::pair<int, int> getRange() const { return {min, max}; }
    int getStep() const { return step; }
    int getOrientation() const { return orientation; }
    Widget* getBlock() const { return block; }

    void setSize(int width, int height) override;
    // Moves the value by a step per notch, against the delta; always taken.
    bool onMouseWheel(int delta) override;
    // Reads "min", "max", "value" and "orientation", then binds the parts.
    void initialise(const Root* root, const PropertyMap& properties) override;
    void copyData(const Widget* source) override;

private:
    // Sets the value even when it is the current one, placing the block and firing the event.
    void applyValue(int value, bool always);
    void updateBlock();
    // The track the block moves along: the extent of the block's parent along the axis.
    int trackLength() const;

    void onIncPressed(Button* button);
    void onDecPressed(Button* button);
    void onBlockPressed(Widget* widget, const Point& point, int buttons);
    void onBlockDrag(Widget* widget, const Point& point, int buttons);

    int orientation;
    int min, max;
    int value;
    int step = 1;
    Point grab;              // where the block was pressed, in its coordinates; x -1 when not held
    Widget* block = nullptr; // the part "_block"
};

} // namespace gui
