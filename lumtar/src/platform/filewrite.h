#pragma once
// Writing a record to a file with one system call, for logs that are opened, written and closed
// for every record.

#include <cstddef>

namespace lumtar::platform {

// Opens the file at the path as the C library's mode "a" (append) or "w" (replace) would, creating
// it when missing, writes the bytes and closes it. False when the file could not be opened;
// what happens to the write after that is not reported, as with a stream closed unchecked.
//
// The last file written stays open for the next record while the path still names it: opening
// and closing cost twice the write. Each append looks the path up again, so a working folder
// changed or a file removed or replaced since the last record gets what opening it anew gives.
// For one thread at a time.
bool writeRecord(const char* path, const void* data, size_t size, bool append);

} // namespace lumtar::platform
