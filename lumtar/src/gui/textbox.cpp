// gui::Textbox: the buffer and its edits, caret and selection, keys and mouse, scrolling and
// drawing.
//
// Sections: helpers, construction, text, caret and selection, scrolling, input, drawing and size,
// gui files.

#include "lumtar/gui/textbox.h"

#include "lumtar/core/clock.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scrollpane.h"
#include "lumtar/gui/skin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gui {

// ---- Helpers ---------------------------------------------------------------------------------

namespace {

// Keeps the text as UTF-8 bytes in a heap buffer with its own byte capacity and length, plus a
// caret byte index and a signed selection length counted from the caret. Edits go through
// replaceSelection, which rebuilds the table of line starts for multi-line boxes, refreshes the
// autosize and then calls select. select snaps positions to character starts, recomputes caretRect
// with placeCaretRect and scrolls with ensureVisible. Key and mouse handlers turn input into
// select and replaceSelection calls, and getIndexAt maps points back to byte positions by summing
// glyph widths. draw splits each line into runs around the selection and blinks the caret from a
// settable clock.
constexpr int DefaultFontSize = 16;
constexpr int KeyBackspace = 63, KeyEnter = 67, KeyDelete = 77, KeyHome = 78, KeyEnd = 79;
constexpr int KeyLeft = 82, KeyRight = 83, KeyUp = 84, KeyDown = 85;
// The caret shows while this bit of the millisecond clock is set.
constexpr uint64_t BlinkBit = 4096;

// Shared by every textbox: setCaretClock stores the pointer here, and draw falls back to the
// system clock while it is null.
lumtar::Clock* caretClock = nullptr;

// UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them
// alone.
bool isContinuation(char byte) { return (uint8_t(byte) & 0xC0) == 0x80; }

// The UTF-8 bytes of a character below 0x10000; 0 bytes for a surrogate half.
int encode(uint32_t codePoint, char (&bytes)[4]) {
    if (codePoint < 0x80) {
        bytes[0] = char(codePoint);
        return 1;
    }
    // Two-byte example: U+00E9 gives 0xC0|3 = 0xC3 and then 0x80|0x29 = 0xA9.
    if (codePoint < 0x800) {
        bytes[0] = char(0xC0 | (codePoint >> 6));
        bytes[1] = char(0x80 | (codePoint & 0x3F));
        return 2;
    }
    // A surrogate half cannot be encoded on its own, so the caller gets 0 bytes and drops the
    // character.
    if (codePoint >= 0xD800 && codePoint < 0xE000) return 0;
    // Callers pass 16-bit or 8-bit values, so three bytes always suffice from here on.
    bytes[0] = char(0xE0 | (codePoint >> 12));
    bytes[1] = char(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[2] = char(0x80 | (codePoint & 0x3F));
    return 3;
}

int countCharacters(const char* begin, const char* end) {
    int count = 0;
    // Counts the bytes that are not continuation bytes, one per character; for example "aé" is 3
    // bytes and counts 2.
    for (const char* at = begin; at < end; ++at) count += !isContinuation(*at);
    return count;
}

// Rounds towards minus infinity, so that points above the first line fall on line -1.
int floorDivide(int value, int divisor) {
    const int quotient = value / divisor;
    // C++ division truncates towards zero, so -5/16 is 0 with remainder -5; the signs differ, so
    // one is taken off and the result is -1.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

} // namespace

// ---- Construction ----------------------------------------------------------------------------

Textbox::Textbox() : buffer(new char[16]()) { caretRect = Rect(0, 0, 1, 16); }

Textbox::~Textbox() = default;

void Textbox::setCaretClock(lumtar::Clock* clock) { caretClock = clock; }

// ---- Text ------------------------------------------------------------------------------------

void Textbox::setText(const char* text) {
    // A null pointer is taken as empty text.
    if (!text) text = "";
    const int size = int(std::strlen(text));
    // The buffer must hold size plus the terminating zero. On growth the old bytes are not kept,
    // since the whole text is copied in below, and the caret is put at the end of the new text.
    if (size >= capacity) {
        capacity = size + 16;
        buffer.reset(new char[size_t(capacity)]);
        caret = size;
    }
    // Copies size + 1 bytes so that the terminator comes along.
    std::memcpy(buffer.get(), text, size_t(size) + 1);
    length = size;
    if (multiline) rebuildLines();
    updateAutosize();
    scrollOffset = 0;
    selection = 0;
    selectedText.reset();
    // The caret keeps its byte position where it can: it is clamped to the new length and then
    // moved back off any continuation byte, so it sits at a character start.
    caret = std::clamp(caret, 0, length);
    while (caret > 0 && caret < length && isContinuation(buffer[size_t(caret)])) --caret;
    placeCaretRect();
    ensureVisible(false);
}

void Textbox::insertText(const char* text) {
    // Replaces the selection the way a keystroke does, but sends no change event. Read-only boxes
    // and null text leave the buffer untouched.
    if (!readOnly && text) replaceSelection(text, int(std::strlen(text)));
}

void Textbox::setMultiline(bool on) {
    multiline = on;
    if (on)
        rebuildLines();
    else
        lineStarts.clear();
}

void Textbox::replaceSelection(const char* text, int count) {
    // The selection runs from caret to caret + selection and may be negative; start and end are
    // its ordered byte bounds. For example, caret 5 with selection -3 gives start 2 and end 5.
    const int start = std::min(caret, caret + selection), end = std::max(caret, caret + selection);
    // For example, with length 10, replacing bytes 2..5 with 4 new bytes gives 10 - 3 + 4 = 11.
    const int newLength = length - (end - start) + count;
    // The edit is done in place when the result plus its terminator fits. The tail is moved first
    // with memmove, because the ranges overlap, so the inserted bytes cannot overwrite bytes that
    // still have to move.
    if (newLength < capacity) {
        std::memmove(buffer.get() + start + count, buffer.get() + end, size_t(length - end));
        std::memcpy(buffer.get() + start, text, size_t(count));
    } else {
        // Otherwise a new buffer with 16 spare bytes is filled from three pieces: the head, the
        // new text and the tail.
        capacity = newLength + 16;
        std::printf("Resize buffer %d\n", capacity);
        std::unique_ptr<char[]> grown(new char[size_t(capacity)]);
        std::memcpy(grown.get(), buffer.get(), size_t(start));
        std::memcpy(grown.get() + start, text, size_t(count));
        std::memcpy(grown.get() + start + count, buffer.get() + end, size_t(length - end));
        buffer = std::move(grown);
    }
    length = newLength;
    // Neither path copies the old terminator, so it is written here.
    buffer[size_t(length)] = 0;
    selectedText.reset();
    // The line table must be current before select, because placeCaretRect reads it through
    // getLineAt and lineStart.
    if (multiline) rebuildLines();
    updateAutosize();
    // Leaves the caret just after the inserted bytes with no selection, which also recomputes
    // caretRect and scrolls.
    select(start + count, 0, false);
}

void Textbox::deleteRange(int start, int end) {
    // Empty or reversed ranges and read-only boxes do nothing. Otherwise the range becomes the
    // selection and is replaced with nothing.
    if (readOnly || end <= start) return;
    select(start, end - start, false);
    replaceSelection("", 0);
}

void Textbox::rebuildLines() {
    lineStarts.clear();
    for (int i = 0; i < length; ++i)
        if (buffer[size_t(i)] == '\n') lineStarts.push_back(i + 1);
}

// ---- Caret and selection ---------------------------------------------------------------------

void Textbox::select(int start, int count, bool keep) {
    // Moves a position back onto the lead byte of its character, leaving 0 and length as they are.
    auto boundary = [this](int position) {
        while (position > 0 && position < length && isContinuation(buffer[size_t(position)])) --position;
        return position;
    };
    // The start is clamped into the text first. The far end is computed in long so that a huge
    // count cannot overflow, and it is cut back to 0..length: with length 10, start 8 and count 5
    // give selection 2, while start 3 and count -7 give -3.
    const int newCaret = boundary(std::clamp(start, 0, length));
    const long end = long(newCaret) + count;
    int newSelection = count;
    if (end > length) newSelection = length - newCaret;
    if (end < 0) newSelection = -newCaret;
    newSelection = boundary(newCaret + newSelection) - newCaret;
    // When the result matches the current state, no rect or scroll work is done.
    if (newCaret == caret && newSelection == selection) return;
    // With keep and a plain caret move, the far end of the old selection stays as the anchor. For
    // example, caret 4 with selection 2 has its anchor at 6, so moving to 7 gives selection -1.
    if (keep && count == 0) newSelection = caret + selection - newCaret;

    // Any cached copy of the selected text is stale once the selection changes.
    selectedText.reset();
    caret = newCaret;
    selection = newSelection;
    placeCaretRect();
    ensureVisible(false);
}

// Returns a zero-terminated copy cached in selectedText; the pointer holds only until the next
// selection change or edit resets the cache.
const char* Textbox::getSelectedText() {
    if (selection == 0) return "";
    if (!selectedText) {
        const int start = std::min(caret, caret + selection), size = std::abs(selection);
        selectedText.reset(new char[size_t(size) + 1]);
        std::memcpy(selectedText.get(), buffer.get() + start, size_t(size));
        selectedText[size_t(size)] = 0;
    }
    return selectedText.get();
}

int Textbox::getLineAt(int position) const {
    if (!multiline) return 0;
    // upper_bound counts the line starts at or before the position, which is the line index, so a
    // position right after a newline is on the next line. With {3}, position 2 gives 0 and
    // position 3 gives 1.
    return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), position) - lineStarts.begin());
}

