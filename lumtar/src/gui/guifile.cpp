// Gui files: the value syntax, and the reader that turns a gui file's elements into the root's
// fonts, skins, generated images, icon lists and templates and into widget trees.
//
// The reader reports what it cannot use with one line and carries on with the next element (in a
// widget, with the next attribute). Numbers that set sizes are clamped, and file names are read
// from the data folders only, so a gui file can neither overflow the GUI's arithmetic nor reach
// files outside the game's data. What one file makes is bounded (guifile.h): a template copies its
// whole tree at every use, so a few templates built on one another could otherwise ask for
// exponentially many widgets. Each use is measured before it is copied, so a file past a limit
// costs no more than what it made up to there.
//
// Sections: value syntax, helpers, limits of one file, reading a file, fonts, skins, generated
// images, icon lists, templates and widgets.

#include "lumtar/gui/guifile.h"

#include "gui/datafiles.h"
#include "lumtar/core/file.h"
#include "lumtar/core/xml.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"
#include "lumtar/gui/skinimage.h"
#include "lumtar/resource/resources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gui {

// ---- Value syntax ----------------------------------------------------------------------------

int readNumbers(const char* text, int* values, int max) {
    if (!text || !values || max <= 0) return 0;
    int count = 0;
    for (const char* at = text; count < max;) {
        char* end = nullptr;
        const long long value = std::strtoll(at, &end, 0);
        if (end == at) break;
        values[count++] = int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
        at = end;
    }
    if (count < max) values[count] = 0;
    return count;
}

Rect readRect(const char* text, const Rect& fallback) {
    int values[4] = {fallback.x, fallback.y, fallback.width, fallback.height};
    if (readNumbers(text, values, 4) == 0) return fallback;
    return {values[0], values[1], values[2], values[3]};
}

Point readPoint(const char* text, Point fallback) {
    int values[2] = {fallback.x, fallback.y};
    const int count = readNumbers(text, values, 2);
    if (count == 0) return fallback;
    if (count == 1) values[1] = values[0];
    return {values[0], values[1]};
}

void readBorder(const char* text, int16_t (&border)[4]) {
    int values[4] = {border[0], border[1], border[2], border[3]};
    const int count = readNumbers(text, values, 4);
    if (count == 0) return;
    if (count == 1) values[1] = values[2] = values[3] = values[0];
    if (count == 2) values[2] = values[0], values[3] = values[1];
    for (int i = 0; i < 4; ++i) border[i] = int16_t(std::clamp(values[i], 0, int(INT16_MAX)));
}

uint32_t readColour(const char* text, uint32_t fallback) {
    if (!text) return fallback;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (!*text) return fallback;
    if (*text == '#') {
        uint32_t value = 0;
        int digits = 0;
        for (const char* c = text + 1; std::isxdigit(static_cast<unsigned char>(*c)); ++c, ++digits) {
            if (digits == 8) return fallback;
            const int digit =
                std::isdigit(static_cast<unsigned char>(*c)) ? *c - '0' : (*c | 0x20) - 'a' + 10;
            value = value << 4 | uint32_t(digit);
        }
        return digits <= 6 ? 0xFF000000u | value : value;
    }
    int values[4] = {0, 0, 0, 255};
    const int count = readNumbers(text, values, 4);
    if (count < 3) return fallback;
    if (count == 3) values[3] = 255;
    auto channel = [](int value) { return uint32_t(std::clamp(value, 0, 255)); };
    return channel(values[3]) << 24 | channel(values[0]) << 16 | channel(values[1]) << 8 | channel(values[2]);
}

int getStateIndex(const char* name) {
    if (!name) return -1;
    static constexpr const char* states[4] = {"normal", "highlight", "pressed", "disabled"};
    int index = -1;
    for (int i = 0; i < 4 && index < 0; ++i)
        if (std::strstr(name, states[i])) index = i;
    if (std::strstr(name, "selected")) return std::max(index, 0) + Widget::StateSelected;
    return index;
}

