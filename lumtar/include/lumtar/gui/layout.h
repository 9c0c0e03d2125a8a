#pragma once
// Layouts arrange the children of the widget that holds them and report the size that
// arrangement needs, which autosizing widgets take as their preferred inner size. A layout is held
// by a widget's client (Widget::setLayout) and shared by reference count with that widget's
// clones; releasing the last reference deletes it. Layouts keep no state between passes.
//
// The widget W given to apply and getMinimumSize is the one holding the layout; the children
// arranged are W's whole children list in order (the dynamic grid takes the public children of
// W's client instead). A hint width of 0 means W's own width.

#include "lumtar/gui/geometry.h"

#include <cstdint>

namespace gui {

class Widget;

class Layout {
public:
    Layout(int margin, int spacing) : margin(margin), spacing(spacing) {}
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    virtual ~Layout() = default;

    // The class's number and registry name (HorizontalLayout 0, VerticalLayout 1, FlowLayout 2,
    // FixedGridLayout 3, DynamicGridLayout 4).
    virtual int getTypeID() const = 0;
    virtual const char* getName() const = 0;
    // Positions and sizes the children through Widget::setPosition and Widget::setSize.
    virtual void apply(Widget* widget) = 0;
    // The size the widget's content needs.
    virtual Point getMinimumSize(Widget* widget, Point hint) = 0;

    // Places the child in the cell by its anchor: near keeps the cell's edge, far the opposite
    // edge, centre centres it (halves rounded towards zero) and stretch gives it the cell's extent.
    static void placeInCell(const Rect& cell, Widget* child);

    int getMargin() const { return margin; }
    int getSpacing() const { return spacing; }

    void addReference() { ++references; }
    // Drops one reference, deleting the layout when it was the last; returns the count left.
    int release();
    int getReferenceCount() const { return references; }

protected:
    int32_t margin;  // pixels on every side
    int32_t spacing; // pixels between neighbours
    int32_t references = 0;
};

// A row: children side by side, horizontally stretched children sharing the free width by the
// width fraction of their relative rect (1 without one).
class HorizontalLayout : public Layout {
public:
    using Layout::Layout;
    int getTypeID() const override { return 0; }
    const char* getName() const override { return "HorizontalLayout"; }
    void apply(Widget* widget) override;
    Point getMinimumSize(Widget* widget, Point hint) override;
};

// A column: the horizontal layout with the axes exchanged.
class VerticalLayout : public Layout {
public:
    using Layout::Layout;
    int getTypeID() const override { return 1; }
    const char* getName() const override { return "VerticalLayout"; }
    void apply(Widget* widget) override;
    Point getMinimumSize(Widget* widget, Point hint) override;
};

// Rows filled left to right, a child that does not fit starting the next row.
class FlowLayout : public Layout {
public:
    using Layout::Layout;
    int getTypeID() const override { return 2; }
    const char* getName() const override { return "FlowLayout"; }
    void apply(Widget* widget) override;
    Point getMinimumSize(Widget* widget, Point hint) override;
};

// A grid of equal cells as large as the largest child, as many columns as fit.
class FixedGridLayout : public Layout {
public:
    using Layout::Layout;
    int getTypeID() const override { return 3; }
    const char* getName() const override { return "FixedGridLayout"; }
    void apply(Widget* widget) override;
    Point getMinimumSize(Widget* widget, Point hint) override;
};

// A grid whose columns and rows are as wide and tall as their largest members, with as many
// columns as fit (at least one). Reports no minimum size.
class DynamicGridLayout : public Layout {
public:
    using Layout::Layout;
    int getTypeID() const override { return 4; }
    const char* getName() const override { return "DynamicGridLayout"; }
    void apply(Widget* widget) override;
    Point getMinimumSize(Widget* widget, Point hint) override;
};

} // namespace gui
