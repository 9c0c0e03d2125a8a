// gui::Listbox: scrolling, hit tests, mouse and programmatic selection, text rows, the pool of
// row widgets, filling them from rows and writing their controls' values back.
//
// Row arithmetic is done in 64 bits where rows are multiplied by the row height, so that long
// lists cannot overflow it; the row height is never below 1.
//
// Sections: helpers, construction, scrolling, hit tests, selection, text rows, row widgets,
// values of row widgets, hooks.

#include "lumtar/gui/listbox.h"

#include "gui/axes.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/skin.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"

#include <algorithm>
#include <cstring>

namespace gui {

// ---- Helpers ---------------------------------------------------------------------------------

namespace {

// The value of `pressed` that onMouseButton takes for the left button; only a press with this
// value changes the selection.
constexpr int LeftButton = 1;

// x modulo n in 0 to n - 1, also for a negative x.
int wrap(int64_t x, int n) { return int(((x % n) + n) % n); }

// Shows one column value on one widget of a row widget.
void showValue(Widget* widget, const Any& value) {
    // A checkbox takes the value as a bool, false when it holds none, and no other type is tried
    // for it.
    if (Checkbox* box = cast<Checkbox>(widget)) {
        box->setSelected(value.getValue(false));
        return;
    }
    // A string goes to a label's caption, a text box's text or an image's name; an empty string is
    // passed as "" instead of reading text(). Any other widget type ignores it.
    if (const lumtar::String* text = value.cast<lumtar::String>()) {
        const char* characters = text->empty() ? "" : text->text();
        if (Label* label = cast<Label>(widget))
            label->setCaption(characters);
        else if (Textbox* box = cast<Textbox>(widget))
            box->setText(characters);
        else if (Image* image = cast<Image>(widget))
            image->setImage(characters);
        return;
    }
    // Non-string values: an image takes an index (-1 by default), a Spinbox an int (0 by default),
    // a SpinboxFloat a float, each setValue with false as its second argument.
    if (Image* image = cast<Image>(widget))
        image->setImage(value.getValue(-1));
    else if (Spinbox* spin = cast<Spinbox>(widget))
        spin->setValue(value.getValue(0), false);
    else if (SpinboxFloat* spin = cast<SpinboxFloat>(widget))
        spin->setValue(value.getValue(0.0f), false);
}

} // namespace

// Maps a control name to a column. "_item" is 0. "_" plus exactly one character from '0' to 127
// gives that character minus '0', so "_3" is 3 and "_A" is 17. A null name, a name without the
// leading underscore, or one with more than one character after it gives -1; name[2] is only read
// once name[1] is known to be non-zero.
int Listbox::getColumn(const char* name) {
    if (!name) return -1;
    if (std::strcmp(name, "_item") == 0) return 0;
    const auto code = static_cast<unsigned char>(name[0] == '_' ? name[1] : 0);
    if (code < '0' || code > 127 || name[2] != 0) return -1;
    return code - '0';
}

// ---- Construction ----------------------------------------------------------------------------

Listbox::Listbox() = default;

// Pool widgets taken out of the list belong to nobody else; those in it go with the tree.
Listbox::~Listbox() {
    // A widget that still has a parent is left for that parent to delete.
    if (itemTemplate && !itemTemplate->getParent(true)) delete itemTemplate;
    for (Widget* widget : pool)
        if (!widget->getParent(true)) delete widget;
}

void Listbox::initialise(const Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    scrollbar = getTemplateWidget<Scrollbar>("_scroll");
    // Moving the scrollbar moves the row widgets through onScrolled.
    if (scrollbar) scrollbar->eventChanged = Delegate<void(Scrollbar*, int)>(this, &Listbox::onScrolled);
    if (client != this) client->setTangible(2);
    // The list keeps its current multi flag unless the property is given.
    if (properties.getText("multi")) multi = properties.getInt("multi", 0) != 0;

    // The list's own "_item" is preferred to the template's one.
    Widget* item = findWidget("_item");
    if (!item) item = getTemplateWidget("_item");
    if (item) {
        // The template itself never shows a row; the pool's clones of it do.
        item->setVisible(false);
        // Every row is as tall as the template, at least 1 so the divisions by rowHeight are
        // defined.
        rowHeight = std::max(item->getHeight(), 1);
        if (!itemTemplate) {
            // A template already sitting directly in the client is used in place. Otherwise a
            // clone is added to the list, so the template the list uses is always in its own tree.
            if (item->getParent(true) == client) {
                bindEvents(item);
                itemTemplate = item;
            } else if (Widget* copy = item->clone()) {
                add(copy);
                bindEvents(copy);
                itemTemplate = copy;
            }
        }
    }
    // Text rows, with no template, are one font line tall.
    if (!itemTemplate && skin && skin->font)
        rowHeight = std::max(skin->font->getLineHeight(skin->fontSize), 1);

    loadItems(properties);
    // The range depends on the row count, so it is set after loadItems.
    if (scrollbar) updateScrollbar();
    // A clone holds its rows before it has a template to show them with.
    updateItemWidgets(false);
}

// The copy makes row widgets for its own rows: the clones of the source's row widgets, which
// the copy's tree holds at the same places, go.
void Listbox::copyData(const Widget* source) {
    const Listbox* other = cast<Listbox>(source);
    if (!other) return;
    // The copies are gathered first and deleted afterwards, so the search never walks a tree it is
    // changing.
    std::vector<Widget*> stale;
    for (const Widget* row : other->pool)
        if (Widget* copy = findCopyOf(other, row)) stale.push_back(copy);
    for (Widget* copy : stale) delete copy;
    for (unsigned i = 0; i < other->getItemCount(); ++i) addItem(other->getItem(i));
    multi = other->multi;
}

// ---- Scrolling -------------------------------------------------------------------------------

int Listbox::getScroll() const { return scrollbar ? scrollbar->getValue() : 0; }

void Listbox::updateScrollbar() {
    // The product is taken in 64 bits. For example, 100 rows of 20 px give 2000; with a 300 px
    // view the range is 0 to 1700 and the block 0.15. An empty list gets a block of 1.
    const int64_t content = int64_t(getItemCount()) * rowHeight;
    const int view = client->getHeight();
    scrollbar->setRange(0, saturate(std::max<int64_t>(content - view, 0)), 16);
    scrollbar->setBlockSize(content > 0 ? float(double(view) / double(content)) : 1.0f);
}

void Listbox::refreshScrollbar() {
    if (scrollbar) updateScrollbar();
}

bool Listbox::onMouseWheel(int delta) {
    Guard self(this);
    // A positive delta scrolls up by delta steps, saturated so a large delta cannot wrap.
    if (scrollbar)
        scrollbar->setValue(saturate(int64_t(scrollbar->getValue()) - int64_t(delta) * scrollbar->getStep()));
    // Moving the scrollbar refreshes the row widgets, whose handlers may delete the list.
    if (self.alive()) eventMouseWheel(this, delta);
    // The wheel counts as handled only when there is a scrollbar to move.
    return scrollbar != nullptr;
}

// A row above the view goes to the top, one below it to the bottom; one in view stays.
void Listbox::scrollTo(int view, unsigned index) {
    if (!scrollbar) return;
    // Example: with rows 20 px tall, a 100 px view and scroll 0, row 7 has top 140. 140 is more
    // than 80, so the scroll becomes 60 and row 7 fills 80 to 100.
    const int64_t top = int64_t(index) * rowHeight, value = scrollbar->getValue();
    if (top >= value) {
        if (top - value <= view - rowHeight) return;
        scrollbar->setValue(saturate(top - (view - rowHeight)));
    } else {
        scrollbar->setValue(saturate(top));
    }
}

// The two differ only in the view height: the client's absolute rectangle here, its own height in
// scrollToItem.
void Listbox::ensureVisible(unsigned index) { scrollTo(client->getAbsoluteRect().height, index); }
void Listbox::scrollToItem(unsigned index) { scrollTo(client->getHeight(), index); }

void Listbox::onScrolled(Scrollbar*, int) { updateItemWidgets(false); }

void Listbox::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    if (scrollbar) updateScrollbar();
    updateItemWidgets(false);
}

