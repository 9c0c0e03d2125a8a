// gui::ScaleBox: the scaled client, the scaled transform and the scaled hit test.

#include "lumtar/gui/scalebox.h"

#include "gui/axes.h"
#include "lumtar/gui/propertymap.h"

#include <algorithm>
#include <cmath>

namespace gui {

ScaleBox::ScaleBox() {
    flags |= LayoutPaused;
    auto* inner = new Widget(width, height);
    inner->setTangible(2); // takes no mouse itself, passes it on to its children
    inner->setInternal();
    add(inner, 0);
    client = inner;
    flags &= ~LayoutPaused;
}

void ScaleBox::setScale(float value) {
    if (!(value > 0) || !std::isfinite(value)) return;
    scale = value;
    fitClient();
    updateAutosize();
    updateTransform();
}

void ScaleBox::fitClient() {
    if (client == this) return;
    client->setSize(toPixels(double(width) / scale), toPixels(double(height) / scale));
}

void ScaleBox::setPosition(int newX, int newY) {
    Widget::setPosition(newX, newY);
    updateTransform();
}

void ScaleBox::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    fitClient();
}

Point ScaleBox::getPreferredSize(Point) { return getSize(); }

// A box read from a gui file was sized before it was initialised: its client is fitted here even
// without a "scale", or it would keep the size it was made with and hide the children's hits.
void ScaleBox::initialise(const Root*, const PropertyMap& properties) {
    setScale(properties.getText("scale") ? properties.getFloat("scale", scale) : scale);
}

void ScaleBox::updateAutosize() {
    if (client == this) return;
    if (client->isAutosize() != isAutosize()) client->setAutosize(isAutosize());
    if (!isAutosize()) return;
    const Point preferred = client->getPreferredSize(Point());
    resizeAnchored({toPixels(double(preferred.x) * scale), toPixels(double(preferred.y) * scale)});
}

void ScaleBox::updateTransform() {
    if (!parent) return;
    const Transform& outer = parent->getTransform();
    transform = outer;
    transform.tx = outer.applyX(float(x), float(y));
    transform.ty = outer.applyY(float(x), float(y));
    transform.m0 *= scale;
    transform.m1 *= scale;
    transform.m2 *= scale;
    transform.m3 *= scale;
    updateChildTransforms();
}

Widget* ScaleBox::getWidgetAt(const Point& point, uint32_t typeId, bool takeIntangible, bool takeParts,
                              bool checkBounds) {
    if (checkBounds && (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height)) return nullptr;
    if (!isVisible()) return nullptr;
    const Point scaled(toPixels(point.x / double(scale)), toPixels(point.y / double(scale)));
    return Widget::getWidgetAt(scaled, typeId, takeIntangible, takeParts, false);
}

// A clone is made with a client of its own before the source's children are cloned into it; the
// clone of the source's client takes that one's place, so the public children are found again.
void ScaleBox::copyData(const Widget* source) {
    const ScaleBox* other = cast<ScaleBox>(source);
    if (!other || children.empty() || children.front() != client) return;
    const std::vector<Widget*>& theirs = other->getChildren();
    const auto at = std::find(theirs.begin(), theirs.end(), other->getClient());
    const size_t index = size_t(at - theirs.begin()) + 1; // after this box's own client
    if (at == theirs.end() || index >= children.size()) return;
    delete children.front(); // leaves the list, and stops being the client, as it goes
    partCount = std::min(other->getPartCount(), int32_t(children.size()));
    client = children[index - 1];
    fitClient(); // the source's client had the source's size over its scale, not this box's
}

} // namespace gui
