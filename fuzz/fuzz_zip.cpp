// Opens random bytes as a zip package: indexes it, extracts every indexed member, and looks one
// member up by path without case.

#include "lumtar/core/ziparchive.h"
#include "scratch.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Packages are opened by path: keep the file in memory-backed /dev/shm where there is one.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/fuzz_zip_" + std::to_string(getpid()) + ".zip";
    const ScratchFile removed(path);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    lumtar::ZipArchive archive(path.c_str());
    for (const auto& entry : archive.entries) {
        lumtar::File file = archive.openFile(entry.name.c_str());
        if (file.data && file.data[file.size] != 0) __builtin_trap();
    }
    if (!archive.entries.empty()) {
        lumtar::File file = lumtar::openZipMember(path.c_str(), archive.entries.front().name.c_str());
        if (file.data && file.data[file.size] != 0) __builtin_trap();
    }
    return 0;
}