// ---- Hit tests -------------------------------------------------------------------------------

ListItem* Listbox::getItemAt(const Point& point) {
    // Example: with scroll 50, y 15 and rows 20 px tall, (50 + 15) / 20 gives row 3. Rows past the
    // end give null.
    const int64_t row = (int64_t(getScroll()) + point.y) / rowHeight;
    if (row < 0 || row >= int64_t(getItemCount())) return nullptr;
    return &getItem(unsigned(row));
}

int Listbox::getWidgetRow(const Widget* widget) const {
    // Walks up to the ancestor that sits directly in the client, the row widget, and turns its y
    // into a row index. Widgets outside the client give -1.
    for (const Widget* w = widget; w; w = w->getParent(true))
        if (w->getParent(true) == client) return int((int64_t(getScroll()) + w->getPosition().y) / rowHeight);
    return -1;
}

// ---- Selection -------------------------------------------------------------------------------

void Listbox::selectItem(unsigned index, bool fire) {
    Guard self(this);
    if (index < getItemCount()) {
        // A row that is already selected fires nothing.
        if (isSelected(index)) return;
        if (!multi) clearSelection();
        if (!self.alive()) return;
        select(index);
        // The row is looked up again because handlers run by clearSelection or select may have
        // removed it.
        if (self.alive() && fire && eventSelected.isBound() && index < getItemCount())
            eventSelected(this, getItem(index));
    } else {
        // An index out of range, such as -1 from getWidgetRow cast to unsigned, clears the
        // selection and reports an empty item.
        clearSelection();
        ListItem none;
        if (self.alive() && fire) eventSelected(this, none);
    }
}

