#pragma once
// A gui::Root with the look widgets need made in code, for tests of widget classes and gui files:
// the fixed-width font "fixed" (support/fixedfont.h) and skins by name, each with one state record
// per colour given (normal, highlight, pressed, disabled, then the selected ones) in the font at
// its size 16.
//
//     SkinnedRoot gui(200, 100);                          // skin "default" in white
//     gui.addSkin("button", {Red, Green, Blue, White});   // four states
//     gui::Widget* w = gui.root.createWidget("button", "Widget", "ok", false);
//
// Without `drawn` the skins have no image and draw nothing, so no GL context is needed. With it
// (a GL test) they draw a plain white image of the root's renderer tinted by the state's colour,
// and the font has a texture.

#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include <cstdint>
#include <vector>

namespace lumtar::test {

class SkinnedRoot {
public:
    SkinnedRoot(int width, int height, bool drawn = false);

    // Adds (or replaces) a skin with one record per colour, in the font "fixed" at 16 with the
    // alignment given; returns it (the root owns it).
    gui::Skin* addSkin(const char* name, const std::vector<uint32_t>& backColours,
                       gui::Skin::Align align = gui::Skin::AlignLeft | gui::Skin::AlignTop);

    gui::Root root;
    gui::Font* font = nullptr; // "fixed", the root's
    int image = -1;            // the white image skins draw when drawn, else -1
};

} // namespace lumtar::test
