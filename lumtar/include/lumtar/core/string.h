#pragma once
// The engine's owned text: one zero-terminated string, or none (null) when empty.

#include <cstddef>

namespace lumtar {

class String {
public:
    String() = default;
    // Copies the text; a null or empty text gives a string without text.
    explicit String(const char* text);
    String(const String& other);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    ~String();

    // printf-style formatting into a new string; an empty result (or a format the C library
    // cannot encode) gives a string without text.
    static String format(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The text, or null when the string is empty.
    const char* text() const { return data; }
    bool empty() const { return data == nullptr; }
    size_t length() const;

private:
    char* data = nullptr;
};

} // namespace lumtar
