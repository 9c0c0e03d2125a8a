// Tabbed panes and collapse panes.

#include "lumtar/gui/tabbedpane.h"

#include "lumtar/gui/button.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/skin.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace gui {

// ---- Tabbed pane -------------------------------------------------------------------------------

int TabbedPane::tabOffset() const { return tabTemplate && strip && tabTemplate->getParent(true) == strip; }

// The pages are the container's children after its parts.
int TabbedPane::getPageCount() const {
    const Widget* holder = container();
    return int(holder->getChildren().size()) - holder->getPartCount();
}

Widget* TabbedPane::getPage(int index) const {
    if (index < 0 || index >= getPageCount()) return nullptr;
    const Widget* holder = container();
    return holder->getChildren()[size_t(holder->getPartCount() + index)];
}

// Unnamed pages never match, and the first page with the name wins.
int TabbedPane::getPageIndex(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < getPageCount(); ++i) {
        const Widget* page = getPage(i);
        if (*page->getName() && std::strcmp(page->getName(), name) == 0) return i;
    }
    return -1;
}

const char* TabbedPane::getPageName(int index) const {
    const Widget* page = getPage(index);
    return page ? page->getName() : nullptr;
}

// Tab i is the strip's part at i plus tabOffset, which is 1 while the hidden tab template sits in
// the strip and 0 otherwise. Anything that is not a Button yields null.
Button* TabbedPane::getTab(int index) const {
    if (!strip || index < 0 || index >= getPageCount()) return nullptr;
    const int part = index + tabOffset();
    return part < strip->getPartCount() ? cast<Button>(strip->getChildren()[size_t(part)]) : nullptr;
}

Widget* TabbedPane::addPage(const char* name, Widget* page, int index) {
    const std::string pageName = name ? name : ""; // may point into the page's own name
    // A negative index appends the page, and a null page is replaced by a new empty widget.
    if (index < 0) index = getPageCount();
    if (!page) page = new Widget();

    // A pane that is its own container may have a page as its client: pages go into the pane.
    Widget* holder = container();
    Widget* shown = client;
    // The client is pointed at the holder for the add and then restored, so the page lands in the
    // holder rather than inside the page being shown.
    client = holder;
    if (holder == this)
        Widget::add(page, index);
    else
        holder->add(page, index);
    client = shown;

    page->setPosition(0, 0);
    page->setSize(holder->getWidth(), holder->getHeight());
    page->setAnchor(AnchorStretchBoth);
    page->setName(pageName.c_str());
    // Only a page whose index matches the current selection starts visible.
    page->setVisible(page->getIndex() == current);
    if (!tabTemplate || !strip) return page;

    auto* tab = cast<Button>(tabTemplate->clone());
    if (!tab) return page;
    tab->setCaption(pageName.c_str());
    tab->eventPressed = Delegate<void(Button*)>(this, &TabbedPane::onTabPressed);
    tab->setVisible(true);
    // The tab goes into the strip's part slot that matches its page, and it is selected exactly
    // when its page is shown.
    tab->setSelected(page->isVisible());
    strip->add(tab, page->getIndex() + tabOffset());
    if (sizeTabsToCaptions) {
        const Skin* skin = tab->getSkin();
        if (skin && skin->font) {
            // An empty caption is measured as "X", so the tab keeps a width; the tab is the text
            // width plus 6.
            const Point text = skin->font->measure(pageName.empty() ? "X" : pageName.c_str(), skin->fontSize);
            tab->setSize(text.x + 6, tab->getHeight());
        }
    }
    layoutTabs();
    return page;
}

// Visible strip parts are laid out side by side from the template's position. Hidden ones, such as
// the template, take no room.
void TabbedPane::layoutTabs() {
    if (!strip || !tabTemplate) return;
    Point at = tabTemplate->getPosition();
    for (int i = 0; i < strip->getPartCount(); ++i) {
        Widget* tab = strip->getChildren()[size_t(i)];
        if (!tab->isVisible()) continue;
        tab->setPosition(at.x, at.y);
        at.x += tab->getWidth();
    }
}

