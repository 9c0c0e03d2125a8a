// The widget tree: construction and destruction, children and parts, searches, the root link,
// geometry with anchors, relative rects and autosize, layout passes, transforms, input, focus and
// hover, drawing and cloning.
//
// Sections: helpers, construction, tree, searches, root link, geometry, autosize and anchors,
// relative rects, layout, transforms, input, focus and hover, hit test, drawing, flags and texts,
// cloning.

#include "lumtar/gui/widget.h"

#include "lumtar/gui/layout.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

namespace gui {

// ---- Helpers -------------------------------------------------------------------------------

namespace {

// Names compare as texts; a widget without a name matches only "" and a null name only such a
// widget.
bool nameMatches(const lumtar::String& name, const char* wanted) {
    if (!wanted) return name.empty();
    return std::strcmp(name.empty() ? "" : name.text(), wanted) == 0;
}

bool sameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// A fraction of a size in pixels, truncated towards zero.
int32_t scaled(float fraction, int32_t size) { return int32_t(fraction * float(size)); }

// A size as a fraction of the parent's: 0 against a parent of no extent.
float fractionOf(int32_t value, int32_t size) { return size != 0 ? float(value) / float(size) : 0.0f; }

// The new origin and extent of a child on one axis when its parent's extent changes from
// oldSize to newSize, by the child's anchor mode on that axis.
void followAnchor(int mode, int32_t oldSize, int32_t newSize, int32_t& position, int32_t& extent) {
    switch (mode) {
    case Widget::AnchorCentre:
        position += newSize / 2 - oldSize / 2;
        break;
    case Widget::AnchorStretch:
        extent += newSize - oldSize;
        break;
    case Widget::AnchorFar:
        position += newSize - oldSize;
        break;
    default:
        break;
    }
}

// What a child asks of its parent's extent on one axis, for the parent's preferred size: the
// child's origin and extent, its preferred extent, the parent's extent and the child's anchor.
int32_t childExtent(int mode, int32_t origin, int32_t extent, int32_t preferred, int32_t parentExtent,
                    bool autosize) {
    switch (mode) {
    case Widget::AnchorFar:
        return parentExtent - origin;
    case Widget::AnchorCentre: {
        int32_t half = preferred / 2;
        return (std::abs(origin + half - parentExtent / 2) + half) * 2;
    }
    case Widget::AnchorStretch:
        return parentExtent - extent + (autosize ? preferred : 0);
    default:
        return origin + preferred;
    }
}

// One axis of a resize that keeps the edge the anchor holds: from the current extent to the one
// asked (in extent), far anchors move the origin back by the change, centre anchors by half of
// it, and a stretched axis keeps its current extent.
void keepAnchoredEdge(int mode, int32_t current, int32_t& position, int32_t& extent) {
    switch (mode) {
    case Widget::AnchorCentre:
        position -= (extent - current) / 2;
        break;
    case Widget::AnchorFar:
        position -= extent - current;
        break;
    case Widget::AnchorStretch:
        extent = current;
        break;
    default:
        break;
    }
}

} // namespace

size_t Widget::firstPublic() const { return std::min(size_t(std::max(partCount, 0)), children.size()); }

void Widget::invalidate() {
    if (root) root->changed = true;
}

void Widget::tellParent() {
    if (Widget* target = getParent()) target->onChildChanged(this);
}

// ---- Construction ----------------------------------------------------------------------------

Widget::Widget(int width, int height) : width(width), height(height) {}

// A widget leaves its parent (and with it its root) before its subtree goes. Each child is taken
// out of the list as it goes, from the last, so it does not search the list for itself; a child
// whose destructor deletes a sibling (a combobox its open list, a popup its shown sub-menus, both
// standing in the root widget) finds the sibling still in the list and takes it out.
Widget::~Widget() {
    for (Guard* guard = guards; guard; guard = guard->next) guard->widget = nullptr;
    guards = nullptr;
    flags |= LayoutPaused;
    relative.reset();
    if (parent)
        removeFromParent();
    else if (root)
        setRoot(nullptr);
    partCount = 0;
    while (!children.empty()) {
        Widget* child = children.back();
        children.pop_back();
        child->parent = nullptr;
        delete child;
    }
    if (layout) layout->release();
}

void Widget::initialise(const Root*, const PropertyMap&) {
    Widget* part = getTemplateWidget("_client");
    client = part ? part : this;
}

// ---- Tree ------------------------------------------------------------------------------------

void Widget::add(Widget* child) { add(child, int(client->children.size())); }

void Widget::add(Widget* child, int childX, int childY) {
    add(child);
    if (child && child->parent) child->setPosition(childX, childY);
}

void Widget::add(Widget* child, int index) {
    if (!child) return;
    Widget* target = client;
    for (Widget* w = target; w; w = w->parent) {
        if (w == child) {
            std::printf("Error: A widget cannot be added to itself or to its descendants\n");
            return;
        }
    }

    Point position = child->getPosition();
    if (child->parent) {
        child->parent->remove(child);
        if (child->parent) child->detachFromParent();
    }

    // Public children go after the client's parts; parts among the parts, except that the root
    // widget of a root takes them anywhere (a drop-down list shown above everything).
    index = std::max(index, 0);
    size_t at;
    if (!child->isInternal())
        at = size_t(index) + target->firstPublic();
    else if (root && root->rootWidget == this)
        at = size_t(index);
    else
        at = std::min(size_t(index), target->firstPublic());
    at = std::min(at, target->children.size());
    target->children.insert(target->children.begin() + ptrdiff_t(at), child);
    if (child->isInternal()) ++target->partCount;

    child->setRoot(root);
    child->parent = target;
    child->setPosition(position.x, position.y);
    if (child->relative) {
        RelativeRect r = *child->relative;
        if (r.w != 0 || r.h != 0)
            child->setRelative(r.x, r.y, r.w, r.h);
        else
            child->updateRelative();
    }
    child->updateTransform();
    child->onRootSet();
    onChildChanged(child);
    invalidate();
}

bool Widget::remove(Widget* child) {
    std::vector<Widget*>& list = client->children;
    auto it = std::find(list.begin(), list.end(), child);
    if (!child || it == list.end()) return false;
    list.erase(it);
    child->releaseClients(client);
    child->setRoot(nullptr);
    child->parent = nullptr;
    if (child->isInternal() && client->partCount > 0) --client->partCount;
    onChildChanged(child);
    invalidate();
    return true;
}

void Widget::detachFromParent() {
    Widget* from = parent;
    auto it = std::find(from->children.begin(), from->children.end(), this);
    if (it != from->children.end()) {
        from->children.erase(it);
        if (isInternal() && from->partCount > 0) --from->partCount;
    }
    releaseClients(from);
    setRoot(nullptr);
    parent = nullptr;
    from->onChildChanged(this);
    from->invalidate();
}

// The way from a widget to its client runs through internal parts only, so a part leaving may
// take the client of an ancestor with it (the part "_client", or a part holding it): each such
// ancestor becomes its own client again.
void Widget::releaseClients(Widget* from) {
    if (!isInternal()) return;
    for (Widget* ancestor = from; ancestor; ancestor = ancestor->parent) {
        for (const Widget* w = ancestor->client; w && w != ancestor; w = w->parent) {
            if (w == this) {
                ancestor->client = ancestor;
                break;
            }
        }
        if (!ancestor->isInternal()) break;
    }
}

// remove looks in the client's list, which does not hold the widget when it is a part of a
// widget with a separate client: such a part is taken straight out of its direct parent.
void Widget::removeFromParent() {
    if (!parent) return;
    if (Widget* owner = getParent()) owner->remove(this);
    if (parent) detachFromParent();
}

Widget* Widget::createChild(const char* templateName, const char* childName, const char* typeName,
                            uint32_t typeId) {
    if (!root) return nullptr;
    const bool typed = typeId != staticTypeID();
    Widget* child = root->createWidget(templateName, typeName, childName, typed);
    if (child && typed && !child->isType(typeId)) {
        delete child;
        return nullptr;
    }
    if (child) add(child);
    return child;
}

int Widget::deleteChildren() {
    Widget* target = client;
    int deleted = 0;
    while (target->children.size() > target->firstPublic()) {
        Widget* child = target->children.back();
        target->children.pop_back();
        child->setRoot(nullptr);
        child->parent = nullptr;
        delete child;
        ++deleted;
    }
    if (deleted) {
        refreshLayout();
        invalidate();
    }
    return deleted;
}

void Widget::raise() {
    if (!parent) return;
    std::vector<Widget*>& list = parent->children;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end() || it + 1 == list.end()) return;
    std::rotate(it, it + 1, list.end());
    if (!parent->isLayoutPaused()) parent->refreshLayout();
}

