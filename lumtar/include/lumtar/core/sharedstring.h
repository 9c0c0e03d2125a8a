#pragma once
// A text shared by its copies: copying a SharedString copies no characters, it only raises a
// count that lives beside the text. The text is never changed in place; every change makes a new
// text and leaves other sharers with the old one. Counts are plain integers: a string and its
// copies stay on one thread.

#include <cstddef>
#include <cstdint>

namespace lumtar {

class SharedString {
public:
    SharedString() = default;
    // A private copy of `text`; null gives an empty string (no text).
    SharedString(const char* text);
    // A private copy of `length` bytes at `text`, zero-terminated.
    SharedString(const char* text, size_t length);
    SharedString(const SharedString& other);
    SharedString(SharedString&& other) noexcept;
    SharedString& operator=(const SharedString& other);
    SharedString& operator=(SharedString&& other) noexcept;
    ~SharedString();

    // Appends `more`; the result is a new text of its own, other sharers keep the old one.
    void append(const char* more);
    // Releases the text; the string is empty afterwards.
    void clear();

    // The characters (null when there is no text) and the number of sharers (null likewise).
    // Both are set or both null. Read them; never write through them.
    char* text = nullptr;
    int32_t* refCount = nullptr;

private:
    void release();
    void assign(const char* text, size_t length);
};

} // namespace lumtar