Rect clampGuiRect(const Rect& rect) {
    return {std::clamp(rect.x, -MaxGuiCoordinate, MaxGuiCoordinate),
            std::clamp(rect.y, -MaxGuiCoordinate, MaxGuiCoordinate),
            std::clamp(rect.width, 0, MaxGuiCoordinate), std::clamp(rect.height, 0, MaxGuiCoordinate)};
}

// ---- Helpers ---------------------------------------------------------------------------------

namespace {

using lumtar::XMLElement;

// An attribute's text; the fallback when it is absent or has no text.
const char* text(const XMLElement& element, const char* name, const char* fallback) {
    const char* value = element.attribute(name, static_cast<const char*>(nullptr));
    return value ? value : fallback;
}

int clampSize(int value) { return std::clamp(value, 0, MaxGuiCoordinate); }

Point clampPoint(Point point) {
    return {std::clamp(point.x, -MaxGuiCoordinate, MaxGuiCoordinate),
            std::clamp(point.y, -MaxGuiCoordinate, MaxGuiCoordinate)};
}

bool hasElementChildren(const XMLElement& element) {
    return std::any_of(element.children.begin(), element.children.end(),
                       [](const XMLElement& child) { return child.type == XMLElement::Element; });
}

// Words anywhere in the text set the horizontal part (left, right, centre) and the vertical one
// (top, bottom, middle); of two words of one axis the later in that order wins.
Skin::Align readAlign(const char* value) {
    int horizontal = 1, vertical = 1;
    static constexpr const char* across[3] = {"left", "right", "centre"};
    static constexpr const char* down[3] = {"top", "bottom", "middle"};
    for (int i = 0; i < 3; ++i) {
        if (std::strstr(value, across[i])) horizontal = i + 1;
        if (std::strstr(value, down[i])) vertical = i + 1;
    }
    return horizontal | vertical << 2;
}

// A source naming a file rather than an installed face.
bool isFontFile(const char* source) { return std::strstr(source, ".png") || std::strstr(source, ".ttf"); }

void refuseFileName(const char* name) {
    std::printf("Error: File name '%s' is outside the data folders\n", name);
}

// A gui file by the program's own path: through the data folders' index when it is there, else
// from disk.
XMLElement readGuiFile(const char* path) {
    if (lumtar::Resources* resources = lumtar::Resources::instance) {
        lumtar::File file = resources->openFile(path);
        if (file.data) {
            XMLElement top;
            top.parseBuffer(file.data);
            return top;
        }
    }
    return XMLElement::load(path);
}

// The widgets of a tree and its height in widgets, counting no further than `limit` widgets
// (count is then limit + 1).
void measureTree(const Widget* top, int limit, int& count, int& height) {
    count = height = 0;
    std::vector<std::pair<const Widget*, int>> open{{top, 1}};
    while (!open.empty() && count <= limit) {
        const auto [widget, level] = open.back();
        open.pop_back();
        ++count;
        height = std::max(height, level);
        for (const Widget* child : widget->getChildren()) open.emplace_back(child, level + 1);
    }
}

const char* fileLabel(const char* file) { return *file ? file : "(text)"; }

} // namespace

// ---- Limits of one file ----------------------------------------------------------------------

// Held by each entry of the reader: the outermost one starts the count of what the file makes.
class Root::ReadingScope {
public:
    ReadingScope(Root& root, const char* file) : root(root) {
        if (root.reading.reads++ > 0) return;
        root.reading = FileReading();
        root.reading.reads = 1;
        root.reading.file = file ? file : "";
    }
    ~ReadingScope() { --root.reading.reads; }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    Root& root;
};

