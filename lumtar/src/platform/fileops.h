#pragma once
// File operations that must not replace or reach past what they are given: for tools that change
// files at a user's request.

#include <cstdio>
#include <string>

namespace lumtar::platform {

// Whether anything (a file, a folder, a link, even a dangling one) exists at the path.
bool pathExists(const char* path);
// Whether the path names a regular file, not through a link.
bool isRegularFile(const char* path);
// The absolute path with every link resolved; "" when it does not exist.
std::string canonicalPath(const char* path);
// Renames a file unless something exists at the new path; false when nothing was renamed.
bool renameNoReplace(const char* from, const char* to);
// A new file opened for writing, created only when nothing exists at the path; null otherwise.
FILE* createNewFile(const char* path);
// Removes a file (not a folder); false on failure.
bool removeFile(const char* path);
// Whether something exists at the path (through links) with no write permission bit set, or that
// this process may not write.
bool isWriteProtected(const char* path);

} // namespace lumtar::platform
