#pragma once
// The font file fontconfig matches for a family, as the engine's system font finds it: the peers
// of the font and GUI benchmarks load the same file the engine rasterises.

#include <fontconfig/fontconfig.h>

#include <string>

inline std::string fontFile(const char* family) {
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* font = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<char*>(file);
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return path;
}
