// Buttons, check boxes and the icon interface.
//
// Sections: helpers, icon interface, button, check box.

#include "lumtar/gui/button.h"

#include "gui/axes.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"

#include <cmath>

namespace gui {

// ---- Helpers ---------------------------------------------------------------------------------

namespace {

// The engine's key code of the space bar, and the mask of the left mouse button.
constexpr int KeySpace = 75;
// Compared by equality with the pressed and released arguments, so a report that includes other
// buttons together with the left one does not match.
constexpr int LeftButton = 1;

// A point in a widget's coordinates on its rectangle, the far edges included.
bool onWidget(const Widget& widget, const Point& point) {
    // Example: on a widget 100 wide, x = 100 is still on it and x = 101 or x = -1 is not, so a
    // release exactly on the right or bottom edge still counts as a click.
    return point.x >= 0 && point.y >= 0 && point.x <= widget.getWidth() && point.y <= widget.getHeight();
}

} // namespace

// ---- Icon interface --------------------------------------------------------------------------

void IconInterface::bindIcon(Widget* owner, const Root* root, const PropertyMap& properties) {
    // With no "_icon" part in the template, icon stays null, and every setter below then does
    // nothing while the getters give 0 or null.
    icon = owner->getTemplateWidget<Image>("_icon");
    if (icon) icon->initialise(root, properties);
}

void IconInterface::setIcon(IconList* list, int index) {
    if (icon) icon->setIcon(list, index);
}

void IconInterface::setIcon(IconList* list, const char* name) {
    if (icon) icon->setIcon(list, name);
}

void IconInterface::setIcon(int index) {
    if (icon) icon->setImage(index);
}

void IconInterface::setIcon(const char* name) {
    if (icon) icon->setImage(name);
}

// Without an icon part this gives 0, the same as a real image index 0.
int IconInterface::getIcon() const { return icon ? icon->getImage() : 0; }
const char* IconInterface::getIconName() const { return icon ? icon->getImageName() : nullptr; }
IconList* IconInterface::getIconList() const { return icon ? icon->getIconList() : nullptr; }

void IconInterface::setIconColour(uint32_t rgb, float alpha) {
    if (!icon) return;
    // NaN or alpha at or below 0 gives 0 (the negated test is true for NaN), 1 or more gives 255,
    // and anything between is truncated. Example: rgb 0x12345678 with alpha 0.5 becomes
    // 0x7F345678, because rgb's own top byte is dropped.
    const uint32_t byte = !(alpha > 0) ? 0 : alpha >= 1 ? 255 : uint32_t(alpha * 255);
    icon->setColour((rgb & 0x00FFFFFFu) | byte << 24);
    icon->setColourFlags(true, true);
}

// ---- Button ----------------------------------------------------------------------------------

Button::Button(const char* caption) : Label(caption) { setTangible(1); }

// When the template has a "_text" label, the caption lives there and this Label's own caption is
// left as it was; getCaption reads from the same place.
void Button::setCaption(const char* text) {
    if (textPart)
        textPart->setCaption(text);
    else
        Label::setCaption(text);
}

const char* Button::getCaption() const { return textPart ? textPart->getCaption() : Label::getCaption(); }

void Button::draw() {
    if (!isVisible()) return;
    // The skin goes first so the caption is drawn over it.
    drawSkin();
    Label::draw();
}

Point Button::getPreferredSize(Point hint) {
    // Only this Label's own caption is tested, not that of a "_text" part, so a button with parts
    // is always measured as a plain widget.
    if (partCount > 0 || !*Label::getCaption()) return Widget::getPreferredSize(hint);
    return Label::getPreferredSize(hint);
}

// On a template clone the parts are bound by the first initialise, which has no properties, so a
// caption that comes later goes to "_text".
void Button::initialise(const Root* root, const PropertyMap& properties) {
    Label::initialise(root, properties);
    bindIcon(this, root, properties);
    // Looked up again on every initialise, so it becomes null when the template has no "_text"
    // part.
    textPart = getTemplateWidget<Label>("_text");
}

void Button::onMouseButton(const Point& point, int pressed, int released) {
    Guard self(this);
    // Handlers run by the base can delete this button, so nothing here touches members until the
    // guard confirms it still exists.
    Widget::onMouseButton(point, pressed, released);
    if (!self.alive()) return;
    // The click fires on release, not on press, and only with focus and with the pointer still
    // over the button, so dragging off before letting go cancels it.
    if (released == LeftButton && hasFocus() && eventPressed.isBound() && onWidget(*this, point))
        eventPressed(this);
}

// ---- Check box -------------------------------------------------------------------------------

Checkbox::Checkbox(const char* caption) : Button(caption) {}

void Checkbox::setSelected(bool on) {
    if (icon) icon->setImage(on ? checkedIcon : uncheckedIcon);
    Widget::setSelected(on);
}

void Checkbox::setIcons(IconList* list, int checked, int unchecked) {
    // Stored even without an icon part, so later calls to setSelected use them.
    checkedIcon = checked;
    uncheckedIcon = unchecked;
    if (icon) icon->setIcon(list, isSelected() ? checked : unchecked);
}

void Checkbox::setIcons(IconList* list, const char* checked, const char* unchecked) {
    // With a null list the stored indices are left unchanged, but the icon is still set by name.
    if (list) {
        checkedIcon = list->find(checked);
        uncheckedIcon = list->find(unchecked);
    }
    if (icon) icon->setIcon(list, isSelected() ? checked : unchecked);
}

void Checkbox::toggle() {
    Guard self(this);
    setSelected(!isSelected());
    // eventChanged is skipped when a handler run by setSelected deleted the box.
    if (self.alive()) eventChanged(this);
}

void Checkbox::onMouseButton(const Point& point, int pressed, int released) {
    Guard self(this);
    // With drag 0, a left release over the focused box toggles it. With drag above 0, the left
    // press toggles it at once, and moving while the button is held spreads the new state through
    // onMouseMove.
    if (drag == 0 ? released == LeftButton && hasFocus() && onWidget(*this, point) : pressed == LeftButton)
        toggle();
    if (self.alive()) Widget::onMouseButton(point, pressed, released);
}

void Checkbox::onMouseMove(const Point& last, const Point& point, int held) {
    Guard self(this);
    Widget::onMouseMove(last, point, held);
    // Spreads only while a button is held and the pointer has left this box.
    if (self.alive() && drag > 0 && held && !onWidget(*this, point)) spreadTo(point);
}

// The check box under the pointer takes this one's state when both have a common ancestor within
// the drag levels (template levels skipped).
void Checkbox::spreadTo(const Point& point) {
    if (!root) return;
    const float x = transform.applyX(float(point.x), float(point.y));
    const float y = transform.applyY(float(point.x), float(point.y));
    // Rounds to the nearest pixel through floor(v + 0.5): 3.5 gives 4 and -0.5 gives 0, while
    // toPixels saturates values out of range.
    const Point at(toPixels(std::floor(x + 0.5f)), toPixels(std::floor(y + 0.5f)));
    Checkbox* found =
        cast<Checkbox>(root->getRootWidget()->getWidgetAt(at, staticTypeID(), false, true, true));
    // A box that already has the same state is left alone and fires no event.
    if (!found || found->isSelected() == isSelected()) return;
    const Widget* mine = this;
    const Widget* theirs = found;
    // Both chains climb one level per step, up to drag levels. Example: with drag 2, boxes in two
    // rows of the same panel meet at the panel after the second step, so the state spreads; with
    // drag 1 they do not.
    for (int level = 0; level < drag && mine && mine != theirs; ++level) {
        mine = mine->getParent();
        theirs = theirs->getParent();
    }
    if (!mine || mine != theirs) return;
    Guard guard(found);
    found->setSelected(isSelected());
    if (guard.alive()) found->eventChanged(found);
}

void Checkbox::onKey(int code, uint16_t, int) {
    // Other keys are ignored and are not passed on to the base.
    if (code == KeySpace && hasFocus()) toggle();
}

void Checkbox::initialise(const Root* root, const PropertyMap& properties) {
    Button::initialise(root, properties);
    if (icon && root) {
        // The names are looked up in the icon part's list, which is why both icon and root are
        // needed.
        if (const char* name = properties.getText("icon"))
            checkedIcon = root->findImage(icon->getIconList(), name);
        if (const char* name = properties.getText("nicon"))
            uncheckedIcon = root->findImage(icon->getIconList(), name);
    }
    // Without a "drag" property, the current value is kept.
    if (properties.getText("drag")) drag = properties.getInt("drag", 0);
    const bool checked = properties.getText("checked") ? properties.getInt("checked", 0) != 0 : isSelected();
    // Runs even when "checked" is absent, so the icon matches the kept state.
    setSelected(checked);
}

void Checkbox::copyData(const Widget* source) {
    Label::copyData(source);
    // Label data is copied for any source. The three check box fields are copied only when the
    // source is itself a Checkbox.
    const Checkbox* other = cast<Checkbox>(source);
    if (!other) return;
    drag = other->drag;
    checkedIcon = other->checkedIcon;
    uncheckedIcon = other->uncheckedIcon;
}

} // namespace gui
