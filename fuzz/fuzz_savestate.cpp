// Loads arbitrary text as "state.save" into a running Demo (a new one for each input, over the
// data pack's definitions), steps the game, and checks it (gamechecks.h): every creature in one
// place, teams within bounds, positions finite, and the save the game then writes loads back.
// Seeds: fuzz/seeds/savestate/ (saves the game wrote) and the data pack's creatures.def.
#include "game.h"
#include "gamechecks.h"

#include <cstdio>
#include <fstream>
#include <string>

// Values that hold themselves ("a = {} a.b = a") are never freed, by design of the script's
// reference counts: leaks are not faults here.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

FuzzGame& game() {
    static FuzzGame made;
    return made;
}

const script::Variable& definitions() {
    static const script::Variable root = [] {
        std::ifstream in("data/creatures.def", std::ios::binary);
        return FuzzGame::evaluate(std::string(std::istreambuf_iterator<char>(in), {}));
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The game reports what it does not take on standard output; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    game();
    definitions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Demo& demo = *game().start(definitions());
    game().clean();
    {
        std::ofstream out("state.save", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    demo.loadState("state.save");
    checkGame(demo);
    game().step(3);
    checkGame(demo);
    checkSaveLoadsBack(demo);
    checkGame(demo);
    game().clean();
    return 0;
}
