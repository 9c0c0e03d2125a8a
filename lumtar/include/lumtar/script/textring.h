#pragma once
// A fixed number of text lines where the newest overwrites the oldest: the console's output lines
// and its command history. An empty line is held as null. A ring of capacity 0 holds nothing.

#include <cstdint>

namespace script {

class TextRing {
public:
    explicit TextRing(uint32_t capacity);
    ~TextRing();
    TextRing(const TextRing&) = delete;
    TextRing& operator=(const TextRing&) = delete;

    // Copies the line into the next place, freeing the text it replaces.
    void add(const char* line);

    uint32_t capacity() const { return places; }
    uint32_t next() const { return nextPlace; }
    int count() const { return lineCount; }
    // The text at a place (not an age), or null.
    const char* line(uint32_t place) const { return place < places ? lines[place] : nullptr; }
    // The index-th oldest line held (0 is the oldest), or null.
    const char* lineByAge(int index) const;
    // A spare text buffer owned by the ring (the console keeps its input line here).
    char*& spare() { return spareText; }

private:
    uint32_t places;
    uint32_t nextPlace = 0;
    int lineCount = 0;
    char** lines;
    char* spareText = nullptr;
};

} // namespace script
