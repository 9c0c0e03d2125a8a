// The script language against Lua 5.4 in the same binary, on the same work, with equal answers:
// parse and run a generated 300-entry creature definitions file (Lua: the same data as table
// constructors); 10,000 straight-line statements; a million calls of a small script function from
// C++; building a string from 5,000 pieces; reading a text of unclosed nesting ("j={" repeated), by
// depth, which both reject; parsing alone (Lua: compiling) straight-line code at three sizes four
// times apart, to show how the cost grows.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "lumtar/script/expression.h"

namespace {

const char* const Elements[] = {"earth", "fire", "air", "water"};

// The same creatures in both languages: a list of 300 entries (an object holds at most 255
// members); only the list and separator syntax differ.
std::string creatures(bool lua) {
    std::string text = lua ? "creatures = {\n" : "creatures = [\n";
    char line[512];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(
            line, sizeof line,
            lua ? "  { name = \"creature%d\", model = \"models/creature%d.lm\", material = \"material%d\", "
                  "element = \"%s\", speed = %g, health = %d, flying = %s },\n"
                : "  { name = \"creature%d\" model = \"models/creature%d.lm\" material = \"material%d\" "
                  "element = \"%s\" speed = %g health = %d flying = %s },\n",
            i, i, i % 17, Elements[i % 4], 1 + (i % 13) * 0.25, 10 + i % 50, i % 3 ? "false" : "true");
        text += line;
    }
    text += lua ? "}\n" : "]\n";
    text += lua ? "settings = { difficulty = 2, names = { \"a\", \"b\", \"c\" }, rate = 0.5 }\n"
                : "settings = { difficulty = 2 names = [\"a\", \"b\", \"c\"] rate = 0.5 }\n";
    return text;
}

// Statements over 200 variables (the globals object holds at most 255 members).
std::string straightLine(int64_t statements = 10000) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    for (int64_t i = 200; i < statements; ++i) {
        std::string target = "v" + std::to_string(i % 200), source = "v" + std::to_string((i * 7 + 3) % 200);
        text += target + " = " + source + " * 2 - " + target + " / 4 + 1\n";
    }
    return text;
}

std::string pieces(bool lua) {
    std::string text = "s = \"\"\n";
    for (int i = 0; i < 5000; ++i) text += lua ? "s = s .. \"piece\"\n" : "s = s + \"piece\"\n";
    return text;
}

// Sum of speeds and count of flying creatures: the answer both sides must agree on.
double scriptAnswer(script::Variable& globals) {
    double sum = 0;
    script::Variable& list = globals.getMember("creatures");
    for (auto [key, creature] : list)
        sum += creature.getMember("speed").asDouble() + creature.getMember("flying").asInt();
    return sum;
}

double luaAnswer(lua_State* L) {
    double sum = 0;
    lua_getglobal(L, "creatures");
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_getfield(L, -1, "speed");
        lua_getfield(L, -2, "flying");
        sum += lua_tonumber(L, -2) + (lua_toboolean(L, -1) ? 1 : 0);
        lua_pop(L, 3);
    }
    lua_pop(L, 1);
    return sum;
}

double runScriptText(const std::string& text, script::Variable& globals) {
    script::Block* block = nullptr;
    script::parseScript(block, text.c_str());
    script::runScript(block, globals);
    script::deleteScript(block);
    return 0;
}

void runLuaText(lua_State* L, const std::string& text) {
    if (luaL_loadstring(L, text.c_str()) || lua_pcall(L, 0, 0, 0)) {
        std::fprintf(stderr, "Lua: %s\n", lua_tostring(L, -1));
        std::abort();
    }
}

// Sends standard output to /dev/null while it lives: the parser reports every level it gives up.
class QuietStdout {
public:
    QuietStdout() : saved(dup(1)) {
        std::fflush(stdout);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved;
};

std::string unclosed(int64_t depth) {
    std::string text;
    for (int64_t i = 0; i < depth; ++i) text += "j={";
    return text;
}

void require(bool same, const char* what) {
    if (!same) {
        std::fprintf(stderr, "script and Lua disagree on %s\n", what);
        std::abort();
    }
}

} // namespace

static void ScriptDefinitions(benchmark::State& state) {
    std::string text = creatures(false);
    double answer = 0;
    for (auto _ : state) {
        script::Variable globals;
        runScriptText(text, globals);
        answer = scriptAnswer(globals);
    }
    lua_State* L = luaL_newstate();
    runLuaText(L, creatures(true));
    require(answer == luaAnswer(L), "the definitions");
    lua_close(L);
}
BENCHMARK(ScriptDefinitions);

static void LuaDefinitions(benchmark::State& state) {
    std::string text = creatures(true);
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        runLuaText(L, text);
        benchmark::DoNotOptimize(luaAnswer(L));
        lua_close(L);
    }
}
BENCHMARK(LuaDefinitions);

