#pragma once
// gui::Label, one caption in a font: the parent class of every text-bearing widget (buttons, check
// boxes, the editors' node and tile widgets), which share its six text operations.
//
// The caption is drawn in the label's own font, size and alignment, each falling back to its
// skin's (size 16 without a skin), in the skin's text colour for the draw state mixed with the
// widget colour; a label draws no skin image. With word wrap on, the spaces where the caption must
// break to fit the label's width are drawn as line breaks; the caption itself keeps its spaces. A
// label takes no mouse input itself and passes none to its children.

#include "lumtar/gui/widget.h"

#include <string>
#include <vector>

namespace gui {

class Font;

class Label : public Widget {
    LUMTAR_WIDGET_TYPE(Label, Widget, "Label")

public:
    // 32 x 16, visible and enabled, without mouse input.
    explicit Label(const char* caption = "");
    Label(const char* caption, Font* font, int fontSize);

    // ---- The text operations text-bearing widgets share -------------------------------------

    // An empty or null caption is none; re-wraps, then takes the preferred size when autosize.
    virtual void setCaption(const char* text);
    // "" when none.
    virtual const char* getCaption() const;
    // On finds the breaks for the current width; off forgets them.
    virtual void setWordWrap(bool on);
    // 0 takes the skin's size.
    virtual void setFontSize(int size);
    // Skin alignment bits (Skin::Align); 0 takes the skin's.
    virtual void setAlign(int align);
    // Null takes the skin's font; the size goes through setFontSize.
    virtual void setFont(Font* font, int size);

    Font* getFont() const { return font; }
    int getFontSize() const { return fontSize; }
    int getAlign() const { return align; }
    bool isWordWrap() const { return wordWrap; }
    // Byte offsets of the spaces drawn as line breaks.
    const std::vector<int>& getWrapPositions() const { return wrapPositions; }
    // The caption as drawn, broken at its line feeds and wrap positions, in its font and size:
    // the widest line and the lines' height ("XX" for none); (0, 0) without a font.
    Point getTextSize() const;

    // ---- Widget overrides ----------------------------------------------------------------------

    void draw() override;
    void setSize(int width, int height) override;
    // With autosize, the caption's size ("XX" for none) in its font, plus twice the skin's text
    // offset; else the current size.
    Point getPreferredSize(Point hint) override;
    // Reads "font", "align", "wrap", "fontsize" and "caption".
    void initialise(const Root* root, const PropertyMap& properties) override;
    // With autosize, takes the preferred size, keeping the edges the anchor holds.
    void updateAutosize() override;
    void copyData(const Widget* source) override;

protected:
    // The font the caption is drawn in (own, else the skin's), null when none; the size it is
    // drawn at (own, else the skin's, else 16).
    Font* captionFont() const;
    int captionSize() const;

private:
    // Finds the spaces where the caption breaks to fit the width.
    void updateWrap();

    std::string caption;  // empty for none
    Font* font = nullptr; // not owned
    int fontSize = 0;
    int align = 0;
    bool wordWrap = false;
    std::vector<int> wrapPositions;
};

} // namespace gui
