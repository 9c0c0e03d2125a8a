// The gradient and graph boxes: pixel mapping, markers, mouse editing and drawing.

#include "lumtar/editor/curveboxes.h"

#include "lumtar/gui/image.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace editor {

namespace {

// Maps gradient keys and graph points to pixel positions inside a widget and back, and lets the
// mouse add, select, drag and delete them. Both boxes convert with scaleToPixels and pixelsToValue
// over their current range. The gradient box keeps child 0 as a selection diamond and children
// 1..n as one marker per key; the graph box draws its points directly. A left press on empty space
// adds a key, a right press on a key erases it, and a left press grabs a key to drag. Moves
// re-sort the dragged key, and the range is re-fitted only on the left release that ends a grab.
// Event handlers may destroy the box, so a Guard is checked before members are touched again.
constexpr int LeftButton = 1, RightButton = 4;
constexpr float Quarter = std::numbers::pi_v<float> / 4;

// (value - from) / (to - from) as a fraction of size pixels, truncated; 0 for an empty range or
// a result no int holds.
int scaleToPixels(float value, float from, float to, int size) {
    const float span = to - from;
    // A zero span or a nonpositive size gives 0. A NaN span passes this test and is caught by the
    // finiteness check below.
    if (!(span != 0) || size <= 0) return 0;
    const float pixels = (value - from) / span * float(size);
    // Example: value 0.5 in the range 0..1 over 200 pixels gives 100. Results beyond ±1e8 return 0
    // instead of overflowing the int cast, and the cast truncates toward zero, so -0.5 becomes 0.
    if (!std::isfinite(pixels) || std::fabs(pixels) > 1e8f) return 0;
    return int(pixels);
}

// Inverse of scaleToPixels without truncation: pixel 50 of 200 in the range 0..2 gives 0.5. A
// nonpositive size returns the range start.
float pixelsToValue(int pixel, float from, float to, int size) {
    if (size <= 0) return from;
    return from + (to - from) * float(pixel) / float(size);
}

// Swaps the named widget under parent for a new T that takes its position, size, anchor, name and
// child index, and deletes the old widget. Returns null when parent or the name is not found. If
// the found widget had no parent, the new box is deleted as well and null is returned.
template <typename T> T* replaceWith(gui::Widget* parent, const char* name) {
    gui::Widget* placeholder = parent ? parent->findWidget(name) : nullptr;
    if (!placeholder) return nullptr;
    gui::Widget* holder = placeholder->getParent();
    // The index is read before removal; inserting at it afterwards puts the box in the slot the
    // placeholder left.
    const int index = placeholder->getIndex();
    T* box = new T();
    box->setPosition(placeholder->getPosition().x, placeholder->getPosition().y);
    box->setSize(placeholder->getWidth(), placeholder->getHeight());
    box->setAnchor(placeholder->getAnchor());
    placeholder->removeFromParent();
    delete placeholder;
    box->setName(name);
    if (holder)
        holder->add(box, index);
    else
        delete box, box = nullptr;
    return box;
}

} // namespace

GradientBox* replaceWithGradientBox(gui::Widget* parent, const char* name) {
    return replaceWith<GradientBox>(parent, name);
}

GraphBox* replaceWithGraphBox(gui::Widget* parent, const char* name) {
    return replaceWith<GraphBox>(parent, name);
}

// ---- Gradient box ------------------------------------------------------------------------------

uint32_t GradientBox::markerColour(uint32_t colour) {
    // Brightness with green counted twice: a sum under 512 (out of at most 1020) counts as dark
    // and gets a white marker, otherwise black. Example: pure red gives 255, so the marker is
    // white.
    const uint32_t blue = colour & 0xFF, green = (colour >> 8) & 0xFF, red = (colour >> 16) & 0xFF;
    return blue + red + 2 * green < 512 ? 0xFFFFFFFFu : 0xFF000000u;
}

int GradientBox::pixelOf(float t) const {
    const int px = scaleToPixels(t, min, max, width);
    // Time max maps to exactly width, one past the last column, so it is pulled back to width - 1
    // to stay inside the box.
    return px == width && width > 0 ? width - 1 : px;
}

float GradientBox::timeAt(int px) const { return pixelsToValue(px, min, max, width); }

