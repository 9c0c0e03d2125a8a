// gui::Label: the caption, its word wrap, its drawing and its preferred size.
//
// Sections: helpers, construction, text operations, word wrap, drawing and size, gui files.

#include "lumtar/gui/label.h"

#include "lumtar/gui/font.h"
#include "lumtar/gui/guifile.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include <algorithm>

namespace gui {

// ---- Helpers ---------------------------------------------------------------------------------

namespace {

constexpr int DefaultFontSize = 16;

// Puts the character at each wrap position of the text: a line feed breaks the line there.
void setBreaks(std::string& text, const std::vector<int>& positions, char c) {
    for (int at : positions)
        if (size_t(at) < text.size()) text[size_t(at)] = c;
}

// The spaces at the wrap positions become line feeds for as long as it lives, so the caption is
// drawn broken without a copy, and keeps its spaces afterwards.
class LineBreaks {
public:
    LineBreaks(std::string& text, const std::vector<int>& positions) : text(text), positions(positions) {
        setBreaks(text, positions, '\n');
    }
    ~LineBreaks() { setBreaks(text, positions, ' '); }
    LineBreaks(const LineBreaks&) = delete;
    LineBreaks& operator=(const LineBreaks&) = delete;

private:
    std::string& text;
    const std::vector<int>& positions;
};

// The width of the bytes from begin to end on one line.
int measureRange(const Font& font, int size, const char* begin, const char* end) {
    int codePoints = 0;
    uint32_t codePoint;
    for (const char* at = begin; at < end && readCodePoint(at, codePoint);) ++codePoints;
    return font.measure(begin, size, codePoints).x;
}

// The one skin captions are drawn with: the label's font, size, alignment, colour and text offset
// in its only record. Filled before each caption is drawn; the renderer reads it at once.
Skin& captionSkin() {
    static Skin skin(1);
    return skin;
}

} // namespace

// ---- Construction ----------------------------------------------------------------------------

Label::Label(const char* text) : Widget(32, 16) {
    flags = Visible | Enabled;
    if (text) caption = text;
}

Label::Label(const char* text, Font* captionFont, int size) : Label(text) {
    font = captionFont;
    setFontSize(size);
}

// ---- Text operations -------------------------------------------------------------------------

void Label::setCaption(const char* text) {
    caption = text ? text : "";
    if (wordWrap) updateWrap();
    updateAutosize();
}

const char* Label::getCaption() const { return caption.c_str(); }

void Label::setWordWrap(bool on) {
    wordWrap = on;
    if (on)
        updateWrap();
    else
        wrapPositions.clear();
}

void Label::setFontSize(int size) {
    fontSize = size;
    if (wordWrap) updateWrap();
    updateAutosize();
}

void Label::setAlign(int value) { align = value; }

void Label::setFont(Font* captionFont, int size) {
    font = captionFont;
    setFontSize(size);
}

Font* Label::captionFont() const { return font ? font : skin ? skin->font : nullptr; }

int Label::captionSize() const {
    if (fontSize) return fontSize;
    if (skin && skin->fontSize) return skin->fontSize;
    return DefaultFontSize;
}

// ---- Word wrap -------------------------------------------------------------------------------

// Breaks go only on spaces. A segment grows word by word while it fits; the space before the word
// that overflows becomes a break. A word wider than the label stays whole on a line of its own.
void Label::updateWrap() {
    wrapPositions.clear();
    const Font* face = captionFont();
    if (!face || caption.empty()) return;
    const int size = captionSize();
    if (face->measure(caption.c_str(), size).x <= width) return;

    const char* text = caption.c_str();
    const int length = int(caption.size());
    int start = 0, candidate = -1;
    for (int at = 0; at <= length && candidate < length;) {
        if (at < length && text[at] != ' ') {
            ++at;
            continue;
        }
        const bool fits = measureRange(*face, size, text + start, text + at) <= width;
        const bool lastBreak = !wrapPositions.empty() && wrapPositions.back() == candidate;
        if (fits || at == start || candidate < 0 || lastBreak) {
            candidate = at++;
        } else {
            wrapPositions.push_back(candidate);
            start = candidate + 1; // and the same position is looked at again
        }
    }
}

// ---- Drawing and size ------------------------------------------------------------------------

void Label::draw() {
    if (!isVisible()) return;
    Font* face = captionFont();
    Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (face && renderer && !caption.empty()) {
        static const Skin::State plain; // white text without offset for a label without skin
        const Skin::State& state = skin ? skin->getState(getState()) : plain;
        Skin::State look;
        look.foreColour = applyColour(state.foreColour, colour, flags);
        look.textOffset = state.textOffset;
        Skin& scratch = captionSkin();
        scratch.setState(0, look);
        scratch.font = face;
        scratch.fontSize = captionSize();
        scratch.align = align ? align : skin ? skin->align : Skin::AlignLeft | Skin::AlignTop;
        LineBreaks breaks(caption, wrapPositions);
        renderer->drawTextInRect(getRect(), caption.c_str(), 0, &scratch, 0);
    }
    if (!children.empty()) drawChildren();
}

void Label::setSize(int newWidth, int newHeight) {
    Widget::setSize(newWidth, newHeight);
    if (wordWrap) updateWrap();
}

Point Label::getTextSize() const {
    const Font* face = captionFont();
    if (!face) return Point();
    if (caption.empty()) return face->measure("XX", captionSize());
    std::string broken = caption;
    setBreaks(broken, wrapPositions, '\n');
    return face->measure(broken.c_str(), captionSize());
}

Point Label::getPreferredSize(Point) {
    if (!isAutosize() || !captionFont()) return getSize();
    Point size = getTextSize();
    if (skin) {
        const Point offset = skin->getState(StateNormal).textOffset;
        size += offset + offset;
    }
    return size;
}

void Label::updateAutosize() {
    if (isAutosize()) resizeAnchored(getPreferredSize(Point()));
}

// The breaks are found again rather than copied: they follow from what was copied.
void Label::copyData(const Widget* source) {
    const Label* other = cast<Label>(source);
    if (!other) return;
    align = other->align;
    wordWrap = other->wordWrap;
    fontSize = other->fontSize;
    caption = other->caption;
    font = other->font;
    if (wordWrap) updateWrap();
}

// ---- Gui files -------------------------------------------------------------------------------

void Label::initialise(const Root* owner, const PropertyMap& properties) {
    if (const char* name = properties.getText("font")) font = owner ? owner->getFont(name) : nullptr;
    if (properties.getText("align")) align = properties.getInt("align", 0);
    if (properties.getText("wrap")) setWordWrap(properties.getInt("wrap", 0) != 0);
    if (properties.getText("fontsize"))
        fontSize = std::clamp(properties.getInt("fontsize", 0), 0, MaxGuiFontSize);
    if (const char* text = properties.getText("caption")) setCaption(text);
}

} // namespace gui
