#pragma once
// editor::AudioEditor: the tool that shows and changes the audio system's sound banks while the
// game runs, and writes them back as one sound bank file.
//
// The writer turns the live tables into a file the bank loader reads back to the same tables:
// every named mixer (but "master", which a bank cannot change), variable, enum, attenuation and
// event, and the sounds and groups of every loaded bank, members of named groups inside their
// groups. Main thread only; it reads the audio system without the queue's lock, which holds
// while the queue runs on the main thread.

#include "lumtar/core/string.h"

#include <cstdint>

namespace audio {
struct Value;
}

namespace editor {

class AudioEditor {
public:
    // Writes the whole audio system to the file, which is replaced only once every byte is
    // written. False, after one line, when that failed; false without an audio system.
    static bool saveBank(const char* path);
    // The element of that name holding the value, as the file has it; "" for a plain 0.
    static lumtar::String writeValue(const char* name, const audio::Value& value);
};

} // namespace editor