Widget* Widget::getWidget(int index) const {
    if (index < 0) return nullptr;
    size_t at = client->firstPublic() + size_t(index);
    return at < client->children.size() ? client->children[at] : nullptr;
}

int Widget::getIndex() const {
    if (!parent) return -1;
    if (isInternal()) return getPartIndex();
    const Widget* holder = parent->client;
    size_t first = holder->firstPublic();
    for (size_t i = first; i < holder->children.size(); ++i)
        if (holder->children[i] == this) return int(i - first);
    return -1;
}

int Widget::getPartIndex() const {
    if (!parent) return -1;
    size_t parts = parent->firstPublic();
    for (size_t i = 0; i < parts; ++i)
        if (parent->children[i] == this) return int(i);
    return -1;
}

// Skips internal ancestors up to the first widget W that is not one; W when the direct parent is
// W's client, else the direct parent.
Widget* Widget::getParent(bool direct) const {
    if (direct || isInternal() || !parent) return parent;
    Widget* owner = parent;
    while (owner && owner->isInternal()) owner = owner->parent;
    if (!owner) return nullptr;
    return parent == owner->client ? owner : parent;
}

// ---- Searches --------------------------------------------------------------------------------

Widget* Widget::findWidget(const char* name) const {
    std::deque<const Widget*> queue{this};
    while (!queue.empty()) {
        const Widget* w = queue.front();
        queue.pop_front();
        const Widget* holder = w->client;
        for (size_t i = holder->firstPublic(); i < holder->children.size(); ++i) {
            Widget* child = holder->children[i];
            if (nameMatches(child->name, name)) return child;
            queue.push_back(child);
        }
    }
    return nullptr;
}

