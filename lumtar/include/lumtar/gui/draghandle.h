#pragma once
// gui::DragHandle, a small widget inside another (its target, the nearest ancestor that is not a
// template part) that lets the user drag the target: move it, resize it from the corner or edge
// the handle is anchored to, or reorder it among the children of a laid-out parent. A handle asked
// to move a target whose parent has a layout reorders it, and one asked to reorder a target whose
// parent has none moves it; the mode it took stays.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/widget.h"

#include <memory>

namespace gui {

class DragHandle : public Widget {
    LUMTAR_WIDGET_TYPE(DragHandle, Widget, "DragHandle")

public:
    enum Mode : int { Move = 0, Size = 1, Order = 2 };

    DragHandle() = default;
    ~DragHandle() override;

    // A drag ended; the target and the mode are passed.
    Delegate<void(Widget*, int)> eventDropped;

    void setMode(int value) { mode = value; }
    int getMode() const { return mode; }
    // Keeps the target inside its parent (inside the layout's margin when reordering).
    void setClamp(bool on) { clamp = on; }
    bool getClamp() const { return clamp; }
    // The widget being dragged; null between drags.
    Widget* getTarget() const;

    // Reads "mode" ("move", "size", "order"; anything else moves) and "clamp".
    void initialise(const Root* root, const PropertyMap& properties) override;
    // A press picks the target; the release drops it (back under its parent's layout).
    void onMouseButton(const Point& point, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& point, int held) override;
    void copyData(const Widget* source) override;

private:
    void dragMove(Widget* target, Point delta);
    void dragSize(Widget* target, Point delta);
    void dragOrder(Widget* target, Point delta);

    // The target, forgotten should it be deleted mid-drag.
    std::unique_ptr<Guard> target;
    int mode = Move;
    bool clamp = false;
    Point press;
    int index = 0;
};

} // namespace gui
