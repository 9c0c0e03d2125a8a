// Which levels of a decoded image reach a texture (no GL needed).
#include "lumtar/render/textureloader.h"

#include <gtest/gtest.h>

using lumtar::Image;

namespace {
Image without(Image image, int face, int mip) {
    image.releaseLevel(face, mip);
    return image;
}
} // namespace

TEST(TextureLoader, CountsTheLevelsHeldInFull) {
    struct Case {
        const char* name;
        Image image;
        int levels;
    } cases[] = {
        {"no image", Image(), 0},
        {"a whole chain", Image(0, 4, 16, 16, 1, 5), 5},
        {"a chain with a level missing", without(Image(0, 4, 16, 16, 1, 5), 0, 2), 2},
        {"no top level", without(Image(0, 5, 16, 16, 1, 5), 0, 0), 0},
        {"a cube with a face missing", without(Image(1, 4, 8, 8, 1, 3), 3, 1), 1},
        {"a whole cube", Image(1, 9, 8, 8, 1, 3), 3},
        {"a volume", Image(2, 1, 8, 8, 8, 4), 4},
        {"a 2D file with a stray depth", Image(0, 7, 8, 8, 0, 2), 2},
        // An image halves every side, but an array keeps its layers: its smaller levels hold too
        // few bytes.
        {"an array of four layers", Image(3, 4, 8, 8, 4, 3), 1},
        {"an array of one layer", Image(3, 4, 8, 8, 1, 3), 3},
        // No texture format: creation refuses it, whatever the levels hold.
        {"16-bit grey", Image(0, 10, 4, 4, 1, 1), 1},
        {"an unknown type", Image(4, 4, 4, 4, 1, 1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(lumtar::countUsableLevels(c.image), c.levels) << c.name;
}

TEST(TextureLoader, AnImageWithoutItsTopLevelMakesNoTexture) {
    lumtar::Texture texture = lumtar::textureFromImage(without(Image(0, 4, 4, 4, 1, 1), 0, 0));
    EXPECT_EQ(texture.name, 0u);
    EXPECT_EQ(texture.format, lumtar::Texture::None);
}