void GradientBox::updateRange() {
    const std::vector<particle::Gradient::Key>& keys = gradient.keys;
    float from = 0, to = 1;
    // With two or more keys the range runs from the first key's time to the last's. One key widens
    // 0..1 to include it, and no keys keeps 0..1.
    if (keys.size() >= 2) {
        from = keys.front().t, to = keys.back().t;
    } else if (keys.size() == 1) {
        from = std::min(0.0f, keys[0].t), to = std::max(1.0f, keys[0].t);
    }
    // An unchanged range skips relayout and the event, so listeners hear only of real changes.
    if (from == min && to == max) return;
    min = from, max = to;
    refreshLayout();
    eventRangeChanged(min, max);
}

void GradientBox::rebuildMarkers() {
    const size_t keys = gradient.keys.size();
    // Children past the partCount internal parts are the diamond plus one marker per key. When
    // that count already matches the keys, the markers are kept as they are.
    const int publicChildren = int(children.size()) - partCount;
    if (publicChildren == int(keys) + 1) return;
    // Rebuilding resets the selection to key 0, so callers that know the right key must set
    // selected afterwards.
    selected = 0;
    pauseLayout();
    deleteChildren();
    // Child 0 is the diamond, a square turned by a quarter of pi. The markers follow in key order,
    // and both refreshLayout and the hit test rely on that order.
    auto* diamond = new gui::Image(10, 10);
    diamond->setAngle(Quarter);
    diamond->setTangible(0);
    add(diamond);
    for (const particle::Gradient::Key& key : gradient.keys) {
        auto* marker = new gui::Image(1, 1);
        marker->setTangible(0);
        marker->setColourFlags(true, true);
        marker->setColour(markerColour(key.colour));
        add(marker);
    }
    resumeLayout();
}

void GradientBox::refreshLayout() {
    // There is nothing to place until rebuildMarkers has added the diamond.
    if (int(children.size()) <= partCount) return;
    const std::vector<particle::Gradient::Key>& keys = gradient.keys;
    gui::Widget* diamond = getWidget(0);
    if (selected >= 0) {
        // The diamond's side is 30% of the height, centred on the selected key at the bottom edge.
        // For example, height 40 gives a 12-pixel side placed at y 34. A selection index past the
        // last key puts a white diamond at x 0.
        const int s = int(0.3f * float(height));
        const bool onKey = size_t(selected) < keys.size();
        const int at = onKey ? pixelOf(keys[size_t(selected)].t) : 0;
        diamond->setVisible(true);
        diamond->setSize(s, s);
        diamond->setPosition(at - s / 2, height - s / 2);
        diamond->setColourFlags(true, true);
        diamond->setColour(onKey ? markerColour(keys[size_t(selected)].colour) : 0xFFFFFFFFu);
    } else {
        diamond->setVisible(false);
    }
    for (size_t k = 0; k < keys.size(); ++k)
        if (gui::Widget* marker = getWidget(int(k) + 1)) {
            // Each marker is a one-pixel vertical line, the full height of the box, at its key's
            // time.
            marker->setPosition(pixelOf(keys[k].t), 0);
            marker->setSize(1, height);
        }
}

void GradientBox::onMouseButton(const gui::Point& point, int pressed, int released) {
    Guard self(this);
    Widget::onMouseButton(point, pressed, released);
    if (!self.alive() || !editable) return;
    std::vector<particle::Gradient::Key>& keys = gradient.keys;

    // A drag ended by the left release re-fits the range to the moved keys. Updating it mid-drag
    // would shift the mapping under the pointer.
    if (grabbed >= 0 && released == LeftButton) updateRange();
    grabbed = -1;
    int hit = -1;
    // Child i stands for key i - 1, so the diamond gives -1. The last child within HitDistance
    // pixels of the pointer wins, and any child past the markers is not a key.
    for (int i = 0; gui::Widget* child = getWidget(i); ++i)
        if (std::abs(child->getPosition().x - point.x) <= HitDistance) hit = i - 1;
    if (hit >= int(keys.size())) hit = -1;

    if (hit < 0) {
        if (pressed != LeftButton) return;
        const float t = timeAt(point.x);
        // The new key takes the colour the gradient already has at that time. A negative result
        // from addKey means no key was added.
        const int k = gradient.addKey(t, gradient.evaluate(t));
        if (k < 0) return;
        // Markers are rebuilt before the new key is selected, because rebuildMarkers resets
        // selected to 0.
        rebuildMarkers();
        grabbed = selected = k;
        refreshLayout();
        eventSelected(this, k);
        if (self.alive()) eventChanged(this, k);
    } else if (pressed & RightButton) {
        keys.erase(keys.begin() + hit);
        // The selection moves down one when the erased key was at or before it. For example,
        // erasing key 1 with key 2 selected leaves 1, and erasing a selected key 0 leaves -1,
        // which hides the diamond.
        int keep = selected >= hit ? selected - 1 : selected;
        rebuildMarkers();
        selected = keep;
        refreshLayout();
        // Fires when the new selection is the key just before the erased one; this includes
        // erasing the selected key itself.
        if (selected == hit - 1) eventSelected(this, selected);
        if (self.alive()) eventChanged(this, selected);
    } else if (pressed == LeftButton) {
        grabbed = selected = hit;
        refreshLayout();
        eventSelected(this, hit);
    }
}