Widget* Widget::getTemplateWidget(const char* name) const {
    std::deque<const Widget*> queue{this};
    while (!queue.empty()) {
        const Widget* w = queue.front();
        queue.pop_front();
        for (Widget* child : w->children) {
            if (!child->isInternal()) break;
            if (nameMatches(child->name, name)) return child;
            queue.push_back(child->client);
        }
    }
    return nullptr;
}

void Widget::markInternal() {
    flags |= Internal;
    for (size_t i = client->firstPublic(); i < client->children.size(); ++i)
        client->children[i]->markInternal();
}

// ---- Root link -------------------------------------------------------------------------------

void Widget::setRoot(Root* newRoot) {
    if (root) {
        if (root->focus == this) root->focus = nullptr;
        if (root->hover == this) root->hover = root->rootWidget == this ? nullptr : root->rootWidget;
    }
    if (root != newRoot && !name.empty()) {
        // An entry is taken out whenever it holds this widget, so none outlives it even when the
        // widget became internal after it was entered.
        if (root) {
            Widget* none = nullptr;
            if (root->namedWidgets.get(name.text(), none) == this) root->namedWidgets.erase(name.text());
        }
        if (newRoot && !isInternal()) newRoot->namedWidgets[name.text()] = this;
    }
    Root* old = root;
    root = newRoot;
    if (newRoot && newRoot != old) onRootSet();
    for (size_t i = 0; i < children.size(); ++i) children[i]->setRoot(newRoot);
}

