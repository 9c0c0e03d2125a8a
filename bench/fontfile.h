#pragma once
// The font file the engine's system font opens for a family: the peers of the font and GUI
// benchmarks load the same file the engine rasterises.

#include "platform/systemfont.h"

#include <string>

inline std::string fontFile(const char* family) {
    const auto face = lumtar::platform::SystemFace::open(family, 24);
    return face ? face->getFilePath() : std::string();
}
