// gui::Scrollpane: the client and its size, the scroll bars, the offset and the wheel.
//
// The pane holds back its own layout passes while it sizes its client and scroll bars, so the
// geometry changes it makes there do not come back to it half done.
//
// Sections: construction and parts, client size, scrolling, sizes and input.

#include "lumtar/gui/scrollpane.h"

#include "gui/axes.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/scrollbar.h"

#include <algorithm>
#include <cstdio>

namespace gui {

namespace {

// The point moved by a change along one axis.
Point movedAlong(Point point, int axis, int change) {
    return withAlong(point, axis, saturate(int64_t(along(point, axis)) + change));
}

} // namespace

// ---- Construction and parts ------------------------------------------------------------------

Scrollpane::Scrollpane() { flags |= Autosize; }

void Scrollpane::initialise(const Root*, const PropertyMap& properties) {
    if (properties.getText("showscrollbars")) alwaysShow = properties.getInt("showscrollbars", 0) != 0;
    if (properties.getText("fullsize")) fullSize = properties.getInt("fullsize", 0) != 0;
    vscroll = getTemplateWidget<Scrollbar>("_vscroll");
    hscroll = getTemplateWidget<Scrollbar>("_hscroll");
    Widget* part = getTemplateWidget("_client");
    viewport = part ? part : this;

    // A clone, or a pane initialised again, finds the client among the viewport's parts.
    Widget* inner = nullptr;
    for (int i = 0; i < viewport->getPartCount() && !inner; ++i) {
        Widget* candidate = viewport->getChildren()[size_t(i)];
        if (candidate != vscroll && candidate != hscroll && candidate != viewport) inner = candidate;
    }
    if (!inner) {
        inner = new Widget(width, height);
        inner->pauseLayout();
        inner->setTangible(getTangible());
        inner->setInternal();
        while (Widget* child = viewport->getWidget(0)) inner->add(child);
        if (Layout* layout = viewport->getLayout()) {
            inner->setLayout(layout);
            viewport->setLayout(nullptr);
        }
        viewport->add(inner, 0); // under the scroll bars when the pane is its own viewport
        inner->resumeLayout(true);
    }
    client = inner;

    const Delegate<void(Scrollbar*, int)> scrolled(this, &Scrollpane::onScrolled);
    if (vscroll) vscroll->eventChanged = scrolled;
    if (hscroll) hscroll->eventChanged = scrolled;
    refresh();
}

void Scrollpane::copyData(const Widget* source) {
    const Scrollpane* other = cast<Scrollpane>(source);
    if (!other) return;
    alwaysShow = other->alwaysShow;
    fullSize = other->fullSize;
}

void Scrollpane::onScrolled(Scrollbar*, int) { syncScroll(); }

// ---- Client size -----------------------------------------------------------------------------

void Scrollpane::refresh() {
    if (client != this) setClientSize(client->getWidth(), client->getHeight());
}

void Scrollpane::setClientSize(int clientWidth, int clientHeight) {
    if (client == this) return; // not initialised: there is no client to size
    const bool wasPaused = isLayoutPaused();
    flags |= LayoutPaused;

    const Point view = viewport->getSize();
    if (fullSize) {
        if (clientWidth < view.x || (!hscroll && vscroll)) clientWidth = view.x;
        if (clientHeight < view.y || (!vscroll && hscroll)) clientHeight = view.y;
    }
    const Point before = client->getSize();
    client->setSize(clientWidth, clientHeight);
    const bool wasAutosize = isAutosize();

    Scrollbar* const bars[2] = {hscroll, vscroll};
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = bars[axis];
        if (!bar) continue;
        const bool fits = along(client->getSize(), axis) <= along(viewport->getSize(), axis);
        if (!alwaysShow && fits) {
            if (bar->isVisible()) showScrollbar(bar, axis, false, wasAutosize);
        } else if (!bar->isVisible()) {
            showScrollbar(bar, axis, true, wasAutosize);
        }
    }
    // The ranges follow once both bars are shown or hidden: the second one changes the room the
    // first one scrolls.
    for (int axis = 0; axis < 2; ++axis) {
        Scrollbar* bar = bars[axis];
        if (!bar) continue;
        const int clientExtent = along(client->getSize(), axis);
        const int viewExtent = along(viewport->getSize(), axis);
        bar->setRange(0, std::max(0, saturate(int64_t(clientExtent) - viewExtent)), 1);
        bar->setBlockSize(float(viewExtent) / float(clientExtent));
    }
    if (wasAutosize) flags |= Autosize;

    if (!wasPaused) flags &= ~LayoutPaused;
    if (client->getSize() != before) syncScroll();
}

