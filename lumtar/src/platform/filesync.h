#pragma once
// Pushing a written file through to the disk, for writers that replace a file in place.

#include <cstdio>

namespace lumtar::platform {

// Flushes the stream and asks the system to write its data to the disk; false on any failure.
bool syncFile(FILE* file);

} // namespace lumtar::platform
