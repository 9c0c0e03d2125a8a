#pragma once
// gui::Window, a framed widget the user moves by its caption "_caption", resizes by its size grip
// "_sizebr" and closes by its close button "_close"; public children go to "_client". A press
// anywhere in it with the left button raises it above its siblings. Without a caption part the
// whole window is the drag handle. Closing hides the window; it is not deleted.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/widget.h"

namespace gui {

class Window : public Widget, public IconInterface {
    LUMTAR_WIDGET_TYPE(Window, Widget, "Window")

public:
    Window();

    // The close button hid the window.
    Delegate<void(Window*)> eventClosed;
    // The user dragged the size grip.
    Delegate<void(Window*)> eventResizedByUser;

    // The caption part's; without one nothing and "".
    void setCaption(const char* text);
    const char* getCaption() const;
    // Grows the window to the minimum where it is smaller.
    void setMinimumSize(int width, int height);
    Point getMinimumSize() const { return minimum; }
    Button* getCaptionPart() const { return caption; }

    // Binds the parts; reads "caption", "minimum" ("W H", or "W" for the width alone) and the
    // icon's properties.
    void initialise(const Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& point, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& point, int held) override;
    void onChildPressed(Widget* child, int pressed) override;

    // The handlers of the parts: a press on a handle, a drag of the caption or of the grip (points
    // in the pressed part's coordinates), the close button.
    void onGrab(Widget* part, const Point& point, int pressed);
    void onCaptionDrag(Widget* part, const Point& point, int held);
    void onSizeDrag(Widget* grip, const Point& point, int held);
    void onClosePressed(Button* button);

private:
    // Moves the window so that the grab point follows the pointer.
    void dragTo(const Point& point);

    Button* caption = nullptr;
    Point grab; // where a drag started, in the pressed part; x -1 when none
    Point minimum{80, 40};
};

} // namespace gui
