#pragma once
// Aiming at the in-world menu: its axes in the world, and the point of the quad that shows a
// pixel of its texture, for tests that work it with pointer rays or a fingertip.

#include "lumtar/core/math.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/widget.h"

#include "menu.h"

namespace lumtar::test {

struct MenuAxes {
    vec3 x, normal, z, centre;
};

inline MenuAxes axesOf(Menu& menu) {
    const Matrix& world = menu.getWorldTransform();
    return {vec3(world[0], world[1], world[2]), normalise(vec3(world[4], world[5], world[6])),
            vec3(world[8], world[9], world[10]), vec3(world[12], world[13], world[14])};
}

// The point of the quad that shows a texture pixel (y from the top).
inline vec3 pointOf(Menu& menu, Point pixel) {
    const MenuAxes a = axesOf(menu);
    const Point size = menu.getTextureSize();
    const float u = (float(pixel.x) + 0.5f) / float(size.x) - 0.5f;
    const float v = 0.5f - (float(pixel.y) + 0.5f) / float(size.y);
    return a.centre + a.x * u + a.z * v;
}

// The texture pixel at the centre of a widget of the menu.
inline Point centreOf(Menu& menu, const char* name) {
    const gui::Rect rect = menu.getRoot()->getWidget(name)->getAbsoluteRect();
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

} // namespace lumtar::test
