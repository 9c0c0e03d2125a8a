// The layouts.

#include "lumtar/gui/layout.h"

#include "lumtar/gui/widget.h"

#include <algorithm>

namespace gui {

namespace {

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

} // namespace gui