// Selecting the current page, or an index out of range, does nothing.
void TabbedPane::selectPage(int index) {
    if (index == current || index < 0 || index >= getPageCount()) return;
    if (Widget* page = getPage(current)) page->setVisible(false);
    if (Button* tab = getTab(current)) tab->setSelected(false);
    Widget* page = getPage(index);
    page->setVisible(true);
    if (Button* tab = getTab(index)) tab->setSelected(true);
    current = index;
    // The shown page becomes the client, and the event fires only after pages and tabs are
    // updated.
    client = page;
    if (eventPageChanged.isBound()) eventPageChanged(this);
}

void TabbedPane::removePage(int index, bool deletePage) {
    Widget* page = getPage(index);
    if (!page) return;
    // The pane's client must not outlive the page it shows.
    if (client == page) client = container();
    Widget* holder = container();
    if (holder == this)
        Widget::remove(page);
    else
        holder->remove(page);
    if (deletePage) delete page;
    if (strip && tabTemplate) {
        // The tab is found by the same part slot that getTab uses, before the tabs are laid out
        // again.
        const int part = index + tabOffset();
        if (part < strip->getPartCount()) delete strip->getChildren()[size_t(part)];
    }
    layoutTabs();
}

void TabbedPane::onTabPressed(Button* button) {
    const Widget* tab = button;
    while (tab && tab->getParent(true) != strip) tab = tab->getParent(true);
    if (tab) selectPage(tab->getPartIndex() - tabOffset());
}

void TabbedPane::initialise(const Root*, const PropertyMap& properties) {
    strip = getTemplateWidget("_tabstrip");
    pages = getTemplateWidget("_client");
    tabTemplate = getTemplateWidget<Button>("_tab");
    // The template stays hidden, so layoutTabs skips it and it only serves for cloning.
    if (tabTemplate) tabTemplate->setVisible(false);
    client = container();

    if (strip) {
        // Every Button part already in the strip is bound, including the template.
        for (int i = 0; i < strip->getPartCount(); ++i)
            if (auto* tab = cast<Button>(strip->getChildren()[size_t(i)]))
                tab->eventPressed = Delegate<void(Button*)>(this, &TabbedPane::onTabPressed);
    }
    // "tab" names a page, or else is read as a number; text that is neither reads as 0.
    if (const char* tab = properties.getText("tab")) {
        const int named = getPageIndex(tab);
        selectPage(named >= 0 ? named : std::atoi(tab));
    } else {
        // Without the property, current is set to 0 and no page is shown or hidden here.
        current = 0;
    }
}

void TabbedPane::add(Widget* child, int index) {
    // Once there is a pages part, any non-internal child becomes a page named after itself.
    if (pages && child && !child->isInternal())
        addPage(child->getName(), child, index);
    else
        Widget::add(child, index);
}

void TabbedPane::setSize(int newWidth, int newHeight) {
    // The client is swapped to the container for the base resize, then restored.
    Widget* shown = client;
    client = container();
    Widget::setSize(newWidth, newHeight);
    client = shown;
}

// ---- Collapse pane -----------------------------------------------------------------------------

void CollapsePane::setCaption(const char* text) {
    // Does nothing without a header.
    if (header) header->setCaption(text);
}

// Gives an empty caption without a header.
const char* CollapsePane::getCaption() const { return header ? header->getCaption() : ""; }

void CollapsePane::setChecked(bool on) {
    if (check) check->setSelected(on);
}

// False when there is no check part.
bool CollapsePane::isChecked() const { return check && check->isSelected(); }

void CollapsePane::onCheckChanged(Button*) {
    if (eventCheckChanged.isBound()) eventCheckChanged(this, isChecked());
}