bool Root::mayCreateWidgets(int count, int height) {
    if (reading.stopped) return false;
    if (count > MaxGuiFileWidgets - reading.widgets) {
        std::printf("Error: Gui file '%s' makes more than %d widgets; the rest of it is not read\n",
                    fileLabel(reading.file), MaxGuiFileWidgets);
    } else if (height > MaxGuiWidgetDepth - reading.depth + 1) {
        std::printf("Error: Gui file '%s' nests widgets more than %d deep; the rest of it is not read\n",
                    fileLabel(reading.file), MaxGuiWidgetDepth);
    } else {
        reading.widgets += count;
        return true;
    }
    reading.stopped = true;
    return false;
}

// ---- Reading a file --------------------------------------------------------------------------

Widget* Root::load(const char* path, Widget* parent, int flags) {
    std::printf("Loading gui %s\n", path ? path : "");
    if (!path) return nullptr;
    ReadingScope scope(*this, path);
    return readElements(readGuiFile(path), parent, flags);
}

Widget* Root::parse(const char* xml, Widget* parent, int flags) {
    std::printf("Loading gui\n");
    if (!xml) return nullptr;
    ReadingScope scope(*this, nullptr);
    return readElements(XMLElement::parse(xml), parent, flags);
}

Widget* Root::loadWidget(const char* path) {
    if (!path) return nullptr;
    ReadingScope scope(*this, path);
    const XMLElement top = readGuiFile(path);
    const XMLElement& element = top.find("widget");
    Widget* widget = element.isValid() ? readWidget(element, false) : nullptr;
    if (reading.stopped) delete widget, widget = nullptr;
    return widget;
}

// A file designed for another size is read into a stand-in of that size, which is then resized to
// the parent's, so that anchors and relative rects fit the design to the real size.
Widget* Root::readElements(const XMLElement& top, Widget* parent, int flags) {
    ReadingScope scope(*this, nullptr);
    if (!parent) parent = rootWidget;
    const Point size = parent->getSize();
    const Point design = {top.hasAttribute("width") ? clampSize(top.attribute("width", 0)) : size.x,
                          top.hasAttribute("height") ? clampSize(top.attribute("height", 0)) : size.y};
    std::unique_ptr<Widget> scaled;
    if (design != size)
        scaled = std::make_unique<Widget>(design.x, design.y);
    else if (top.children.empty())
        return nullptr;
    Widget* target = scaled ? scaled.get() : parent;

    Widget* first = nullptr;
    for (const XMLElement& element : top.children) {
        if (reading.stopped) break;
        if (element.type != XMLElement::Element) continue;
        if (element == "font") {
            if (flags & LoadSkins) readFont(element, flags);
        } else if (element == "skin") {
            if (flags & LoadSkins) readSkin(element, flags);
        } else if (element == "genimage") {
            readGeneratedImage(element);
        } else if (element == "iconlist") {
            if (flags & LoadIconLists) readIconList(element, flags);
        } else if (element == "template") {
            if (flags & LoadTemplates) readTemplate(element, flags);
        } else if (element == "widget" && (flags & LoadWidgets)) {
            // Its name enters the named-widget map when it joins the root. A widget cut short by a
            // limit of the file is not kept.
            Widget* widget = readWidget(element, false);
            if (reading.stopped) delete widget, widget = nullptr;
            if (!widget) continue;
            if (!first) first = widget;
            target->add(widget);
        }
    }

    if (scaled) {
        scaled->setSize(size.x, size.y);
        while (Widget* child = scaled->getWidget(0)) parent->add(child);
    }
    return first;
}

int Root::findImage(const char* file) const {
    Renderer* images = getRenderer();
    if (!images || !file || !*file) return -1;
    const int index = images->getImage(file);
    if (index >= 0) return index;
    if (!isDataFileName(file)) {
        refuseFileName(file);
        return -1;
    }
    return images->loadImage(file);
}

