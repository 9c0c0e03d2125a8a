// Reading the files gui files name from the data folders.

#include "gui/datafiles.h"

#include "lumtar/core/file.h"
#include "lumtar/core/png.h"
#include "lumtar/resource/resources.h"

#include <cstdio>
#include <string>

namespace gui {

bool isDataFileName(const char* name) {
    // Null, empty and rooted names (leading '/' or '\') are refused before the step walk.
    if (!name || !*name || *name == '/' || *name == '\\') return false;
    // A letter followed by ':' is a drive prefix such as "C:", so the name is not relative.
    if (((*name >= 'A' && *name <= 'Z') || (*name >= 'a' && *name <= 'z')) && name[1] == ':') return false;
    // Each pass takes one step between separators, and only a step that is exactly ".." is
    // refused. So "a/../b" fails while "a/..b" and "./a" pass.
    for (const char* step = name; *step;) {
        const char* end = step;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - step == 2 && step[0] == '.' && step[1] == '.') return false;
        // Stopping on the terminating zero instead of skipping past it ends the loop after the
        // last step, trailing separator or not.
        step = *end ? end + 1 : end;
    }
    return true;
}

lumtar::Image loadDataImage(const char* name) {
    if (!name) return lumtar::Image();
    lumtar::Resources* resources = lumtar::Resources::instance;
    // Without a resource hub the name goes to the PNG loader unchanged, separators included.
    if (!resources) return lumtar::loadPNG(name);
    // Data files written on Windows may separate folders with '\'.
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    const lumtar::File file = resources->openFile(path.c_str());
    // A missing file gives an empty image without any message.
    if (!file.data) return lumtar::Image();
    lumtar::Image image = lumtar::decodePNG(reinterpret_cast<const uint8_t*>(file.data), size_t(file.size));
    if (!image.levels) std::printf("Unsupported or invalid png image %s\n", name);
    return image;
}

} // namespace gui
