#pragma once
// Buttons and check boxes, and the icon interface they share with windows.
//
// gui::Button is a label that takes the mouse itself (its template parts never do), draws its
// skin under its caption and fires eventPressed when the left button is released over it, edges
// included, while it has the focus. A button built from a template shows its caption in its
// "_text" part and its icon in its "_icon" part, when it has them.
//
// gui::Checkbox is a button whose checked state is its selected flag. A click or Space toggles it
// and fires eventChanged; it can show one icon checked and another unchecked. With drag spreading
// on, it toggles on the press, and dragging from it over check boxes near it (siblings for one
// level, cousins for two ...) gives them its new state. Setting the state from code fires nothing.
//
// Sections: icon interface, button, check box.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/label.h"

#include <cstdint>

namespace gui {

class IconList;
class Image;

// ---- Icon interface -----------------------------------------------------------------------------

// The icon of a widget: its template part "_icon", when that is an image. Every operation does
// nothing without one.
class IconInterface {
public:
    // Binds the owner's "_icon" part and configures it with the owner's own properties ("image",
    // "group", "angle").
    void bindIcon(Widget* owner, const Root* root, const PropertyMap& properties);

    void setIcon(IconList* list, int index);
    void setIcon(IconList* list, const char* name);
    void setIcon(int index);
    void setIcon(const char* name);
    // The icon's index, 0 without an icon image.
    int getIcon() const;
    // As Image's; null without an icon image.
    const char* getIconName() const;
    IconList* getIconList() const;
    // The icon drawn in this colour (0xRRGGBB) and opacity (0 to 1) instead of its skin's.
    void setIconColour(uint32_t rgb, float alpha);

    Image* getIconImage() const { return icon; }

protected:
    Image* icon = nullptr; // the part "_icon"
};

// ---- Button ------------------------------------------------------------------------------------

class Button : public Label, public IconInterface {
    LUMTAR_WIDGET_TYPE(Button, Label, "Button")

public:
    explicit Button(const char* caption = "");

    // A completed left click.
    Delegate<void(Button*)> eventPressed;

    // The caption of the "_text" part when the button has one.
    void setCaption(const char* text) override;
    const char* getCaption() const override;
    Label* getTextPart() const { return textPart; }

    void draw() override;
    // The plain widget's (children or layout) for a button with parts or without a caption of
    // its own; else the label's.
    Point getPreferredSize(Point hint) override;
    // The label's properties, then binds "_icon" and "_text".
    void initialise(const Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& point, int pressed, int released) override;

protected:
    Label* textPart = nullptr; // the part "_text"
};

// ---- Check box ---------------------------------------------------------------------------------

class Checkbox : public Button {
    LUMTAR_WIDGET_TYPE(Checkbox, Button, "Checkbox")

public:
    explicit Checkbox(const char* caption = "");

    // The user changed the state; the check box is passed.
    Delegate<void(Button*)> eventChanged;

    // Checks or unchecks, showing the icon of the new state, without an event.
    void setSelected(bool on) override;
    // The icons shown checked and unchecked, by index or by name in the list.
    void setIcons(IconList* list, int checked, int unchecked);
    void setIcons(IconList* list, const char* checked, const char* unchecked);
    int getCheckedIcon() const { return checkedIcon; }
    int getUncheckedIcon() const { return uncheckedIcon; }
    // Ancestor levels drag spreading reaches; 0 turns it off.
    void setDrag(int levels) { drag = levels; }
    int getDrag() const { return drag; }

    void onMouseButton(const Point& point, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& point, int held) override;
    void onKey(int code, uint16_t character, int modifiers) override;
    // The button's properties, then "icon" and "nicon" (with an icon part), "drag" and "checked".
    void initialise(const Root* root, const PropertyMap& properties) override;
    void copyData(const Widget* source) override;

private:
    // The state the other way round, then eventChanged.
    void toggle();
    // Gives the state to a check box under a point outside this one, when the two meet within the
    // drag levels.
    void spreadTo(const Point& point);

    int drag = 0;
    int checkedIcon = -1;
    int uncheckedIcon = -1;
};

} // namespace gui