int Root::findImage(const IconList* list, const char* name) const {
    if (!name || !*name) return -1;
    char* end = nullptr;
    const long number = std::strtol(name, &end, 10);
    if (end != name) return int(std::clamp<long>(number, INT32_MIN, INT32_MAX));
    if (list) return list->find(name);
    return findImage(name);
}

// ---- Fonts -----------------------------------------------------------------------------------

// The faces are the "face" children, or the element itself when it has none (its source defaults
// to the font's name).
void Root::readFont(const XMLElement& element, int flags) {
    const char* name = text(element, "name", "");
    if (getFont(name) && !(flags & LoadReplace)) return;
    auto font = std::make_unique<Font>();
    int built = 0;
    auto buildFace = [&](const XMLElement& face, const char* defaultSource) {
        const int size = std::min(face.attribute("size", 16), MaxGuiFontSize);
        const char* source = text(face, "source", defaultSource);
        if (!*source || size <= 0) return;
        if (isFontFile(source) && !isDataFileName(source)) {
            refuseFileName(source);
            return;
        }
        std::unique_ptr<FontLoader> loader;
        if (std::strstr(source, ".png"))
            loader = std::make_unique<BitmapFont>(source, text(face, "characters", nullptr));
        else if (std::strstr(source, ".ttf"))
            loader = std::make_unique<FreeTypeFont>(source);
        else
            loader = std::make_unique<SystemFont>(source);

        bool ranged = false;
        const Point range = readPoint(text(face, "range", ""), {0, 0});
        if (range.y > 0) loader->addRange(range.x, range.y), ranged = true;
        for (const XMLElement& child : face.children) {
            if (child != "range") continue;
            loader->addRange(child.attribute("start", 0), child.attribute("end", 0));
            ranged = true;
        }
        if (!ranged) loader->addRange(32, 126);
        if (loader->getRangeCount() > size_t(MaxFontRanges)) {
            std::printf("Error: Font '%s' has a face of more than %d ranges\n", name, MaxFontRanges);
            return;
        }
        const int glyphs = loader->countGlyphs();
        if (glyphs > MaxGuiFileGlyphs - reading.glyphs) {
            std::printf("Error: Font '%s' asks for %d glyphs, past the %d a gui file may build\n", name,
                        glyphs, MaxGuiFileGlyphs);
            return;
        }
        reading.glyphs += glyphs;
        if (loader->buildFont(*font, size)) ++built;
    };

    bool faces = false;
    for (const XMLElement& child : element.children) {
        if (child != "face") continue;
        buildFace(child, "");
        faces = true;
    }
    if (!faces) buildFace(element, name);

    if (built == 0) {
        std::printf("Error: Font '%s' has no valid faces\n", name);
        return;
    }
    addFont(name, font.release());
}

// ---- Skins -----------------------------------------------------------------------------------

namespace {

// A "state" element over the record the state has now; the normal state's colours default to
// white, the others' to the record's.
void readSkinState(Skin& skin, const XMLElement& element) {
    const char* stateName = text(element, "name", "normal");
    const int index = getStateIndex(stateName);
    if (index < 0) {
        std::printf("Error: Invalid skin state: %s\n", stateName);
        return;
    }
    if (skin.getStateCount() == 0) skin.setState(0, Skin::State());
    Skin::State state = skin.getState(index);
    state.rect = clampGuiRect(readRect(text(element, "coord", ""), state.rect));
    state.textOffset = clampPoint(readPoint(text(element, "offset", ""), state.textOffset));
    int16_t border[4] = {state.borderLeft, state.borderTop, state.borderRight, state.borderBottom};
    readBorder(text(element, "border", ""), border);
    state.borderLeft = border[0], state.borderTop = border[1];
    state.borderRight = border[2], state.borderBottom = border[3];
    const bool normal = index == Widget::StateNormal;
    uint32_t fore = readColour(text(element, "colour", ""), normal ? 0xFFFFFFFF : state.foreColour);
    state.foreColour = readColour(text(element, "forecolour", ""), fore);
    state.backColour = readColour(text(element, "backcolour", ""), normal ? 0xFFFFFFFF : state.backColour);
    skin.setState(index, state);
}

} // namespace

