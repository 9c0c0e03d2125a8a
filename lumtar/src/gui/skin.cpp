// gui::Skin: state records and how the undefined ones are filled.
#include "lumtar/gui/skin.h"

#include <cstdio>

namespace gui {

namespace {
constexpr int fallback[8] = {0, 0, 1, 0, 0, 4, 5, 3};

// The record count an index needs.
int countFor(int index) { return index == 0 ? 1 : index < 4 ? 4 : 8; }
} // namespace

// A negative count gives no records.
Skin::Skin(int n) : states(size_t(n > 0 ? n : 0)), count(n > 0 ? n : 0) {}

void Skin::setStateCount(int n) {
    if (n == 0) {
        defined = 0;
        count = 1;
        if (states.empty()) states.resize(1);
        return;
    }
    // Counts other than 1, 4 and 8 are refused and change nothing.
    if (n != 1 && n != 4 && n != 8) {
        std::printf("Error: count %d\n", n);
        return;
    }
    if (states.size() < size_t(n))
        states.resize(size_t(n));
    else
        defined &= (1u << n) - 1;
    count = n;
}

void Skin::setState(int index, const Rect& rect, int left, int top, int right, int bottom,
                    uint32_t foreColour, uint32_t backColour, Point textOffset) {
    State state;
    state.rect = rect;
    state.borderLeft = int16_t(left);
    state.borderTop = int16_t(top);
    state.borderRight = int16_t(right);
    state.borderBottom = int16_t(bottom);
    state.foreColour = foreColour;
    state.backColour = backColour;
    state.textOffset = textOffset;
    setState(index, state);
}

void Skin::setState(int index, const State& state) {
    if (index < 0 || index > 7) return;
    // Index 0 needs one record, 1 to 3 need four, and 4 to 7 need eight.
    if (count < countFor(index)) setStateCount(countFor(index));
    states[size_t(index)] = state;
    defined |= 1u << index;
    fillStates();
}

void Skin::fillStates() {
    // An undefined state 0 takes the lowest defined state, so the fallbacks end on a real record.
    // It stays unmarked, so each fill works it out again.
    if (!(defined & 1) && count > 1) {
        for (int i = 1; i < count; ++i) {
            if (defined & (1u << i)) {
                states[0] = states[size_t(i)];
                break;
            }
        }
    }
    for (int i = 0; i < count; ++i)
        if (!(defined & (1u << i))) states[size_t(i)] = states[size_t(fallback[i])];
}

void Skin::clearStates() {
    count = 0;
    defined = 0;
}

int Skin::getFallback(int index) { return index >= 0 && index < 8 ? fallback[index] : 0; }

const Skin::State& Skin::getState(int drawState) const {
    static const State none;
    if (count <= 0) return none;
    if (count == 1) return states[0];
    // The draw state is masked to the count: state 6 with four records draws record 2.
    if (count == 4) return states[size_t(drawState & 3)];
    return states[size_t(drawState & 7)];
}

} // namespace gui
