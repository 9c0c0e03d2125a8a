/*
 * Builds a Font in code through FontLoader: one size, printable ASCII glyphs laid out on a
 * sixteen-column grid of advance by lineHeight cells, and, if asked, a white RGBA texture of those
 * cells.
 */
#include "support/fixedfont.h"

#include <vector>

namespace lumtar::test {

namespace {

constexpr int First = 32, Last = 126, Columns = 16;

class FixedFont : public gui::FontLoader {
public:
    FixedFont(int advance, int lineHeight, bool texture)
        : advance(advance), lineHeight(lineHeight), texture(texture) {
        addRange(First, Last);
    }

protected:
    bool build(int size) override {
        addSize(size, lineHeight);
        createRanges();
        // Rows are rounded up: the 95 code points over 16 columns give (126 - 32 + 16) / 16 = 6
        // rows.
        const int rows = (Last - First + Columns) / Columns;
        const int width = Columns * advance, height = rows * lineHeight;
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
        for (int codePoint = First; codePoint <= Last; ++codePoint) {
            // 'A' (65) is index 33, column 1 and row 2, so with advance 8 and lineHeight 16 its
            // cell starts at (8, 32).
            const int x = (codePoint - First) % Columns * advance,
                      y = (codePoint - First) / Columns * lineHeight;
            setGlyph(uint32_t(codePoint), gui::Rect(x, y, advance, lineHeight));
            // The space keeps its glyph rectangle, so it still advances, but its pixels stay
            // transparent.
            if (codePoint == ' ') continue;
            for (int row = y; row < y + lineHeight; ++row)
                for (int column = x; column < x + advance - 1; ++column)
                    for (int byte = 0; byte < 4; ++byte)
                        pixels[(size_t(row) * width + column) * 4 + byte] = 255;
        }
        // Without a texture the build succeeds on glyph metrics alone, which needs no GL context.
        return !texture || createTexture(width, height, pixels.data());
    }

private:
    int advance, lineHeight;
    bool texture;
};

} // namespace

std::unique_ptr<gui::Font> makeFixedFont(int size, int advance, int lineHeight, bool texture) {
    auto font = std::make_unique<gui::Font>();
    // The loader lives only for this call; buildFont fills the font, which the caller then owns.
    FixedFont loader(advance, lineHeight, texture);
    loader.buildFont(*font, size);
    return font;
}

} // namespace lumtar::test
