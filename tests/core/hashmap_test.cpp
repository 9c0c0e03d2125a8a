/*
 * Tests the string-keyed HashMap by reading its public slots, capacity and count as well as using
 * its calls. layout shows which key sits in each slot and keysInOrder what iteration yields, so
 * cases can pin the home slot of each key, linear probing that wraps past the end, growth, and how
 * erasure re-seats the run behind a gap. Later cases check that values stay in place while the
 * table changes, that copies, moves and clear behave, the bounds of resize and find, what validate
 * catches, and a random run against std::map.
 */
#include "lumtar/core/hashmap.h"
#include "lumtar/core/random.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using lumtar::HashMap;

namespace {

// The keys in slot order, "-" for an empty slot.
template <typename T> std::vector<std::string> layout(const HashMap<T>& map) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < map.capacity; ++i) out.push_back(map.slots[i] ? map.slots[i]->key : "-");
    return out;
}

template <typename T> std::vector<std::string> keysInOrder(const HashMap<T>& map) {
    std::vector<std::string> out;
    for (const auto& pair : map) out.push_back(pair.key);
    return out;
}

} // namespace

TEST(HashMap, HashAndHomeSlot) {
    struct Case {
        const char* key;
        uint32_t hash;
        // The home slot is the hash modulo the capacity: "a" is 0x61 = 97 and 97 % 8 = 1, and
        // 0xFFFFF560 % 8 = 0.
        unsigned homeOf8;
    } cases[] = {
        {"", 0, 0},
        {"a", 0x61, 1},
        {"abc", 0x187163, 3},
        {"abcdef", 0x2C7935F4, 4},
        {"\xE9"
         "a",
         0xFFFFF560, 0}, // bytes above 0x7F count as negative
    };
    for (const Case& c : cases) {
        // The empty key hashes to 0.
        EXPECT_EQ(HashMap<int>::hash(c.key), c.hash) << c.key;
        HashMap<int> map;
        map[c.key] = 5;
        ASSERT_NE(map.slots[c.homeOf8], nullptr) << c.key;
        EXPECT_STREQ(map.slots[c.homeOf8]->key, c.key);
        EXPECT_TRUE(map.contains(c.key));
    }
}

TEST(HashMap, GrowsByHalfWhenTwoThirdsFull) {
    HashMap<int> map;
    EXPECT_EQ(map.capacity, 8u);
    EXPECT_EQ(map.count, 0u);
    const unsigned expected[] = {8, 12, 18, 27, 40, 60, 90, 135, 202, 303, 454, 681, 1021};
    std::vector<unsigned> seen = {map.capacity};
    // The 7th key grows 8 slots to 12; after that every growth multiplies by 1.5 (truncated).
    for (int i = 0; map.capacity < 1021; ++i) {
        unsigned before = map.capacity;
        unsigned countBefore = map.count;
        map[("k" + std::to_string(i)).c_str()] = i;
        if (map.capacity != before) {
            EXPECT_GT(float(countBefore) * 1.5f, float(before)) << "grew too early at " << countBefore;
            seen.push_back(map.capacity);
        } else {
            EXPECT_LE(float(countBefore) * 1.5f, float(before));
        }
        if (i == 5) {
            EXPECT_EQ(map.capacity, 8u);
        }
        if (i == 6) {
            EXPECT_EQ(map.capacity, 12u);
        }
    }
    EXPECT_EQ(seen, std::vector<unsigned>(std::begin(expected), std::end(expected)));
}

// Collisions, wrapping runs and the re-seating of the run that follows an erased entry.
TEST(HashMap, ProbeAndEraseLayouts) {
    struct Case {
        const char* name;
        std::vector<const char*> inserts;
        const char* erased;
        std::vector<std::string> before, after;
    } cases[] = {
        {"collision",
         {"a", "i"},
         "a",
         {"-", "a", "i", "-", "-", "-", "-", "-"},
         {"-", "i", "-", "-", "-", "-", "-", "-"}},
        {"run that wraps",
         {"g", "o"},
         "g",
         {"o", "-", "-", "-", "-", "-", "-", "g"},
         {"-", "-", "-", "-", "-", "-", "-", "o"}},
        {"absent key",
         {"a", "i", "g"},
         "q",
         {"-", "a", "i", "-", "-", "-", "-", "g"},
         {"-", "a", "i", "-", "-", "-", "-", "g"}},
        // "b" (home 2) and "q" (home 1) queue behind "a","i"; erasing "a" moves the whole run up.
        {"run with a key at home",
         {"a", "i", "b", "q"},
         "a",
         {"-", "a", "i", "b", "q", "-", "-", "-"},
         {"-", "i", "b", "q", "-", "-", "-", "-"}},
        // A run from slot 6 wrapping to slot 1: erasing at 7 walks on through slots 0 and 1.
        {"erase at the end of a wrapping run",
         {"f", "g", "o", "w"},
         "g",
         {"o", "w", "-", "-", "-", "-", "f", "g"},
         {"w", "-", "-", "-", "-", "-", "f", "o"}},
        {"empty key",
         {"", "h"},
         "",
         {"", "h", "-", "-", "-", "-", "-", "-"},
         {"h", "-", "-", "-", "-", "-", "-", "-"}},
    };
    // Each case checks the layout on both sides of the erase, that validate still passes, and that
    // count equals the inserted keys still present.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HashMap<int> map;
        for (const char* key : c.inserts) map[key] = 1;
        EXPECT_EQ(layout(map), c.before);
        EXPECT_TRUE(map.erase(c.erased));
        EXPECT_EQ(layout(map), c.after);
        EXPECT_FALSE(map.contains(c.erased));
        EXPECT_TRUE(map.validate());
        unsigned present = 0;
        for (const char* key : c.inserts) present += map.contains(key);
        EXPECT_EQ(map.count, present);
    }
}

