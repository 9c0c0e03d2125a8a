// The five layouts. The row and the column are one algorithm over an axis: "along" is the axis
// the children follow each other on, "across" the other one.
//
// Sections: the base, row and column, flow, fixed grid, dynamic grid.

#include "lumtar/gui/layout.h"

#include "lumtar/gui/widget.h"

#include <algorithm>
#include <vector>

namespace gui {

namespace {

bool isStretched(int mode) { return mode == Widget::AnchorStretch; }

// A cell's origin and the child's extent on one axis by the child's anchor mode on it.
void placeOnAxis(int mode, int32_t cell, int32_t cellExtent, int32_t& position, int32_t& extent) {
    switch (mode) {
    case Widget::AnchorCentre:
        position = cell + cellExtent / 2 - extent / 2;
        break;
    case Widget::AnchorStretch:
        extent = cellExtent;
        break;
    case Widget::AnchorFar:
        position = cell + cellExtent - extent;
        break;
    default:
        break;
    }
}

// ---- Row and column ----

// Points and anchors read along or across the layout's axis.
struct Axis {
    bool vertical;
    int32_t along(Point p) const { return vertical ? p.y : p.x; }
    int32_t across(Point p) const { return vertical ? p.x : p.y; }
    Point make(int32_t along, int32_t across) const {
        return vertical ? Point(across, along) : Point(along, across);
    }
    int alongMode(const Widget* w) const {
        return vertical ? Widget::verticalMode(w->getAnchor()) : Widget::horizontalMode(w->getAnchor());
    }
    int acrossMode(const Widget* w) const {
        return vertical ? Widget::horizontalMode(w->getAnchor()) : Widget::verticalMode(w->getAnchor());
    }
    float weight(const Widget* w) const {
        const Widget::RelativeRect* r = w->getRelative();
        return r ? (vertical ? r->h : r->w) : 1.0f;
    }
};

// The extents of the children summed along the axis with the spacing between them, and the
// largest across it. A child stretched on an axis without being autosize asks nothing on it; an
// invisible or fully stretched child takes only its spacing.
Point linearMinimumSize(Axis axis, Widget* widget, Point hint, int32_t margin, int32_t spacing) {
    int32_t sum = 0, largest = 0;
    const std::vector<Widget*>& children = widget->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        Widget* child = children[i];
        sum += spacing;
        if (!child->isVisible() || child->getAnchor() == Widget::AnchorStretchBoth) continue;
        const Point preferred = child->getPreferredSize(hint);
        if (!isStretched(axis.alongMode(child)) || child->isAutosize()) sum += axis.along(preferred);
        if (!isStretched(axis.acrossMode(child)) || child->isAutosize())
            largest = std::max(largest, axis.across(preferred));
    }
    if (!children.empty()) sum -= spacing;
    return axis.make(sum + 2 * margin, largest + 2 * margin);
}

// Cells follow each other along the axis, as deep as the widget less its margins across it.
// Children stretched along the axis share what the others leave by their relative-rect fraction
// on that axis (1 without one). Invisible children take no room but count in the spacing.
void linearApply(Axis axis, Widget* widget, int32_t margin, int32_t spacing) {
    const std::vector<Widget*>& children = widget->getChildren();
    const int32_t count = int32_t(children.size());
    int32_t fixed = 2 * margin + (count - 1) * spacing;
    float totalWeight = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        const Widget* child = children[i];
        if (!child->isVisible()) continue;
        if (isStretched(axis.alongMode(child)))
            totalWeight += axis.weight(child);
        else
            fixed += axis.along(child->getSize());
    }
    if (totalWeight == 0) totalWeight = 1;
    const int32_t free = axis.along(widget->getSize()) - fixed;
    const int32_t depth = axis.across(widget->getSize()) - 2 * margin;

    int32_t pen = margin;
    for (size_t i = 0; i < children.size(); ++i) {
        Widget* child = children[i];
        if (!child->isVisible()) continue;
        if (isStretched(axis.alongMode(child))) {
            const int32_t extent = std::max(int32_t(axis.weight(child) / totalWeight * float(free)), 0);
            const Point size = axis.make(extent, axis.across(child->getSize()));
            child->setSize(size.x, size.y);
        }
        const int32_t extent = axis.along(child->getSize());
        const Point origin = axis.make(pen, margin), cell = axis.make(extent, depth);
        Layout::placeInCell({origin, cell}, child);
        pen += spacing + extent;
    }
}

} // namespace

// ---- The base ----

int Layout::release() {
    const int left = --references;
    if (left <= 0) delete this;
    return left;
}

void Layout::placeInCell(const Rect& cell, Widget* child) {
    int32_t x = cell.x, y = cell.y, width = child->getWidth(), height = child->getHeight();
    placeOnAxis(Widget::horizontalMode(child->getAnchor()), cell.x, cell.width, x, width);
    placeOnAxis(Widget::verticalMode(child->getAnchor()), cell.y, cell.height, y, height);
    child->setPosition(x, y);
    child->setSize(width, height);
}

void HorizontalLayout::apply(Widget* widget) { linearApply({false}, widget, margin, spacing); }
Point HorizontalLayout::getMinimumSize(Widget* widget, Point hint) {
    return linearMinimumSize({false}, widget, hint, margin, spacing);
}

void VerticalLayout::apply(Widget* widget) { linearApply({true}, widget, margin, spacing); }
Point VerticalLayout::getMinimumSize(Widget* widget, Point hint) {
    return linearMinimumSize({true}, widget, hint, margin, spacing);
}