// Handlers may change the rows or delete the list: each event is fired only while the list and
// its row are still there.
void Listbox::onMouseButton(const Point& point, int pressed, int released) {
    Guard self(this);
    if (pressed == LeftButton) {
        if (const ListItem* row = getItemAt(point)) {
            const unsigned index = unsigned(row->index);
            auto pressedRow = [&] {
                if (self.alive() && index < getItemCount()) eventItemPressed(this, getItem(index));
            };
            if (isSelected(index)) {
                // Pressing a selected row deselects it only in multi mode. In single mode it stays
                // selected and only the pressed event fires.
                if (multi) deselect(index);
                pressedRow();
            } else {
                // Shift extends the selection only in multi mode; every other press starts a new
                // selection.
                if (!(multi && root && root->getKeyModifiers() == Root::ModifierShift)) clearSelection();
                // fire is false so the selected event fires once, from the next line.
                if (self.alive()) selectItem(index, false);
                if (self.alive() && index < getItemCount()) eventSelected(this, getItem(index));
                pressedRow();
            }
        } else if (!multi) {
            // A press below the last row clears a single selection; the event fires only if
            // something was selected.
            const bool had = getSelectionSize() > 0;
            clearSelection();
            ListItem none;
            if (self.alive() && had) eventSelected(this, none);
        }
    }
    // The base handler runs last and is skipped if a handler deleted the list.
    if (self.alive()) Widget::onMouseButton(point, pressed, released);
}

// ---- Text rows -------------------------------------------------------------------------------

int Listbox::getRowState(int listState, unsigned row, const Rect& rowRect, const Point& mouse) const {
    // Only the row under the mouse keeps the list's highlight or pressed state; the others fall
    // back to normal. Selection is then added per row, so a selected row away from the mouse
    // becomes StateNormal + StateSelected.
    int state = listState & ~StateSelected;
    if (state == StateHighlight || state == StatePressed) {
        const bool under = mouse.x >= rowRect.x && mouse.x < rowRect.right() && mouse.y >= rowRect.y &&
                           mouse.y < rowRect.bottom();
        if (!under) state = StateNormal;
    }
    return isSelected(row) ? state + StateSelected : state;
}

void Listbox::draw() {
    if (!isVisible()) return;
    drawSkin();
    Renderer* renderer = root ? root->getRenderer() : nullptr;
    const unsigned count = getItemCount();
    // Rows are drawn as text only when there is no row template.
    if (!itemTemplate && count > 0 && renderer && skin) {
        renderer->pushClipRect(getRect());
        const Transform saved = renderer->transform;
        renderer->transform = client->getTransform();
        Point mouse;
        transform.toLocal(root->getLastMousePoint(), mouse);

        const int states = skin->getStateCount();
        // With 8 skin states, the selected state's text colour is used for the highlight.
        const uint32_t text = skin->getState(states == 8 ? StateSelected : StateNormal).foreColour;
        // The highlight keeps the text's RGB at a low alpha of 0x30.
        const uint32_t highlight = (text & 0x00FFFFFFu) | 0x30000000u;
        const int state = getState();
        const int scroll = getScroll();
        // The first row may be partly scrolled off. Example: scroll 50 and rows 20 px tall give
        // first row 2 at y = -10.
        const int64_t first = scroll / rowHeight;
        int64_t y = first * rowHeight - scroll;
        for (int64_t row = first; row < count && y < height; ++row, y += rowHeight) {
            const Rect rect(0, int32_t(y), width, rowHeight);
            const int rowState = getRowState(state, unsigned(row), rect, mouse);
            if (isSelected(unsigned(row))) renderer->drawRect(rect, highlight);
            // Column 0 is the text; rows without it are left blank.
            if (const char* caption = getItem(unsigned(row)).getText(0))
                renderer->drawSkinText(rect.position(), caption, 0, skin, rowState);
        }
        renderer->transform = saved;
        renderer->popClipRect();
    }
    drawChildren();
}

