// The console's ring of text lines.

#include "lumtar/script/textring.h"

#include <cstdlib>
#include <cstring>

namespace script {

// Allocates at least one zeroed slot, yet a capacity of 0 keeps places at 0, so add returns at
// once and lineByAge finds no lines.
TextRing::TextRing(uint32_t capacity)
    : places(capacity), lines(static_cast<char**>(std::calloc(capacity ? capacity : 1, sizeof(char*)))) {}

TextRing::~TextRing() {
    for (uint32_t i = 0; i < places; ++i) std::free(lines[i]);
    std::free(lines);
    std::free(spareText);
}

void TextRing::add(const char* line) {
    if (places == 0) return;
    std::free(lines[nextPlace]);
    lines[nextPlace] = line && *line ? strdup(line) : nullptr;
    nextPlace = (nextPlace + 1) % places;
    if (uint32_t(lineCount) < places) ++lineCount;
}

const char* TextRing::lineByAge(int index) const {
    if (index < 0 || index >= lineCount) return nullptr;
    // Once the ring is full, the oldest line sits at nextPlace. With 3 places after 4 adds,
    // nextPlace is 1, so index 0 reads slot 1 and index 2 reads slot 0.
    uint32_t oldest = uint32_t(lineCount) == places ? nextPlace : 0;
    return lines[(oldest + uint32_t(index)) % places];
}

} // namespace script
