// gui::Window: parts, dragging by the caption (or the whole window), sizing by the grip, closing
// and raising.
//
// A drag needs a grab point with x above 0, so a press on the first column of a handle starts
// none.

#include "lumtar/gui/window.h"

#include "gui/axes.h"
#include "lumtar/gui/propertymap.h"

#include <algorithm>
#include <cstdlib>

namespace gui {

namespace {

// Compared for equality with the pressed argument, so only that exact value starts a grab or
// raises the window on a child press.
constexpr int LeftButton = 1;

using MouseHandler = Delegate<void(Widget*, const Point&, int)>;

} // namespace

Window::Window() = default;

void Window::initialise(const Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    // Only the caption is kept as a member: when it exists, dragging goes through it and the
    // window's own mouse handlers return early.
    caption = getTemplateWidget<Button>("_caption");
    Button* close = getTemplateWidget<Button>("_close");
    Widget* grip = getTemplateWidget("_sizebr");

    if (caption) {
        if (const char* text = properties.getText("caption")) caption->setCaption(text);
        // The caption and the grip share onGrab, so grab holds whichever of them was pressed last.
        caption->eventMouseDown = MouseHandler(this, &Window::onGrab);
        caption->eventMouseMove = MouseHandler(this, &Window::onCaptionDrag);
    }
    if (const char* text = properties.getText("minimum")) {
        // "W H"; a text with one number sets the width alone.
        Point size = minimum;
        char* end = nullptr;
        const long long width = std::strtoll(text, &end, 10);
        if (end != text) {
            size.x = saturate(width);
            const char* rest = end;
            const long long height = std::strtoll(rest, &end, 10);
            if (end != rest) size.y = saturate(height);
        }
        setMinimumSize(size.x, size.y);
    }
    bindIcon(this, root, properties);
    if (grip) {
        grip->eventMouseDown = MouseHandler(this, &Window::onGrab);
        grip->eventMouseMove = MouseHandler(this, &Window::onSizeDrag);
    }
    if (close) close->eventPressed = Delegate<void(Button*)>(this, &Window::onClosePressed);
}

void Window::setCaption(const char* text) {
    if (caption) caption->setCaption(text);
}

const char* Window::getCaption() const { return caption ? caption->getCaption() : ""; }

void Window::setMinimumSize(int width, int height) {
    minimum = {width, height};
    // Only grows: a 100 x 50 window given a 120 x 40 minimum becomes 120 x 50, and a larger window
    // is never shrunk.
    if (this->width < width || this->height < height)
        setSize(std::max(this->width, width), std::max(this->height, height));
}

// ---- Input -----------------------------------------------------------------------------------

void Window::onMouseButton(const Point& point, int pressed, int released) {
    raise();
    // The base handler may destroy the window, so the guard is checked before any member is
    // touched again.
    Guard self(this);
    Widget::onMouseButton(point, pressed, released);
    if (!self.alive() || caption) return;
    raise();
    if (pressed == LeftButton) grab = point;
}

void Window::onMouseMove(const Point& last, const Point& point, int held) {
    Guard self(this);
    Widget::onMouseMove(last, point, held);
    if (!self.alive() || caption) return;
    // grab.x becomes -1 on any move without a held button, so a drag can only continue after a
    // fresh left press.
    if (held && grab.x > 0)
        dragTo(point);
    else
        grab.x = -1;
}

void Window::onChildPressed(Widget* child, int pressed) {
    if (pressed == LeftButton) raise();
    Widget::onChildPressed(child, pressed);
}

void Window::onGrab(Widget*, const Point& point, int pressed) {
    raise();
    if (pressed == LeftButton) grab = point;
}

void Window::dragTo(const Point& point) {
    // Sums in 64 bits before saturate; with x 100, grab.x 10 and point.x 25 the window moves to x
    // 115.
    setPosition(saturate(int64_t(x) + point.x - grab.x), saturate(int64_t(y) + point.y - grab.y));
}

void Window::onCaptionDrag(Widget*, const Point& point, int held) {
    if (held && grab.x > 0)
        dragTo(point);
    else
        grab.x = -1;
}

void Window::onSizeDrag(Widget*, const Point& point, int held) {
    if (!held || grab.x <= 0) {
        grab.x = -1;
        return;
    }
    // With width 200, grab.x 5 and point.x 30 the width becomes 225, or minimum.x if that is
    // larger.
    const int newWidth = std::max(minimum.x, saturate(int64_t(point.x) + width - grab.x));
    const int newHeight = std::max(minimum.y, saturate(int64_t(point.y) + height - grab.y));
    setSize(newWidth, newHeight);
    // Raised on every held move, even when the minimum keeps the size unchanged.
    eventResizedByUser(this);
}

void Window::onClosePressed(Button*) {
    Guard self(this);
    setVisible(false);
    // Hiding may destroy the window, so eventClosed fires only if it survived.
    if (self.alive()) eventClosed(this);
}

} // namespace gui
