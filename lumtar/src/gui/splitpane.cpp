// Split panes: sashes between panes along one axis, dragged by the user and moved when the pane is
// resized.

#include "lumtar/gui/splitpane.h"

#include "gui/axes.h"
#include "lumtar/gui/propertymap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gui {

namespace {

// Moves a widget to a point while its size stays as it is.
void setPoint(Widget* widget, Point at) { widget->setPosition(at.x, at.y); }

// Within this distance of a sash's centre line a point grabs the sash.
constexpr int SashReach = 4;

} // namespace

SplitPane::SplitPane(int orientation) : orientation(orientation) {}

// The sashes are the leading parts among the children, so the panes are every child after the
// first partCount ones.
int SplitPane::getPaneCount() const { return int(children.size()) - partCount; }

// Without a sash template there are no sashes; otherwise there is one per gap between panes,
// capped by the number of parts. Three panes with two parts give 2, three panes with one part give
// 1.
int SplitPane::sashCount() const {
    if (!sashTemplate) return 0;
    return std::clamp(getPaneCount() - 1, 0, partCount);
}

Widget* SplitPane::getSash(int index) const {
    return index >= 0 && index < sashCount() ? children[size_t(index)] : nullptr;
}

// Every sash is measured by the template's extent along the axis, so clones are taken to share its
// thickness.
int SplitPane::sashThickness() const {
    return sashTemplate ? along(sashTemplate->getSize(), orientation) : 0;
}

// No bounds check: the index must name an existing child, and it is meant to be a sash below
// sashCount.
int SplitPane::sashAt(int index) const { return along(children[size_t(index)]->getPosition(), orientation); }

// Only the coordinate along the axis changes; the cross coordinate is kept.
void SplitPane::moveSash(int index, int position) {
    Widget* sash = children[size_t(index)];
    setPoint(sash, withAlong(sash->getPosition(), orientation, position));
}

// Sashes are walked front to back. Each is held at or after the end of the one before it (lo), and
// at or before hi, which leaves room for the thicknesses of the sashes still to come. With length
// 100, thickness 4 and three panes, hi starts at 92 for sash 0 and becomes 96 for sash 1. The
// max(lo, hi) keeps the range valid when an earlier sash has already pushed lo past hi; the sash
// then sits at lo.
void SplitPane::clampSashes() {
    const int n = getPaneCount();
    if (n < 2 || !sashTemplate) return;
    const int t = sashThickness();
    const int sashes = sashCount();
    int hi = along(getSize(), orientation) - (n - 1) * t;
    int lo = 0;
    for (int i = 0; i < sashes; ++i) {
        const int position = std::clamp(sashAt(i), lo, std::max(lo, hi));
        moveSash(i, position);
        hi += t;
        lo = position + t;
    }
}

// Pane i runs from the end of the sash before it to sash i, and the last pane runs to the full
// length; every pane takes the whole size across the axis. With length 100, thickness 4 and sashes
// at 30 and 60, the panes span 0–30, 34–60 and 64–100. Layout is paused while panes are resized
// and resumed only if it was running before the call.
void SplitPane::refreshLayout() {
    const int n = getPaneCount();
    if (n < 2) return;
    const bool wasPaused = isLayoutPaused();
    flags |= LayoutPaused;
    const int t = sashThickness();
    const int sashes = sashCount();
    const int length = along(getSize(), orientation);
    const int across = along(getSize(), 1 - orientation);
    int start = 0;
    for (int i = 0; i < n; ++i) {
        Widget* pane = children[size_t(partCount) + size_t(i)];
        // Panes after the last sash all reach to the end of the length.
        const int end = i < sashes && i < n - 1 ? sashAt(i) : length;
        const int extent = std::max(end - start, 0);
        setPoint(pane, withAlong(Point(0, 0), orientation, start));
        // For a nonzero orientation the extent is the height; otherwise it is the width.
        pane->setSize(orientation ? across : extent, orientation ? extent : across);
        start = end + t;
    }
    if (!wasPaused) flags &= ~LayoutPaused;
}

