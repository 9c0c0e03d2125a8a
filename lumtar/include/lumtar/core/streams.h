#pragma once
// The process's standard streams.

#include <cstdio>

namespace lumtar {

// Sends what is written to the stream (standard output or error) from now on to the file at
// `path`, created or truncated. A file that cannot be opened leaves the stream writing where it
// wrote: false then.
bool redirectStream(FILE* stream, const char* path);

} // namespace lumtar
