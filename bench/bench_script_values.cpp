// Building, reading and printing a generated object of 10,000 members (100 groups of 100, as an
// object holds at most 255 members), against the same table built in Lua 5.4 through its C API.
// The counters report the bytes each side holds for the finished object.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "lumtar/script/variable.h"

namespace {

constexpr int Groups = 100;
constexpr int Members = 100;

// Live bytes allocated through operator new and malloc wrappers of this binary's script side.
size_t liveBytes = 0;

struct Names {
    std::vector<std::string> groups, members;
    Names() {
        for (int i = 0; i < Groups; ++i) groups.push_back("group" + std::to_string(i));
        for (int i = 0; i < Members; ++i) members.push_back("member" + std::to_string(i));
    }
};
// The names are built once, on first use, so the timed loops do no string formatting. Because
// checkEqual runs first, their allocations are already made before ScriptBuild measures liveBytes.
const Names& names() {
    static Names n;
    return n;
}

// Each group is created by getOrCreateMember on a fresh name and filled with Members floats, so
// the value at group g, member m is g * Members + m. For example, group3.member7 holds 307, and
// every value from 0 to 9,999 is exact as a float.
script::Variable buildScript() {
    script::Variable root;
    for (int g = 0; g < Groups; ++g) {
        script::Variable& group = root.getOrCreateMember(names().groups[size_t(g)].c_str());
        for (int m = 0; m < Members; ++m)
            group.getOrCreateMember(names().members[size_t(m)].c_str()).setFloat(float(g * Members + m));
    }
    return root;
}

double readScript(const script::Variable& root) {
    double sum = 0;
    for (int g = 0; g < Groups; ++g) {
        const script::Variable& group = root.getMember(names().groups[size_t(g)].c_str());
        for (int m = 0; m < Members; ++m)
            sum += group.getMember(names().members[size_t(m)].c_str()).asFloat();
    }
    // Adds all 10,000 values, 0 through 9,999, giving 49,995,000; checkEqual compares this against
    // readLua's sum.
    return sum;
}

// Follows Lua's allocator contract: nsize 0 frees the block, and anything else reallocates it,
// with ptr null for a new block. The counter ud points to moves by the size change; for example,
// growing a block from 16 to 32 bytes takes off 16 and adds 32.
void* luaAllocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    size_t& bytes = *static_cast<size_t*>(ud);
    // When ptr is null, Lua passes a type code in osize rather than a size, so osize is only
    // subtracted for an existing block.
    if (ptr) bytes -= osize;
    if (nsize == 0) {
        std::free(ptr);
        return nullptr;
    }
    bytes += nsize;
    return std::realloc(ptr, nsize);
}

void buildLua(lua_State* L) {
    lua_createtable(L, 0, Groups);
    for (int g = 0; g < Groups; ++g) {
        lua_createtable(L, 0, Members);
        for (int m = 0; m < Members; ++m) {
            lua_pushnumber(L, float(g * Members + m));
            lua_setfield(L, -2, names().members[size_t(m)].c_str());
        }
        lua_setfield(L, -2, names().groups[size_t(g)].c_str());
    }
}

