// The engine's hash map against std::unordered_map<std::string, int> and absl::flat_hash_map
// on the same string keys: building a map, looking up keys that are present, and keys that are
// not. Keys are names of the kind the engine registers (4 to 24 characters of letters, digits,
// '_' and '.'), from 10 to 100,000 of them. The peers get their keys as std::string, so no
// conversion is timed for them.

#include "lumtar/core/hashmap.h"
#include "lumtar/core/random.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// present holds the keys put into the maps; absent holds keys built the same way, for lookups that
// must fail.
struct Keys {
    std::vector<std::string> present, absent;
};

// Builds the key set for a size once and reuses it in every later call. References returned
// earlier stay valid, because std::unordered_map never moves its elements when it grows. The
// generator is seeded with n, so a given size always gets the same keys.
const Keys& keys(size_t n) {
    static std::unordered_map<size_t, Keys> made;
    Keys& k = made[n];
    if (k.present.empty()) {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.";
        lumtar::srand(uint32_t(n));
        auto name = [](size_t i) {
            std::string s;
            // rand() % 21 gives 0 to 20, so the random part is 4 to 24 characters long before the
            // index suffix is added.
            size_t length = 4 + size_t(lumtar::rand()) % 21;
            // The alphabet has exactly 64 characters (26 + 26 + 10 + 2), so % 64 always picks one
            // of them and never the terminating nul.
            for (size_t c = 0; c < length; ++c) s += alphabet[lumtar::rand() % 64];
            return s + std::to_string(i); // unique
        };
        for (size_t i = 0; i < n; ++i) k.present.push_back(name(i));
        // The generator keeps running, so the absent names come from new random draws. A present
        // key always ends in a digit from its index, and '~' is neither in the alphabet nor a
        // digit, so an absent key can never equal a present one.
        for (size_t i = 0; i < n; ++i) k.absent.push_back(name(i) + "~");
    }
    return k;
}

// Passes the key as a C string, so the engine's own hashing of that string is inside the timed
// region.
struct Engine {
    using Map = lumtar::HashMap<int>;
    static void insert(Map& m, const std::string& k, int v) { m[k.c_str()] = v; }
    // Both adapters return -1 for a missing key, so a miss run sums to -n for every
    // implementation.
    static int lookup(const Map& m, const std::string& k) { return m.get(k.c_str(), -1); }
};

template <typename M> struct Peer {
    using Map = M;
    static void insert(Map& m, const std::string& k, int v) { m[k] = v; }
    static int lookup(const Map& m, const std::string& k) {
        auto it = m.find(k);
        return it == m.end() ? -1 : it->second;
    }
};
using Std = Peer<std::unordered_map<std::string, int>>;
using Absl = Peer<absl::flat_hash_map<std::string, int>>;

// The map is created inside the loop, so each iteration times growth from empty and the map's
// destruction when it goes out of scope.
template <typename Impl> void insertKeys(benchmark::State& state) {
    const Keys& k = keys(size_t(state.range(0)));
    for (auto _ : state) {
        typename Impl::Map map;
        for (size_t i = 0; i < k.present.size(); ++i) Impl::insert(map, k.present[i], int(i));
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The map is filled before the timed loop, so only lookups are measured.
template <typename Impl, bool Hit> void lookupKeys(benchmark::State& state) {
    const Keys& k = keys(size_t(state.range(0)));
    typename Impl::Map map;
    for (size_t i = 0; i < k.present.size(); ++i) Impl::insert(map, k.present[i], int(i));
    const std::vector<std::string>& sought = Hit ? k.present : k.absent;
    for (auto _ : state) {
        int sum = 0;
        for (const std::string& key : sought) sum += Impl::lookup(map, key);
        // Keeping sum alive stops the compiler from dropping the lookups as unused.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Range(10, 100000) with multiplier 10 runs the sizes 10, 100, 1,000, 10,000 and 100,000 for each
// of the three implementations.
#define LUMTAR_HASHMAP_BENCH(name, fn)                                                                       \
    BENCHMARK(fn<Engine>)->Name(name "/lumtar")->RangeMultiplier(10)->Range(10, 100000);                     \
    BENCHMARK(fn<Std>)->Name(name "/std")->RangeMultiplier(10)->Range(10, 100000);                           \
    BENCHMARK(fn<Absl>)->Name(name "/absl")->RangeMultiplier(10)->Range(10, 100000)

LUMTAR_HASHMAP_BENCH("insert", insertKeys);

// These wrappers fix the Hit argument, so the macro can take a template with one parameter, as it
// does for insertKeys.
template <typename Impl> void hit(benchmark::State& state) { lookupKeys<Impl, true>(state); }
template <typename Impl> void miss(benchmark::State& state) { lookupKeys<Impl, false>(state); }
LUMTAR_HASHMAP_BENCH("hit", hit);
LUMTAR_HASHMAP_BENCH("miss", miss);

} // namespace
