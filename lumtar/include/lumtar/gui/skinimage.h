#pragma once
// Skin images the GUI draws itself instead of loading: frames (a coloured outline with square,
// round or chamfered corners around a fill, one cell per widget state) and a sheet of six small
// white symbols (triangles up, down, left, right, a disc and a cross). gui::Renderer registers
// them as images; gui files describe them with "genimage" elements.
//
// Sizes come from gui files, so they are clamped to sane ranges before anything is allocated.
// Pixels are RGBA bytes; everything outside a frame is transparent black.

#include <cstdint>
#include <vector>

namespace gui {

struct SkinImageDescriptor {
    enum Kind : int32_t { OneFrame = 0, FourFrames = 1, EightFrames = 2, Symbols = 3 };
    enum Corner : int32_t { Square = 0, Round = 1, Chamfer = 2 };
    struct Colours {
        uint32_t line = 0; // 0xAARRGGBB
        uint32_t fill = 0;
    };

    int32_t kind = OneFrame;
    int32_t radius = 0;       // corner size; the cell size of symbols
    int32_t corners[4] = {};  // top-left, top-right, bottom-left, bottom-right
    Colours colours[8];       // one per widget state cell
    int32_t line[2] = {0, 1}; // [1] is the line width in pixels
    int32_t core[2] = {2, 2}; // inner width and height between the corners
};

struct GeneratedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // RGBA; empty when the descriptor asked for nothing drawable
};

// The largest corner radius, core side and symbol cell a descriptor may ask for; larger values
// are clamped.
constexpr int MaxSkinImageRadius = 128;
constexpr int MaxSkinImageCore = 512;
constexpr int MaxSymbolCell = 256;

// Frames of kinds 0 to 2: one cell, two by two cells or two by four cells, cell k at column
// k % 2 and row k / 2 drawn in colours[k]. No pixels for another kind.
GeneratedImage generateFrameImage(const SkinImageDescriptor& descriptor);
// The symbol sheet of kind 3 with the descriptor's radius as cell size (at least 4): three cells
// across, two down. No pixels for a smaller cell.
GeneratedImage generateSymbolImage(const SkinImageDescriptor& descriptor);

} // namespace gui
