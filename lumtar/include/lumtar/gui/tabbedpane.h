#pragma once
// Panes that show part of their contents.
//
// gui::TabbedPane holds pages of which one is shown, with a tab button per page in its tab strip
// ("_tabstrip"). The pages are the public children of the page container, its "_client" part or
// the pane itself; each tab is a clone of the hidden "_tab" button, an internal part of the strip
// (after the template when the template lies in the strip). The shown page is the pane's client,
// so the generic child operations act on it; adding a child adds a page.
//
// gui::CollapsePane shows a header ("_header") above a client ("_client") that the user folds
// away by pressing the header, or by the state part ("_state") when that is a check box of its
// own. Folded, the pane shrinks to its header, or only vertically when it stretches across; its
// anchor comes back when it opens. An optional check box in the header ("_check") reports its
// changes through eventCheckChanged.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/widget.h"

namespace gui {

class Button;
class Checkbox;

class TabbedPane : public Widget {
    LUMTAR_WIDGET_TYPE(TabbedPane, Widget, "TabbedPane")

public:
    TabbedPane() = default;

    // Another page was selected.
    Delegate<void(TabbedPane*)> eventPageChanged;

    // A page of the name (a new plain widget for null) joins at the index (the end when negative),
    // filling the container, with its tab; returns it.
    Widget* addPage(const char* name, Widget* page = nullptr, int index = -1);
    // Hides the shown page and shows that one; nothing for the current index or one out of range.
    void selectPage(int index);
    void selectPage(const char* name) { selectPage(getPageIndex(name)); }
    // Takes the page and its tab out (deleting the page when asked); the current index stays, so
    // the page that takes the place of the shown one stays hidden until one is selected.
    void removePage(int index, bool deletePage = true);
    void removePage(const char* name, bool deletePage = true) { removePage(getPageIndex(name), deletePage); }

    // The page's tab; null without a strip or out of range.
    Button* getTab(int index) const;
    // The first page of that name, else -1.
    int getPageIndex(const char* name) const;
    Widget* getPage(int index) const;
    Widget* getPage(const char* name) const { return getPage(getPageIndex(name)); }
    int getPageCount() const;
    Widget* getCurrentPage() const { return getPage(current); }
    int getCurrentIndex() const { return current; }
    // Null out of range.
    const char* getPageName(int index) const;
    const char* getCurrentPageName() const { return getPageName(current); }
    // Places the visible tabs side by side from the template's position.
    void layoutTabs();

    // Binds "_tabstrip", "_client" and "_tab", then selects the page "tab" names (by name, else
    // by number); without one the first page is current.
    void initialise(const Root* root, const PropertyMap& properties) override;
    // A page, once there is a container.
    void add(Widget* child, int index) override;
    using Widget::add;
    // Pages in a pane that is its own container follow it too.
    void setSize(int width, int height) override;

private:
    Widget* container() const { return pages ? pages : const_cast<TabbedPane*>(this); }
    // 1 when the template is the strip's first part.
    int tabOffset() const;
    void onTabPressed(Button* button);

    Button* tabTemplate = nullptr; // the part "_tab", hidden
    Widget* strip = nullptr;       // the part "_tabstrip"
    Widget* pages = nullptr;       // the part "_client", or null for the pane itself
    int current = -1;
    bool sizeTabsToCaptions = true;
};

class CollapsePane : public Widget {
    LUMTAR_WIDGET_TYPE(CollapsePane, Widget, "CollapsePane")

public:
    CollapsePane() = default;

    // The user changed the header's check box; its new state is passed.
    Delegate<void(CollapsePane*, bool)> eventCheckChanged;

    void setCaption(const char* text);
    // "" without a header.
    const char* getCaption() const;
    bool isExpanded() const { return !collapsed; }
    void setExpanded(bool open);
    void toggle() { setExpanded(collapsed); }
    // Without an event.
    void setChecked(bool on);
    bool isChecked() const;

    // Binds the parts and the toggle, then reads "caption" and "collapsed".
    void initialise(const Root* root, const PropertyMap& properties) override;
    void updateAutosize() override;
    void onChildChanged(Widget* child) override;
    void copyData(const Widget* source) override;

private:
    void onToggle(Button*) { toggle(); }
    void onCheckChanged(Button* check);

    Button* header = nullptr;    // the part "_header"
    Checkbox* check = nullptr;   // the part "_check"
    Widget* statePart = nullptr; // the part "_state", selected while open
    bool collapsed = false;
    Anchor savedAnchor = 0; // the pane's anchor from before it folded
};

} // namespace gui