// A scroll bar lying before the viewport (left of it or above it) keeps the viewport beside it. A
// pane that is its own viewport keeps its size: its scroll bars lie over it.
void Scrollpane::showScrollbar(Scrollbar* bar, int axis, bool show, bool wasAutosize) {
    const int across = 1 - axis;
    const int thickness = along(bar->getSize(), across);
    const int growth = show ? -thickness : thickness; // of the viewport, across the bar
    Scrollbar* other = axis == 0 ? vscroll : hscroll;
    flags &= ~Autosize;
    const Point viewBefore = viewport->getSize();
    const bool barFirst = along(bar->getPosition(), across) <= along(viewport->getPosition(), across);
    if (viewport != this) {
        const Point size = movedAlong(viewBefore, across, growth);
        viewport->setSize(size.x, size.y);
    }
    if (other) {
        const Point size = movedAlong(other->getSize(), across, growth);
        other->setSize(size.x, size.y);
    }
    if (viewport != this && barFirst) {
        const Point position = movedAlong(viewport->getPosition(), across, -growth);
        viewport->setPosition(position.x, position.y);
    }
    bar->setVisible(show);
    // An autosized client that filled the viewport keeps filling it.
    if (show && wasAutosize && along(client->getSize(), across) == along(viewBefore, across)) {
        const Point size = movedAlong(client->getSize(), across, -thickness);
        client->setSize(size.x, size.y);
    }
}

// ---- Scrolling -------------------------------------------------------------------------------

void Scrollpane::scrollTo(int x, int y, bool noCentring) {
    if (client == this) return;
    if (vscroll) vscroll->setValue(y);
    if (hscroll) hscroll->setValue(x);
    if (!noCentring) {
        const Point size = client->getSize(), view = viewport->getSize();
        if (size.x < view.x) x = size.x / 2 - view.x / 2;
        if (size.y < view.y) y = size.y / 2 - view.y / 2;
    }
    client->setPosition(saturate(-int64_t(x)), saturate(-int64_t(y)));
}

void Scrollpane::syncScroll() {
    if (client == this) return;
    const Point position = client->getPosition();
    const Point room = client->getSize() - viewport->getSize();
    auto offsetOn = [&](const Scrollbar* bar, int axis) {
        if (bar) return bar->getValue();
        const int at = along(position, axis);
        return at > 0 ? 0 : std::min(saturate(-int64_t(at)), along(room, axis));
    };
    scrollTo(offsetOn(hscroll, 0), offsetOn(vscroll, 1), false);
    eventScrolled(this);
}

void Scrollpane::ensureVisible(Point point) {
    const Point view = viewport->getSize();
    std::printf("EnsureVisible %d,%d (%dx%d)\n", point.x, point.y, view.x, view.y);
    const Point offset = getOffset();
    // The far edge of the view moves to the point when the point lies beyond it, the near edge
    // when the point lies before it.
    auto reach = [](int current, int at, int extent) {
        const int64_t farthest = int64_t(at) - extent;
        if (current < farthest) return saturate(farthest);
        return current < at ? current : at;
    };
    scrollTo(reach(offset.x, point.x, view.x), reach(offset.y, point.y, view.y), false);
    const Point now = getOffset();
    std::printf("-> Offset %d,%d\n", now.x, now.y);
}

Rect Scrollpane::getView() const { return {getOffset(), viewport->getSize()}; }

Point Scrollpane::getOffset() const {
    const Point position = client->getPosition();
    return {saturate(-int64_t(position.x)), saturate(-int64_t(position.y))};
}

Point Scrollpane::getClientSize() const { return client->getSize(); }

void Scrollpane::setFullSize(bool on) {
    fullSize = on;
    if (isAutosize())
        updateAutosize();
    else
        refresh();
}

void Scrollpane::setAlwaysShowScrollbars(bool on) {
    alwaysShow = on;
    setFullSize(fullSize);
}

// ---- Sizes and input -------------------------------------------------------------------------

void Scrollpane::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    if (isAutosize())
        updateAutosize();
    else
        refresh();
}

Point Scrollpane::getPreferredSize(Point) { return getSize(); }

void Scrollpane::updateAutosize() {
    if (client == this || !isAutosize()) return;
    Widget* inner = client;
    inner->pauseLayout();
    inner->setAutosize(true);
    const Point size = inner->getPreferredSize(viewport->getSize());
    inner->setAutosize(false);
    setClientSize(size.x, size.y);
    inner->resumeLayout(true);
}

bool Scrollpane::onMouseWheel(int delta) {
    if (Widget::onMouseWheel(delta)) return true;
    if (client == this) return true;
    const int step = saturate(int64_t(delta) * 10);
    const Point position = client->getPosition();
    if (viewport->getHeight() < client->getHeight()) {
        if (vscroll)
            vscroll->setValue(saturate(int64_t(vscroll->getValue()) - step));
        else
            client->setPosition(position.x, saturate(int64_t(position.y) + step));
    } else {
        if (hscroll)
            hscroll->setValue(saturate(int64_t(hscroll->getValue()) - step));
        else
            client->setPosition(saturate(int64_t(position.x) + step), position.y);
    }
    syncScroll();
    return true;
}

} // namespace gui