// ---- Row widgets -----------------------------------------------------------------------------

void Listbox::setItemTemplate(Widget* widget) {
    // The old template is deleted only if it is out of the tree and is not the new one.
    if (itemTemplate && itemTemplate != widget && !itemTemplate->getParent(true)) delete itemTemplate;
    std::vector<Widget*> old = std::move(pool);
    pool.clear();
    // The whole pool goes and the ring restarts, so the forced pass below builds every row widget
    // anew from the new template.
    for (Widget* row : old) delete row;
    ringStart = firstShown = shownCount = 0;
    itemTemplate = widget;
    updateItemWidgets(true);
}

// The widget of visible row r is pool[(ringStart + r - firstShown) mod pool size]. Moving the
// ring start with the first row keeps the widget of every row that stays in view; new widgets
// go in at the ring start, which puts them after the last row shown.
void Listbox::updateItemWidgets(bool force) {
    if (!itemTemplate) return;
    Guard self(this);
    const int scroll = getScroll();
    const int count = int(getItemCount());
    int first = scroll / rowHeight;
    // One extra row covers a partly shown last row. Example: scroll 50, height 100, rows 20 px
    // tall and 30 rows give first 2, end min(150 / 20 + 1, 30) = 8, so 6 rows are shown.
    const int end = int(std::min<int64_t>((int64_t(scroll) + height) / rowHeight + 1, count));
    int shown = std::max(end - first, 0);

    if (int(pool.size()) < shown) {
        std::vector<Widget*> made;
        while (int(pool.size() + made.size()) < shown) {
            Widget* row = itemTemplate->clone();
            // A failed clone stops the growth, and shown is cut to the pool's size.
            if (!row) break;
            if (horizontalMode(row->getAnchor()) == AnchorStretch)
                row->setSize(client->getWidth(), row->getHeight());
            bindEvents(row);
            add(row);
            made.push_back(row);
        }
        // The new widgets go in at the ring start, and the start moves past them so it still names
        // the widget of the first row shown.
        pool.insert(pool.begin() + ringStart, made.begin(), made.end());
        ringStart += int(made.size());
        shown = std::min(shown, int(pool.size()));
    }
    if (shown == 0) first = 0;
    const int size = int(pool.size());
    // Example: a pool of 6, ring start 0 and firstShown 2, scrolled so the first row is 4, give
    // start wrap(0 + 4 - 2, 6) = 2. Rows 4 to 7 keep their widgets, and rows 8 and 9 reuse slots 0
    // and 1, freed by rows 2 and 3.
    const int start = shown == 0 ? 0 : wrap(int64_t(ringStart) + first - firstShown, size);
    auto widgetOf = [&](int64_t row) { return pool[size_t(wrap(start + row - first, size))]; };

    if (force || first != firstShown || shown != shownCount) {
        const int oldFirst = firstShown, oldEnd = firstShown + shownCount;
        ringStart = start;
        firstShown = first;
        shownCount = shown;
        for (int row = first; row < first + shown; ++row) {
            // Without force, only rows new to the view are filled; rows that stay keep their
            // contents.
            if (!force && row >= oldFirst && row < oldEnd) continue;
            Widget* widget = widgetOf(row);
            // A pool widget taken out of the tree by an earlier pass is put back.
            if (!widget->getParent(true)) add(widget);
            if (unsigned(row) < getItemCount()) updateItemWidget(getItem(unsigned(row)), widget);
            // The fill may run handlers that delete the list.
            if (!self.alive()) return;
        }
    }

    // Pool widgets past the rows shown leave the tree but stay in the pool for reuse.
    for (int k = shownCount; k < size; ++k)
        pool[size_t(wrap(int64_t(ringStart) + k, size))]->removeFromParent();
    // Position, visibility and selection are set for every row shown on every call, so a pass
    // without changes still moves widgets with the scroll and shows selection changes.
    for (int row = firstShown; row < firstShown + shownCount; ++row) {
        Widget* widget = widgetOf(row);
        widget->setPosition(0, saturate(int64_t(row) * rowHeight - scroll));
        widget->setVisible(true);
        widget->setSelected(isSelected(unsigned(row)));
    }
}

