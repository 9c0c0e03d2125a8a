#pragma once
// gui::ScaleBox draws and hit-tests its children scaled by one factor: its client, an internal
// widget at (0, 0) that holds the public children, is the box's size divided by the scale, and
// the box's transform carries the scale down to everything inside. The editors zoom with it.

#include "lumtar/gui/widget.h"

namespace gui {

class ScaleBox : public Widget {
    LUMTAR_WIDGET_TYPE(ScaleBox, Widget, "ScaleBox")

public:
    // Scale 1, with its client.
    ScaleBox();

    // A scale that is not a positive number is refused: it would divide the client's size and
    // every hit point by zero (or mirror them).
    void setScale(float scale);
    float getScale() const { return scale; }

    void setPosition(int x, int y) override;
    void setSize(int width, int height) override;
    // The current size.
    Point getPreferredSize(Point hint) override;
    // Reads "scale".
    void initialise(const Root* root, const PropertyMap& properties) override;
    // Gives the client the box's autosize; with it, the box takes the client's preferred size
    // times the scale.
    void updateAutosize() override;
    // The parent's transform moved to the box and scaled.
    void updateTransform() override;
    // The point (box coordinates) divided by the scale, in the client. With the bounds test the
    // right and bottom edges are outside.
    Widget* getWidgetAt(const Point& point, uint32_t typeId, bool takeIntangible, bool takeParts,
                        bool checkBounds) override;
    // The scale is not copied; the clone keeps the source's client in place of its own.
    void copyData(const Widget* source) override;

private:
    // The client's size: the box's divided by the scale.
    void fitClient();

    float scale = 1;
};

} // namespace gui
