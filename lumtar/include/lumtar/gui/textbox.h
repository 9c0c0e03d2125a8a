#pragma once
// gui::Textbox, the editable text field of forms, list and table cells, combo and spin boxes and
// the game's menus: one line that scrolls sideways, or many lines that a parent scroll pane
// scrolls. It keeps its own UTF-8 buffer, a caret and a selection, reports edits through
// eventChanged and Enter (and, in one commit mode, the loss of the focus) through eventCommit.
//
// Positions are byte offsets into the text that always sit on a character's first byte: the
// caret moves, deletes and selects whole characters, and a typed character is stored as its
// UTF-8 bytes. The selection runs from the caret to the anchor (caret + selection length), which
// Shift-movements keep. The caret rect, in the parent's coordinates like the widget's own, is
// where the text puts the caret (the blinking bar) or, with a selection, its highlight; it
// includes the skin state's text offset, as the drawn text does.
//
// Sections: construction, text, caret and selection, widget overrides.

#include "lumtar/core/delegate.h"
#include "lumtar/core/string.h"
#include "lumtar/gui/widget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumtar {
class Clock;
}

namespace gui {

class Font;

class Textbox : public Widget {
    LUMTAR_WIDGET_TYPE(Textbox, Widget, "Textbox")

public:
    // What Enter and the loss of the focus do.
    enum CommitMode : int {
        CommitOnEnter = 0,
        CommitAndLeave = 1, // Enter also gives the focus to the root widget
        CommitOnLeave = 2,  // losing the focus commits too
    };

    // ---- Construction ------------------------------------------------------------------------

    // Empty, single-line, a 16-byte buffer.
    Textbox();
    ~Textbox() override;

    // An edit by the user (typing, Backspace, Delete), with the new text. Backspace and Delete
    // fire it also when they change nothing.
    Delegate<void(Textbox*, const char*)> eventChanged;
    // Enter in a single-line box; in CommitOnLeave also the loss of the focus.
    Delegate<void(Textbox*)> eventCommit;

    // The caret blinks on this clock (the system's unless one is given; null gives it back).
    static void setCaretClock(lumtar::Clock* clock);

    // ---- Text --------------------------------------------------------------------------------

    // Replaces the whole text (null is empty) without eventChanged; the caret stays where it was
    // as far as the text reaches, and the text is shown from its start.
    void setText(const char* text);
    const char* getText() const { return buffer.get(); }
    int getLength() const { return length; }
    // Replaces the selection (or inserts at the caret) unless the box is read-only.
    void insertText(const char* text);

    void setMultiline(bool on);
    void setReadOnly(bool on) { readOnly = on; }
    // Shows this character once for every character of the text; 0 shows the text.
    void setPassword(char character) { password = character; }
    // Drawn after the text; an empty text is none.
    void setSuffix(const char* text) { suffix = lumtar::String(text); }
    // Shown dimmed while the text is empty and the box has no focus; an empty text is none.
    void setHint(const char* text) { hint = lumtar::String(text); }
    void setCommitMode(int mode) { commitMode = mode; }
    void setSelectionColour(uint32_t argb) { selectionColour = argb; }

    bool isMultiline() const { return multiline; }
    bool isReadOnly() const { return readOnly; }
    char getPassword() const { return password; }
    const char* getSuffix() const { return suffix.empty() ? "" : suffix.text(); }
    const char* getHint() const { return hint.empty() ? "" : hint.text(); }
    int getCommitMode() const { return commitMode; }
    uint32_t getSelectionColour() const { return selectionColour; }

    // ---- Caret and selection -----------------------------------------------------------------

    // Puts the caret at start (kept inside the text) and selects length bytes from it (negative:
    // backwards), cut at the ends of the text. With keep and length 0 the anchor stays where it
    // was, so the selection grows or shrinks to the new caret.
    void select(int start, int length, bool keep = false);
    int getCaret() const { return caret; }
    // Signed: the anchor is caret + selection.
    int getSelection() const { return selection; }
    // The selected bytes, "" without a selection; valid until the selection changes.
    const char* getSelectedText();
    Rect getCaretRect() const { return caretRect; }
    // How far single-line text is shifted to the left, in pixels.
    int getScrollOffset() const { return scrollOffset; }

    // Lines are separated by newlines; a single-line box counts its text as one line.
    int getLineCount() const { return int(lineStarts.size()) + 1; }
    // The line holding a byte position (0 in single-line mode).
    int getLineAt(int position) const;
    // The position nearest to a point in the widget's own coordinates.
    int getIndexAt(const Point& point) const;
    // Scrolls so that the caret rect shows: its left end, or its right end with end.
    void ensureVisible(bool end);

    // ---- Widget overrides --------------------------------------------------------------------

    void draw() override;
    void setPosition(int x, int y) override;
    // With autosize the text's size in the skin's font plus the normal state's text offset.
    Point getPreferredSize(Point hint) override;
    // Reads "text", "multiline", "readonly", "password", "suffix" and "hint".
    void initialise(const Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& point, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& point, int held) override;
    void onKey(int code, uint16_t character, int modifiers) override;
    void onLostFocus() override;
    // The hint, suffix, selection colour, modes and password character of a textbox.
    void copyData(const Widget* source) override;

private:
    // Puts text in place of the selected bytes, growing the buffer when it must, and the caret
    // after it.
    void replaceSelection(const char* text, int count);
    // Deletes the bytes from start to end when not read-only, then fires eventChanged.
    void deleteRange(int start, int end);
    void rebuildLines();
    // The caret rect for the current caret and selection.
    void placeCaretRect();

    const Font* textFont() const;
    int textSize() const;
    int lineHeight() const;
    Point textOffset() const;
    // The drawn width of the bytes from begin to end of one line.
    int measure(int begin, int end) const;
    // The first byte of a line and the end of it (its newline or the end of the text).
    int lineStart(int line) const;
    int lineEnd(int line) const;
    // The character boundary before and after a position.
    int previousCharacter(int position) const;
    int nextCharacter(int position) const;
    // Draws the bytes from begin to end of one line in a colour; returns the pen after them.
    Point drawRun(Point pen, int begin, int end, uint32_t colour) const;

    std::unique_ptr<char[]> buffer; // zero-terminated
    int capacity = 16;
    int length = 0;
    int caret = 0;
    int selection = 0;
    Rect caretRect;
    uint32_t selectionColour = 0x80FFFF00;
    bool multiline = false;
    bool readOnly = false;
    char password = 0;
    lumtar::String suffix;
    int dragAnchor = 0;
    int scrollOffset = 0;
    int commitMode = CommitOnEnter;
    lumtar::String hint;
    std::unique_ptr<char[]> selectedText; // cache of getSelectedText
    std::vector<int> lineStarts;          // the position after each newline, multi-line only
};

} // namespace gui
