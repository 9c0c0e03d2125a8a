// Shared strings: the count and the characters sit in one allocation ([count][characters][0]),
// so making a text costs one malloc and releasing it one free.
#include "lumtar/core/sharedstring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lumtar {

namespace {

// Characters start right after the count; a count is 4-byte aligned in any malloc block.
constexpr size_t CountBytes = sizeof(int32_t);

} // namespace

SharedString::SharedString(const char* source) {
    if (source) assign(source, std::strlen(source));
}

SharedString::SharedString(const char* source, size_t length) {
    if (source) assign(source, length);
}

SharedString::SharedString(const SharedString& other) : text(other.text), refCount(other.refCount) {
    if (refCount) ++*refCount;
}

SharedString::SharedString(SharedString&& other) noexcept : text(other.text), refCount(other.refCount) {
    other.text = nullptr;
    other.refCount = nullptr;
}

SharedString& SharedString::operator=(const SharedString& other) {
    // Share the other text first, so that assigning a string to itself keeps it alive.
    if (other.refCount) ++*other.refCount;
    release();
    text = other.text;
    refCount = other.refCount;
    return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
    if (this != &other) {
        release();
        text = other.text;
        refCount = other.refCount;
        other.text = nullptr;
        other.refCount = nullptr;
    }
    return *this;
}

SharedString::~SharedString() { release(); }

void SharedString::assign(const char* source, size_t length) {
    void* block = std::malloc(CountBytes + length + 1);
    if (!block) throw std::bad_alloc();
    refCount = static_cast<int32_t*>(block);
    *refCount = 1;
    text = static_cast<char*>(block) + CountBytes;
    std::memcpy(text, source, length);
    text[length] = 0;
}

void SharedString::release() {
    if (!text) return;
    if (*refCount == 0) {
        std::printf("Error: Invalid reference %p\n", static_cast<void*>(text));
        *refCount = -1;
        return;
    }
    if (--*refCount == 0) std::free(refCount);
}

void SharedString::clear() {
    release();
    text = nullptr;
    refCount = nullptr;
}

void SharedString::append(const char* more) {
    if (!more || !*more) return;
    size_t oldLength = text ? std::strlen(text) : 0;
    size_t moreLength = std::strlen(more);
    void* block = std::malloc(CountBytes + oldLength + moreLength + 1);
    if (!block) throw std::bad_alloc();
    char* joined = static_cast<char*>(block) + CountBytes;
    if (oldLength) std::memcpy(joined, text, oldLength);
    std::memcpy(joined + oldLength, more, moreLength + 1);
    release();
    refCount = static_cast<int32_t*>(block);
    *refCount = 1;
    text = joined;
}

} // namespace lumtar