TEST(HashMap, IteratesInSlotOrder) {
    const char* orders[][3] = {{"a", "b", "h"}, {"h", "b", "a"}, {"b", "a", "h"}};
    for (const auto& order : orders) {
        HashMap<int> map;
        for (const char* key : order) map[key] = 1;
        // "h" (104 % 8 = 0), "a" (1) and "b" (2) land in their home slots whatever the insertion
        // order, so iteration always yields h, a, b.
        EXPECT_EQ(keysInOrder(map), (std::vector<std::string>{"h", "a", "b"}));
    }
    HashMap<int> empty;
    EXPECT_TRUE(empty.begin() == empty.end());
}

TEST(HashMap, GetReturnsStoredValueOrTheFallbackItself) {
    HashMap<int> map;
    map["x"] = 7;
    int fallback = -1;
    // The address comparison proves the fallback comes back by reference.
    EXPECT_EQ(&map.get("y", fallback), &fallback);
    EXPECT_EQ(&map.get("x", fallback), &map["x"]);
    const HashMap<int>& constMap = map;
    EXPECT_EQ(constMap.get("x", -1), 7);
    EXPECT_EQ(constMap.get("X", -1), -1); // keys are case-sensitive
    EXPECT_EQ(map.count, 1u);             // get never inserts
}

TEST(HashMap, NewValuesAreValueInitialised) {
    HashMap<int> numbers;
    HashMap<const char*> texts;
    HashMap<std::string> strings;
    // A missing key read with [] is inserted with a value-initialised value: 0, null or an empty
    // string.
    EXPECT_EQ(numbers["n"], 0);
    EXPECT_EQ(texts["t"], nullptr);
    EXPECT_EQ(strings["s"], "");
}

// Slots hold pointers to entries, so growing past 500 keys and erasing half of them moves only the
// pointers, and a reference to a value stays valid.
TEST(HashMap, ValuesNeverMoveWhileTheTableGrows) {
    HashMap<std::string> map;
    std::string& first = map["first"];
    first = "kept";
    for (int i = 0; i < 500; ++i) map[std::to_string(i).c_str()] = std::to_string(i);
    EXPECT_EQ(&map["first"], &first);
    EXPECT_EQ(first, "kept");
    for (int i = 0; i < 500; i += 2) map.erase(std::to_string(i).c_str());
    EXPECT_EQ(&map["first"], &first);
}

// The copy keeps capacity and slot order but has its own entries, so changes to it leave the
// original alone; assignment drops what the target held.
TEST(HashMap, CopyKeepsLayoutAndOwnsItsEntries) {
    HashMap<std::string> map;
    for (const char* key : {"h", "b", "a", "abc", "i", "q", "y", "zz", "\xE9"}) map[key] = key;
    HashMap<std::string> copy(map);
    EXPECT_EQ(copy.capacity, map.capacity);
    EXPECT_EQ(copy.count, map.count);
    EXPECT_EQ(layout(copy), layout(map));
    EXPECT_EQ(keysInOrder(copy), keysInOrder(map));
    copy["h"] = "changed";
    copy.erase("a");
    EXPECT_EQ(map["h"], "h");
    EXPECT_TRUE(map.contains("a"));

    HashMap<std::string> assigned;
    assigned["other"] = "x";
    assigned = map;
    EXPECT_EQ(layout(assigned), layout(map));
    EXPECT_FALSE(assigned.contains("other"));
}

TEST(HashMap, MovedFromMapIsEmptyAndUsable) {
    HashMap<int> map;
    map["a"] = 1;
    HashMap<int> taken(std::move(map));
    EXPECT_EQ(taken["a"], 1);
    // A moved-from map acts like a new one: empty, and 8 slots once used again.
    EXPECT_EQ(map.count, 0u);
    EXPECT_FALSE(map.contains("a"));
    EXPECT_TRUE(map.begin() == map.end());
    map["b"] = 2;
    EXPECT_EQ(map.capacity, 8u);
    EXPECT_EQ(map.get("b", 0), 2);
}

