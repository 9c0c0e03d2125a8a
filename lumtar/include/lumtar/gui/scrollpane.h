#pragma once
// gui::Scrollpane shows a client widget that may be larger than its viewport and moves it with two
// optional scroll bars ("_vscroll", "_hscroll"), the wheel, or a request to bring a point into
// view. Three widgets take part: the pane; the viewport, its "_client" part or, without one, the
// pane itself; and the client, which moves inside the viewport and holds the pane's public
// children (it is the pane's client). The scroll offset is minus the client's position.
//
// With full size on, the client is never smaller than the viewport; with it off a smaller client
// is centred. Unless the scroll bars are always shown, one whose axis needs no scrolling is
// hidden and the viewport takes its room. Every change of the client's size, of the scroll bars'
// values and of the pane's size ends in syncScroll, which places the client and fires
// eventScrolled. Tables and text boxes are built on it.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/widget.h"

namespace gui {

class Scrollbar;

class Scrollpane : public Widget {
    LUMTAR_WIDGET_TYPE(Scrollpane, Widget, "Scrollpane")

public:
    // Autosize, scroll bars always shown, full size.
    Scrollpane();

    // After every offset update.
    Delegate<void(Scrollpane*)> eventScrolled;

    // Sizes the client (at least the viewport with full size on), shows or hides the scroll bars
    // and gives them their ranges and block sizes.
    void setClientSize(int width, int height);
    // setClientSize with the client's current size.
    void refresh();
    // Sets the scroll bars to the offset and moves the client there; unless noCentring, a client
    // smaller than the viewport on an axis is centred on it.
    void scrollTo(int x, int y, bool noCentring = false);
    // Places the client at the scroll bars' values (or, on an axis without one, at its position
    // kept within the client), then fires eventScrolled.
    void syncScroll();
    // Scrolls as little as brings the point (client coordinates) into view; prints
    // "EnsureVisible %d,%d (%dx%d)" and "-> Offset %d,%d".
    void ensureVisible(Point point);

    // The part of the client in view, in the client's coordinates.
    Rect getView() const;
    Point getOffset() const;
    Point getClientSize() const;
    Widget* getViewport() const { return viewport; }
    Scrollbar* getVerticalScrollbar() const { return vscroll; }
    Scrollbar* getHorizontalScrollbar() const { return hscroll; }

    void setFullSize(bool on);
    bool isFullSize() const { return fullSize; }
    void setAlwaysShowScrollbars(bool on);
    bool getAlwaysShowScrollbars() const { return alwaysShow; }

    void setSize(int width, int height) override;
    // The current size.
    Point getPreferredSize(Point hint) override;
    // Reads "showscrollbars" and "fullsize", binds the scroll bars and the viewport, and finds or
    // makes the client, which takes over the viewport's public children and layout.
    void initialise(const Root* root, const PropertyMap& properties) override;
    // With autosize, the client takes the size it prefers for the viewport's size.
    void updateAutosize() override;
    // A wheel event bound on the pane takes it; else it scrolls 10 pixels a notch, vertically when
    // the client is taller than the viewport, else horizontally.
    bool onMouseWheel(int delta) override;
    void copyData(const Widget* source) override;

private:
    void onScrolled(Scrollbar* bar, int value);
    // Shows or hides a scroll bar, giving its room to the viewport or taking it back.
    void showScrollbar(Scrollbar* bar, int axis, bool show, bool wasAutosize);

    bool alwaysShow = true;
    bool fullSize = true;
    Scrollbar* vscroll = nullptr; // the part "_vscroll"
    Scrollbar* hscroll = nullptr; // the part "_hscroll"
    Widget* viewport = this;
};

} // namespace gui