void GradientBox::onMouseMove(const gui::Point& last, const gui::Point& point, int held) {
    Guard self(this);
    Widget::onMouseMove(last, point, held);
    if (!self.alive() || !editable || held != LeftButton || grabbed < 0 ||
        size_t(grabbed) >= gradient.keys.size())
        return;
    // The grabbed key takes the pointer's time. resortKey then moves it to keep the keys in order
    // and returns its new index, which grabbed and selected both follow.
    gradient.keys[size_t(grabbed)].t = timeAt(point.x);
    grabbed = selected = resortKey(gradient.keys, grabbed);
    refreshLayout();
    eventChanged(this, grabbed);
}

void GradientBox::draw() {
    if (width <= 0 || height <= 0 || !isVisible()) return;
    gui::Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (!renderer) return;
    const std::vector<particle::Gradient::Key>& keys = gradient.keys;
    if (keys.size() < 2) {
        // With fewer than two keys the whole box is one colour, the gradient's value at time 0.
        renderer->drawRect(getRect(), gradient.evaluate(0));
    } else {
        renderer->pushClipRect(getRect());
        // Each span between neighbouring keys is a horizontal blend, and the clip stops spans from
        // spilling past the box.
        for (size_t k = 0; k + 1 < keys.size(); ++k) {
            const int from = pixelOf(keys[k].t), to = pixelOf(keys[k + 1].t);
            renderer->drawGradient(0, {x + from, y, to - from, height}, keys[k].colour, keys[k + 1].colour,
                                   false);
        }
        const int first = pixelOf(keys.front().t), last = pixelOf(keys.back().t);
        // Outside the first and last key the end colours extend as flat bars. These bars are empty
        // when the keys sit at pixel 0 and width - 1.
        if (first > 0) renderer->drawRect({x, y, first, height}, keys.front().colour);
        if (last < width) renderer->drawRect({x + last, y, width - last, height}, keys.back().colour);
        renderer->popClipRect();
    }
    drawChildren();
}

// ---- Graph box -------------------------------------------------------------------------------

gui::Point GraphBox::pixelOf(float t, float v) const {
    // The vertical mapping runs from top to bottom, and autoRange puts the larger value at top, so
    // larger values are drawn higher.
    return {scaleToPixels(t, left, right, width), scaleToPixels(v, top, bottom, height)};
}

particle::Graph::Key GraphBox::pointAt(gui::Point local) const {
    return {pixelsToValue(local.x, left, right, width), pixelsToValue(local.y, top, bottom, height)};
}

void GraphBox::autoRange() {
    // The range always covers 0..1 on both axes plus every point.
    float xmin = 0, ymin = 0, xmax = 1, ymax = 1;
    for (const particle::Graph::Key& key : graph.keys) {
        xmin = std::min(xmin, key.t), xmax = std::max(xmax, key.t);
        ymin = std::min(ymin, key.v), ymax = std::max(ymax, key.v);
    }
    // The range is widened by Margin pixels on each side. For example, with Margin 10, width 200
    // and x spanning 0..1, mx is 0.05, so left is -0.05 and right is 1.05.
    const float mx = width > 0 ? float(Margin) / float(width) * (xmax - xmin) : 0;
    const float my = height > 0 ? float(Margin) / float(height) * (ymax - ymin) : 0;
    const float l = xmin - mx, r = xmax + mx, t = ymax + my, b = ymin - my;
    if (l == left && t == top && r == right && b == bottom) return;
    left = l, top = t, right = r, bottom = b;
    eventRangeChanged(left, top, right, bottom);
}

