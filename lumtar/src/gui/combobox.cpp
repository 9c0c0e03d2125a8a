// gui::Combobox: opening and closing the list, choosing a row, the text part and the parts'
// bindings.
//
// Sections: construction, the list, choosing, text part, overrides.

#include "lumtar/gui/combobox.h"

#include "lumtar/gui/label.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"

#include <algorithm>

namespace gui {

namespace {

// The tallest an open list grows, and its height when there are no rows.
constexpr int MaxListHeight = 800;
constexpr int EmptyListHeight = 20;

} // namespace

// ---- Construction ----------------------------------------------------------------------------

Combobox::Combobox() = default;

// An open list stands in the root widget, which would otherwise keep it without an owner; a
// closed one goes with the combobox's children.
Combobox::~Combobox() {
    if (!list || !listSeen->alive()) return;
    for (const Widget* w = list->getParent(true); w; w = w->getParent(true))
        if (w == this) return;
    list->removeFromParent();
    delete list;
}

void Combobox::initialise(const Root* root, const PropertyMap& properties) {
    Widget::initialise(root, properties);
    list = getTemplateWidget<Listbox>("_list");
    listSeen = std::make_unique<Widget::Guard>(list);
    if (list) {
        list->setMultiSelect(false);
        list->eventSelected = Delegate<void(Listbox*, ListItem&)>(this, &Combobox::onListSelected);
        list->eventMouseUp = Delegate<void(Widget*, const Point&, int)>(this, &Combobox::onListReleased);
        list->eventLostFocus = Delegate<void(Widget*)>(this, &Combobox::onPartLostFocus);
        list->setVisible(false);
    }

    textPart = getTemplateWidget("_text");
    if (Textbox* box = cast<Textbox>(textPart)) {
        box->eventChanged = Delegate<void(Textbox*, const char*)>(this, &Combobox::onTextEdited);
        box->eventCommit = Delegate<void(Textbox*)>(this, &Combobox::onTextCommitted);
        const char* text = properties.getText("text");
        box->setText(text ? text : "");
    }

    Widget* button = getTemplateWidget("_button");
    if (!button) button = client;
    button->eventMouseDown = Delegate<void(Widget*, const Point&, int)>(this, &Combobox::onToggle);
    button->eventLostFocus = Delegate<void(Widget*)>(this, &Combobox::onPartLostFocus);

    loadItems(properties);
}

void Combobox::copyData(const Widget* source) {
    const Combobox* other = cast<Combobox>(source);
    if (!other) return;
    for (unsigned i = 0; i < other->getItemCount(); ++i) addItem(other->getItem(i));
}

// ---- The list --------------------------------------------------------------------------------

bool Combobox::isOpen() const { return list && root && list->getParent(true) == root->getRootWidget(); }

// The list goes to the root widget at the place it had on screen, as tall as its rows up to a
// limit and the room below its top.
void Combobox::showList() {
    if (!list || !root) return;
    list->shareItems(this);
    const Rect place = list->getAbsoluteRect();
    Widget* top = root->getRootWidget();
    top->add(list);
    list->setPosition(place.x, place.y);

    const int64_t content = int64_t(list->getItemHeight()) * list->getItemCount();
    const int wanted = content == 0 ? EmptyListHeight : int(std::min<int64_t>(content, MaxListHeight));
    const int room = std::max(top->getHeight() - list->getPosition().y, 0);
    list->setSize(list->getWidth(), std::min(wanted, room));

    Guard self(this);
    list->setVisible(true);
    if (self.alive()) eventOpened(this, list);
}

// The list goes back into the combobox where it stands relative to it.
void Combobox::hideList() {
    if (!list) return;
    list->setVisible(false);
    if (!isOpen()) return;
    const Rect mine = getAbsoluteRect(), its = list->getAbsoluteRect();
    list->removeFromParent();
    add(list, its.x - mine.x, its.y - mine.y);
}

void Combobox::toggleList() {
    if (isOpen() && list->isVisible())
        hideList();
    else
        showList();
}

void Combobox::onToggle(Widget*, const Point&, int) { toggleList(); }
void Combobox::onListReleased(Widget*, const Point&, int) { hideList(); }
void Combobox::onPartLostFocus(Widget*) { onLostFocus(); }

void Combobox::onLostFocus() {
    if (list && !list->hasFocus()) hideList();
}

// ---- Choosing --------------------------------------------------------------------------------

void Combobox::onListSelected(Listbox*, ListItem& row) {
    Guard self(this);
    const int index = row.index;
    selectItem(index, false);
    if (!self.alive()) return;
    if (index >= 0 && unsigned(index) < getItemCount()) {
        eventSelected(this, getItem(unsigned(index)));
    } else {
        ListItem none;
        eventSelected(this, none);
    }
}

void Combobox::selectItem(int index, bool fire) {
    Guard self(this);
    clearSelection();
    if (!self.alive()) return;
    if (index >= 0) select(unsigned(index));
    if (!self.alive()) return;
    const char* text = getSelectionSize() ? getItem(getSelection()[0]).getText(0) : nullptr;
    setText(text ? text : "");
    if (fire && index >= 0 && unsigned(index) < getItemCount()) eventSelected(this, getItem(unsigned(index)));
}

// ---- Text part -------------------------------------------------------------------------------

void Combobox::setText(const char* text) {
    if (Label* label = cast<Label>(textPart))
        label->setCaption(text);
    else if (Textbox* box = cast<Textbox>(textPart))
        box->setText(text);
}

const char* Combobox::getText() const {
    if (const Label* label = cast<Label>(textPart)) return label->getCaption();
    if (const Textbox* box = cast<Textbox>(textPart)) return box->getText();
    if (!getSelectionSize()) return nullptr;
    return getItem(getSelection()[0]).getText(0);
}

// Typing is a choice of its own: the list closes and no row stays chosen.
void Combobox::onTextEdited(Textbox*, const char* text) {
    Guard self(this);
    hideList();
    if (self.alive()) clearSelection();
    if (self.alive()) eventTextChanged(this, text);
}

void Combobox::onTextCommitted(Textbox*) { eventCommit(this); }

// ---- Overrides -------------------------------------------------------------------------------

void Combobox::setPosition(int newX, int newY) {
    hideList();
    Widget::setPosition(newX, newY);
}

void Combobox::setVisible(bool on) {
    Widget::setVisible(on);
    hideList();
}

void Combobox::itemsChanged() {
    if (list) list->refreshScrollbar();
}

} // namespace gui
