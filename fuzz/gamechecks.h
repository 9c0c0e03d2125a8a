#pragma once
// What must hold of the running game after anything was read into it: every creature stands where
// it belongs (tests/support/creatureplaces.h), characters' teams hold no more than a team may,
// every object and the camera stand at finite positions, and what the game then saves is no larger
// than a load reads and loads again as a sound save. Aborts otherwise.
#include "lumtar/render/camera.h"
#include "lumtar/render/object.h"

#include "demo.h"
#include "npc.h"
#include "support/creatureplaces.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

inline void check(bool holds) {
    if (!holds) std::abort();
}

inline bool isFinite(const lumtar::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline void checkGame(Demo& demo) {
    check(lumtar::test::misplacedCreatures(demo).empty());
    for (lumtar::Object* object : demo.getWorld()->getObjects()) {
        check(isFinite(object->getPosition()));
        if (const NPC* character = cast<NPC>(object)) check(character->team.size() <= NPC::MaxTeam);
    }
    check(isFinite(demo.getCamera()->getPosition()));
}

// Saves, then loads what was saved: it must be written, within the size a load reads, and load
// without being found damaged (which would move it aside).
inline void checkSaveLoadsBack(Demo& demo) {
    namespace fs = std::filesystem;
    demo.saveState("check.save");
    std::error_code error;
    const auto size = fs::file_size("check.save", error);
    check(!error && size <= (1u << 20));
    demo.loadState("check.save");
    check(fs::exists("check.save") && !fs::exists("check.save.damaged"));
}
