#pragma once
// The value syntax of gui files, shared by the reader (Root::load and Root::parse) and the classes
// that read their own properties from a gui file widget.
//
// Numbers are integers in C syntax (optional sign, decimal, "0x" hexadecimal, a leading 0 for
// octal) separated by white space, read in the "C" locale; a number beyond the 32-bit range
// saturates. Rects, points and borders are lists of them read over a default. Numbers that come
// from a file and set sizes are clamped by the reader to the limits below, so that no file makes
// the GUI's arithmetic overflow or allocate without bound.

#include "lumtar/gui/geometry.h"

#include <cstdint>

namespace gui {

// Positions from gui files lie within -MaxGuiCoordinate to MaxGuiCoordinate, sizes, margins and
// spacings within 0 to MaxGuiCoordinate.
constexpr int MaxGuiCoordinate = 1 << 16;
// Font sizes from gui files are at most this many pixels.
constexpr int MaxGuiFontSize = 1024;

// What one gui file may make, so that a small file cannot ask for unbounded work: widgets,
// counting every copy a template use makes; how deep widgets nest, counting the depth of the
// templates used inside one another (as deep as the XML reader nests elements); the glyphs its
// fonts build, over all their faces (a whole Basic Multilingual Plane); and the code point ranges
// of one face. The game's and the editors' files stay far below them: at most 210 widgets nested
// 12 deep, 190 glyphs and one range a face.
constexpr int MaxGuiFileWidgets = 25000;
constexpr int MaxGuiWidgetDepth = 512;
constexpr int MaxGuiFileGlyphs = 65536;
constexpr int MaxFontRanges = 256;

// Reads up to max numbers into values and returns how many were read; reading stops where no
// number follows. When fewer than max were read, the slot after the last one read becomes 0 (so
// a list read over defaults ends its numbers with a 0); a full array is never written past.
int readNumbers(const char* text, int* values, int max);
// x, y, width, height over the fallback: no number keeps it all; otherwise the numbers replace it
// in order, the first missing one becomes 0 and the later ones keep the fallback's.
Rect readRect(const char* text, const Rect& fallback);
// Two numbers over the fallback; one number sets both.
Point readPoint(const char* text, Point fallback);
// left, top, right, bottom over the values given, each 0 to 32767: one number sets all four; two,
// a b, give a b a b; three give a b c 0; four give all four.
void readBorder(const char* text, int16_t (&border)[4]);
// A colour 0xAARRGGBB over the fallback (an empty text keeps it): "#" with up to six hexadecimal
// digits is an opaque colour, with seven or eight the value as written (the first two of eight
// are the alpha); otherwise at least three decimal numbers red, green, blue and an optional alpha
// (255 without), each 0 to 255. Anything else keeps the fallback.
uint32_t readColour(const char* text, uint32_t fallback);
// The skin state a name means: the first of "normal", "highlight", "pressed", "disabled" found in
// it gives 0 to 3, and "selected" anywhere adds 4 ("selected" alone is 4); -1 when it holds none.
int getStateIndex(const char* name);

// The position and size of a rect read from a file, clamped to the limits above.
Rect clampGuiRect(const Rect& rect);

} // namespace gui