// The sashes are placed before the layout runs, and layout stays paused throughout, so panes are
// laid out once at the end. If the caller had already paused layout, the refresh is left to them.
void SplitPane::setSize(int newWidth, int newHeight) {
    const int n = getPaneCount();
    const int oldLength = along(getSize(), orientation);
    const int newLength = along(Point(newWidth, newHeight), orientation);
    const bool wasPaused = isLayoutPaused();
    flags |= LayoutPaused;

    // Each running total is the share of the pane length taken by panes 0..i; with no length at
    // all, the panes get equal shares of 1/n. Panes of 30 and 66 give 0.3125 for sash 0. At a new
    // length of 200 with thickness 4, that sash goes to 0.3125 × 196 + 0 = 61.25 before rounding
    // to pixels.
    if (resizeMode == Proportional && n >= 2) {
        // Each pane keeps its share of the room the sashes leave.
        std::vector<double> totals;
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += along(children[size_t(partCount) + size_t(i)]->getSize(), orientation);
        double total = 0;
        for (int i = 0; i < n; ++i) {
            total += sum > 0 ? along(children[size_t(partCount) + size_t(i)]->getSize(), orientation) / sum
                             : 1.0 / n;
            totals.push_back(total);
        }
        Widget::setSize(newWidth, newHeight);
        const int t = sashThickness();
        for (int i = 0; i < sashCount(); ++i)
            moveSash(i, toPixels(totals[size_t(i)] * (newLength - (n - 1) * t) + i * t));
        clampSashes();
    } else if (resizeMode == ResizeFirst) {
        for (int i = 0; i < sashCount(); ++i) moveSash(i, sashAt(i) + newLength - oldLength);
        Widget::setSize(newWidth, newHeight);
        clampSashes();
    } else {
        Widget::setSize(newWidth, newHeight);
        clampSashes();
    }

    if (!wasPaused) {
        flags &= ~LayoutPaused;
        refreshLayout();
    }
}

void SplitPane::initialise(const Root*, const PropertyMap& properties) {
    client = this;
    minimumSize = properties.getInt("min", minimumSize);
    // Only "first" and "last" change the mode; any other text keeps the current one.
    if (const char* mode = properties.getText("resize")) {
        if (std::strcmp(mode, "first") == 0) resizeMode = ResizeFirst;
        if (std::strcmp(mode, "last") == 0) resizeMode = ResizeLast;
    }
    // Only "horizontal" changes the orientation, to 0; any other text leaves it as it was.
    if (const char* axis = properties.getText("orientation"); axis && std::strcmp(axis, "horizontal") == 0)
        orientation = 0;

    sashTemplate = getTemplateWidget("_sash");
    // A template part that is not a direct child is not used, and a plain internal widget is made
    // in its place.
    if (sashTemplate && sashTemplate->getParent(true) != this) sashTemplate = nullptr;
    if (!sashTemplate) {
        sashTemplate = new Widget();
        sashTemplate->setInternal();
        Widget::add(sashTemplate, 0);
    }
    // The sashes lead the children: the template first, then the clones made before it.
    auto at = std::find(children.begin(), children.end(), sashTemplate);
    // The rotation brings the template to the front and keeps the other children in their order.
    std::rotate(children.begin(), at, at + 1);

    int sashes = 0;
    while (sashes < partCount && std::strcmp(children[size_t(sashes)]->getName(), "_sash") == 0) ++sashes;
    while (sashes < getPaneCount() - 1) {
        addSash();
        ++sashes;
    }
    for (int i = 0; i < sashes; ++i) bindSash(children[size_t(i)]);
    // The template is itself the first sash, so it is shown only while there is a gap to fill.
    sashTemplate->setVisible(getPaneCount() >= 2);

    // Each sash starts at the far edge of the pane before it.
    if (getPaneCount() >= 2) {
        for (int i = 0; i < sashCount(); ++i) {
            const Widget* pane = children[size_t(partCount) + size_t(i)];
            const int edge = along(pane->getPosition(), orientation) + along(pane->getSize(), orientation);
            setPoint(children[size_t(i)], withAlong(Point(0, 0), orientation, edge));
        }
        clampSashes();
    }
}

// The clone starts where the template is and is put at index 0, in front of the other children, so
// it counts among the sashes.
void SplitPane::addSash() {
    Widget* sash = sashTemplate->clone();
    if (!sash) return;
    sash->setInternal();
    sash->setPosition(sashTemplate->getPosition().x, sashTemplate->getPosition().y);
    Widget::add(sash, 0);
    bindSash(sash);
    sash->setVisible(true);
}

// A press records where the drag starts; moves with a button held do the dragging.
void SplitPane::bindSash(Widget* sash) {
    using MouseEvent = Delegate<void(Widget*, const Point&, int)>;
    sash->eventMouseDown = MouseEvent(this, &SplitPane::onSashPressed);
    sash->eventMouseMove = MouseEvent(this, &SplitPane::onSashDrag);
}

void SplitPane::add(Widget* child, int index) {
    Widget::add(child, index);
    // Only a non-internal direct child counts as a pane.
    if (!sashTemplate || !child || child->isInternal() || child->getParent(true) != this) return;
    const int n = getPaneCount();
    // A third or later pane needs a new clone, while a second pane only needs the template, which
    // serves as the first sash, to be shown.
    if (n > 2) {
        addSash();
        clampSashes();
        if (!isLayoutPaused()) refreshLayout();
    } else if (n == 2) {
        sashTemplate->setVisible(true);
    }
}