// A skin read again without "inherit" is refilled in place, so the widgets that wear it see the new
// look; one that inherits is a new copy, and the old one stays for those widgets.
void Root::readSkin(const XMLElement& element, int flags) {
    const char* name = text(element, "name", "");
    Skin* existing = getSkin(name);
    if (existing) {
        if (!(flags & LoadReplace)) return;
        std::printf("Replacing skin %s\n", name);
    }
    const char* inherit = text(element, "inherit", "");
    Skin* skin;
    if (*inherit) {
        const Skin* base = getSkin(inherit);
        if (!base) std::printf("Skin '%s' not found when creating '%s'\n", inherit, name);
        skin = base ? new Skin(*base) : new Skin(0);
    } else if (existing) {
        skin = existing;
        skin->clearStates();
        skin->image = -1;
    } else {
        skin = new Skin(0);
    }

    for (const XMLElement& child : element.children) {
        if (child == "state") {
            readSkinState(*skin, child);
        } else if (child == "font") {
            skin->font = getFont(text(child, "name", ""));
            skin->fontSize = std::clamp(child.attribute("size", 18), 0, MaxGuiFontSize);
            skin->align = readAlign(text(child, "align", ""));
        } else if (child == "image") {
            const char* file = text(child, "file", "");
            skin->image = findImage(file);
            if (skin->image < 0) std::printf("Failed to load image '%s' for skin '%s'\n", file, name);
        } else if (child == "generate") {
            std::printf("Error: Old gui image generator was removed\n");
        }
    }
    if (skin->getStateCount() == 0) skin->setState(0, Skin::State());
    addSkin(name, skin);
}

// ---- Generated images ------------------------------------------------------------------------

void Root::readGeneratedImage(const XMLElement& element) {
    SkinImageDescriptor descriptor;
    const char* name = text(element, "name", "generated");
    if (element.hasAttribute("glyphs")) {
        descriptor.kind = SkinImageDescriptor::Symbols;
        descriptor.radius = element.attribute("glyphs", 16);
        if (hasElementChildren(element))
            std::printf("Error: Generated glyph image cannot also define states\n");
    } else {
        descriptor.radius = element.attribute("radius", 0);
        const Point core = readPoint(text(element, "core", ""), {2, 2});
        descriptor.core[0] = core.x, descriptor.core[1] = core.y;
        descriptor.line[1] = element.attribute("line", 1);
        static constexpr const char* corners[4] = {"tl", "tr", "bl", "br"};
        static constexpr const char* styles[3] = {"square", "round", "chamfer"};
        uint32_t defined = 0;
        for (const XMLElement& child : element.children) {
            if (child == "corner") {
                const char* which = text(child, "name", "");
                const char* style = text(child, "style", "");
                int value = SkinImageDescriptor::Square;
                for (int i = 0; i < 3; ++i)
                    if (std::strcmp(style, styles[i]) == 0) value = i;
                for (int i = 0; i < 4; ++i)
                    if (std::strstr(which, corners[i])) descriptor.corners[i] = value;
            } else if (child == "state") {
                const int index = getStateIndex(text(child, "name", ""));
                if (index < 0) continue;
                descriptor.colours[index].line = readColour(text(child, "line", ""), 0xFFFFFFFF);
                descriptor.colours[index].fill = readColour(text(child, "back", ""), 0xFF000000);
                defined |= 1u << index;
            }
        }
        for (int i = 0; i < 8; ++i)
            if (!(defined & (1u << i))) descriptor.colours[i] = descriptor.colours[Skin::getFallback(i)];
        descriptor.kind = (defined & ~1u) == 0 ? SkinImageDescriptor::OneFrame
                          : (defined & 0xF0)   ? SkinImageDescriptor::EightFrames
                                               : SkinImageDescriptor::FourFrames;
    }
    if (Renderer* images = getRenderer()) images->generateSkinImage(name, descriptor);
}

