#pragma once
// Path text helpers: normalising, absolute and relative forms. Paths use '/' between components;
// '\\' from data files written on Windows is read as '/'. A path that starts with '/' (or with a
// drive such as "C:") is absolute. Nothing here prints: a failure is a 0 length and an empty
// output.
//
// Outputs are a caller's buffer and its size. A result that does not fit, with its terminating
// 0, is a failure: a path cut short would name another file.

namespace lumtar {

// Collapses repeated separators, drops "." components, resolves ".." against the component
// before it (kept when there is none in a relative path, dropped at the root) and writes "." for
// an empty result. A trailing '/' stays. The result is never longer than the input plus one.
int normalisePath(const char* path, char* out, int size);

// True unless the path is absolute.
bool isRelativePath(const char* path);

// The current directory in a static buffer of 2048 bytes; null when it cannot be read or does
// not fit.
const char* getCurrentDirectory();

// The normalised absolute form of path, joined to the current directory when it is relative.
// A size of 0 or less means 2048. 0 when the current directory cannot be read.
int getAbsolutePath(const char* path, char* out, int size = 0);

// The normalised path of an absolute path relative to an absolute directory, compared component
// by component; "." for the directory itself. A relative path, or one on another root than the
// directory, is only normalised. A size of 0 or less means 2048.
int getRelativePath(const char* path, const char* directory, char* out, int size = 0);

// getRelativePath against the current directory; 0 when that cannot be read.
int getRelativeToCurrent(const char* path, char* out, int size = 0);

} // namespace lumtar