// ---- Values of row widgets -------------------------------------------------------------------

void Listbox::updateItemWidget(ListItem& item, Widget* widget) {
    // A bound handler replaces the default filling entirely.
    if (eventUpdateItem.isBound()) {
        eventUpdateItem(item, widget);
        return;
    }
    // A row widget with no children or parts shows column 0 on itself.
    if (!widget->getWidget(0) && widget->getPartCount() == 0) {
        showValue(widget, item.getValue(0));
        return;
    }
    auto show = [&](Widget* control) {
        const int column = getColumn(control->getName());
        // A column whose value is empty leaves the control as it is.
        if (column >= 0 && !item.getValue(unsigned(column)).empty())
            showValue(control, item.getValue(unsigned(column)));
    };
    for (int i = 0; Widget* child = widget->getWidget(i); ++i) show(child);
    for (int i = 0; i < widget->getPartCount(); ++i) show(widget->getChildren()[size_t(i)]);
}

void Listbox::bindEvents(Widget* widget) {
    // Each control's change is routed to setItemValue and from there to writeBack.
    if (Button* button = cast<Button>(widget))
        button->eventPressed = [this](Button* control) { setItemValue(control, true); };
    if (Checkbox* box = cast<Checkbox>(widget))
        box->eventChanged = [this](Button* control) { setItemValue(control, control->isSelected()); };
    if (Spinbox* spin = cast<Spinbox>(widget))
        spin->eventChanged = [this](Spinbox* control, int value) { setItemValue(control, value); };
    if (SpinboxFloat* spin = cast<SpinboxFloat>(widget))
        spin->eventChanged = [this](SpinboxFloat* control, float value) { setItemValue(control, value); };
    if (Textbox* box = cast<Textbox>(widget)) {
        // Enter leaves the box for its row; entering it selects the row; leaving it stores the text.
        box->eventCommit = [](Textbox* control) {
            if (Widget* parent = control->getParent()) parent->setFocus();
        };
        box->eventGainedFocus = [this](Widget* control) {
            // Focus on a text box outside every row gives -1, which selectItem treats as out of
            // range and uses to clear the selection.
            selectItem(unsigned(getWidgetRow(control)), true);
        };
        box->eventLostFocus = [this](Widget* control) { onTextLeft(static_cast<Textbox*>(control)); };
    }
    for (int i = 0; Widget* child = widget->getWidget(i); ++i) bindEvents(child);
    // Parts are walked only for plain Widgets, not for any subclass.
    if (widget->getTypeID() == Widget::staticTypeID())
        for (int i = 0; i < widget->getPartCount(); ++i) bindEvents(widget->getChildren()[size_t(i)]);
}

void Listbox::setItemValue(Widget* control, bool value) { writeBack(control, Any(value)); }
void Listbox::setItemValue(Widget* control, int value) { writeBack(control, Any(value)); }
void Listbox::setItemValue(Widget* control, float value) { writeBack(control, Any(value)); }

// The text box's selection goes also when it stands in no row.
void Listbox::onTextLeft(Textbox* box) {
    // The edited event may delete the box, so its selection is cleared only if it survives.
    Guard guard(box);
    writeBack(box, Any(lumtar::String(box->getText())));
    if (guard.alive()) box->select(0, 0, false);
}

// The rows are not refreshed: the control already shows the value.
void Listbox::writeBack(Widget* control, const Any& value) {
    const int row = getWidgetRow(control);
    // A control in no row, or in a row that is gone, is ignored and fires no event.
    if (row < 0 || unsigned(row) >= getItemCount()) return;
    ListItem& item = getItem(unsigned(row));
    // With a custom update handler, no value is stored; only the edited event reports the change.
    if (!eventUpdateItem.isBound()) {
        const int column = getColumn(control->getName());
        if (column >= 0) item.setValue(unsigned(column), value);
    }
    eventItemEdited(this, item, control);
}

// ---- Hooks -----------------------------------------------------------------------------------

void Listbox::itemsChanged() {
    if (scrollbar) updateScrollbar();
    // Rows may hold new contents at the same indices, so every shown row is refilled.
    updateItemWidgets(true);
}

// A pass without force is enough, because it re-sets the selected flag of every shown row.
void Listbox::selectionChanged() { updateItemWidgets(false); }

} // namespace gui