bool SplitPane::remove(Widget* child) {
    // The index is read before the base removal takes the child out.
    const int index =
        child && !child->isInternal() && child->getParent(true) == this ? child->getIndex() : -1;
    const int sashesBefore = sashCount();
    if (!Widget::remove(child)) return false;
    if (index < 0 || !sashTemplate || sashesBefore == 0) return true;

    // The sash before the pane goes (the one after it for the first pane); the others keep their
    // places in order. A clone is deleted, the template only hidden when it is the last sash.
    std::vector<int> positions;
    // Positions are saved first because deleting a clone shifts which child holds each sash.
    // Removing pane 2 with sashes at 30, 60 and 90 leaves 30 and 90; removing pane 0 leaves 60 and
    // 90.
    for (int i = 0; i < sashesBefore; ++i) positions.push_back(sashAt(i));
    positions.erase(positions.begin() + std::max(index - 1, 0));
    if (sashesBefore > 1) {
        // The clone is taken from the front, so the template itself is never deleted here.
        Widget* clone = children[0] != sashTemplate ? children[0] : children[1];
        delete clone;
    } else {
        sashTemplate->setVisible(false);
    }
    for (int i = 0; i < sashCount() && i < int(positions.size()); ++i) moveSash(i, positions[size_t(i)]);
    if (!isLayoutPaused()) refreshLayout();
    return true;
}

void SplitPane::onSashPressed(Widget* sash, const Point& point, int) {
    // The press coordinate along the axis is kept, and later moves are measured from it.
    grab = along(point, orientation);
    dragged = sash->getPartIndex();
}

void SplitPane::onSashDrag(Widget*, const Point& point, int buttons) {
    // A move with no button held, with no press recorded, or with a sash index out of range ends
    // the drag.
    if (!buttons || grab < NotGrabbed + 1 || dragged < 0 || dragged >= sashCount()) {
        grab = NotGrabbed;
        return;
    }
    const int n = getPaneCount();
    const int k = dragged, m = minimumSize, t = sashThickness();
    const int at = along(point, orientation);
    int p = sashAt(k) + (at - grab);
    // The sash's cross-axis coordinate is kept for every sash this drag places.
    const int other = along(children[size_t(k)]->getPosition(), 1 - orientation);
    auto place = [&](int i, int position) {
        setPoint(children[size_t(i)], orientation ? Point(other, position) : Point(position, other));
    };
    if (at < grab) {
        // Moving back, sash k may go no lower than k thicknesses plus k+1 minimum sizes. Sashes
        // before it are then pushed back one thickness at a time until one is already far enough
        // back.
        p = std::max(p, t * k + (k + 1) * m);
        place(k, p);
        for (int i = k - 1; i >= 0; --i) {
            p -= t;
            if (sashAt(i) < p) break;
            place(i, p);
        }
    } else {
        // Moving forward, with length 100, three panes, thickness 4 and minimum 10, sash 0 may go
        // no further than 100 − 2 × 14 = 72. Later sashes are pushed ahead one thickness at a time
        // until one is already far enough ahead.
        p = std::min(p, along(getSize(), orientation) - (n - k - 1) * (t + m));
        place(k, p);
        for (int i = k + 1; i < sashCount(); ++i) {
            p += t;
            if (sashAt(i) >= p) break;
            place(i, p);
        }
    }
    refreshLayout();
}

Widget* SplitPane::getWidgetAt(const Point& point, uint32_t typeId, bool takeIntangible, bool takeParts,
                               bool checkBounds) {
    // The bounds are checked once here, and the base call is told to skip that check.
    if (checkBounds && (point.x < 0 || point.y < 0 || point.x > width || point.y > height)) return nullptr;
    if (children.empty()) return nullptr;
    const int sashes = sashCount();
    // Sashes are hit-tested by hand only for plain Widget queries that take parts, and only when
    // there are sashes to show.
    if (typeId == Widget::staticTypeID() && takeParts && getPaneCount() >= 2) {
        const int at = along(point, orientation);
        for (int i = 0; i < sashes; ++i) {
            // A sash is skipped when the next sash already lies before the point.
            if (i + 1 < sashes && sashAt(i + 1) < at) continue;
            const Widget* sash = children[size_t(i)];
            // A point grabs the sash when it is within SashReach of the sash's centre line.
            if (std::abs(at - (sashAt(i) + along(sash->getSize(), orientation) / 2)) < SashReach)
                return children[size_t(i)];
        }
    }
    return Widget::getWidgetAt(point, typeId, takeIntangible, takeParts, false);
}

// Only the settings are copied; the sashes and their positions are left alone.
void SplitPane::copyData(const Widget* source) {
    if (const auto* other = cast<SplitPane>(source)) {
        orientation = other->orientation;
        minimumSize = other->minimumSize;
        resizeMode = other->resizeMode;
    }
}

} // namespace gui