int Textbox::lineStart(int line) const {
    if (line <= 0 || lineStarts.empty()) return 0;
    return lineStarts[size_t(std::min(line, int(lineStarts.size()))) - 1];
}

int Textbox::lineEnd(int line) const {
    // A line ends on the byte before the next line's start, which is its newline. The last line,
    // and any line out of range, ends at length.
    return line >= 0 && size_t(line) < lineStarts.size() ? lineStarts[size_t(line)] - 1 : length;
}

int Textbox::previousCharacter(int position) const {
    // Steps back over continuation bytes to the lead byte of the previous character; from 0 the
    // result stays 0.
    int at = position - 1;
    while (at > 0 && isContinuation(buffer[size_t(at)])) --at;
    return std::max(at, 0);
}

int Textbox::nextCharacter(int position) const {
    // Steps past the current character's continuation bytes. From length it returns length + 1,
    // which select clamps.
    int at = position + 1;
    while (at < length && isContinuation(buffer[size_t(at)])) ++at;
    return at;
}

// Builds caretRect in parent coordinates. x starts from the box x plus the skin text offset, less
// the horizontal scroll, plus the width of the text from the line start to the selection start.
void Textbox::placeCaretRect() {
    const int start = std::min(caret, caret + selection), end = start + std::abs(selection);
    const Point offset = textOffset();
    const int left = x + offset.x - scrollOffset;
    if (multiline) {
        const int height = lineHeight();
        const int first = getLineAt(start), last = getLineAt(end);
        caretRect.x = left + measure(lineStart(first), start);
        caretRect.y = y + offset.y + first * height;
        // A multi-line selection's rect spans every line it touches. x is the start column on the
        // first line, and width runs so that right() lands at the end column on the last line,
        // which draw reads as the band edges.
        caretRect.height = (last - first + 1) * height;
        if (selection == 0)
            caretRect.width = 1;
        else if (first == last)
            caretRect.width = measure(start, end);
        else
            caretRect.width = left + measure(lineStart(last), end) - caretRect.x;
    } else {
        caretRect.x = left + measure(0, start);
        caretRect.y = y + offset.y;
        caretRect.width = selection == 0 ? 1 : measure(start, end);
    }
}

