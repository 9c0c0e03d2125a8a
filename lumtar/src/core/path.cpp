// Path text helpers. Normalising works on whole components rather than characters, so "x/../y",
// "a/./.." and a parent step past the start of a path come out right.

#include "lumtar/core/path.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lumtar {

namespace {

constexpr int DefaultSize = 2048;

// A drive such as "C:" roots a path written on Windows.
bool isDrive(std::string_view component) { return component.size() == 2 && component[1] == ':'; }

bool isAbsolute(std::string_view path) {
    // A second character of ':' marks a drive, so "C:x" also counts as absolute.
    return (!path.empty() && path[0] == '/') || (path.size() > 1 && path[1] == ':');
}

struct Components {
    std::string_view root; // "/", a drive such as "C:", or empty for a relative path
    std::vector<std::string_view> parts;
    bool trailingSlash = false;
};

// Splits a path whose separators are all '/', resolving "." and ".." on the way.
Components split(std::string_view path) {
    Components c;
    size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        c.root = "/";
        i = 1;
    }
    // The test is <= so that the text after the last '/' is still visited; an empty part from a
    // trailing '/' is then skipped.
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        // A drive becomes the root only as the first component of a path that does not start with
        // '/'.
        if (c.root.empty() && c.parts.empty() && isDrive(part)) {
            c.root = part;
            continue;
        }
        // A ".." removes the part before it, but it is kept at the front of a relative path or
        // after another "..". So "../../a" stays as it is, and "a/./.." leaves no parts.
        if (part == ".." && !c.parts.empty() && c.parts.back() != "..") {
            c.parts.pop_back();
        } else if (part == ".." && !c.root.empty()) {
            // The parent of the root is the root.
        } else {
            c.parts.push_back(part);
        }
    }
    // The trailing slash is kept only when there are parts, so "/" does not become "//".
    c.trailingSlash = !c.parts.empty() && path.back() == '/';
    return c;
}

std::string join(const Components& c) {
    std::string out(c.root);
    bool drive = isDrive(c.root);
    for (size_t k = 0; k < c.parts.size(); ++k) {
        // A "/" root already ends in a slash, but a drive root needs one before its first part, as
        // in "C:/x".
        if (k || drive) out += '/';
        out += c.parts[k];
    }
    if (c.trailingSlash) out += '/';
    // A path that resolves to nothing, such as "a/..", comes out as ".".
    if (out.empty()) return std::string(1, '.');
    return out;
}

std::string withSlashes(const char* path) {
    std::string s = path ? path : "";
    for (char& ch : s)
        if (ch == '\\') ch = '/';
    return s;
}

std::string normalised(const char* path) { return join(split(withSlashes(path))); }

// The return value is the length without the terminator. Text that does not fit with its
// terminator leaves an empty string and returns 0: a size of 4 holds "abc" but not "abcd".
int writeOut(const std::string& text, char* out, int size) {
    if (!out || size <= 0) return 0;
    if (text.size() + 1 > size_t(size)) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return int(text.size());
}

} // namespace

int normalisePath(const char* path, char* out, int size) { return writeOut(normalised(path), out, size); }

bool isRelativePath(const char* path) { return !isAbsolute(path ? path : ""); }

const char* getCurrentDirectory() {
    // The buffer is shared by every call, so each call overwrites the text that the last one
    // returned.
    static char buffer[DefaultSize];
    std::error_code error;
    std::string current = std::filesystem::current_path(error).string();
    if (error || current.empty() || current.size() >= sizeof buffer) return nullptr;
    std::memcpy(buffer, current.c_str(), current.size() + 1);
    return buffer;
}

int getAbsolutePath(const char* path, char* out, int size) {
    // A size of zero or less is taken as DefaultSize.
    if (size <= 0) size = DefaultSize;
    std::string text = withSlashes(path);
    if (!isAbsolute(text)) {
        const char* current = getCurrentDirectory();
        if (!current) {
            if (out) out[0] = 0;
            return 0;
        }
        text = withSlashes(current) + "/" + text;
    }
    return writeOut(join(split(text)), out, size);
}

int getRelativePath(const char* path, const char* directory, char* out, int size) {
    if (size <= 0) size = DefaultSize;
    std::string pathText = withSlashes(path), directoryText = withSlashes(directory);
    Components target = split(pathText), base = split(directoryText);
    // A relative path, or one on a different root, has no relative form, so it comes back
    // normalised but otherwise unchanged.
    if (!isAbsolute(pathText) || target.root != base.root) return writeOut(join(target), out, size);
    size_t common = 0;
    while (common < target.parts.size() && common < base.parts.size() &&
           target.parts[common] == base.parts[common])
        ++common;
    std::string relative;
    // With path "/a/b/c" and directory "/a/d", common is 1. One "../" and then "b/c/" are added,
    // and the last slash is dropped, giving "../b/c".
    for (size_t k = common; k < base.parts.size(); ++k) relative += "../";
    for (size_t k = common; k < target.parts.size(); ++k) {
        relative += target.parts[k];
        relative += '/';
    }
    if (!target.trailingSlash && !relative.empty()) relative.pop_back();
    // When the path equals the directory, relative is empty and normalising turns it into ".".
    return writeOut(normalised(relative.c_str()), out, size);
}

int getRelativeToCurrent(const char* path, char* out, int size) {
    const char* current = getCurrentDirectory();
    if (!current) {
        if (out && size > 0) out[0] = 0;
        return 0;
    }
    return getRelativePath(path, current, out, size);
}

} // namespace lumtar