// Expects the root table on top of the stack. Each lua_getfield is matched by a pop, so the stack
// is back where it started on return.
double readLua(lua_State* L) {
    double sum = 0;
    for (int g = 0; g < Groups; ++g) {
        lua_getfield(L, -1, names().groups[size_t(g)].c_str());
        for (int m = 0; m < Members; ++m) {
            lua_getfield(L, -1, names().members[size_t(m)].c_str());
            sum += lua_tonumber(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return sum;
}

// The same single-line text form ("{ a = 1 b = 2 }", members sorted) written from the Lua table.
void printLua(lua_State* L, std::string& out) {
    struct Entry {
        std::string key;
        int ref;
    };
    std::vector<std::pair<std::string, int>> keys;
    lua_pushnil(L);
    // After the nil is pushed, the table sits just below it. An absolute index is taken because
    // the stack grows during the walk and during the recursive calls.
    int index = lua_gettop(L) - 1;
    std::vector<std::string> sorted;
    while (lua_next(L, index)) {
        // Drops the value and keeps the key on top for the next lua_next. lua_tostring does not
        // change a key that is already a string, so the traversal is not disturbed.
        lua_pop(L, 1);
        sorted.emplace_back(lua_tostring(L, -1));
    }
    // Keys are sorted as plain strings, so "group10" comes before "group2".
    std::sort(sorted.begin(), sorted.end());
    out += '{';
    char buffer[32];
    for (const std::string& key : sorted) {
        out += ' ';
        out += key;
        out += " = ";
        lua_getfield(L, index, key.c_str());
        if (lua_istable(L, -1)) {
            // The subtable is now on top, which is where the inner call takes its own table from.
            printLua(L, out);
        } else {
            // With %g, whole numbers up to six digits print without a decimal point or an
            // exponent, so 9999 becomes "9999".
            std::snprintf(buffer, sizeof buffer, "%g", lua_tonumber(L, -1));
            out += buffer;
        }
        lua_pop(L, 1);
    }
    out += " }";
}

void checkEqual() {
    // The benchmark library may call ScriptBuild several times, and the flag limits the comparison
    // to the first of those calls.
    static bool checked = false;
    if (checked) return;
    checked = true;
    script::Variable root = buildScript();
    size_t luaBytes = 0;
    lua_State* L = lua_newstate(luaAllocate, &luaBytes);
    buildLua(L);
    std::string luaText;
    printLua(L, luaText);
    // Aborting stops the run, so no timings are reported for two sides that built different data.
    if (readScript(root) != readLua(L) || root.toString(8, true, 0, 0) != luaText) {
        std::fprintf(stderr, "script and Lua disagree\n");
        std::abort();
    }
    lua_close(L);
}

} // namespace

// Two size_t values are placed ahead of each block, and only the first holds the requested size,
// which operator delete reads back. Only the requested size is counted, not this header, and every
// allocation through operator new in the binary is counted, not only those made by script code.
void* operator new(size_t size) {
    liveBytes += size;
    size_t* p = static_cast<size_t*>(std::malloc(size + sizeof(size_t) * 2));
    if (!p) throw std::bad_alloc();
    p[0] = size;
    return p + 2;
}
void operator delete(void* ptr) noexcept {
    if (!ptr) return;
    size_t* p = static_cast<size_t*>(ptr) - 2;
    liveBytes -= p[0];
    std::free(p);
}
// The sized form ignores its size and uses the stored one.
void operator delete(void* ptr, size_t) noexcept { operator delete(ptr); }

static void ScriptBuild(benchmark::State& state) {
    checkEqual();
    for (auto _ : state) {
        script::Variable root = buildScript();
        benchmark::DoNotOptimize(root.body());
    }
    // One more root is built and kept alive until the function returns, so the difference is only
    // the memory it holds.
    size_t before = liveBytes;
    script::Variable root = buildScript();
    state.counters["bytes"] = double(liveBytes - before);
}
BENCHMARK(ScriptBuild);

static void LuaBuild(benchmark::State& state) {
    size_t bytes = 0;
    lua_State* L = lua_newstate(luaAllocate, &bytes);
    for (auto _ : state) {
        buildLua(L);
        // Popping the table and running a full collection stops earlier tables from piling up
        // between iterations.
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT);
    }
    // Leftover garbage is collected before the baseline is read, so the count covers the new table
    // alone.
    lua_gc(L, LUA_GCCOLLECT);
    size_t before = bytes;
    buildLua(L);
    state.counters["bytes"] = double(bytes - before);
    lua_close(L);
}
BENCHMARK(LuaBuild);

static void ScriptRead(benchmark::State& state) {
    script::Variable root = buildScript();
    for (auto _ : state) benchmark::DoNotOptimize(readScript(root));
}
BENCHMARK(ScriptRead);

static void LuaRead(benchmark::State& state) {
    size_t bytes = 0;
    lua_State* L = lua_newstate(luaAllocate, &bytes);
    // The table stays on top for readLua until lua_close.
    buildLua(L);
    for (auto _ : state) benchmark::DoNotOptimize(readLua(L));
    lua_close(L);
}
BENCHMARK(LuaRead);

static void ScriptPrint(benchmark::State& state) {
    script::Variable root = buildScript();
    for (auto _ : state) benchmark::DoNotOptimize(root.toString(8, true, 0, 0));
}
BENCHMARK(ScriptPrint);

static void LuaPrint(benchmark::State& state) {
    size_t bytes = 0;
    lua_State* L = lua_newstate(luaAllocate, &bytes);
    buildLua(L);
    for (auto _ : state) {
        std::string out;
        printLua(L, out);
        benchmark::DoNotOptimize(out);
    }
    lua_close(L);
}
BENCHMARK(LuaPrint);
