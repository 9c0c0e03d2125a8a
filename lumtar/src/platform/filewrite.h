#pragma once
// Writing a record to a file with one system call, for logs that are opened, written and closed
// for every record.

#include <cstddef>

namespace lumtar::platform {

// Opens the file at the path as the C library's mode "a" (append) or "w" (replace) would, creating
// it when missing, writes the bytes and closes it. False when the file could not be opened;
// what happens to the write after that is not reported, as with a stream closed unchecked.
bool writeRecord(const char* path, const void* data, size_t size, bool append);

} // namespace lumtar::platform