// ---- Icon lists ------------------------------------------------------------------------------

// A list read again is refilled in place: icons of a name it has get their new rects.
void Root::readIconList(const XMLElement& element, int flags) {
    const char* name = text(element, "name", "");
    IconList* existing = getIconList(name);
    if (existing && !(flags & LoadReplace)) return;
    IconList* list = existing;
    if (!list) {
        list = new IconList();
        list->setImage(0);
    }
    for (const XMLElement& child : element.children) {
        if (child == "icon") {
            const char* iconName = text(child, "name", "");
            const Rect rect = clampGuiRect(readRect(text(child, "rect", ""), Rect(0, 0, 16, 16)));
            const int index = existing && *iconName ? list->find(iconName) : -1;
            if (index >= 0)
                list->setRect(index, rect);
            else
                list->addIcon(iconName, rect);
        } else if (child == "image") {
            const char* file = text(child, "file", "");
            const int image = findImage(file);
            if (image < 0) std::printf("Failed to load image '%s' for icon set '%s'\n", file, name);
            list->setImage(image);
        }
    }
    addIconList(name, list);
}

// ---- Templates and widgets -------------------------------------------------------------------

// Every widget of a template is an internal part but its top.
void Root::readTemplate(const XMLElement& element, int flags) {
    const char* name = text(element, "name", "");
    if (getTemplate(name) && !(flags & LoadReplace)) return;
    Widget* widget = readWidget(element, true);
    if (reading.stopped) {
        // Cut short by a limit of the file: the limit's message said so.
        delete widget;
        return;
    }
    if (!widget) {
        std::printf("Failed to load template %s\n", name);
        return;
    }
    if (!*widget->getName()) {
        std::printf("Error: Template has no name\n");
        delete widget;
        return;
    }
    widget->flags &= uint16_t(~Widget::Internal);
    Widget*& slot = templates[widget->getName()];
    if (slot) {
        std::printf("Replacing template %s\n", widget->getName());
        delete slot;
    }
    slot = widget;
}

