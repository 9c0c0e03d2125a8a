// Feeds arbitrary bytes to the Ogg Vorbis source as a ".ogg" file, without an OpenAL device. A
// stream that loads must have a length no longer than the most the source decodes. Seeds: the data
// pack's music ("data/music.ogg") and fuzz/seeds/ogg/.
#include "lumtar/audio/source.h"
#include "scratch.h"

#include <cstdio>
#include <cstdlib>

// libvorbisfile and libvorbis lose memory opening some streams they refuse (inside ov_open, all
// of it allocated by the libraries): their leaks, not the source's. Their frames carry no frame
// pointers, so a stack may end in either library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\nleak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    static const std::string path = scratchPath("fuzz_ogg") + ".ogg";
    const ScratchFile removed(path);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) std::abort();

    audio::OggSource source;
    if (!source.load(path.c_str())) return 0;
    // 512 MiB of 16-bit mono at 1 Hz, the longest a decoded sound can last.
    if (source.length > uint64_t(256) << 20 << 20) std::abort();
    return 0;
}