void CollapsePane::initialise(const Root*, const PropertyMap& properties) {
    Widget* part = getTemplateWidget("_client");
    // Without a "_client" part the pane is its own client, and setExpanded then only records the
    // flag.
    client = part ? part : this;
    header = getTemplateWidget<Button>("_header");
    check = getTemplateWidget<Checkbox>("_check");
    statePart = getTemplateWidget("_state");

    // Only one trigger is bound: a tangible state checkbox, else a header that is a checkbox
    // through its change event, else a plain header through its press event.
    const Delegate<void(Button*)> toggler(this, &CollapsePane::onToggle);
    auto* stateBox = cast<Checkbox>(statePart);
    if (stateBox && stateBox->isTangible())
        stateBox->eventChanged = toggler;
    else if (auto* headerBox = cast<Checkbox>(header))
        headerBox->eventChanged = toggler;
    else if (header)
        header->eventPressed = toggler;
    if (check) check->eventChanged = Delegate<void(Button*)>(this, &CollapsePane::onCheckChanged);

    if (const char* caption = properties.getText("caption")) setCaption(caption);
    // The anchor is saved before setExpanded, which may change it when collapsing.
    savedAnchor = anchor;
    // A nonzero "collapsed" property starts the pane collapsed.
    setExpanded(properties.getInt("collapsed", 0) == 0);
}

void CollapsePane::setExpanded(bool open) {
    collapsed = !open;
    if (client == this) return;
    // The client's layout is paused across the resize and resumed at the end.
    client->pauseLayout();
    if (open) {
        // The client is unanchored while the pane resizes, so it does not stretch along. On each
        // axis the saved anchor stretches, the current size is kept; otherwise the pane is sized
        // to the client rect's far edge.
        client->setAnchor(0);
        const Rect inner = getClientRect();
        const int newWidth = horizontalMode(savedAnchor) == AnchorStretch ? width : inner.right();
        const int newHeight = verticalMode(savedAnchor) == AnchorStretch ? height : inner.bottom();
        setSize(newWidth, newHeight);
        client->setAnchor(AnchorStretchBoth);
        if (savedAnchor) setAnchor(savedAnchor);
    } else if (header) {
        // A pane stretched both ways drops to AnchorStretch, so the vertical test below fails and
        // the height shrinks to the header's bottom.
        client->setAnchor(0);
        savedAnchor = anchor;
        if (anchor == AnchorStretchBoth) setAnchor(AnchorStretch);
        int newWidth = header->getRect().right();
        int newHeight = header->getRect().bottom();
        // Along a stretched axis the pane keeps its size, and the client stays anchored along that
        // axis.
        if (horizontalMode(savedAnchor) == AnchorStretch) {
            newWidth = width;
            client->setAnchor(AnchorStretch);
        }
        if (verticalMode(anchor) == AnchorStretch) {
            newHeight = height;
            client->setAnchor(AnchorStretch << 4);
        }
        // Without a header, collapsing only hides the client and resizes nothing.
        setSize(newWidth, newHeight);
    }
    client->setVisible(open);
    client->resumeLayout(true);
    if (statePart) statePart->setSelected(open);
    // The owner is laid out again because this pane's size may have changed.
    if (Widget* owner = getParent()) owner->refreshLayout();
}

void CollapsePane::updateAutosize() {
    // Skipped while collapsed, so autosizing does not grow the pane back.
    if (collapsed) return;
    const Point before = getSize();
    Widget::updateAutosize();
    // The owner is laid out only when the size actually changed.
    if (getSize() != before)
        if (Widget* owner = getParent()) owner->refreshLayout();
}

void CollapsePane::onChildChanged(Widget* child) {
    // While collapsed, a child's change only lays this pane out again, unless layout is paused.
    if (!collapsed)
        Widget::onChildChanged(child);
    else if (!isLayoutPaused())
        refreshLayout();
}

void CollapsePane::copyData(const Widget* source) {
    if (const auto* other = cast<CollapsePane>(source)) {
        savedAnchor = other->savedAnchor;
        collapsed = other->collapsed;
    }
}

} // namespace gui