Widget* Root::readWidget(const XMLElement& element, bool internal) {
    ReadingScope scope(*this, nullptr);
    if (reading.stopped) return nullptr;
    struct Nesting {
        int& depth;
        explicit Nesting(int& level) : depth(level) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(reading.depth);

    const char* className = text(element, "class", nullptr);
    const char* skinName = text(element, "skin", "default");
    const char* templateName = text(element, "template", "");
    const char* widgetName = text(element, "name", "");
    const Rect rect = clampGuiRect(readRect(text(element, "rect", ""), Rect(0, 0, 42, 20)));

    Widget* widget = nullptr;
    if (*templateName) {
        const Widget* source = getTemplate(templateName);
        if (!source) {
            std::printf("Error: Can't find template '%s'\n", templateName);
            return nullptr;
        }
        int count = 0, height = 0;
        measureTree(source, MaxGuiFileWidgets - reading.widgets, count, height);
        if (!mayCreateWidgets(count, height)) return nullptr;
        const char* type = source->getTypeName();
        if (className && widgetTypes().contains(className))
            type = className;
        else if (className)
            std::printf("Error: Widget type %s not registered. Using %s as fallback\n", className, type);
        if (std::strcmp(type, source->getTypeName()) != 0)
            std::printf("Changing type %s -> %s\n", source->getTypeName(), type);
        widget = source->clone(type);
        if (!widget) return nullptr;
        widget->pauseLayout();
        widget->setPosition(rect.x, rect.y);
        if (element.hasAttribute("rect")) widget->setSize(rect.width, rect.height);
        if (Skin* skin = element.hasAttribute("skin") ? getSkin(skinName) : nullptr) widget->setSkin(skin);
    } else {
        if (!mayCreateWidgets(1, 1)) return nullptr;
        const char* type = className ? className : "Widget";
        Skin* skin = getSkin(skinName);
        if (!skin) std::printf("Error: Skin %s undefined for %s '%s'\n", skinName, type, widgetName);
        widget = createRegisteredWidget(type);
        if (!widget) {
            std::printf("Error: Widget type %s not registered. Using %s as fallback\n", type, "Widget");
            widget = new Widget();
        }
        // Stored as they are: the widget is laid out once it is complete.
        widget->x = rect.x, widget->y = rect.y;
        widget->width = rect.width, widget->height = rect.height;
        widget->skin = skin;
    }
    widget->flags = internal ? widget->flags | Widget::Internal : widget->flags & uint16_t(~Widget::Internal);

    widget->setName(widgetName);
    if (element.hasAttribute("anchor")) widget->setAnchor(text(element, "anchor", ""));
    if (element.attribute("relative", 0)) widget->setRelative(true);
    if (element.attribute("inheritstate", 0)) widget->setInheritState(true);
    if (element.attribute("visible", 1) == 0) widget->setVisible(false);
    if (element.attribute("enabled", 1) == 0) widget->setEnabled(false);
    if (element.hasAttribute("tangible")) widget->setTangible(element.attribute("tangible", 3));
    if (element.hasAttribute("colour")) {
        widget->colour = element.attribute("colour", 0u) | 0xFF000000u;
        widget->flags |= Widget::ColourSet | Widget::AlphaSet;
    }
    if (element.hasAttribute("alpha")) {
        const float alpha = element.attribute("alpha", 1.0f);
        const uint32_t byte = !(alpha > 0) ? 0 : alpha >= 1 ? 255 : uint32_t(alpha * 255);
        widget->colour = (widget->colour & 0x00FFFFFFu) | byte << 24;
        widget->flags |= Widget::AlphaSet;
    }
    if (element.hasAttribute("tip")) widget->setTip(text(element, "tip", ""));

    // The class's properties: the element's attributes, those of its "property" children, and
    // the texts of its "item" children as "0", "1" ... with "count" the index of the last.
    PropertyMap properties;
    for (const auto& attribute : element.attributes)
        properties[attribute.key] = attribute.value.text ? attribute.value.text : "";
    std::string lastItem;
    int items = 0;
    for (const XMLElement& child : element.children) {
        if (child == "property") {
            for (const auto& attribute : child.attributes)
                properties[attribute.key] = attribute.value.text ? attribute.value.text : "";
        } else if (child == "item") {
            const char* item = child.getText();
            lastItem = std::to_string(items++);
            properties[lastItem.c_str()] = item ? item : text(child, "text", "");
        }
    }
    if (items) properties["count"] = lastItem.c_str();

    widget->pauseLayout();
    for (const XMLElement& child : element.children)
        if (child == "widget")
            if (Widget* built = readWidget(child, internal)) widget->add(built);
    widget->initialise(this, properties);

    if (element.attribute("autosize", 0)) widget->setAutosize(true);
    if (element.hasAttribute("layout")) {
        const char* layoutName = text(element, "layout", "");
        const int margin = std::clamp(element.attribute("margin", 0), 0, MaxGuiCoordinate);
        const int spacing = std::clamp(element.attribute("spacing", 0), 0, MaxGuiCoordinate);
        Layout* layout = createLayout(layoutName, margin, spacing);
        if (!layout) std::printf("Error: Layout '%s' undefined\n", layoutName);
        widget->setLayout(layout);
    }
    widget->resumeLayout(true);

    if (!widget->getSkin() && widget->getTypeID() != Widget::staticTypeID())
        std::printf("Error: widget '%s' [%s] has no skin\n", widget->getName(), widget->getTypeName());
    return widget;
}

} // namespace gui
