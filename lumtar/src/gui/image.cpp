// gui::Image: choosing the picture, drawing it and sizing to it.

#include "lumtar/gui/image.h"

#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include <cstdio>

namespace gui {

namespace {
// Converts the "angle" property, given in degrees, into the radians kept in angle.
constexpr float RadiansPerDegree = 0.0174532f;
}

Image::Image() : Widget() { flags |= InheritState; }

Image::Image(int newWidth, int newHeight) : Image() { setSize(newWidth, newHeight); }

Image::Image(Root* owner, const char* imageName) {
    setRoot(owner);
    setImage(imageName);
    setAutosize(true);
    setAutosize(false);
}

Image::Image(IconList* list, const char* iconName) {
    iconList = list;
    setImage(iconName);
    setAutosize(true);
    setAutosize(false);
}

// An icon list, when set, takes precedence over the root's images; without either, the index is
// left unchanged.
void Image::setImage(const Root* images, const char* name) {
    int found;
    if (iconList) {
        found = iconList->find(name);
    } else if (!images) {
        std::printf("Error: Trying to set image with no root set\n");
        return;
    } else {
        found = images->findImage(name);
    }
    setImage(found);
}

// A negative index means no picture: draw skips it and preferredSize keeps the current size.
void Image::setImage(int newIndex) {
    index = newIndex;
    updateAutosize();
}

void Image::setIcon(IconList* list, int newIndex) {
    iconList = list;
    setImage(newIndex);
}

void Image::setIcon(IconList* list, const char* name) {
    iconList = list;
    setImage(name);
}

const char* Image::getImageName() const {
    if (index < 0) return "";
    if (iconList) {
        const IconList::Icon* icon = iconList->getIcon(index);
        return icon ? icon->name : "";
    }
    // Without an icon list the name comes from the root's renderer; with no root the result is
    // null rather than an empty string.
    if (!root) return nullptr;
    const Renderer* renderer = root->getRenderer();
    return renderer ? renderer->getImageName(index) : "";
}

void Image::draw() {
    if (!isVisible()) return;
    Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (index >= 0 && renderer) {
        Rect rect = getRect();
        // With a skin, the state colour combined with the widget colour replaces the tint, and the
        // state's text offset shifts the picture as it would a caption.
        uint32_t tint = colour;
        if (skin) {
            const Skin::State& state = skin->getState(getState());
            rect.x += state.textOffset.x;
            rect.y += state.textOffset.y;
            tint = applyColour(state.foreColour, colour, flags);
        }
        // Only plain images get a separate opacity, from the top byte of colour: 0x80 gives
        // 128/255, about 0.5.
        if (iconList)
            renderer->drawIcon(iconList, index, rect, angle, tint);
        else
            renderer->drawImage(index, rect, angle, tint, float(colour >> 24) / 255.0f);
    }
    if (!children.empty()) drawChildren();
}

Point Image::getPreferredSize(Point) { return preferredSize(root); }

// An axis the anchor stretches keeps the widget's extent and the other takes the picture's aspect,
// unless both are stretched. A picture without area keeps its size.
Point Image::preferredSize(const Root* images) {
    // Without autosize, a picture or a source of sizes, the current size stands.
    if (!isAutosize() || index < 0 || (!images && !iconList)) return getSize();
    Point size;
    if (iconList) {
        size = iconList->getRect(index).size();
    } else if (const Renderer* renderer = images->getRenderer()) {
        size = renderer->getImageSize(index);
    }
    if (anchor == AnchorStretchBoth || size.x <= 0 || size.y <= 0) return size;
    // E.g. a 64x32 picture in a widget 200 wide stretched horizontally gets height 32*200/64 =
    // 100; the 64-bit product keeps large sizes from overflowing.
    if (horizontalMode(anchor) == AnchorStretch) size.y = int32_t(int64_t(size.y) * width / size.x);
    // The size.y check guards the division when the line above rounded the height down to zero.
    if (verticalMode(anchor) == AnchorStretch && size.y > 0)
        size.x = int32_t(int64_t(size.x) * height / size.y);
    return size;
}

void Image::initialise(const Root* owner, const PropertyMap& properties) {
    Widget::initialise(owner, properties);
    // Angle changes only when the property exists, so a missing one keeps the current value.
    if (properties.getText("angle")) angle = properties.getFloat("angle", 0) * RadiansPerDegree;
    if (!owner) return;
    // The group is read before the image, so the image name is looked up in that group's icon
    // list.
    if (const char* group = properties.getText("group")) iconList = owner->getIconList(group);
    if (const char* image = properties.getText("image")) {
        index = owner->findImage(iconList, image);
        updateAutosize();
    }
    if (isAutosize() && index >= 0) resizeAnchored(preferredSize(owner));
}

void Image::copyData(const Widget* source) {
    // Only the picture source, index and angle are copied; nothing happens when cast yields null.
    const Image* other = cast<Image>(source);
    if (!other) return;
    iconList = other->iconList;
    index = other->index;
    angle = other->angle;
}

} // namespace gui
