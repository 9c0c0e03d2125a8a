// Feeds arbitrary text to the gui file reader, as a whole file into a root and as one widget alone,
// and to the value syntax. There is no GL context, so the root has no renderer (images and
// generated images are skipped) and fonts, which build textures, are left out. After a read every
// part count must lie within its widget's children, every name in the root's map must name a
// widget of the tree, and the helpers must write nothing past the arrays they are given.
#include "lumtar/core/xml.h"
#include "lumtar/gui/guifile.h"
#include "lumtar/gui/root.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void collect(const gui::Widget* widget, const gui::Root& root, std::set<const gui::Widget*>& tree) {
    check(widget->getPartCount() >= 0 && size_t(widget->getPartCount()) <= widget->getChildren().size());
    check(widget->getRoot() == &root);
    tree.insert(widget);
    for (const gui::Widget* child : widget->getChildren()) collect(child, root, tree);
}

// The map holds a widget of the tree under the name of every named public widget.
void checkNames(const gui::Root& root) {
    std::set<const gui::Widget*> tree;
    collect(root.getRootWidget(), root, tree);
    for (const gui::Widget* widget : tree) {
        if (!*widget->getName() || widget->isInternal()) continue;
        const gui::Widget* named = root.getWidget(widget->getName());
        check(tree.count(named) && std::strcmp(named->getName(), widget->getName()) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);

    // The value syntax into arrays of exactly the size asked for.
    auto values = std::make_unique<int[]>(4);
    check(gui::readNumbers(text.c_str(), values.get(), 4) <= 4);
    int16_t border[4] = {};
    gui::readBorder(text.c_str(), border);
    for (int16_t side : border) check(side >= 0);
    (void)gui::readColour(text.c_str(), 0);
    (void)gui::getStateIndex(text.c_str());

    const lumtar::XMLElement top = lumtar::XMLElement::parse(text.c_str());
    lumtar::XMLElement file(top.getName() ? top.getName() : "gui");
    file.attributes = top.attributes;
    for (const lumtar::XMLElement& child : top.children)
        if (child != "font") file.add(child);

    gui::Root root(640, 480);
    root.setRenderer(nullptr);
    root.readElements(file, nullptr, gui::Root::LoadAll);
    root.readElements(file, nullptr, gui::Root::LoadAll); // again, replacing
    checkNames(root);

    const lumtar::XMLElement& first = file.find("widget");
    if (first.isValid()) delete root.readWidget(first, false);
    return 0;
}
