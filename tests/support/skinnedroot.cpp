/*
 * Sets up a gui::Root with the fixed font and skins made in code. The constructor adds the font,
 * then a white 4x4 image when drawn, and only then the "default" skin, so addSkin sees both set.
 */
#include "support/skinnedroot.h"

#include "lumtar/gui/renderer.h"
#include "support/fixedfont.h"
#include "support/guicanvas.h"

namespace lumtar::test {

SkinnedRoot::SkinnedRoot(int width, int height, bool drawn) : root(width, height) {
    // Released to a raw pointer, since the root is handed it and the skins share it.
    font = makeFixedFont(16, 8, 16, drawn).release();
    root.addFont("fixed", font);
    if (drawn) {
        const std::vector<uint8_t> white(4 * 4 * 4, 255);
        image = root.getRenderer()->addImage("white", 4, 4, 4, white.data());
    }
    addSkin("default", {White});
}

gui::Skin* SkinnedRoot::addSkin(const char* name, const std::vector<uint32_t>& backColours,
                                gui::Skin::Align align) {
    auto* skin = new gui::Skin();
    skin->image = image;
    skin->font = font;
    skin->fontSize = 16;
    skin->align = align;
    // Colours past the eighth are ignored, and each state uses the whole 4x4 image.
    for (size_t state = 0; state < backColours.size() && state < 8; ++state)
        skin->setState(int(state), gui::Rect(0, 0, 4, 4), 0, 0, 0, 0, White, backColours[state], Point());
    root.addSkin(name, skin);
    return skin;
}

} // namespace lumtar::test