// ---- Scrolling -------------------------------------------------------------------------------

// The caret rect is in the coordinates of this box's direct parent, which a scroll pane's client
// is, so it goes to the pane as it stands.
void Textbox::ensureVisible(bool end) {
    // Inside a scroll pane the pane scrolls instead of the text. The caret's top point and the
    // point one line below it are both made visible, then the box's own horizontal scroll is
    // folded back into caretRect and cleared.
    if (Scrollpane* pane = cast<Scrollpane>(getParent())) {
        const int height = lineHeight();
        const Point point =
            end ? Point(caretRect.right(), caretRect.bottom() - height) : caretRect.position();
        pane->ensureVisible(point);
        pane->ensureVisible(Point(point.x, point.y + height));
        caretRect.x += scrollOffset;
        scrollOffset = 0;
        return;
    }
    // An autosizing box grows to fit its text, so it never scrolls inside itself.
    if (isAutosize()) {
        caretRect.x += scrollOffset;
        scrollOffset = 0;
        return;
    }
    // Otherwise the box shifts just enough to bring the reference x between the text's left edge
    // and the box's last pixel column. For example, with a left edge of 10, a right edge of 109
    // and the caret at 130, the shift is -21: scrollOffset grows by 21 and the caret lands at 109.
    const int reference = end ? caretRect.right() : caretRect.x;
    const int leftEdge = x + textOffset().x, rightEdge = x + width - 1;
    int shift = 0;
    if (reference < leftEdge)
        shift = leftEdge - reference;
    else if (reference > rightEdge)
        shift = rightEdge - reference;
    scrollOffset -= shift;
    caretRect.x += shift;
}

