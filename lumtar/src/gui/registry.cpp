// The file-scope registries of widget classes and layouts, and the built-in entries the first
// gui::Root makes. Entries are never taken out while the program runs.

#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/draghandle.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/listbox.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/progressbar.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scalebox.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/scrollpane.h"
#include "lumtar/gui/slider.h"
#include "lumtar/gui/splitpane.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/tabbedpane.h"
#include "lumtar/gui/table.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/treeview.h"
#include "lumtar/gui/widget.h"
#include "lumtar/gui/window.h"

namespace gui {

namespace {

// Each registry entry is one of these instantiations: a plain function that makes a new object
// with new, so each call yields a fresh widget or layout.
template <typename T> Widget* createWidgetOf() { return new T(); }
template <typename T> Layout* createLayoutOf(int margin, int spacing) { return new T(margin, spacing); }

} // namespace

// A function-local static is built on its first call, so the map exists whatever order file-scope
// objects in other files are constructed in; everything here reaches it only through this
// function.
lumtar::HashMap<Root::WidgetCreator>& Root::widgetTypes() {
    static lumtar::HashMap<WidgetCreator> types;
    return types;
}

lumtar::HashMap<Root::LayoutCreator>& Root::layoutTypes() {
    static lumtar::HashMap<LayoutCreator> types;
    return types;
}

// Widget classes first, then the layouts, in this order.
void Root::registerBuiltinTypes() {
    // Assignment replaces any creator already stored under a name, so running this again leaves
    // one entry per name.
    lumtar::HashMap<WidgetCreator>& widgets = widgetTypes();
    widgets["Widget"] = createWidgetOf<Widget>;
    widgets["Image"] = createWidgetOf<Image>;
    widgets["Label"] = createWidgetOf<Label>;
    widgets["Button"] = createWidgetOf<Button>;
    widgets["Checkbox"] = createWidgetOf<Checkbox>;
    widgets["ProgressBar"] = createWidgetOf<ProgressBar>;
    widgets["Textbox"] = createWidgetOf<Textbox>;
    widgets["Spinbox"] = createWidgetOf<Spinbox>;
    widgets["SpinboxFloat"] = createWidgetOf<SpinboxFloat>;
    widgets["Scrollbar"] = createWidgetOf<Scrollbar>;
    widgets["Scrollpane"] = createWidgetOf<Scrollpane>;
    widgets["Window"] = createWidgetOf<Window>;
    widgets["Listbox"] = createWidgetOf<Listbox>;
    widgets["Combobox"] = createWidgetOf<Combobox>;
    widgets["Popup"] = createWidgetOf<Popup>;
    widgets["ScaleBox"] = createWidgetOf<ScaleBox>;
    widgets["Slider"] = createWidgetOf<Slider>;
    widgets["DragHandle"] = createWidgetOf<DragHandle>;
    widgets["TabbedPane"] = createWidgetOf<TabbedPane>;
    widgets["SplitPane"] = createWidgetOf<SplitPane>;
    widgets["CollapsePane"] = createWidgetOf<CollapsePane>;
    widgets["TreeView"] = createWidgetOf<TreeView>;
    widgets["Table"] = createWidgetOf<Table>;

    // Layout creators take a margin and a spacing, so they live in a map of their own, apart from
    // the widget creators.
    lumtar::HashMap<LayoutCreator>& layouts = layoutTypes();
    layouts["HorizontalLayout"] = createLayoutOf<HorizontalLayout>;
    layouts["VerticalLayout"] = createLayoutOf<VerticalLayout>;
    layouts["FlowLayout"] = createLayoutOf<FlowLayout>;
    layouts["FixedGridLayout"] = createLayoutOf<FixedGridLayout>;
    layouts["DynamicGridLayout"] = createLayoutOf<DynamicGridLayout>;
}

// A null name returns null; a name never registered gets the null fallback from the lookup, so it
// also returns null rather than a default widget.
Widget* Root::createRegisteredWidget(const char* typeName) {
    if (!typeName) return nullptr;
    WidgetCreator none = nullptr;
    WidgetCreator create = widgetTypes().get(typeName, none);
    return create ? create() : nullptr;
}

// Works like the widget lookup: margin and spacing go to the layout's constructor unchanged, and
// an unknown name gives null.
Layout* Root::createLayout(const char* name, int margin, int spacing) {
    if (!name) return nullptr;
    LayoutCreator none = nullptr;
    LayoutCreator create = layoutTypes().get(name, none);
    return create ? create(margin, spacing) : nullptr;
}

// Only entries whose creator is set are listed; entries holding a null creator are skipped.
std::vector<const char*> Root::getWidgetTypes() {
    std::vector<const char*> names;
    for (const auto& entry : widgetTypes())
        if (entry.value) names.push_back(entry.key);
    return names;
}

} // namespace gui