// ---- Geometry --------------------------------------------------------------------------------

void Widget::setPosition(int newX, int newY) {
    if (newX == x && newY == y) return;
    const bool wasPaused = isLayoutPaused();
    flags |= LayoutPaused;
    Transform moved = parent ? parent->transform : Transform();
    moved.tx = moved.applyX(float(newX), float(newY));
    moved.ty = moved.applyY(float(newX), float(newY));
    const float dx = moved.tx - transform.tx, dy = moved.ty - transform.ty;
    transform = moved;
    for (size_t i = 0; i < children.size(); ++i) children[i]->translate(dx, dy);
    if (!wasPaused) flags &= ~LayoutPaused;
    x = newX;
    y = newY;
    tellParent();
    invalidate();
}

void Widget::setSize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height) return;
    const bool wasPaused = isLayoutPaused();
    flags |= LayoutPaused;
    if (!layout) {
        for (size_t i = 0; i < children.size(); ++i) {
            Widget* child = children[i];
            if (!child->isInternal() && client != this) continue;
            if (const RelativeRect* r = child->relative.get()) {
                child->setPosition(scaled(r->x, newWidth), scaled(r->y, newHeight));
                child->setSize(scaled(r->w, newWidth), scaled(r->h, newHeight));
            } else if (child->anchor) {
                int32_t cx = child->x, cy = child->y, cw = child->width, ch = child->height;
                followAnchor(horizontalMode(child->anchor), width, newWidth, cx, cw);
                followAnchor(verticalMode(child->anchor), height, newHeight, cy, ch);
                child->setPosition(cx, cy);
                child->setSize(cw, ch);
            }
        }
    }
    width = newWidth;
    height = newHeight;
    if (!wasPaused) {
        flags &= ~LayoutPaused;
        refreshLayout();
    }
    tellParent();
    invalidate();
    if (eventResized.isBound()) eventResized(this);
}

Rect Widget::getClientRect() const {
    if (client == this) return getRect();
    Point offset;
    for (const Widget* w = client; w && w != this; w = w->parent) offset += w->getPosition();
    return {offset, client->getSize()};
}

Rect Widget::getAbsoluteRect() const { return parent ? parent->transform.bounds(getRect()) : getRect(); }

// ---- Autosize and anchors --------------------------------------------------------------------

Point Widget::getPreferredSize(Point hint) {
    if (!isAutosize()) return getSize();
    Widget* holder = client;
    Point inner;
    if (holder->layout) {
        inner = holder->layout->getMinimumSize(holder, hint);
    } else {
        for (size_t i = 0; i < holder->children.size(); ++i) {
            Widget* child = holder->children[i];
            if (!child->isVisible()) continue;
            const Point preferred = child->getPreferredSize(Point());
            const bool autosize = child->isAutosize();
            inner.x = std::max(inner.x, childExtent(horizontalMode(child->anchor), child->x, child->width,
                                                    preferred.x, holder->width, autosize));
            inner.y = std::max(inner.y, childExtent(verticalMode(child->anchor), child->y, child->height,
                                                    preferred.y, holder->height, autosize));
        }
    }
    return inner + getSize() - holder->getSize();
}

void Widget::updateAutosize() {
    if (!isAutosize() || anchor == AnchorStretchBoth) return;
    if (client != this && client->anchor == AnchorStretchBoth) return;
    Point size = getPreferredSize(Point());
    if (horizontalMode(anchor) == AnchorStretch) size.x = width;
    if (verticalMode(anchor) == AnchorStretch) size.y = height;
    resizeAnchored(size);
}

void Widget::resizeAnchored(Point size) {
    Point position = getPosition();
    Point applied = size;
    keepAnchoredEdge(horizontalMode(anchor), width, position.x, applied.x);
    keepAnchoredEdge(verticalMode(anchor), height, position.y, applied.y);
    setPosition(position.x, position.y);
    setSize(applied.x, applied.y);
    // A stretched axis refused the size asked: an autosize parent lays out again around it.
    if (parent && parent->isAutosize() && applied != size && applied == getSize()) parent->refreshLayout();
}