// ---- Input -----------------------------------------------------------------------------------

void Textbox::onKey(int code, uint16_t character, int modifiers) {
    // Shift alone extends the selection; any other combination of modifiers moves the caret
    // plainly.
    const bool keep = modifiers == Root::ModifierShift;
    switch (code) {
    case KeyBackspace:
    case KeyDelete:
        // Either key deletes the selection when there is one, and otherwise one character on its
        // side of the caret. The change event goes out even when nothing was deleted.
        if (selection != 0) {
            if (!readOnly) replaceSelection("", 0);
        } else if (code == KeyBackspace && caret > 0) {
            deleteRange(previousCharacter(caret), caret);
        } else if (code == KeyDelete && caret < length) {
            deleteRange(caret, nextCharacter(caret));
        }
        eventChanged(this, getText());
        return;
    case KeyEnter:
        // In a multi-line box Enter falls through and is inserted as a newline.
        if (multiline) {
            character = '\n';
            break;
        }
        // In CommitAndLeave mode focus moves to the root widget first. If the guard no longer
        // reports this box alive afterwards, the method returns before eventCommit would touch it.
        if (commitMode == CommitAndLeave && root) {
            Guard self(this);
            root->getRootWidget()->setFocus();
            if (!self.alive()) return;
        }
        eventCommit(this);
        return;
    case KeyHome:
        // In a multi-line box Home and End go to the ends of the current line; otherwise they go
        // to the ends of the text.
        select(multiline ? lineStart(getLineAt(caret)) : 0, 0, keep);
        return;
    case KeyEnd:
        select(multiline ? lineEnd(getLineAt(caret)) : length, 0, keep);
        return;
    case KeyLeft:
        select(previousCharacter(caret), 0, keep);
        return;
    case KeyRight:
        select(nextCharacter(caret), 0, keep);
        return;
    case KeyUp:
    case KeyDown:
        // A single-line box takes them as typed characters (which they have none of).
        if (multiline) {
            // Probes 2 pixels outside the caret rect, above or below it, at the caret's x.
            // getIndexAt takes box-relative coordinates, hence the subtraction of x and y.
            const int lineY = code == KeyUp ? caretRect.y - 2 : caretRect.bottom() + 2;
            select(getIndexAt(Point(caretRect.x - x, lineY - y)), 0, keep);
            return;
        }
        break;
    default:
        break;
    }
    // Control characters other than newline insert nothing, and neither do read-only boxes or Ctrl
    // combinations.
    if ((character < 32 && character != '\n') || readOnly || modifiers == Root::ModifierCtrl) return;
    char bytes[4];
    const int count = encode(character, bytes);
    // Characters that encode to nothing are dropped without a change event.
    if (count == 0) return;
    replaceSelection(bytes, count);
    eventChanged(this, getText());
}

int Textbox::getIndexAt(const Point& point) const {
    const Point offset = textOffset();
    int position = 0;
    if (multiline) {
        const int height = lineHeight();
        const int line = height > 0 ? floorDivide(point.y - offset.y, height) : 0;
        position = lineStart(std::max(line, 0));
    }
    const Font* font = textFont();
    const int size = textSize();
    // remaining is the x distance into the unscrolled text, and each character's width is taken
    // off it in turn.
    int remaining = point.x - offset.x + scrollOffset;
    while (position < length) {
        const char* at = buffer.get() + position;
        // Stopping at the newline keeps the result on the picked line when the point lies right of
        // that line's end.
        if (*at == '\n') return position;
        uint32_t codePoint = 0;
        const char* next = at;
        readCodePoint(next, codePoint);
        // A byte that readCodePoint does not advance past is stepped over singly, so the loop
        // always moves on.
        if (next == at) next = at + 1;
        // Password boxes measure every character as the mask character, which is what draw shows.
        if (password) codePoint = uint8_t(password);
        const int glyphWidth = font ? font->getGlyphSize(codePoint, size).x : 0;
        if (remaining < glyphWidth / 2) return position; // an odd width's middle pixel goes right
        // For example, with width 9, a remaining of 3 is under 4 and returns the position before
        // the glyph, while 4 passes on to the next one.
        remaining -= glyphWidth;
        position = std::min(int(next - buffer.get()), length);
    }
    return length;
}

