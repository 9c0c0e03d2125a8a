#pragma once
// gui::Image shows one picture: an icon of a gui::IconList, or, without a list, an image
// registered in its root's renderer, stretched over the widget, turned by an angle about its
// centre and tinted by the widget colour (its alpha byte included). A negative index shows
// nothing but the children. With autosize the widget takes the picture's size; an axis its anchor
// stretches keeps its extent and the other follows the picture's aspect.

#include "lumtar/gui/widget.h"

namespace gui {

class IconList;

class Image : public Widget {
    LUMTAR_WIDGET_TYPE(Image, Widget, "Image")

public:
    // Index 0 of no list, drawn in its parent's state.
    Image();
    Image(int width, int height);
    // The image or icon of that name, at its size.
    Image(Root* root, const char* imageName);
    Image(IconList* list, const char* iconName);

    // By name: the icon of the list (-1 when it has none of that name); without a list, the
    // root's renderer image of that name, loaded from the data folders when there is none. Without
    // list and root prints "Error: Trying to set image with no root set" and changes nothing. The
    // form without root uses the widget's own.
    void setImage(const Root* root, const char* name);
    void setImage(const char* name) { setImage(root, name); }
    void setImage(int index);
    void setIcon(IconList* list, int index);
    void setIcon(IconList* list, const char* name);

    int getImage() const { return index; }
    IconList* getIconList() const { return iconList; }
    // The icon's or the renderer image's name, "" for a negative index; null without list and
    // root.
    const char* getImageName() const;
    void setAngle(float radians) { angle = radians; }
    float getAngle() const { return angle; }

    void draw() override;
    Point getPreferredSize(Point hint) override;
    // Reads "angle" (degrees), and with a root "group" (icon list) and "image" (Root::findImage).
    void initialise(const Root* root, const PropertyMap& properties) override;
    void copyData(const Widget* source) override;

private:
    // The preferred size with the images of the given root.
    Point preferredSize(const Root* images);

    IconList* iconList = nullptr; // not owned
    int index = 0;
    float angle = 0; // radians
};

} // namespace gui
