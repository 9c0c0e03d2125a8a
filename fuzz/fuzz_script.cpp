// Parses and runs arbitrary script text into fresh globals, then prints the result in the saved
// state form and runs that text again: nothing may crash or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lumtar/script/expression.h"

// Values that hold themselves ("a = {} a.b = a") are never freed, by design of the reference
// counts: leaks are not faults here.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Scripts print their errors; keep the fuzzer's output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

// Values that share their parts can print up to 16 MiB each, which takes seconds in this build
// and finds nothing new: such values are not printed, and long texts are not read back.
constexpr size_t MaxPrintedValues = 100000;
constexpr size_t MaxSavedText = 1 << 16;

// How many values printing v to the given depth writes, counted up to the limit.
size_t printedValues(const script::Variable& v, int depth, size_t limit) {
    size_t count = 1;
    if (depth == 0 || !(v.isArray() || v.isObject())) return count;
    for (auto [key, member] : v) {
        if (count >= limit) break;
        count += printedValues(member, depth - 1, limit - count);
    }
    return count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    script::Block* block = nullptr;
    script::parseScript(block, text.c_str());
    script::Variable globals;
    script::runScript(block, globals);
    std::string printed;
    if (block) block->appendText(printed);
    script::deleteScript(block);

    std::string saved;
    for (auto [key, member] : globals) {
        if (printedValues(member, 8, MaxPrintedValues) >= MaxPrintedValues) continue;
        saved += script::VariableName::getText(key);
        saved += " = ";
        saved += member.toString(8, true, 0, 0);
        saved += '\n';
    }
    if (saved.size() > MaxSavedText) return 0;
    script::parseScript(block, saved.c_str());
    script::Variable again;
    script::runScript(block, again);
    script::deleteScript(block);
    return 0;
}