void Textbox::onMouseButton(const Point& point, int pressed, int released) {
    // A press of button 1 puts the caret there with no selection and records it as the drag
    // anchor.
    if (pressed == 1) {
        select(getIndexAt(point), 0, false);
        dragAnchor = caret;
    }
    Widget::onMouseButton(point, pressed, released);
}

void Textbox::onMouseMove(const Point& last, const Point& point, int held) {
    if (held == 1) {
        const int position = getIndexAt(point);
        // The selection runs from the pointer back to the anchor, so the caret follows the
        // pointer. When dragging rightwards, the selection's right edge is what is kept in view.
        select(position, dragAnchor - position, false);
        ensureVisible(dragAnchor < position);
    }
    Widget::onMouseMove(last, point, held);
}

void Textbox::onLostFocus() {
    // CommitOnLeave commits on every loss of focus, whether or not the text changed.
    if (commitMode == CommitOnLeave) eventCommit(this);
}

// ---- Drawing and size ------------------------------------------------------------------------

const Font* Textbox::textFont() const { return skin ? skin->font : nullptr; }

// A missing skin, or a font size of 0, falls back to 16.
int Textbox::textSize() const { return skin && skin->fontSize ? skin->fontSize : DefaultFontSize; }

int Textbox::lineHeight() const {
    const Font* font = textFont();
    return font ? font->getLineHeight(textSize()) : 0;
}

Point Textbox::textOffset() const { return skin ? skin->getState(getState()).textOffset : Point(); }

// Widths are asked for by byte range, while the font takes a character count. Password boxes use
// count times the mask glyph width, so 5 characters of an 8-pixel mask measure 40.
int Textbox::measure(int begin, int end) const {
    const Font* font = textFont();
    if (!font || end <= begin) return 0;
    const int count = countCharacters(buffer.get() + begin, buffer.get() + end);
    if (password) return count * font->getGlyphSize(uint8_t(password), textSize()).x;
    return font->measure(buffer.get() + begin, textSize(), count).x;
}

// Draws bytes begin..end and returns the pen after them, so that runs chain along a line. Password
// text is replaced by the mask character, repeated once per character.
Point Textbox::drawRun(Point pen, int begin, int end, uint32_t colour) const {
    Renderer* renderer = root->getRenderer();
    if (end <= begin) return pen;
    const int count = countCharacters(buffer.get() + begin, buffer.get() + end);
    if (!password)
        return renderer->drawText(pen, buffer.get() + begin, count, textFont(), textSize(), colour);
    char bytes[4];
    const int size = encode(uint8_t(password), bytes);
    std::string shown;
    for (int i = 0; i < count; ++i) shown.append(bytes, size_t(size));
    return renderer->drawText(pen, shown.c_str(), count, textFont(), textSize(), colour);
}