void GraphBox::onMouseButton(const gui::Point& point, int pressed, int released) {
    Guard self(this);
    Widget::onMouseButton(point, pressed, released);
    if (!self.alive() || !editable) return;
    std::vector<particle::Graph::Key>& keys = graph.keys;

    if (dragging && released == LeftButton) autoRange();
    dragging = false;
    // The hit is the nearest point by Manhattan pixel distance below HitDistance; on a tie the
    // earlier point is kept.
    int hit = -1, nearest = HitDistance;
    for (size_t k = 0; k < keys.size(); ++k) {
        const gui::Point p = pixelOf(keys[k].t, keys[k].v);
        const int distance = std::abs(p.x - point.x) + std::abs(p.y - point.y);
        if (distance < nearest) hit = int(k), nearest = distance;
    }

    if (hit < 0) {
        if (pressed != LeftButton) return;
        const particle::Graph::Key at = pointAt(point);
        const int k = graph.addPoint(at.t, at.v);
        if (k < 0) return;
        selected = k;
        eventSelected(this, k);
        if (self.alive()) eventChanged(this, k);
        // Dragging starts at once, so the new point follows the pointer until the release re-fits
        // the range.
        if (self.alive()) dragging = true;
    } else if (pressed == RightButton) {
        keys.erase(keys.begin() + hit);
        // The same rule as the gradient box: the selection shifts down when the erased point was
        // at or before it, and the event fires when the selection lands just before the erased
        // point.
        if (selected >= hit) --selected;
        if (selected == hit - 1) eventSelected(this, selected);
        if (self.alive()) eventChanged(this, selected);
    } else if (pressed == LeftButton) {
        selected = hit;
        dragging = true;
        eventSelected(this, hit);
    }
}

void GraphBox::onMouseMove(const gui::Point& last, const gui::Point& point, int held) {
    Guard self(this);
    Widget::onMouseMove(last, point, held);
    if (!self.alive() || !dragging || selected < 0 || size_t(selected) >= graph.keys.size()) return;
    // The dragged point takes both coordinates from the pointer. resortKey keeps the points
    // ordered and returns the point's new index.
    graph.keys[size_t(selected)] = pointAt(point);
    selected = resortKey(graph.keys, selected);
    eventChanged(this, selected);
}

void GraphBox::draw() {
    if (width <= 0 || height <= 0 || !isVisible()) return;
    gui::Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (!renderer) return;
    const std::vector<particle::Graph::Key>& keys = graph.keys;
    const gui::Point zero = pixelOf(0, 0);
    // The lines through value zero are drawn faintly, one pixel wide, and only when the origin
    // lies inside the box.
    if (zero.x >= 0 && zero.x < width && zero.y >= 0 && zero.y < height) {
        renderer->drawImage(0, {x, y + zero.y, width, 1}, 0, 0x00FFFFFF, 0.4f);
        renderer->drawImage(0, {x + zero.x, y, 1, height}, 0, 0x00FFFFFF, 0.4f);
    }
    if (keys.size() == 1) {
        // A single point is drawn as a flat line at its value across the whole width.
        renderer->drawImage(0, {x, y + pixelOf(keys[0].t, keys[0].v).y, width, 1}, 0, 0x00FFFFFF, 1);
    } else if (keys.size() >= 2) {
        std::vector<gui::Point> points;
        points.reserve(keys.size());
        for (const particle::Graph::Key& key : keys) points.push_back(pixelOf(key.t, key.v));
        // The points are in box-local pixels, and the box position is passed as their offset.
        renderer->drawLines(int(points.size()), points.data(), 1, getPosition(), 0xFFFFFFFF);
    }
    for (size_t k = 0; k < keys.size(); ++k) {
        const gui::Point p = pixelOf(keys[k].t, keys[k].v);
        // Each point gets a 6-pixel diamond; the selected one has its own colour.
        const uint32_t colour = int(k) == selected ? 0x00FFFF00 : 0x00FFFFFF;
        renderer->drawImage(0, {x + p.x - 3, y + p.y - 3, 6, 6}, Quarter, colour, 1);
    }
    drawChildren();
}

} // namespace editor