static void ScriptStraightLine(benchmark::State& state) {
    std::string text = straightLine();
    script::Variable globals;
    for (auto _ : state) {
        globals = script::Variable();
        runScriptText(text, globals);
    }
    lua_State* L = luaL_newstate();
    runLuaText(L, straightLine());
    lua_getglobal(L, "v20");
    // The script computes in 32-bit floats, Lua in doubles: compare to float precision.
    double mine = globals.getMember("v20").asDouble(), theirs = lua_tonumber(L, -1);
    require(std::fabs(mine - theirs) <= 1e-5 * std::fabs(theirs), "the straight-line statements");
    lua_close(L);
}
BENCHMARK(ScriptStraightLine);

static void LuaStraightLine(benchmark::State& state) {
    std::string text = straightLine();
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        runLuaText(L, text);
        lua_close(L);
    }
}
BENCHMARK(LuaStraightLine);

static void ScriptCalls(benchmark::State& state) {
    script::Variable globals;
    runScriptText("f = function(a, b) { return a * b + 1 }", globals);
    script::Function* f = globals.getMember("f").getFunction();
    int a = script::VariableName::intern("a"), b = script::VariableName::intern("b");
    double sum = 0;
    for (auto _ : state) {
        script::Context context(globals);
        sum = 0;
        for (int i = 0; i < 1000000; ++i) {
            script::Variable arguments;
            arguments.getOrCreateElement(unsigned(a)).setFloat(float(i % 100));
            arguments.getOrCreateElement(unsigned(b)).setFloat(2);
            context.pushScope(arguments, false);
            script::Variable result;
            f->evaluate(result, context);
            context.popScope();
            sum += result.asDouble();
        }
    }
    lua_State* L = luaL_newstate();
    runLuaText(L, "function f(a, b) return a * b + 1 end");
    double luaSum = 0;
    for (int i = 0; i < 1000000; ++i) {
        lua_getglobal(L, "f");
        lua_pushnumber(L, i % 100);
        lua_pushnumber(L, 2);
        lua_call(L, 2, 1);
        luaSum += lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    require(sum == luaSum, "the calls");
    lua_close(L);
}
BENCHMARK(ScriptCalls)->Unit(benchmark::kMillisecond);

static void LuaCalls(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    runLuaText(L, "function f(a, b) return a * b + 1 end");
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 1000000; ++i) {
            lua_getglobal(L, "f");
            lua_pushnumber(L, i % 100);
            lua_pushnumber(L, 2);
            lua_call(L, 2, 1);
            sum += lua_tonumber(L, -1);
            lua_pop(L, 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    lua_close(L);
}
BENCHMARK(LuaCalls)->Unit(benchmark::kMillisecond);

static void ScriptPieces(benchmark::State& state) {
    std::string text = pieces(false);
    script::Variable globals;
    for (auto _ : state) {
        globals = script::Variable();
        runScriptText(text, globals);
    }
    lua_State* L = luaL_newstate();
    runLuaText(L, pieces(true));
    lua_getglobal(L, "s");
    require(std::string(globals.getMember("s").getString()) == lua_tostring(L, -1), "the built string");
    lua_close(L);
}
BENCHMARK(ScriptPieces);

static void LuaPieces(benchmark::State& state) {
    std::string text = pieces(true);
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        runLuaText(L, text);
        lua_close(L);
    }
}
BENCHMARK(LuaPieces);

// Each failed block is read once, so the time follows the length of the text and not 2^depth.
// The script parser gives up beyond 200 levels; Lua beyond about 200 C levels.
static void ScriptUnclosedNesting(benchmark::State& state) {
    std::string text = unclosed(state.range(0));
    QuietStdout quiet;
    for (auto _ : state) {
        script::Block* block = nullptr;
        script::parseScript(block, text.c_str());
        require(block && block->statements.size() == 1, "the unclosed nesting"); // "j =", then nothing
        script::deleteScript(block);
    }
}
BENCHMARK(ScriptUnclosedNesting)->RangeMultiplier(2)->Range(8, 128)->Arg(190);

static void LuaUnclosedNesting(benchmark::State& state) {
    std::string text = unclosed(state.range(0));
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        require(luaL_loadstring(L, text.c_str()) == LUA_ERRSYNTAX, "the unclosed nesting");
        lua_pop(L, 1);
    }
    lua_close(L);
}
BENCHMARK(LuaUnclosedNesting)->RangeMultiplier(2)->Range(8, 128)->Arg(190);

// Parsing alone: the cost per statement stays flat as the text grows.
static void ScriptParseStraightLine(benchmark::State& state) {
    std::string text = straightLine(state.range(0));
    for (auto _ : state) {
        script::Block* block = nullptr;
        script::parseScript(block, text.c_str());
        require(block && block->statements.size() == size_t(state.range(0)), "the parsed statements");
        script::deleteScript(block);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ScriptParseStraightLine)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

static void LuaParseStraightLine(benchmark::State& state) {
    std::string text = straightLine(state.range(0));
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        require(luaL_loadstring(L, text.c_str()) == LUA_OK, "the compiled statements");
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LuaParseStraightLine)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
