#pragma once
// What the audio sources share beyond the public headers.

#include <mutex>

namespace audio {

// Guards the objects table and the pending list of the audio system.
std::recursive_mutex& objectsLock();

// Makes the next audio::random take a new seed.
void restartRandom();

} // namespace audio
