// gui::Root: the root widget and the state widgets keep in it.

#include "lumtar/gui/root.h"

#include "lumtar/gui/font.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/skin.h"

namespace gui {

Root::Root(int width, int height) {
    rootWidget = new Widget();
    rootWidget->setSize(width, height);
    rootWidget->setTangible(2);
    rootWidget->root = this;
    if (!widgetTypes().contains("Widget")) registerBuiltinTypes();
}

Root::~Root() {
    setRenderer(nullptr);
    delete rootWidget;
    rootWidget = nullptr;
    focus = nullptr;
    hover = nullptr;
    for (auto& entry : fonts) delete entry.value;
    for (auto& entry : skins) delete entry.value;
}

// The new renderer is taken before the old one is let go, so setting the current one again cannot
// delete it.
void Root::setRenderer(Renderer* newRenderer) {
    if (newRenderer) newRenderer->addReference();
    if (renderer) renderer->release();
    renderer = newRenderer;
}

Widget* Root::getWidget(const char* name) const {
    if (!name) return nullptr;
    Widget* none = nullptr;
    return namedWidgets.get(name, none);
}

namespace {

template <typename T> T* lookUp(const lumtar::HashMap<T*>& map, const char* name) {
    T* none = nullptr;
    return name ? map.get(name, none) : nullptr;
}

// Stores the object under the name; an object it displaces moves to the replaced list.
template <typename T>
void store(lumtar::HashMap<T*>& map, std::vector<std::unique_ptr<T>>& replaced, const char* name, T* object) {
    if (!name) name = "";
    T*& slot = map[name];
    if (slot && slot != object) replaced.emplace_back(slot);
    slot = object;
}

template <typename T> std::vector<const char*> namesOf(const lumtar::HashMap<T*>& map) {
    std::vector<const char*> names;
    for (const auto& entry : map)
        if (entry.value) names.push_back(entry.key);
    return names;
}

} // namespace

Font* Root::getFont(const char* name) const { return lookUp(fonts, name); }
Skin* Root::getSkin(const char* name) const { return lookUp(skins, name); }
void Root::addFont(const char* name, Font* font) { store(fonts, replacedFonts, name, font); }
void Root::addSkin(const char* name, Skin* skin) { store(skins, replacedSkins, name, skin); }
std::vector<const char*> Root::getFontNames() const { return namesOf(fonts); }
std::vector<const char*> Root::getSkinNames() const { return namesOf(skins); }

} // namespace gui
