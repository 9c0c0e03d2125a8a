// gui::Root: the root widget and the state widgets keep in it.

#include "lumtar/gui/root.h"

namespace gui {

Root::Root(int width, int height) {
    rootWidget = new Widget();
    rootWidget->setSize(width, height);
    rootWidget->setTangible(2);
    rootWidget->root = this;
    if (!widgetTypes().contains("Widget")) registerBuiltinTypes();
}

Root::~Root() {
    delete rootWidget;
    rootWidget = nullptr;
    focus = nullptr;
    hover = nullptr;
}

Widget* Root::getWidget(const char* name) const {
    if (!name) return nullptr;
    Widget* none = nullptr;
    return namedWidgets.get(name, none);
}

} // namespace gui
