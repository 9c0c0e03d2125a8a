#pragma once
// The editor's layouts and icon sheets. They are compiled into the program, so the editors work
// without any file on disk; a developer may still replace a tool's layout with a file of the same
// name in the development folder (the engine's editor data folder, fixed when the program is
// built, absent in release builds), and the common layout with "data/editor/editor.xml" in the
// working folder.
//
// A compiled-in file is stored as its bytes, one NUL byte, then its byte count (without the NUL)
// as an unaligned little-endian 32-bit integer, so texts are used as they are and PNG sheets with
// their count.

#include <cstddef>
#include <cstdint>

namespace editor {

struct EmbeddedFile {
    const char* name;
    const uint8_t* storage; // bytes, NUL, count
    size_t storageSize;

    // The byte count stored after the NUL.
    uint32_t size() const;
    const uint8_t* bytes() const { return storage; }
    const char* text() const { return reinterpret_cast<const char*>(storage); }
};

// The compiled-in file of the name ("data/editor/editor.xml", "assets.xml" ...); null when none.
const EmbeddedFile* findEmbeddedFile(const char* name);
// Its text, "" when there is no such file.
const char* embeddedText(const char* name);

// Development paths longer than this are never opened.
constexpr int MaxDevelopmentPath = 62;
// The folder tool layouts are first looked for in, ending in '/'; null when there is none.
const char* getDevelopmentFolder();
// Replaces it (null: none), for tools and tests that keep layouts elsewhere.
void setDevelopmentFolder(const char* folder);

} // namespace editor