void Widget::setAutosize(bool on) {
    if (!on) {
        flags &= ~Autosize;
        return;
    }
    flags |= Autosize;
    if (isLayoutPaused()) return;
    updateAutosize();
    if (anchor == AnchorStretchBoth) tellParent();
}

void Widget::setAnchor(int code) {
    anchor = Anchor(code);
    if (!isLayoutPaused()) updateAutosize();
    if (parent) parent->onChildChanged(this);
}

bool Widget::setAnchor(const char* letters) {
    anchor = 0;
    if (!letters) letters = "";
    // Bits per axis: 1 near, 2 far, 4 centre.
    int horizontal = 0, vertical = 0;
    for (const char* c = letters; *c; ++c) {
        switch (*c) {
        case 'l':
            horizontal |= 1;
            break;
        case 'r':
            horizontal |= 2;
            break;
        case 'c':
            horizontal |= 4;
            break;
        case 't':
            vertical |= 1;
            break;
        case 'b':
            vertical |= 2;
            break;
        case 'm':
            vertical |= 4;
            break;
        default:
            std::printf("Invalid anchor %s\n", letters);
            return false;
        }
    }
    // No letter or near alone 0, far alone 1, centre alone 2, near and far 3.
    static constexpr int modes[8] = {0, 0, 1, 3, 2, -1, -1, -1};
    if (modes[horizontal] < 0) {
        std::printf("Invalid anchor %s\n", letters);
        return false;
    }
    anchor = Anchor(modes[horizontal]);
    if (modes[vertical] < 0) {
        std::printf("Invalid anchor %s\n", letters);
        return false;
    }
    anchor |= Anchor(modes[vertical] << 4);
    if (!isLayoutPaused()) updateAutosize();
    tellParent();
    return true;
}

Widget::Anchor Widget::getAnchor(char (&letters)[5]) const {
    static constexpr const char* horizontal[4] = {"l", "r", "c", "lr"};
    static constexpr const char* vertical[4] = {"t", "b", "m", "tb"};
    letters[0] = 0;
    const int h = horizontalMode(anchor), v = verticalMode(anchor);
    if (h < 4) std::strcat(letters, horizontal[h]);
    if (v < 4) std::strcat(letters, vertical[v]);
    return anchor;
}

// ---- Relative rects --------------------------------------------------------------------------

void Widget::setRelative(float rx, float ry, float rw, float rh) {
    if (!relative) relative = std::make_unique<RelativeRect>();
    *relative = {rx, ry, rw, rh};
    if (!parent) return;
    setPosition(scaled(rx, parent->width), scaled(ry, parent->height));
    setSize(scaled(rw, parent->width), scaled(rh, parent->height));
}

void Widget::setRelative(bool on) {
    if (!on) {
        relative.reset();
    } else if (!relative) {
        relative = std::make_unique<RelativeRect>();
        updateRelative();
    }
}

void Widget::updateRelative() {
    if (!relative) return;
    if (!parent) {
        *relative = {};
        return;
    }
    *relative = {fractionOf(x, parent->width), fractionOf(y, parent->height),
                 fractionOf(width, parent->width), fractionOf(height, parent->height)};
}

// ---- Layout ----------------------------------------------------------------------------------

// The new layout is taken before the old one is let go, so setting the current layout again
// cannot delete it.
void Widget::setLayout(Layout* newLayout) {
    if (newLayout) newLayout->addReference();
    if (client->layout) client->layout->release();
    client->layout = newLayout;
    if (!isLayoutPaused()) refreshLayout();
}

Layout* Widget::getLayout() const { return client->layout; }

void Widget::resumeLayout(bool refresh) {
    flags &= ~LayoutPaused;
    if (refresh) refreshLayout();
}

