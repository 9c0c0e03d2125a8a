// System font faces over fontconfig (matching, with the engine's rules first) and FreeType
// (metrics and rasterising).
#include "platform/systemfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumtar::platform {

namespace {

// The engine's font rules, read before the system's configuration. Each puts the face the GUI was
// laid out with first, and binds it strongly, for the name its layouts use; when that face is not
// installed the rest of the list, as the system's rules make it, still answers.
constexpr const char* EngineFontRules = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <test name="family"><string>helvetica</string></test>
    <edit name="family" mode="prepend_first" binding="strong"><string>Liberation Sans</string></edit>
  </match>
</fontconfig>
)";

// The engine's rules, then the configuration file and its fonts; null when either cannot be read.
FcConfig* loadConfig(const char* configFile) {
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    const bool loaded =
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(EngineFontRules), FcTrue) &&
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile), FcTrue) &&
        FcConfigBuildFonts(config);
    if (loaded) return config;
    FcConfigDestroy(config);
    return nullptr;
}

} // namespace

FontMatcher::FontMatcher(const char* configFile) : config(loadConfig(configFile)) {}

FontMatcher::~FontMatcher() {
    if (config) FcConfigDestroy(config);
}

FontMatch FontMatcher::match(const char* family, int pixelSize) const {
    FontMatch match;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return match;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(pixelSize));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* font = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file)
            match.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(font, FC_INDEX, 0, &match.index) != FcResultMatch) match.index = 0;
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return match;
}

namespace {

// One FreeType library and font matcher for the process, the families matched so far and the faces
// opened so far: matching walks the whole font configuration, and a face keeps what the hinter
// learnt of its outlines, so each family is matched and each face file opened once. Every opening
// of a face gets a size object of its own on the shared face.
class FontSystem {
public:
    ~FontSystem() {
        if (library) FT_Done_FreeType(library); // also closes the faces
    }

    std::mutex lock;

    FT_Library getLibrary() {
        if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
        return library;
    }

    const FontMatch& match(const char* family, int pixelSize) {
        const std::string key = std::string(family) + '@' + std::to_string(pixelSize);
        auto found = matches.find(key);
        if (found != matches.end()) return found->second;
        return matches[key] = matcher.match(family, pixelSize);
    }

    // The face of a match, opened on first use; null when FreeType cannot open it.
    FT_Face face(const FontMatch& match) {
        const std::string key = match.file + '#' + std::to_string(match.index);
        auto found = faces.find(key);
        if (found != faces.end()) return found->second;
        FT_Face face = nullptr;
        FT_Library library = getLibrary();
        if (!library || FT_New_Face(library, match.file.c_str(), match.index, &face) != 0) face = nullptr;
        faces[key] = face;
        return face;
    }

private:
    FT_Library library = nullptr;
    FontMatcher matcher;
    std::unordered_map<std::string, FontMatch> matches;
    std::unordered_map<std::string, FT_Face> faces;
};

FontSystem& fontSystem() {
    static FontSystem system;
    return system;
}

// A 26.6 value to whole pixels, rounded.
int roundedPixels(FT_Pos value) { return int((value + 32) >> 6); }

} // namespace

struct SystemFace::Data {
    FT_Face face = nullptr; // shared, owned by the font system
    FT_Size size = nullptr; // this opening's own
    std::string file;
    ~Data() {
        if (size) {
            std::lock_guard<std::mutex> guard(fontSystem().lock);
            FT_Done_Size(size);
        }
    }
};

SystemFace::SystemFace(std::unique_ptr<Data> data) : data(std::move(data)) {}
SystemFace::~SystemFace() = default;

std::unique_ptr<SystemFace> SystemFace::open(const char* family, int pixelSize) {
    if (!family || pixelSize <= 0) return nullptr;
    FontSystem& system = fontSystem();
    auto data = std::make_unique<Data>();
    {
        std::lock_guard<std::mutex> guard(system.lock);
        const FontMatch& match = system.match(family, pixelSize);
        if (match.file.empty() || !(data->face = system.face(match))) return nullptr;
        data->file = match.file;
        if (FT_New_Size(data->face, &data->size) != 0) {
            data->size = nullptr;
            return nullptr;
        }
    }
    FT_Face face = data->face;
    if (FT_Activate_Size(data->size) != 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0)
        return nullptr;

    std::unique_ptr<SystemFace> result(new SystemFace(std::move(data)));
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && face->units_per_EM > 0 && os2->usWinAscent + os2->usWinDescent > 0) {
        const double scale = double(pixelSize) / face->units_per_EM;
        result->ascent = int(std::lround(os2->usWinAscent * scale));
        result->descent = int(std::lround(os2->usWinDescent * scale));
    } else {
        result->ascent = roundedPixels(face->size->metrics.ascender);
        result->descent = -roundedPixels(face->size->metrics.descender);
    }
    return result;
}

const char* SystemFace::getFamilyName() const {
    return data->face->family_name ? data->face->family_name : "";
}

const std::string& SystemFace::getFilePath() const { return data->file; }

bool SystemFace::loadGlyph(uint32_t codePoint, GlyphBitmap& glyph) {
    glyph = GlyphBitmap();
    FT_Face face = data->face;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (index == 0 || FT_Activate_Size(data->size) != 0) return false;
    // Light hinting fits outlines to the pixel rows only, so advances stay the face's own.
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    glyph.advance = int((slot->linearHoriAdvance + 0x8000) >> 16);
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < int(bitmap.width))
        return true; // an advance without coverage
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.pitch = bitmap.pitch;
    glyph.pixels = bitmap.buffer;
    return true;
}

} // namespace lumtar::platform
