// Drag handles: moving, resizing and reordering their target.

#include "lumtar/gui/draghandle.h"

#include "lumtar/gui/layout.h"
#include "lumtar/gui/propertymap.h"

#include <algorithm>
#include <cstring>

namespace gui {

namespace {

// The nearest ancestor that is not a template part.
Widget* targetOf(const Widget* handle) {
    // Template parts are skipped, so a handle inside a widget's template drags that widget and not
    // the part holding it.
    Widget* found = handle->getParent();
    while (found && found->isInternal()) found = found->getParent();
    return found;
}

// One axis of a resize by a handle anchored near or far on it: the target's position and extent
// on the axis, the handle's, the drag and the parent's extent.
void resizeAxis(int mode, bool clamp, int& position, int& extent, int handlePosition, int handleExtent,
                int delta, int parentExtent) {
    // The starting position and extent are kept because both outputs are rewritten below.
    const int at = position, size = extent;
    // Near anchor: the drag moves the near edge, so position grows and extent shrinks by the same
    // amount, keeping the far edge fixed.
    if (mode == Widget::AnchorNear) {
        extent = size - delta;
        position = at + delta;
        const int smallest = handlePosition + handleExtent;
        // The extent never drops below the handle's far edge on the axis. Example: at 10, size
        // 100, delta 95 gives extent 5 at 105; with the handle at 0 and 8 long this becomes extent
        // 8 at 102.
        if (extent < smallest) {
            position -= smallest - extent;
            extent = smallest;
        }
        const int largest = at + size;
        // With clamping the near edge may not pass the parent's start. Example: at 10, size 100,
        // delta -30 gives extent 130 at -20, which is clamped to extent 110 at 0.
        if (clamp && extent > largest) {
            position += extent - largest;
            extent = largest;
        }
    } else if (mode == Widget::AnchorFar) {
        // Far anchor: the position stays and the extent follows the drag, but never below size
        // minus the handle's position. With clamping the extent also never reaches past the
        // parent's far side.
        extent = std::max(size + delta, size - handlePosition);
        if (clamp) extent = std::min(extent, parentExtent - at);
    }
}

} // namespace

DragHandle::~DragHandle() { eventDropped.release(); }

// Null once the guarded target has been destroyed, so later steps never touch a dead widget.
Widget* DragHandle::getTarget() const { return target && target->alive() ? target->get() : nullptr; }

void DragHandle::initialise(const Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    const char* name = properties.getText("mode");
    // Any mode text other than "size" or "order", or none, gives Move; a missing "clamp" keeps the
    // current setting.
    mode = Move;
    if (name && std::strcmp(name, "size") == 0) mode = Size;
    if (name && std::strcmp(name, "order") == 0) mode = Order;
    clamp = properties.getInt("clamp", clamp) != 0;
}

void DragHandle::onMouseButton(const Point& point, int pressed, int released) {
    // The base handler may destroy this handle, so the guard is checked before any member is
    // touched.
    Guard self(this);
    Widget::onMouseButton(point, pressed, released);
    if (!self.alive()) return;

    if (pressed) {
        press = point;
        Widget* picked = targetOf(this);
        target = picked ? std::make_unique<Guard>(picked) : nullptr;
        if (!picked) return;
        const Widget* owner = picked->getParent();
        const bool laidOut = owner && owner->getLayout();
        // Order needs a target whose parent has a layout, and Move becomes Order whenever one is
        // present.
        if (mode == Order && !laidOut) mode = Move;
        if (mode == Move && laidOut) mode = Order;
        // The starting index; dragOrder updates it as the target passes siblings.
        index = picked->getIndex();
    }
    if (released) {
        Widget* dropped = getTarget();
        // The target is forgotten before the re-add, layout and drop callback below run.
        target.reset();
        if (!dropped) return;
        if (mode == Order)
            if (Widget* holder = dropped->getParent(true)) holder->add(dropped, index);
        if (Widget* owner = dropped->getParent()) owner->resumeLayout(true);
        if (eventDropped.isBound()) eventDropped(dropped, mode);
    }
}

void DragHandle::onMouseMove(const Point&, const Point& point, int held) {
    Widget* dragged = getTarget();
    // Moves are ignored unless a button is held, the pointer is over the handle, and the target is
    // alive and has a parent.
    if (!held || !isHovered() || !dragged || !dragged->getParent(true)) return;
    // The delta is measured from the press point, not from the previous move.
    const Point delta = point - press;
    if (mode == Move)
        dragMove(dragged, delta);
    else if (mode == Size)
        dragSize(dragged, delta);
    else if (mode == Order)
        dragOrder(dragged, delta);
}

void DragHandle::dragMove(Widget* dragged, Point delta) {
    const Point room = dragged->getParent(true)->getSize();
    const Rect rect = dragged->getRect();
    Point to = rect.position() + delta;
    if (clamp) {
        // Clamping keeps the target inside its parent, and the outer max puts a target wider than
        // the parent at 0. Example: parent 300 wide, target 100 wide, to.x 250 gives 200.
        to.x = std::max(0, std::min(to.x, room.x - rect.width));
        to.y = std::max(0, std::min(to.y, room.y - rect.height));
    }
    if (to != rect.position()) dragged->setPosition(to.x, to.y);
}

void DragHandle::dragSize(Widget* dragged, Point delta) {
    const Point room = dragged->getParent(true)->getSize();
    const Rect rect = dragged->getRect();
    Rect to = rect;
    // The handle's own rect and anchor decide how each axis resizes.
    resizeAxis(horizontalMode(anchor), clamp, to.x, to.width, x, width, delta.x, room.x);
    resizeAxis(verticalMode(anchor), clamp, to.y, to.height, y, height, delta.y, room.y);
    if (to.position() != rect.position()) dragged->setPosition(to.x, to.y);
    if (to.size() != rect.size()) dragged->setSize(to.width, to.height);
}

void DragHandle::dragOrder(Widget* dragged, Point delta) {
    Widget* owner = dragged->getParent();
    Widget* holder = dragged->getParent(true);
    // The owner's layout is paused for the whole drag and resumed in onMouseButton on release.
    if (owner) owner->pauseLayout();
    dragged->raise();

    const Layout* layout = owner ? owner->getLayout() : nullptr;
    const int margin = layout ? layout->getMargin() : 0;
    const Rect rect = dragged->getRect();
    Point to = rect.position() + delta;

    // The new place: before the first sibling the dragged widget's far edges lie above or left of.
    int place = 0;
    const std::vector<Widget*>& list = holder->getChildren();
    // Counting starts after the template parts, so place is an index among ordinary children, the
    // dragged widget itself included. If no child stops the loop, place ends at the number of
    // ordinary children.
    for (size_t i = size_t(holder->getPartCount()); i < list.size(); ++i, ++place) {
        const Rect c = list[i]->getRect();
        // The loop stops at the first child whose bottom lies below the dragged bottom edge, and
        // whose right edge lies beyond the dragged right edge or whose top lies below the dragged
        // top.
        if (to.y + rect.height < c.bottom() && (to.x + rect.width < c.right() || to.y < c.y)) break;
    }
    if (place != index) {
        index = place;
        // Re-adding and refreshing the layout may destroy this handle, so the guard is checked
        // before going on. The handle is marked hovered again so that further moves pass the hover
        // test. The layout is paused and the target raised again after the refresh.
        Guard self(this);
        holder->add(dragged, index);
        if (owner) owner->refreshLayout();
        if (!self.alive()) return;
        setHovered();
        holder->pauseLayout();
        dragged->raise();
    }

    const Point room = holder->getSize();
    if (clamp) {
        // With clamping the target stays inside the holder's margins on both axes.
        to.y = std::max(margin, std::min(to.y, room.y - rect.height - margin));
        to.x = std::max(margin, std::min(to.x, room.x - margin - rect.width));
    }
    if (to != dragged->getPosition()) dragged->setPosition(to.x, to.y);
}

void DragHandle::copyData(const Widget* source) {
    // Only mode and clamp are copied, and only from another DragHandle.
    if (const auto* other = cast<DragHandle>(source)) {
        mode = other->mode;
        clamp = other->clamp;
    }
}

} // namespace gui