void Widget::refreshLayout() {
    const Point before = getSize();
    flags |= LayoutPaused;
    if (client == this || client->isLayoutPaused()) {
        if (layout) layout->apply(this);
    } else {
        client->refreshLayout();
    }
    updateAutosize();
    if (client->layout && getSize() != before) client->layout->apply(client);
    flags &= ~LayoutPaused;
}

void Widget::onChildChanged(Widget*) {
    if (isLayoutPaused()) return;
    if (isAutosize() && parent &&
        (horizontalMode(anchor) == AnchorStretch || verticalMode(anchor) == AnchorStretch))
        tellParent();
    refreshLayout();
}

// ---- Transforms ------------------------------------------------------------------------------

void Widget::updateTransform() {
    if (parent) {
        transform = parent->transform;
        transform.tx = parent->transform.applyX(float(x), float(y));
        transform.ty = parent->transform.applyY(float(x), float(y));
    }
    updateChildTransforms();
}

void Widget::updateChildTransforms() {
    for (size_t i = 0; i < children.size(); ++i) children[i]->updateTransform();
}

void Widget::translate(float dx, float dy) {
    transform.tx += dx;
    transform.ty += dy;
    for (size_t i = 0; i < children.size(); ++i) children[i]->translate(dx, dy);
}

// ---- Input, focus and hover --------------------------------------------------------------------

Widget::Guard::Guard(Widget* watched) : widget(watched) {
    if (!widget) return;
    next = widget->guards;
    widget->guards = this;
}