// ---- Flow ----

Point FlowLayout::getMinimumSize(Widget* widget, Point hint) {
    const std::vector<Widget*>& children = widget->getChildren();
    if (children.empty()) return {2 * margin, 2 * margin};
    std::vector<Point> sizes;
    int32_t widest = 0;
    for (Widget* child : children) {
        if (!child->isVisible()) continue;
        sizes.push_back(child->getPreferredSize(hint));
        widest = std::max(widest, sizes.back().x);
    }
    const int32_t available = hint.x ? hint.x : widget->getWidth();
    const int32_t limit = std::max(available - 2 * margin, widest);
    int32_t x = -spacing, rowTop = 0, total = 0;
    for (Point size : sizes) {
        if (spacing + x + size.x > limit) {
            rowTop = total + spacing;
            x = size.x;
        } else {
            x += spacing + size.x;
        }
        widest = std::max(widest, x);
        total = std::max(total, rowTop + size.y);
    }
    return {widest + 2 * margin, total + 2 * margin};
}

void FlowLayout::apply(Widget* widget) {
    int32_t x = margin, y = margin, rowHeight = 0;
    const int32_t right = widget->getWidth() - margin;
    const std::vector<Widget*>& children = widget->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        Widget* child = children[i];
        if (!child->isVisible()) continue;
        const Point size = child->getSize();
        if (x + size.x > right && x > margin) {
            x = margin;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        placeInCell({x, y, size.x, size.y}, child);
        x += size.x + spacing;
        rowHeight = std::max(rowHeight, size.y);
    }
}

// ---- Fixed grid ----

Point FixedGridLayout::getMinimumSize(Widget* widget, Point hint) {
    const std::vector<Widget*>& children = widget->getChildren();
    if (children.empty()) return {2 * margin, 2 * margin};
    Point cell;
    for (Widget* child : children) {
        const Point preferred = child->getPreferredSize(hint);
        cell = {std::max(cell.x, preferred.x), std::max(cell.y, preferred.y)};
    }
    const int32_t count = int32_t(children.size());
    // Cells of no width with no spacing all fit in one row, which is where apply puts them.
    const int32_t step = cell.x + spacing;
    int32_t columns = step > 0 ? (widget->getWidth() - 2 * margin + spacing) / step : count;
    if (columns <= 0) columns = 1;
    const int32_t rows = (count + columns - 1) / columns;
    return {2 * margin + columns * cell.x + (columns - 1) * spacing,
            2 * margin + rows * cell.y + (rows - 1) * spacing};
}

void FixedGridLayout::apply(Widget* widget) {
    const std::vector<Widget*>& children = widget->getChildren();
    Point cell;
    for (const Widget* child : children)
        cell = {std::max(cell.x, child->getWidth()), std::max(cell.y, child->getHeight())};
    int32_t x = margin, y = margin;
    const int32_t right = widget->getWidth() - margin;
    for (size_t i = 0; i < children.size(); ++i) {
        placeInCell({x, y, cell.x, cell.y}, children[i]);
        x += cell.x + spacing;
        if (x + cell.x > right) {
            x = margin;
            y += cell.y + spacing;
        }
    }
}

// ---- Dynamic grid ----

Point DynamicGridLayout::getMinimumSize(Widget*, Point) { return {0, 0}; }

// Child i sits in column i mod C and row i div C. C starts at the number of children and drops
// to the first column that does not fit, until all columns fit (at least one).
void DynamicGridLayout::apply(Widget* widget) {
    const std::vector<Widget*>& all = widget->getClient()->getChildren();
    const size_t parts = std::min(size_t(std::max(widget->getClient()->getPartCount(), 0)), all.size());
    const std::vector<Widget*> members(all.begin() + ptrdiff_t(parts), all.end());
    const int32_t count = int32_t(members.size());
    if (count == 0) return;

    auto columnWidth = [&](int32_t column, int32_t columns) {
        int32_t widest = 0;
        for (int32_t i = column; i < count; i += columns)
            widest = std::max(widest, members[size_t(i)]->getWidth());
        return widest;
    };
    const int32_t room = widget->getWidth() - 2 * margin;
    int32_t columns = count, total = 0;
    for (int32_t column = 0; column < columns;) {
        total += columnWidth(column, columns);
        if ((column - 1) * spacing + total > room) {
            columns = column;
            total = 0;
            column = 0;
        } else {
            ++column;
        }
    }
    if (columns == 0) columns = 1;
    const int32_t rows = (count + columns - 1) / columns;

    std::vector<int32_t> left(static_cast<size_t>(columns)), widths(left.size());
    std::vector<int32_t> top(static_cast<size_t>(rows)), heights(top.size());
    for (int32_t i = 0; i < count; ++i) {
        const Point size = members[size_t(i)]->getSize();
        int32_t& w = widths[size_t(i % columns)];
        int32_t& h = heights[size_t(i / columns)];
        w = std::max(w, size.x);
        h = std::max(h, size.y);
    }
    for (int32_t c = 0, x = margin; c < columns; x += widths[size_t(c)] + spacing, ++c) left[size_t(c)] = x;
    for (int32_t r = 0, y = margin; r < rows; y += heights[size_t(r)] + spacing, ++r) top[size_t(r)] = y;
    for (int32_t i = 0; i < count; ++i) {
        const size_t c = size_t(i % columns), r = size_t(i / columns);
        placeInCell({left[c], top[r], widths[c], heights[r]}, members[size_t(i)]);
    }
}

} // namespace gui
