#pragma once
// gui::Skin, the look of a widget: one renderer image and one, four or eight state records that
// say which part of it to draw in each draw state (0 normal, 1 highlight, 2 pressed, 3 disabled,
// 4 to 7 the same when selected), with nine-slice borders, the colours of the image and of text,
// and the font and alignment of text.
//
// Records not given explicitly are filled from the ones that were: highlight and disabled fall
// back to normal, pressed to highlight, the selected states to their unselected or selected
// neighbours. Skins are owned by their gui::Root under a name and shared by plain pointer among
// the widgets that use them; a gui file read again refills a skin in place.

#include "lumtar/gui/geometry.h"

#include <cstdint>
#include <vector>

namespace gui {

class Font;

class Skin {
public:
    struct State {
        Rect rect; // the part of the image, in image pixels
        int16_t borderLeft = 0, borderTop = 0, borderRight = 0, borderBottom = 0;
        uint32_t foreColour = 0xFFFFFFFF; // text, 0xAARRGGBB
        uint32_t backColour = 0xFFFFFFFF; // what the image is drawn with
        Point textOffset;

        bool operator==(const State&) const = default;
    };

    // Bits 0-1 horizontal (1 left, 2 right, 3 centre), bits 2-3 vertical (1 top, 2 bottom,
    // 3 middle).
    using Align = int32_t;
    enum : Align {
        AlignLeft = 1,
        AlignRight = 2,
        AlignCentre = 3,
        AlignTop = 4,
        AlignBottom = 8,
        AlignMiddle = 12
    };

    // count default records, none of them defined.
    explicit Skin(int count = 1);
    Skin(const Skin&) = default;
    Skin& operator=(const Skin&) = default;

    // 1, 4 or 8 records (records beyond n forget that they were defined; new ones are defaults);
    // 0 forgets every definition and leaves one record. Any other count prints "Error: count %d".
    void setStateCount(int n);
    int getStateCount() const { return count; }
    // Bit i is set when record i was given explicitly.
    uint32_t getDefined() const { return defined; }

    // Stores a record (raising the count to 4 or 8 when the index needs it), marks it defined and
    // fills the others.
    void setState(int index, const Rect& rect, int left, int top, int right, int bottom, uint32_t foreColour,
                  uint32_t backColour, Point textOffset);
    void setState(int index, const State& state);
    // Copies fallbacks into every record that was not defined.
    void fillStates();
    // No records at all (count 0), as a skin made with count 0: the next setState starts afresh.
    void clearStates();
    // The record an undefined record i (0 to 7) copies: highlight and disabled take normal,
    // pressed takes highlight, selected takes normal, selected highlight and pressed take the
    // selected state before them, selected disabled takes disabled.
    static int getFallback(int index);

    // The record a widget in the draw state uses: the only one, the unselected one of four, or
    // its own of eight.
    const State& getState(int drawState) const;
    // Record i as stored (i below the count).
    const State& getRecord(int index) const { return states[size_t(index)]; }

    Font* font = nullptr; // not owned
    int32_t fontSize = 0;
    Align align = AlignLeft | AlignTop;
    int32_t image = -1; // renderer image; -1 draws nothing

private:
    std::vector<State> states; // at least count records
    int32_t count = 0;
    uint32_t defined = 0;
};

} // namespace gui