Widget::Guard::~Guard() {
    if (!widget) return;
    for (Guard** link = &widget->guards; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

void Widget::onMouseButton(const Point& point, int pressed, int released) {
    if (!root || (root->focus != this && !hasFocusedPart())) return;
    Guard self(this);
    if (pressed) eventMouseDown(this, point, pressed);
    if (released && self.alive()) eventMouseUp(this, point, released);
}

void Widget::onMouseMove(const Point&, const Point& point, int held) { eventMouseMove(this, point, held); }

bool Widget::onMouseWheel(int delta) {
    if (!eventMouseWheel.isBound()) return false;
    eventMouseWheel(this, delta);
    return true;
}

void Widget::onMouseEnter() { eventMouseEnter(this); }
void Widget::onMouseExit() { eventMouseExit(this); }

void Widget::onChildPressed(Widget*, int pressed) {
    if (parent) parent->onChildPressed(this, pressed);
}

// A handler of the old widget's lost-focus event may move the focus on or delete this widget; then
// this one gets no gained-focus event.
void Widget::setFocus() {
    if (!root || hasFocus()) return;
    Root* owner = root;
    Widget* old = owner->focus;
    owner->focus = this;
    Guard self(this);
    if (old) {
        Guard guard(old);
        old->onLostFocus();
        if (guard.alive()) old->eventLostFocus(old);
        if (guard.alive()) old->tellFocusLeft();
    }
    if (!self.alive() || owner->focus != this) return;
    onFocus();
    if (self.alive()) eventGainedFocus(this);
}

// Every ancestor above one that holds the new focus holds it too, so the walk stops there. A
// handler may delete the ancestor it runs for.
void Widget::tellFocusLeft() {
    const Root* owner = root;
    Widget* ancestor = parent;
    while (owner && ancestor) {
        for (const Widget* w = owner->focus; w; w = w->parent)
            if (w == ancestor) return;
        Guard guard(ancestor);
        ancestor->onFocusLeft();
        if (!guard.alive()) return;
        ancestor = ancestor->parent;
    }
}

bool Widget::hasFocus() const { return root && (root->focus == this || hasFocusedPart()); }

bool Widget::hasFocusedPart() const {
    if (!root || !root->focus) return false;
    for (const Widget* child : children)
        if (child->isInternal() && (root->focus == child || child->hasFocusedPart())) return true;
    return false;
}

// The exit handler may delete this widget or take it out of the tree; then it does not take the
// mouse.
void Widget::setHovered() {
    if (!root) return;
    Root* owner = root;
    Guard self(this);
    if (Widget* old = owner->hover) old->onMouseExit();
    if (!self.alive() || root != owner) return;
    owner->hover = this;
    onMouseEnter();
}

bool Widget::isHovered() const {
    if (!root || !root->hover) return false;
    if (root->hover == this) return true;
    for (const Widget* child : children)
        if (child->isInternal() && child->isHovered()) return true;
    return false;
}

bool Widget::isTangible() const {
    if (!(flags & Tangible)) return false;
    for (const Widget* w = parent; w; w = w->parent)
        if (!(w->flags & TangibleChildren)) return false;
    return true;
}

bool Widget::areParentsEnabled() const {
    for (const Widget* w = parent; w; w = w->parent)
        if (!w->isEnabled()) return false;
    return true;
}

// ---- Hit test --------------------------------------------------------------------------------

Widget* Widget::getWidgetAt(const Point& point, uint32_t typeId, bool takeIntangible, bool takeParts,
                            bool checkBounds) {
    if (checkBounds && (point.x < 0 || point.y < 0 || point.x > width || point.y > height)) return nullptr;
    if (children.empty()) return nullptr;
    // Public children are searched in the client, at its place inside this widget.
    const Widget* holder = takeParts ? this : client;
    Point offset;
    for (const Widget* w = holder; w && w != this; w = w->parent) offset += w->getPosition();

    const std::vector<Widget*>& list = holder->children;
    for (size_t i = list.size(); i-- > 0;) {
        Widget* child = list[i];
        if (!child->isVisible()) continue;
        if (!takeIntangible && !(child->flags & (Tangible | TangibleChildren))) continue;
        const Point local = point - offset - child->getPosition();
        if (local.x < 0 || local.y < 0 || local.x > child->width || local.y > child->height) continue;
        if (takeIntangible || (child->flags & TangibleChildren)) {
            if (Widget* found = child->getWidgetAt(local, typeId, takeIntangible, takeParts, false))
                return found;
        }
        const bool may = (!child->isInternal() || takeParts) && (takeIntangible || (child->flags & Tangible));
        if (may && (typeId == staticTypeID() || child->isType(typeId))) return child;
    }
    return nullptr;
}

// ---- Drawing ---------------------------------------------------------------------------------

void Widget::draw() {
    if (width <= 0 || height <= 0 || !isVisible()) return;
    drawSkin();
    if (!children.empty()) drawChildren();
}

int Widget::getState() const {
    const Widget* decider = this;
    while ((decider->flags & InheritState) && decider->parent) decider = decider->parent;
    int state = StateNormal;
    if (!decider->isEnabled() || !decider->areParentsEnabled()) {
        state = StateDisabled;
    } else if (const Root* owner = decider->root; owner && owner->hover == decider) {
        state = StateHighlight;
        if (owner->lastButtons) {
            // Pressed while the pointer is over the widget: left and top edges inside, right and
            // bottom outside.
            const Transform toRoot = decider->parent ? decider->parent->transform : Transform();
            const Rect rect = decider->getRect();
            Point local;
            if (toRoot.toLocal(owner->lastMousePoint, local) && local.x >= rect.x && local.y >= rect.y &&
                local.x < rect.right() && local.y < rect.bottom())
                state = StatePressed;
        }
    }
    return decider->isSelected() ? state + StateSelected : state;
}

uint32_t Widget::applyColour(uint32_t skinColour, uint32_t widgetColour, uint16_t flags) {
    constexpr uint32_t alpha = 0xFF000000u, rgb = 0x00FFFFFFu;
    return ((flags & AlphaSet ? widgetColour : skinColour) & alpha) |
           ((flags & ColourSet ? widgetColour : skinColour) & rgb);
}

void Widget::drawSkin() {
    Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (!skin || skin->image < 0 || !renderer) return;
    const int state = getState();
    const uint32_t tint = applyColour(skin->getState(state).backColour, colour, flags);
    renderer->drawSkin(skin, getRect(), tint, state, nullptr);
}

void Widget::drawChildren() {
    Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (!renderer || children.empty()) return;
    renderer->pushClipRect(getRect());
    renderer->transform = transform;
    for (size_t i = 0; i < children.size(); ++i) children[i]->draw();
    if (parent) renderer->transform = parent->transform;
    renderer->popClipRect();
}

// ---- Flags and texts -------------------------------------------------------------------------

void Widget::setEnabled(bool on) { flags = on ? flags | Enabled : flags & ~Enabled; }

void Widget::setVisible(bool on) {
    if (isVisible() == on) return;
    flags = on ? flags | Visible : flags & ~Visible;
    invalidate();
    tellParent();
    if (on || !root) return;
    for (const Widget* w = root->focus; w; w = w->parent) {
        if (!w->isVisible()) {
            root->rootWidget->setFocus();
            break;
        }
    }
}

void Widget::setSelected(bool on) { flags = on ? flags | Selected : flags & ~Selected; }

void Widget::setTangible(int value) {
    flags = uint16_t((flags & ~(Tangible | TangibleChildren)) | ((value & 3) << 2));
}

void Widget::setInheritState(bool on) { flags = on ? flags | InheritState : flags & ~InheritState; }

void Widget::setColourFlags(bool colourSet, bool alphaSet) {
    flags =
        uint16_t((flags & ~(ColourSet | AlphaSet)) | (colourSet ? ColourSet : 0) | (alphaSet ? AlphaSet : 0));
}

void Widget::setSkin(Skin* newSkin) {
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->isInternal() && children[i]->skin == skin) children[i]->setSkin(newSkin);
    skin = newSkin;
}

void Widget::setName(const char* newName) {
    if (sameText(name.text(), newName)) return;
    if (root) {
        if (!name.empty()) {
            Widget* none = nullptr;
            if (root->namedWidgets.get(name.text(), none) == this) root->namedWidgets.erase(name.text());
        }
        if (!isInternal() && newName && *newName) root->namedWidgets[newName] = this;
    }
    name = lumtar::String(newName);
}

// ---- Cloning ---------------------------------------------------------------------------------

Widget* Widget::clone(const char* typeName) const {
    if (typeName && !Root::widgetTypes().contains(typeName)) {
        std::printf("Error: Widget type %s not registered\n", typeName);
        typeName = nullptr;
    }
    if (!typeName) typeName = getTypeName();
    Widget* copy = Root::createRegisteredWidget(typeName);
    if (!copy) {
        std::printf("Error: Widget type %s not registered\n", typeName);
        return nullptr;
    }

    copy->x = x;
    copy->y = y;
    copy->width = width;
    copy->height = height;
    copy->skin = skin;
    copy->anchor = anchor;
    copy->layout = layout;
    if (layout) layout->addReference();
    if (relative) copy->relative = std::make_unique<RelativeRect>(*relative);
    copy->flags = flags | LayoutPaused;
    copy->colour = colour;
    copy->partCount = partCount;
    copy->name = name;
    copy->tip = tip;

    for (const Widget* child : children) {
        if (Widget* childCopy = child->clone()) {
            copy->children.push_back(childCopy);
            childCopy->parent = copy;
        }
    }
    copy->partCount = std::min(copy->partCount, int32_t(copy->children.size()));

    copy->copyData(this);
    copy->initialise(root, PropertyMap());
    copy->flags &= ~LayoutPaused;
    copy->refreshLayout();
    return copy;
}

Widget* Widget::findCopyOf(const Widget* source, const Widget* widget) {
    std::vector<size_t> path;
    for (const Widget* w = widget; w != source; w = w->parent) {
        if (!w->parent) return nullptr;
        const std::vector<Widget*>& siblings = w->parent->children;
        path.push_back(size_t(std::find(siblings.begin(), siblings.end(), w) - siblings.begin()));
    }
    Widget* copy = this;
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] >= copy->children.size()) return nullptr;
        copy = copy->children[path[i]];
    }
    return copy;
}

} // namespace gui
