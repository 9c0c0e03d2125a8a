// The layer rule of CONTRIBUTING.md, checked over every include line of the engine and the game.
//
// The table under "## Layers" says which subsystems each subsystem may include; this test reads it
// from the document itself, so the rule and its check cannot drift apart. A file's subsystem is
// the folder it lives in (lumtar/include/lumtar/<subsystem>/, lumtar/src/<subsystem>/), and the
// game (pelloquin/) is the subsystem "game". An include names its subsystem either as a public
// header ("lumtar/render/texture.h") or, inside the engine's sources, as a private one
// ("navigation/navgeom.h", "platform/platform.h").
#include <gtest/gtest.h>

#include "support/tempdir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Layers = std::map<std::string, std::set<std::string>>;

// The words between backticks.
std::vector<std::string> backticked(const std::string& text) {
    std::vector<std::string> names;
    // Each pass starts at an opening backtick, takes the text up to the next backtick and resumes
    // just after that closing one, so "`a`, `b`" gives a and b. A final unmatched backtick ends
    // the scan and adds nothing.
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
        const size_t close = text.find('`', open + 1);
        if (close == std::string::npos) break;
        names.push_back(text.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return names;
}

// The header of an include line and its opening mark ('<' or '"'); false for any other line.
bool parseInclude(const std::string& line, std::string& header, char& mark) {
    // Blanks and tabs may stand before the '#', between it and "include", and before the header,
    // so "  #  include <x>" is accepted.
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    // "#include_next <x>" fails here, because the first character after "include" is '_' rather
    // than a blank or the opening mark.
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return false;
    mark = line[at];
    // The closing mark follows the opening one: '>' for '<', '"' for '"'. A line that never closes
    // it is not treated as an include.
    const size_t end = line.find(mark == '<' ? '>' : '"', at + 1);
    if (end == std::string::npos) return false;
    header = line.substr(at + 1, end - at - 1);
    return true;
}

// The rows of the table that follows "## Layers": | `a`, `b` | `c`, `d` |.
Layers readLayers(const fs::path& document) {
    std::ifstream in(document);
    Layers layers;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // Every level-2 heading switches the section on or off, so only rows from "## Layers" up
        // to the next "## " heading count. "### " subheadings do not end it, because their third
        // character is '#' rather than a blank.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Layers";
        // Table rows must begin exactly with "| `". This skips the table's header and separator
        // rows and any prose.
        if (!inSection || line.rfind("| `", 0) != 0) continue;
        // The first cell ends at the second '|' of the row. Every name in backticks after that
        // cell is allowed, so "| `gui`, `editor` | `core` |" lets both gui and editor include
        // core.
        const size_t split = line.find('|', 1);
        if (split == std::string::npos) continue;
        const std::vector<std::string> allowed = backticked(line.substr(split));
        // operator[] creates the entry even when nothing is allowed, so a row with an empty right
        // cell still registers its subsystem with an empty set. Rows that repeat a subsystem add
        // to its set.
        for (const std::string& subsystem : backticked(line.substr(1, split - 1)))
            layers[subsystem].insert(allowed.begin(), allowed.end());
    }
    return layers;
}

bool isSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c" || ext == ".inl";
}

// System headers that only the platform layer may include.
bool isPlatformLibraryHeader(const std::string& header) {
    // These are plain prefix matches: "SDL" covers "SDL.h" as well as any "SDL..." folder. The
    // check is only made for headers written with '<'.
    static const char* const prefixes[] = {"SDL",        "X11/",      "GL/glx",     "unistd.h",
                                           "pthread.h",  "sys/",      "dlfcn.h",    "fcntl.h",
                                           "ft2build.h", "freetype/", "fontconfig/"};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](const char* prefix) { return header.rfind(prefix, 0) == 0; });
}

struct SourceFile {
    fs::path path;         // relative to the root
    std::string subsystem; // empty when the file lies outside every subsystem folder
    bool publicHeader = false;
    bool engineSource = false; // under lumtar/src/
};

