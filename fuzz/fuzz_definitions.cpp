// Evaluates arbitrary text as "data/creatures.def" and starts the game over it: a new Demo whose
// world, characters (their generated teams), spawners, menu and settings read the definitions'
// keys; then steps it, saves and loads, and checks the game (gamechecks.h). Seeds: the data pack's
// creatures.def.
#include "game.h"
#include "gamechecks.h"

#include <cstdio>
#include <string>

// Values that hold themselves ("a = {} a.b = a") are never freed, by design of the script's
// reference counts: leaks are not faults here.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

FuzzGame& game() {
    static FuzzGame made;
    return made;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The game reports what it does not take on standard output; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const script::Variable definitions =
        FuzzGame::evaluate(std::string(reinterpret_cast<const char*>(data), size));
    Demo& demo = *game().start(definitions);
    game().clean();
    checkGame(demo);
    game().step(30);
    checkGame(demo);
    checkSaveLoadsBack(demo);
    checkGame(demo);
    game().clean();
    return 0;
}
