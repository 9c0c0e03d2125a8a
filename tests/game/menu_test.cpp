// Where a pointer ray meets the menu's texture: the quad standing as the game poses it, seen
// from either side, rays that miss its plane, and rays that meet the plane far off the quad.

#include "menu.h"

#include "lumtar/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumtar;

namespace {

TEST(MenuPointer, ARayGivesTheTexturePixelItMeets) {
    // As the game stands the menu: at (0, 1.5, 0), turned a quarter about x, scaled (-1, 1, -1);
    // its texture's x runs along world -x, its y down world y, the quad faces +z.
    const Quaternion upright(0.7071068f, 0.7071068f, 0, 0);
    const Matrix unit = Matrix::fromTransform(vec3(0, 1.5f, 0), upright, vec3(-1, 1, -1));
    const Matrix wide = Matrix::fromTransform(vec3(0, 1.5f, 0), upright, vec3(-2, 1, -1));
    const vec3 back(0, 0, -1), front(0, 0, 1), grazing = normalise(vec3(1, 0, -1e-7f));
    struct Case {
        const char* name;
        const Matrix& world;
        Point size;
        vec3 origin, direction;
        bool hit;
        Point pixel;
    };
    const Case cases[] = {
        {"about the centre", unit, {256, 256}, {0.001f, 1.501f, 0.5f}, back, true, {127, 127}},
        {"from behind", unit, {256, 256}, {0.001f, 1.501f, -0.5f}, front, true, {127, 127}},
        {"near the top left", unit, {256, 256}, {0.49f, 1.99f, 0.5f}, back, true, {2, 2}},
        {"the lower right", unit, {256, 256}, {-0.26f, 1.24f, 0.5f}, back, true, {194, 194}},
        {"aslant", unit, {256, 256}, {0, 1.5f, 1}, normalise(vec3(0.2f, 0.2f, -1)), true, {76, 76}},
        {"off the quad", unit, {256, 256}, {-0.75f, 1.501f, 0.5f}, back, true, {257, 127}},
        // Meets the plane five million units off: held a pixel off the texture.
        {"nearly along the plane", unit, {256, 256}, {0, 1.501f, 0.5f}, grazing, true, {-1, 127}},
        {"pointing away", unit, {256, 256}, {0, 1.5f, 0.5f}, front, false, {}},
        {"along the plane", unit, {256, 256}, {0, 1.5f, 0.5f}, vec3(1, 0, 0), false, {}},
        // Two units wide: the axis carries the width, and the texture is twice as wide.
        {"a wide menu", wide, {512, 256}, {-0.51f, 1.501f, 0.5f}, back, true, {386, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point pixel(-99, -99);
        EXPECT_EQ(Menu::pixelAt(c.world, c.size, Ray{c.origin, c.direction}, pixel), c.hit);
        if (c.hit) {
            EXPECT_EQ(pixel.x, c.pixel.x);
            EXPECT_EQ(pixel.y, c.pixel.y);
        }
    }
}

} // namespace
