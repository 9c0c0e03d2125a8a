#pragma once
// Installed system fonts for the GUI's font builder: a face is matched by family name with
// fontconfig and rasterised with FreeType into 8-bit coverage.
//
// The GUI's layouts name "helvetica" and were laid out with the metrics of its metric twin
// Liberation Sans, which the project installs. The engine's own font rules, read before the
// system's configuration, put that face first for the name, so that no other Helvetica-like face a
// machine has (Nimbus Sans, a real Helvetica) changes the game's text; a name without such a rule
// is matched as the system matches it.
//
// Metrics follow what the GUI was laid out with: the pixel size is the em height, and the line
// height is the ascent plus the descent of the face's Windows metrics (OS/2 usWinAscent and
// usWinDescent, each scaled and rounded), so "helvetica" at 24 px has 27-pixel lines. Advances
// are the face's own, scaled and rounded to whole pixels; there is no kerning.
//
// Faces of one file share what FreeType keeps of it, so they are used from one thread (the GUI's,
// which also owns the GL context); opening them is safe from any.

#include <cstdint>
#include <memory>
#include <string>

struct _FcConfig;

namespace lumtar::platform {

// The face file and the face's index in it that a family name resolves to; an empty file when
// nothing matched.
struct FontMatch {
    std::string file;
    int index = 0;
};

// Resolves family names to face files: the engine's font rules, then a fontconfig configuration
// file with the fonts it lists.
class FontMatcher {
public:
    // Null reads the system's configuration (FONTCONFIG_FILE, else fontconfig's own file). When the
    // configuration cannot be read, fontconfig's default configuration answers, without the
    // engine's rules.
    explicit FontMatcher(const char* configFile = nullptr);
    ~FontMatcher();
    FontMatcher(const FontMatcher&) = delete;
    FontMatcher& operator=(const FontMatcher&) = delete;

    // The regular, upright face for a family at a pixel size (the size matters to bitmap faces).
    FontMatch match(const char* family, int pixelSize) const;

private:
    _FcConfig* config = nullptr; // null: fontconfig's current configuration
};

// One glyph as loadGlyph leaves it: coverage rows of width bytes (pitch apart) whose top-left
// pixel lies left pixels right of the pen and top pixels above the baseline.
struct GlyphBitmap {
    int advance = 0;
    int left = 0, top = 0;
    int width = 0, rows = 0, pitch = 0;
    const uint8_t* pixels = nullptr; // valid until a face of the same file loads its next glyph
};

class SystemFace {
public:
    // The face the process's FontMatcher resolves the family to, opened at the pixel size; null
    // when nothing matches or the face cannot be opened at that size.
    static std::unique_ptr<SystemFace> open(const char* family, int pixelSize);

    SystemFace(const SystemFace&) = delete;
    SystemFace& operator=(const SystemFace&) = delete;
    ~SystemFace();

    int getAscent() const { return ascent; }
    int getDescent() const { return descent; }
    int getHeight() const { return ascent + descent; }
    // The family name of the face that was opened ("Liberation Sans").
    const char* getFamilyName() const;
    // The file the face was read from.
    const std::string& getFilePath() const;

    // Rasterises the glyph of a Unicode code point; false (and an empty glyph) when the face has
    // none.
    bool loadGlyph(uint32_t codePoint, GlyphBitmap& glyph);

private:
    struct Data;
    explicit SystemFace(std::unique_ptr<Data> data);

    std::unique_ptr<Data> data;
    int ascent = 0, descent = 0;
};

} // namespace lumtar::platform