std::vector<SourceFile> listSources(const fs::path& root) {
    std::vector<SourceFile> files;
    // A non-null game fixes the subsystem for the whole folder. Otherwise the subsystem is the
    // first folder below the scanned one: "core/good.h" gives core, while "flat.h", with a single
    // component, leaves it empty.
    const auto scan = [&](const fs::path& folder, bool publicHeaders, bool engine, const char* game) {
        std::error_code error;
        // A tree without one of the three folders still scans the others. A directory error simply
        // ends that folder's scan.
        if (!fs::is_directory(root / folder, error)) return;
        for (auto it = fs::recursive_directory_iterator(root / folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file() || !isSource(it->path())) continue;
            SourceFile file;
            file.path = fs::relative(it->path(), root);
            const fs::path inside = fs::relative(it->path(), root / folder);
            if (game)
                file.subsystem = game;
            else if (std::distance(inside.begin(), inside.end()) > 1)
                file.subsystem = inside.begin()->string();
            file.publicHeader = publicHeaders;
            file.engineSource = engine;
            files.push_back(file);
        }
    };
    scan("lumtar/include/lumtar", true, false, nullptr);
    scan("lumtar/src", false, true, nullptr);
    scan("pelloquin", false, false, "game");
    // Sorting by path makes the order of faults follow the files' paths, which the expected list
    // in the tree test relies on.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}

// Every include line that breaks the rule, as "file:line: what is wrong".
std::vector<std::string> checkTree(const fs::path& root, const Layers& layers) {
    std::vector<std::string> faults;
    for (const SourceFile& file : listSources(root)) {
        const std::string name = file.path.generic_string();
        // No table row has an empty name, so files with an empty subsystem are reported here and
        // their lines are not read.
        if (!layers.count(file.subsystem)) {
            faults.push_back(name + ": not in a subsystem folder");
            continue;
        }
        const std::set<std::string>& allowed = layers.at(file.subsystem);
        std::ifstream in(root / file.path);
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            std::string header;
            char mark = 0;
            if (!parseInclude(line, header, mark)) continue;
            const std::string where = name + ":" + std::to_string(lineNumber) + ": ";
            // Platform library headers are settled here and then skipped. They are never also
            // judged as subsystem includes.
            if (mark == '<' && isPlatformLibraryHeader(header)) {
                if (file.subsystem != "platform")
                    faults.push_back(where + "only the platform layer includes " + header);
                continue;
            }
            // The subsystem an include names: "lumtar/<subsystem>/..." or, privately, "<subsystem>/...".
            std::string target;
            const size_t slash = header.find('/');
            // Both '<' and '"' forms count. For "lumtar/render/texture.h" the next slash is at 13,
            // so the target is the 6 characters from 7: render.
            if (header.rfind("lumtar/", 0) == 0) {
                const size_t next = header.find('/', 7);
                if (next == std::string::npos) {
                    faults.push_back(where + header + " names no subsystem folder");
                    continue;
                }
                target = header.substr(7, next - 7);
            } else if (mark == '"' && slash != std::string::npos && layers.count(header.substr(0, slash))) {
                target = header.substr(0, slash);
                // Public headers and the game are both outside lumtar/src, so
                // "platform/platform.h" is reported for either of them.
                if (!file.engineSource) {
                    faults.push_back(where +
                                     "a private engine header outside the engine's sources: " + header);
                    continue;
                }
            } else {
                continue; // a library header or one beside the file
            }
            // The platform layer serves every engine source and nothing else.
            if (target == "platform" && file.engineSource) continue;
            // An unknown subsystem is reported whatever the including file is. Includes within a
            // file's own subsystem never need a table entry.
            if (!layers.count(target))
                faults.push_back(where + "no subsystem " + target + " (" + header + ")");
            else if (target != file.subsystem && !allowed.count(target))
                faults.push_back(where + file.subsystem + " may not include " + target + " (" + header + ")");
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    // One newline-separated string lets a failing EXPECT_EQ print every fault at once, rather than
    // just a count.
    for (const std::string& line : lines) out << line << "\n";
    return out.str();
}

const fs::path sourceRoot = LUMTAR_SOURCE_DIR;

TEST(Layers, TableNamesEverySubsystem) {
    const Layers layers = readLayers(sourceRoot / "CONTRIBUTING.md");
    for (const char* subsystem : {"core", "script", "resource", "animation", "navigation", "particles",
                                  "render", "gui", "audio", "vr", "editor", "game", "platform"})
        EXPECT_TRUE(layers.count(subsystem)) << subsystem;
    EXPECT_TRUE(layers.at("core").empty());
    EXPECT_EQ(layers.at("navigation"), (std::set<std::string>{"core", "script", "resource"}));
}

TEST(Layers, EngineAndGameKeepTheirLayers) {
    const Layers layers = readLayers(sourceRoot / "CONTRIBUTING.md");
    // Stopping here makes a missing heading or table show up as one clear failure, instead of
    // every file being reported as outside the subsystems.
    ASSERT_FALSE(layers.empty()) << "no layer table in CONTRIBUTING.md";
    EXPECT_EQ(joined(checkTree(sourceRoot, layers)), "");
}

// A small tree with one file per kind of fault, checked against the real table.
TEST(Layers, NamesTheFileAndLineOfEachFault) {
    const lumtar::test::TempDir tree;
    // Each line passes for a core file: core itself, a library header, and a header beside the
    // file. This is why good.h yields no fault.
    const std::string ok = "#include \"lumtar/core/math.h\"\n#include <vector>\n#include \"beside.h\"\n";
    tree.write("lumtar/include/lumtar/core/good.h", ok);
    tree.write("lumtar/include/lumtar/core/up.h", "#pragma once\n\n#include \"lumtar/render/texture.h\"\n");
    tree.write("lumtar/include/lumtar/animation/sdl.h", "#include <SDL.h>\n");
    // This file lies under the public headers, so even a private include of a known subsystem is a
    // fault, whatever that subsystem is.
    tree.write("lumtar/include/lumtar/core/platform.h", "#include \"platform/platform.h\"\n");
    tree.write("lumtar/include/lumtar/flat.h", ok);
    // The angle form still takes the "lumtar/" branch, and "lumtar/window.h" has no folder after
    // the prefix.
    tree.write("lumtar/src/core/flatinclude.cpp", "#include <lumtar/window.h>\n");
    tree.write("lumtar/src/navigation/private.cpp",
               "#include \"navigation/navgeom.h\"\n#include \"core/glload.h\"\n"
               "#include \"particles/hidden.h\"\n");
    tree.write("lumtar/src/platform/window.cpp", "#include <SDL.h>\n#include \"lumtar/core/window.h\"\n"
                                                 "#include \"lumtar/gui/root.h\"\n");
    tree.write("lumtar/src/core/thread.cpp", "#include <pthread.h>\n");
    tree.write("lumtar/src/render/unknown.cpp", "#include \"lumtar/physics/body.h\"\n");
    tree.write("pelloquin/main.cpp",
               "#include \"lumtar/editor/editor.h\"\n#include \"platform/platform.h\"\n");
    const std::vector<std::string> expected = {
        "lumtar/include/lumtar/animation/sdl.h:1: only the platform layer includes SDL.h",
        "lumtar/include/lumtar/core/platform.h:1: a private engine header outside the engine's sources: "
        "platform/platform.h",
        "lumtar/include/lumtar/core/up.h:3: core may not include render (lumtar/render/texture.h)",
        "lumtar/include/lumtar/flat.h: not in a subsystem folder",
        "lumtar/src/core/flatinclude.cpp:1: lumtar/window.h names no subsystem folder",
        "lumtar/src/core/thread.cpp:1: only the platform layer includes pthread.h",
        "lumtar/src/navigation/private.cpp:3: navigation may not include particles (particles/hidden.h)",
        "lumtar/src/platform/window.cpp:3: platform may not include gui (lumtar/gui/root.h)",
        "lumtar/src/render/unknown.cpp:1: no subsystem physics (lumtar/physics/body.h)",
        "pelloquin/main.cpp:2: a private engine header outside the engine's sources: platform/platform.h",
    };
    // Only the layout comes from the temporary tree. The rules are read from the real document, so
    // this test also depends on the rows named in the comments above.
    EXPECT_EQ(joined(checkTree(tree.path(), readLayers(sourceRoot / "CONTRIBUTING.md"))), joined(expected));
}

} // namespace
