// The compiled-in files (their table is written by the build into editor/embedded.inc) and the
// development folder.

#include "lumtar/editor/layouts.h"

#include <cstring>
#include <string>

namespace editor {

namespace {
#include "editor/embedded.inc"

#ifdef LUMTAR_EDITOR_DATA_DIR
// When the build defines a data directory, the development folder starts as that path.
std::string developmentFolder = LUMTAR_EDITOR_DATA_DIR;
#else
// Without that definition the folder starts empty, and getDevelopmentFolder reports an empty
// folder as null.
std::string developmentFolder;
#endif
} // namespace

uint32_t EmbeddedFile::size() const {
    // The stored bytes end in a four-byte little-endian count, so storage must hold at least four
    // bytes; trailing bytes 0x10 0x02 0x00 0x00 give 528.
    const uint8_t* count = storage + storageSize - 4;
    return uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
}

// Linear search by exact name: the first match wins, and a null name or no match gives null.
const EmbeddedFile* findEmbeddedFile(const char* name) {
    if (!name) return nullptr;
    for (const EmbeddedFile& file : embeddedFiles)
        if (std::strcmp(file.name, name) == 0) return &file;
    return nullptr;
}

const char* embeddedText(const char* name) {
    const EmbeddedFile* file = findEmbeddedFile(name);
    // Returns an empty string rather than null when no file has that name.
    return file ? file->text() : "";
}

const char* getDevelopmentFolder() { return developmentFolder.empty() ? nullptr : developmentFolder.c_str(); }

// A null folder clears the setting.
void setDevelopmentFolder(const char* folder) { developmentFolder = folder ? folder : ""; }

} // namespace editor