TEST(HashMap, ClearKeepsCapacityAndReleasesValues) {
    auto shared = std::make_shared<int>(3);
    HashMap<std::shared_ptr<int>> map;
    for (int i = 0; i < 20; ++i) map[std::to_string(i).c_str()] = shared;
    // 20 entries plus the local pointer give 21 owners; erase drops one, clear drops the rest but
    // keeps the grown capacity, and a map's destructor releases its values.
    EXPECT_EQ(shared.use_count(), 21);
    unsigned grown = map.capacity;
    EXPECT_GT(grown, 8u);
    map.erase("3");
    EXPECT_EQ(shared.use_count(), 20);
    map.clear();
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(map.count, 0u);
    EXPECT_EQ(map.capacity, grown);
    EXPECT_TRUE(map.begin() == map.end());
    map["again"] = shared;
    EXPECT_EQ(map.capacity, grown);
    {
        HashMap<std::shared_ptr<int>> scoped;
        scoped["x"] = shared;
        EXPECT_EQ(shared.use_count(), 3);
    }
    EXPECT_EQ(shared.use_count(), 2);
}

TEST(HashMap, ResizeRefusesSizesThatCannotHoldTheEntries) {
    HashMap<int> map;
    for (const char* key : {"a", "b", "c", "d", "e"}) map[key] = 1;
    const std::vector<std::string> before = layout(map);
    // 5 entries cannot fit in 0, 3 or 5 slots, so those sizes fail and leave the layout; 6 slots
    // are taken without the two-thirds rule.
    for (unsigned n : {0u, 3u, 5u}) {
        EXPECT_FALSE(map.resize(n)) << n;
        EXPECT_EQ(layout(map), before) << n;
    }
    EXPECT_TRUE(map.resize(6));
    EXPECT_EQ(map.capacity, 6u);
    for (const char* key : {"a", "b", "c", "d", "e"}) EXPECT_TRUE(map.contains(key)) << key;
}

TEST(HashMap, FindWithNoSlotsOrAFullProbeMisses) {
    HashMap<int> map;
    map["a"] = 1;
    // Probing zero slots misses even a present key.
    EXPECT_EQ(map.find("a", 0), HashMap<int>::NotFound);
    EXPECT_EQ(map.find("", 0), HashMap<int>::NotFound);
    // Probing only the first slot of the table: "h" has home 0 in one slot and is there.
    map["h"] = 2;
    EXPECT_EQ(map.find("h", 1), 0u);
    // "i" probes slot 1 of 2 ("a") and then slot 0 ("h"): all probed slots hold other keys.
    EXPECT_EQ(map.find("i", 2), HashMap<int>::NotFound);
    // More slots than the map has would probe past its array.
    EXPECT_EQ(map.find("a", map.capacity + 1), HashMap<int>::NotFound);
    // With the full capacity "a" is found in slot 1, its home.
    EXPECT_EQ(map.find("a", map.capacity), 1u);
}

TEST(HashMap, ValidateSpotsAMisplacedEntry) {
    HashMap<int> map;
    map["a"] = 1;
    EXPECT_TRUE(map.validate());
    // Slot 1 is now empty, so a lookup from "a"'s home stops there and never reaches slot 5.
    std::swap(map.slots[1], map.slots[5]); // "a" now sits where its lookup never reaches
    EXPECT_FALSE(map.validate());
    std::swap(map.slots[1], map.slots[5]);
    EXPECT_TRUE(map.validate());
}

// Random insertions and erasures against std::map as the model.
TEST(HashMap, AgreesWithAnOrderedMapUnderRandomChanges) {
    // A fixed seed repeats the same run: 4000 steps over 300 keys, a third of them erasures, with
    // count checked at every step and contents and lookups compared at the end.
    lumtar::srand(2024);
    HashMap<int> map;
    std::map<std::string, int> model;
    for (int step = 0; step < 4000; ++step) {
        std::string key = "k" + std::to_string(lumtar::rand() % 300);
        if (lumtar::rand() % 3 == 0) {
            EXPECT_TRUE(map.erase(key.c_str()));
            model.erase(key);
        } else {
            map[key.c_str()] = step;
            model[key] = step;
        }
        ASSERT_EQ(map.count, model.size());
    }
    EXPECT_TRUE(map.validate());
    std::map<std::string, int> seen;
    for (const auto& pair : map) seen[pair.key] = pair.value;
    EXPECT_EQ(seen, model);
    int missing = -5;
    for (int i = 0; i < 300; ++i) {
        std::string key = "k" + std::to_string(i);
        auto it = model.find(key);
        EXPECT_EQ(map.get(key.c_str(), missing), it == model.end() ? -5 : it->second);
    }
}
