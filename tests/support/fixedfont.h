#pragma once
// A fixed-width font made in code, for GUI tests that lay out, measure or draw text without a
// system face.
//
// Every printable ASCII code point (32 to 126) is a glyph cell advance x lineHeight pixels at the
// font's one pixel size, so on one line a text of n characters measures n * advance by lineHeight
// at that size (and scales with the size asked for). With a texture (which needs a GL context)
// every glyph but the space is an opaque white box whose last column is transparent, so drawn
// text shows each glyph as a separate bar.
//
//     root.addFont("fixed", lumtar::test::makeFixedFont().release());

#include "lumtar/gui/font.h"

#include <memory>

namespace lumtar::test {

std::unique_ptr<gui::Font> makeFixedFont(int size = 16, int advance = 8, int lineHeight = 16,
                                         bool texture = false);

} // namespace lumtar::test
