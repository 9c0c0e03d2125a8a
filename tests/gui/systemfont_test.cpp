// Which face a family name resolves to: the face the GUI was laid out with holds its name against
// other Helvetica-like faces a machine may have, and other names resolve as the system resolves
// them. Each case builds a font configuration of its own in a temporary folder: the system's
// configuration plus a competing face, which plain fontconfig, the oracle here, prefers.
#include "platform/systemfont.h"

#include "support/tempdir.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace lumtar;

namespace {

// The faces the project installs (fonts-liberation2).
const std::string liberationFolder = "/usr/share/fonts/truetype/liberation2/";
const std::string liberationSans = liberationFolder + "LiberationSans-Regular.ttf";

// What plain fontconfig matches for a family over a configuration file, with nothing of the
// engine's.
std::string fontconfigMatch(const std::string& configFile, const char* family) {
    std::string path;
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return path;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* font = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<char*>(file);
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

// The system's configuration file, as fontconfig finds it.
std::string systemConfigFile() {
    std::unique_ptr<FcChar8, decltype(&free)> file(FcConfigFilename(nullptr), &free);
    return file ? reinterpret_cast<const char*>(file.get()) : "";
}

} // namespace

TEST(FontMatcher, TheGuiFaceHoldsAgainstACompetingHelvetica) {
    // A copy of Liberation Serif in a folder of the configuration's own, made Helvetica-like by each
    // configuration's rule: renamed "Helvetica" when scanned (a real Helvetica installed), or put
    // before Helvetica's other substitutes (as Nimbus Sans of the URW fonts is).
    const struct {
        const char* name;
        const char* rule;
    } competitors[] = {
        {"a face named Helvetica", R"(<match target="scan">
    <test name="family"><string>Liberation Serif</string></test>
    <edit name="family" mode="assign_replace"><string>Helvetica</string></edit>
  </match>)"},
        {"a preferred substitute", R"(<alias binding="same">
    <family>Helvetica</family>
    <prefer><family>Liberation Serif</family></prefer>
  </alias>)"},
    };
    for (const auto& competitor : competitors) {
        SCOPED_TRACE(competitor.name);
        const test::TempDir dir;
        const std::string competing = dir.file("fonts/Competitor.ttf");
        std::filesystem::create_directories(dir.path() / "fonts");
        std::filesystem::copy_file(liberationFolder + "LiberationSerif-Regular.ttf", competing);
        // The cache folder comes first, so that the system's caches keep nothing of the test's.
        const std::string configFile = dir.write(
            "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>" + dir.file("cache") +
                              "</cachedir>\n  <include>" + systemConfigFile() + "</include>\n  <dir>" +
                              dir.file("fonts") + "</dir>\n  " + competitor.rule + "\n</fontconfig>\n");
        ASSERT_EQ(fontconfigMatch(configFile, "helvetica"), competing);

        const platform::FontMatcher matcher(configFile.c_str());
        for (const char* name : {"helvetica", "Helvetica", "HELVETICA"})
            EXPECT_EQ(matcher.match(name, 24).file, liberationSans) << name;
        // Names the engine has no rule for resolve as the system resolves them, the competitor too.
        for (const char* name : {"Liberation Serif", "Liberation Mono", "serif", "no such family"})
            EXPECT_EQ(matcher.match(name, 24).file, fontconfigMatch(configFile, name)) << name;
    }
}
