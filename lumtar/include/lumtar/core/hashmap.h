#pragma once
// The engine's string-keyed map: open addressing with linear probing over an array of pointers
// to individually allocated entries. An entry never moves once made, so a reference to a value
// stays valid until that entry is erased or the map is cleared; growing or erasing only moves
// slot pointers. Iteration runs in slot order (the order of the hash), which is the order in
// which anything written from a map (XML attributes, INI sections ...) comes out.
//
// A map with 8 slots and no entries reads a slot table shared by every such map and makes its
// own at the first insertion, so the many maps that stay empty (XML text nodes and elements
// without attributes) cost no allocation. That first table of its own comes with room for the
// map's first few entries, so a small map (the attributes of an element) is one allocation.
//
// Invariant: every occupied slot is where a lookup of its own key stops, and at least one slot
// is always empty (the load stays at or below two thirds of the capacity, plus one).
//
// Sections: hash and probing, construction and copying, lookup and insertion, erasing and
// resizing, iteration.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace lumtar {

template <typename T> class HashMap {
public:
    struct Pair {
        char* key; // the map's own copy, stored in the same allocation as the entry
        T value;
    };

    static constexpr unsigned NotFound = 0xFFFFFFFFu;

    Pair** slots = nullptr;
    unsigned capacity = 0;
    unsigned count = 0;

    // ---- Hash and probing ----------------------------------------------------------------

    // Bytes count as signed (-128 to 127), as the stored layouts of existing maps assume.
    static uint32_t hash(const char* key) { return describe(key).hash; }

    // The slot holding the key, else the first empty slot on its probe path in a table of n
    // slots; NotFound when n is 0, when n exceeds the map's own capacity, or when all n probed
    // slots hold other keys.
    unsigned find(const char* key, unsigned n) const {
        if (n > capacity) return NotFound;
        return findIn(slots, key, n, n == capacity ? divisor : divisorFor(n));
    }
    unsigned find(const char* key) const { return findIn(slots, key, capacity, divisor); }

    // ---- Construction and copying --------------------------------------------------------

    // Capacities below 8 are raised to 8: a smaller table can fill up completely.
    explicit HashMap(unsigned initialCapacity = 8) {
        if (initialCapacity <= 8)
            useEmptyTable();
        else
            resize(initialCapacity);
    }

    // The copy keeps the slot layout of the source, so it iterates in the same order.
    HashMap(const HashMap& other) : capacity(other.capacity), count(other.count), divisor(other.divisor) {
        if (other.slots == emptyTable) {
            slots = emptyTable;
            return;
        }
        if (capacity == 8)
            takeLocalTable();
        else
            slots = static_cast<Pair**>(std::calloc(capacity, sizeof(Pair*)));
        for (unsigned i = 0; i < capacity; ++i)
            if (Pair* p = other.slots[i]) slots[i] = makePair(p->key, infoOf(p), p->value);
    }

    // A moved-from map is empty with no slots; inserting into it gives it 8 again.
    HashMap(HashMap&& other) noexcept
        : slots(std::exchange(other.slots, nullptr)), capacity(std::exchange(other.capacity, 0)),
          count(std::exchange(other.count, 0)), divisor(std::exchange(other.divisor, 0)),
          local(std::exchange(other.local, nullptr)) {}

    HashMap& operator=(const HashMap& other) {
        if (this != &other) {
            HashMap copy(other);
            swap(copy);
        }
        return *this;
    }

    HashMap& operator=(HashMap&& other) noexcept {
        if (this != &other) {
            HashMap taken(std::move(other));
            swap(taken);
        }
        return *this;
    }

    ~HashMap() {
        clear();
        freeTable();
        delete local;
    }

    void swap(HashMap& other) noexcept {
        std::swap(slots, other.slots);
        std::swap(capacity, other.capacity);
        std::swap(count, other.count);
        std::swap(divisor, other.divisor);
        std::swap(local, other.local);
    }

    // Releases every entry; the slot array and the capacity reached stay.
    void clear() {
        for (unsigned i = 0; i < capacity; ++i) {
            if (slots[i]) {
                destroyPair(slots[i]);
                slots[i] = nullptr;
            }
        }
        count = 0;
        if (local) local->used = 0;
    }

    // ---- Lookup and insertion ------------------------------------------------------------

    bool contains(const char* key) const {
        unsigned i = find(key);
        return i < capacity && slots[i];
    }

    // The stored value, or the fallback itself when the key is absent.
    T& get(const char* key, T& fallback) {
        unsigned i = find(key);
        return i < capacity && slots[i] ? slots[i]->value : fallback;
    }
    const T& get(const char* key, const T& fallback) const {
        unsigned i = find(key);
        return i < capacity && slots[i] ? slots[i]->value : fallback;
    }

    // The stored value; a missing key is first inserted with a value-initialised T.
    T& operator[](const char* key) {
        KeyInfo info = describe(key);
        unsigned i = probe(slots, key, info, capacity, divisor);
        if (i != NotFound && slots[i]) return slots[i]->value;
        // Grow by half once the entries before this insertion exceed two thirds of the slots.
        if (capacity == 0 || float(count) * 1.5f > float(capacity)) {
            resize(capacity == 0 ? 8 : unsigned(float(capacity) * 1.5f));
            i = probe(slots, key, info, capacity, divisor);
        }
        if (slots == emptyTable) takeLocalTable();
        Pair* pair = makePair(key, info);
        slots[i] = pair;
        ++count;
        checkValid();
        return pair->value;
    }

    // ---- Erasing and resizing ------------------------------------------------------------

    // Removes the key's entry if present and re-seats the run of entries that followed it.
    bool erase(const char* key) {
        unsigned i = find(key);
        if (i < capacity && slots[i]) {
            destroyPair(slots[i]);
            slots[i] = nullptr;
            --count;
            bool reachedEmpty = reseat(i + 1, capacity);
            if (!reachedEmpty && i != 0) reseat(0, i);
        }
        return checkValid();
    }

    // Rebuilds the table with n slots. A size that could not hold every entry plus an empty
    // slot (n not above count, or below 4) is refused and returns false.
    bool resize(unsigned n) {
        if (n <= count || n < 4) return false;
        Pair** fresh = static_cast<Pair**>(std::calloc(n, sizeof(Pair*)));
        uint64_t freshDivisor = divisorFor(n);
        for (unsigned i = 0; i < capacity; ++i)
            if (Pair* p = slots[i]) fresh[placeOf(fresh, p, n, freshDivisor)] = p;
        freeTable();
        slots = fresh;
        capacity = n;
        divisor = freshDivisor;
        return checkValid();
    }

    // True when every entry sits where a lookup of its key stops. Runs after every insertion,
    // erase and resize in builds with assertions only, so building a map stays linear otherwise.
    bool validate() const {
        for (unsigned j = 0; j < capacity; ++j)
            if (slots[j] && find(slots[j]->key) != j) return false;
        return true;
    }

    // ---- Iteration ---------------------------------------------------------------------

    template <typename PairT, typename MapT> class Iterator {
    public:
        Iterator(Pair* const* slot, MapT* map) : slot(slot), map(map) { skipEmpty(); }
        PairT& operator*() const { return **slot; }
        PairT* operator->() const { return *slot; }
        Iterator& operator++() {
            ++slot;
            skipEmpty();
            return *this;
        }
        bool operator==(const Iterator& other) const { return slot == other.slot; }
        bool operator!=(const Iterator& other) const { return slot != other.slot; }

    private:
        void skipEmpty() {
            Pair* const* end = map->slots + map->capacity;
            while (slot != end && !*slot) ++slot;
        }
        Pair* const* slot;
        MapT* map;
    };
    using iterator = Iterator<Pair, HashMap>;
    using const_iterator = Iterator<const Pair, const HashMap>;

    iterator begin() { return iterator(slots, this); }
    iterator end() { return iterator(slots + capacity, this); }
    const_iterator begin() const { return const_iterator(slots, this); }
    const_iterator end() const { return const_iterator(slots + capacity, this); }

private:
    // The remainder h % n by multiplication (Lemire's method): a division per lookup would cost
    // more than the rest of a short probe.
    static uint64_t divisorFor(unsigned n) { return n ? ~uint64_t(0) / n + 1 : 0; }
    static unsigned remainder(uint32_t h, uint64_t divisorOfN, unsigned n) {
        return unsigned((unsigned __int128)(divisorOfN * h) * n >> 64);
    }

    // What an entry keeps beside its key text: the key's hash and length. Growing and erasing
    // place entries by the stored hash without reading their text, and a probe tells most other
    // keys apart by hash and length alone.
    struct KeyInfo {
        uint32_t hash;
        uint32_t length;
    };

    static KeyInfo describe(const char* key) {
        uint32_t h = 0;
        const signed char* end = reinterpret_cast<const signed char*>(key);
        for (; *end; ++end) h = ((h << 7) | (h >> 25)) + uint32_t(int32_t(*end));
        return {h, uint32_t(reinterpret_cast<const char*>(end) - key)};
    }

    static KeyInfo infoOf(const Pair* p) {
        KeyInfo info;
        std::memcpy(&info, p->key - sizeof(KeyInfo), sizeof(KeyInfo));
        return info;
    }

    static unsigned findIn(Pair* const* table, const char* key, unsigned n, uint64_t divisorOfN) {
        return probe(table, key, describe(key), n, divisorOfN);
    }

    static unsigned probe(Pair* const* table, const char* key, KeyInfo info, unsigned n,
                          uint64_t divisorOfN) {
        if (n == 0) return NotFound;
        unsigned i = remainder(info.hash, divisorOfN, n);
        for (unsigned probed = 0; probed < n; ++probed) {
            Pair* p = table[i];
            if (!p) return i;
            KeyInfo other = infoOf(p);
            if (other.hash == info.hash && other.length == info.length && sameBytes(p->key, key, info.length))
                return i;
            if (++i == n) i = 0;
        }
        return NotFound;
    }

    // Where a lookup of the entry's key stops in the table: keys are unique, so that is the first
    // slot from its home that is empty or holds the entry itself.
    static unsigned placeOf(Pair* const* table, const Pair* entry, unsigned n, uint64_t divisorOfN) {
        unsigned i = remainder(infoOf(entry).hash, divisorOfN, n);
        for (unsigned probed = 0; probed < n; ++probed) {
            if (!table[i] || table[i] == entry) return i;
            if (++i == n) i = 0;
        }
        return NotFound;
    }

    // Word-wide comparison of two texts of the same length (overlapping loads for the tail).
    static bool sameBytes(const char* a, const char* b, uint32_t length) {
        if (length >= 8) {
            uint32_t i = 0;
            for (; i + 8 < length; i += 8)
                if (load<uint64_t>(a + i) != load<uint64_t>(b + i)) return false;
            return load<uint64_t>(a + length - 8) == load<uint64_t>(b + length - 8);
        }
        if (length >= 4)
            return load<uint32_t>(a) == load<uint32_t>(b) &&
                   load<uint32_t>(a + length - 4) == load<uint32_t>(b + length - 4);
        for (uint32_t i = 0; i < length; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    // GCC inlines lookups of short literal keys and then warns about the word-wide branch that the
    // length test above never takes for them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
    template <typename W> static W load(const char* p) {
        W w;
        std::memcpy(&w, p, sizeof(W));
        return w;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // Moves each entry of slots [from, to) that no longer sits where its lookup stops; returns
    // true when the walk met an empty slot.
    bool reseat(unsigned from, unsigned to) {
        for (unsigned j = from; j < to; ++j) {
            if (!slots[j]) return true;
            unsigned k = placeOf(slots, slots[j], capacity, divisor);
            if (k != j) {
                slots[k] = slots[j];
                slots[j] = nullptr;
            }
        }
        return false;
    }

    // One allocation holds the entry, then its key's hash and length, then its key text. The
    // value is built in place from what the callers pass (nothing: value-initialised; a value:
    // copied).
    template <typename... V> Pair* makePair(const char* key, KeyInfo info, const V&... value) {
        size_t size = sizeof(Pair) + sizeof(KeyInfo) + info.length + 1;
        void* block = takeLocalRoom(size);
        if (!block) block = allocateEntry(size);
        char* infoField = static_cast<char*>(block) + sizeof(Pair);
        std::memcpy(infoField, &info, sizeof(KeyInfo));
        char* text = infoField + sizeof(KeyInfo);
        std::memcpy(text, key, info.length + 1);
        return new (block) Pair{text, T(value...)};
    }

    void destroyPair(Pair* pair) {
        pair->~Pair();
        if (!isLocal(pair)) freeEntry(pair);
    }

    static void* allocateEntry(size_t size) {
        if constexpr (alignof(Pair) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return ::operator new(size, std::align_val_t(alignof(Pair)));
        else
            return ::operator new(size);
    }
    static void freeEntry(Pair* pair) {
        if constexpr (alignof(Pair) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete(pair, std::align_val_t(alignof(Pair)));
        else
            ::operator delete(pair);
    }

    // The first table of a map's own, with room behind it for the map's first entries. They are
    // taken in order and given back all together when the map is cleared or destroyed.
    static constexpr size_t LocalRoom = 192;
    struct Local {
        Pair* table[8];
        size_t used;
        alignas(Pair) unsigned char room[LocalRoom];
    };

    uint64_t divisor = 0; // divisorFor(capacity)
    Local* local = nullptr;

    // Never written: an insertion first gives the map a table of its own.
    static inline Pair* emptyTable[8] = {};

    void useEmptyTable() {
        slots = emptyTable;
        capacity = 8;
        divisor = divisorFor(8);
    }
    void freeTable() {
        if (slots != emptyTable && !(local && slots == local->table)) std::free(slots);
    }

    // Only for a map of 8 slots that has no table of its own yet.
    void takeLocalTable() {
        local = new Local;
        std::fill(local->table, local->table + 8, nullptr);
        local->used = 0;
        slots = local->table;
    }
    void* takeLocalRoom(size_t size) {
        if (!local) return nullptr;
        size_t at = (local->used + alignof(Pair) - 1) / alignof(Pair) * alignof(Pair);
        if (at + size > LocalRoom) return nullptr;
        local->used = at + size;
        return local->room + at;
    }
    bool isLocal(const Pair* pair) const {
        if (!local) return false;
        auto at = reinterpret_cast<uintptr_t>(pair), room = reinterpret_cast<uintptr_t>(local->room);
        return at >= room && at < room + LocalRoom;
    }

    bool checkValid() const {
#ifndef NDEBUG
        bool valid = validate();
        assert(valid);
        return valid;
#else
        return true;
#endif
    }
};

} // namespace lumtar
