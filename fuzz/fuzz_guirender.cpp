// Reads arbitrary text as a gui file into a root that has a renderer, with the data pack behind it
// and an OpenGL context: images and icon lists load, generated images are made, bitmap and system
// fonts are built. The tree is then drawn once. (fuzz_guifile reads without a renderer.) Seeds:
// data/gui.xml and the editors' layouts, lumtar/src/editor/data/*.xml.
#include "lumtar/gui/root.h"
#include "lumtar/resource/resources.h"
#include "offscreen.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports every bad part on standard output; keep the fuzzer's own output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    offscreenGame();
    // Image and font files are found in the data folders, as the game finds them.
    static lumtar::Resources resources;
    resources.addPath(DataFolder.c_str(), true, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    gui::Root root(320, 240);
    root.parse(text.c_str(), nullptr, gui::Root::LoadAll);
    root.draw(lumtar::Point(320, 240));
    return 0;
}