void Textbox::draw() {
    if (!isVisible()) return;
    Renderer* renderer = root ? root->getRenderer() : nullptr;
    if (!renderer) return;
    const int state = getState();
    // The skin fills the whole rect before the clip is pushed, and the text is clipped to the same
    // rect.
    if (skin) renderer->drawSkin(skin, getRect(), colour, state, nullptr);
    renderer->pushClipRect(getRect());

    if (const Font* font = textFont()) {
        const int size = textSize(), height = lineHeight();
        const uint32_t fore = skin->getState(state).foreColour;
        // Selected text always takes the skin's selected-state colour, whatever the box's own
        // state.
        const uint32_t selectedFore = skin->getState(StateSelected).foreColour;
        const Point offset = textOffset();
        const Point origin(x - scrollOffset + offset.x, y + offset.y);
        const int start = std::min(caret, caret + selection), end = start + std::abs(selection);
        const int firstSelected = getLineAt(start), lastSelected = getLineAt(end);

        if (selection != 0) {
            // One selected line fills caretRect. Otherwise there are three bands: from the start
            // column to the box's right edge, full-width rows for any whole lines between, and
            // from the box's left edge to caretRect.right() on the last line.
            if (firstSelected == lastSelected) {
                renderer->drawRect(caretRect, selectionColour);
            } else {
                const int top = caretRect.y;
                renderer->drawRect(Rect(caretRect.x, top, x + width - caretRect.x, height), selectionColour);
                if (lastSelected - firstSelected > 1)
                    renderer->drawRect(
                        Rect(x, top + height, width, (lastSelected - firstSelected - 1) * height),
                        selectionColour);
                renderer->drawRect(
                    Rect(x, top + (lastSelected - firstSelected) * height, caretRect.right() - x, height),
                    selectionColour);
            }
        }
        // Line by line, each split where the selection begins and ends.
        Point pen = origin;
        // Each line is drawn as three runs clamped to it; runs that fall outside the line are
        // empty and draw nothing. For example, line bytes 0..10 with a selection of 4..7 give runs
        // 0..4, 4..7 and 7..10.
        for (int line = 0, count = getLineCount(); line < count; ++line) {
            const int begin = lineStart(line), finish = lineEnd(line);
            pen = Point(origin.x, origin.y + line * height);
            pen = drawRun(pen, begin, std::min(finish, start), fore);
            pen = drawRun(pen, std::max(begin, start), std::min(finish, end), selectedFore);
            pen = drawRun(pen, std::max(begin, end), finish, fore);
        }
        // The suffix follows the pen left after the last line, and it is hidden while a multi-line
        // selection is shown.
        if (!suffix.empty() && !(multiline && selection != 0))
            renderer->drawText(pen, suffix.text(), 0, font, size, fore);

        if (selection == 0) {
            lumtar::Clock& clock = caretClock ? *caretClock : lumtar::Clock::system();
            // counter * 1000 / frequency gives milliseconds, and BlinkBit then flips every 4096
            // ms.
            const uint64_t milliseconds = clock.counter() * 1000 / clock.frequency();
            if (hasFocus() && (milliseconds & BlinkBit)) renderer->drawRect(caretRect, selectionColour);
            // The hint shows only for an empty box without focus; with length 0 there can be no
            // selection.
            if (length == 0 && !hint.empty() && !hasFocus()) {
                // Keeps the low 24 bits and divides the top byte by four, so a top byte of 255
                // becomes 63.
                const uint32_t dimmed = (fore & 0x00FFFFFFu) | (((fore >> 24) / 4) << 24);
                renderer->drawText(origin, hint.text(), 0, font, size, dimmed);
            }
        }
    }
    renderer->popClipRect();
    // Children are drawn after the clip is popped.
    if (!children.empty()) drawChildren();
}

void Textbox::setPosition(int newX, int newY) {
    // caretRect is in parent coordinates, so it moves by the box's own delta instead of being
    // recomputed.
    const int dx = newX - x, dy = newY - y;
    Widget::setPosition(newX, newY);
    caretRect.x += dx;
    caretRect.y += dy;
}

Point Textbox::getPreferredSize(Point hint) {
    const Font* font = textFont();
    // Only autosizing boxes with a font size themselves to the text; all others defer to Widget.
    if (!isAutosize() || !font) return Widget::getPreferredSize(hint);
    Point size;
    if (password) {
        // Password text measures as one line of mask glyphs, and an empty text gives height 0.
        size = Point(measure(0, length), length ? lineHeight() : 0);
    } else {
        size = font->measure(getText(), textSize());
    }
    const Point offset = skin->getState(StateNormal).textOffset;
    // Adds the normal-state text offset plus one pixel column, the width of a caret after the last
    // character.
    return Point(size.x + offset.x + 1, size.y + offset.y);
}

// ---- Gui files -------------------------------------------------------------------------------

void Textbox::initialise(const Root* owner, const PropertyMap& properties) {
    Widget::initialise(owner, properties);
    // Text is set before the multiline flag; setMultiline(true) then builds the line table from
    // that text.
    if (const char* text = properties.getText("text")) setText(text);
    // A flag changes only when its key is present, and its integer value then decides it.
    if (properties.getText("multiline")) setMultiline(properties.getInt("multiline", 0) != 0);
    if (properties.getText("readonly")) readOnly = properties.getInt("readonly", 0) != 0;
    // Only the first byte of the string is kept as the mask character.
    if (const char* text = properties.getText("password")) password = *text;
    if (const char* text = properties.getText("suffix")) setSuffix(text);
    if (const char* text = properties.getText("hint")) setHint(text);
}

void Textbox::copyData(const Widget* source) {
    const Textbox* other = cast<Textbox>(source);
    if (!other) return;
    hint = other->hint;
    suffix = other->suffix;
    selectionColour = other->selectionColour;
    // Copies settings but not the text; setMultiline rebuilds or clears the line table for this
    // box's own text.
    setMultiline(other->multiline);
    readOnly = other->readOnly;
    password = other->password;
    commitMode = other->commitMode;
}

} // namespace gui
