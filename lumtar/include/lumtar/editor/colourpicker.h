#pragma once
// gui::ColourPicker: picks an RGBA colour with a hue and saturation wheel, a value strip and an
// alpha strip. All of them are icons of one generated image, the icon list "colourpicker", made
// once per gui::Root and shared by every picker of that GUI. The parts are built when a GUI file
// creates the picker (initialise) or at once by the sizing constructor; a drag with the left
// button on a part changes the colour and fires eventChanged.
//
// The wheel is as tall as the picker and square; the strips share the width beside it. A picker
// narrower than tall gets a wheel as wide as the picker and strips of no width.

#include "lumtar/core/delegate.h"
#include "lumtar/core/math.h"
#include "lumtar/gui/widget.h"

namespace gui {

class IconList;
class Image;

class ColourPicker : public Widget {
    LUMTAR_WIDGET_TYPE(ColourPicker, Widget, "ColourPicker")

public:
    using Colour = lumtar::Colour;

    // The side of the generated wheel, in pixels.
    static constexpr int WheelSize = 128;

    ColourPicker();
    ColourPicker(Root* root, int width, int height);
    ~ColourPicker() override;

    // Stores the colour and moves the tints and markers; fires nothing.
    void setColour(const Colour& colour);
    Colour getColour() const { return colour; }
    void setAlphaVisible(bool visible);

    Point getPreferredSize(Point hint) override;
    void initialise(const Root* root, const PropertyMap& properties) override;
    void refreshLayout() override;

    // Generates the image of a wheel of side a with its strips and registers it in the root as
    // the icon list "colourpicker"; the list, null without a renderer.
    static IconList* createImages(Root* root, int a);

    // After a drag changed the colour.
    Delegate<void(const Colour&)> eventChanged;

private:
    void dragWheel(Widget* part, const Point& point, int buttons);
    void dragValue(Widget* part, const Point& point, int buttons);
    void dragAlpha(Widget* part, const Point& point, int buttons);
    void changed(const Colour& colour);

    Colour colour{0, 0, 0, 1};
    Image* wheel = nullptr;
    Image* valueStrip = nullptr;
    Image* alphaStrip = nullptr; // the checker board, holding the alpha ramp
    Image* alphaImage = nullptr;
    Image* wheelMarker = nullptr;
    Image* valueMarker = nullptr;
    Image* alphaMarker = nullptr;
};

} // namespace gui
