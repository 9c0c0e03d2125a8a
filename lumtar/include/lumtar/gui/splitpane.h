#pragma once
// gui::SplitPane lays its public children, the panes, side by side along one axis, separated by
// sashes the user drags, and decides which pane takes a change of its own size: all of them in
// proportion (mode 0), the first (1) or the last (2). With n panes there are n - 1 sashes, the
// first n - 1 of the split pane's children: its "_sash" part and a clone of it for each pane after
// the second, all internal parts. Sash i lies between pane i and pane i + 1; the panes fill the
// room between the sashes. Dragging a sash pushes the sashes it runs into, keeping every pane at
// least the minimum size.

#include "lumtar/gui/widget.h"

namespace gui {

class SplitPane : public Widget {
    LUMTAR_WIDGET_TYPE(SplitPane, Widget, "SplitPane")

public:
    enum ResizeMode : int { Proportional = 0, ResizeFirst = 1, ResizeLast = 2 };

    // 0 places the panes left to right, 1 top to bottom.
    explicit SplitPane(int orientation = 1);

    int getOrientation() const { return orientation; }
    int getPaneCount() const;
    // Null past the last sash.
    Widget* getSash(int index) const;
    void setMinimumSize(int size) { minimumSize = size; }
    void setResizeMode(int mode) { resizeMode = mode; }

    // Puts the sashes back between their bounds: each at least one sash after the one before it,
    // and room left after it for the sashes that follow.
    void clampSashes();

    // Reads "min", "resize" ("first", "last") and "orientation" ("horizontal"), binds "_sash" (a
    // plain widget stands in for a template without one), makes the missing sashes and puts each
    // at the far edge of its pane.
    void initialise(const Root* root, const PropertyMap& properties) override;
    // A pane added past the second brings a sash of its own.
    void add(Widget* child, int index) override;
    using Widget::add;
    // Takes the sash before the pane (after it for the first pane) with it.
    bool remove(Widget* child) override;
    void setSize(int width, int height) override;
    // Gives each pane the room between its sashes.
    void refreshLayout() override;
    void updateAutosize() override {}
    // A sash is hit within 4 pixels of its centre line, so a thin one can still be grabbed.
    Widget* getWidgetAt(const Point& point, uint32_t typeId, bool takeIntangible, bool takeParts,
                        bool checkBounds) override;
    void copyData(const Widget* source) override;

private:
    static constexpr int NotGrabbed = -100;

    int sashCount() const;
    int sashThickness() const;
    int sashAt(int index) const;
    void moveSash(int index, int position);
    // A clone of the template, first among the children.
    void addSash();
    void bindSash(Widget* sash);
    void onSashPressed(Widget* sash, const Point& point, int buttons);
    void onSashDrag(Widget* sash, const Point& point, int buttons);

    int orientation;
    int grab = NotGrabbed;
    int dragged = 0;
    int minimumSize = 0;
    int resizeMode = Proportional;
    Widget* sashTemplate = nullptr; // the part "_sash"
};

} // namespace gui
