// Owned engine strings and their printf-style formatting: short results are formatted on the
// stack and copied, long ones formatted a second time straight into their own buffer.

#include "lumtar/core/string.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lumtar {

namespace {
char* copyText(const char* text) { return text && *text ? strdup(text) : nullptr; }
} // namespace

String::String(const char* text) : data(copyText(text)) {}
String::String(const String& other) : data(copyText(other.data)) {}
String::String(String&& other) noexcept : data(std::exchange(other.data, nullptr)) {}

String& String::operator=(const String& other) {
    if (this != &other) {
        char* copy = copyText(other.data);
        std::free(data);
        data = copy;
    }
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        std::free(data);
        data = std::exchange(other.data, nullptr);
    }
    return *this;
}

String::~String() { std::free(data); }

size_t String::length() const { return data ? std::strlen(data) : 0; }

String String::format(const char* format, ...) {
    char buffer[128];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args); // the first pass consumes args
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    String result;
    if (length >= int(sizeof buffer)) {
        result.data = static_cast<char*>(std::malloc(size_t(length) + 1));
        std::vsnprintf(result.data, size_t(length) + 1, format, again);
    } else if (length > 0) {
        result.data = strdup(buffer);
    }
    va_end(again);
    return result;
}

} // namespace lumtar
