// The saved state: "state.save" written and read by Demo. The file is a script of assignments, one
// a line: the settings (every bool or number of the definitions), "player" (camera, inventory,
// hands), "npc[i]" and "spawner[j]" in world order, and "arena[k]" for each busy arena, numbered by
// its place in Demo::arenas. Sections: writing - reading the file - restoring.
//
// A save replaces the file only once every byte of it is written (replaceFile), so a full disk or a
// crash leaves the previous save whole; a save the player made read-only is never replaced, and a
// save that fails says so. A save is never larger than a load reads: what the game holds is
// bounded (a character's team by NPC::MaxTeam), and a text past the limit is not written.
//
// A file the parser cannot read to its end, or too large to be a save, is damaged: it is reported
// with the line where reading stopped (counted from 1, as editors count), moved aside beside the
// save (so the next save does not write over what it still holds) and nothing of it is taken. A
// file that is there but cannot be read at all (no permission, a folder, a disk error) may well be
// sound: it is reported with the system's reason and left where it is, and the game does not save
// over it while it stands there. A load takes what a sound file holds only where it is sound: a
// setting missing from the file or not a number keeps its value, a record of the wrong kind or
// missing from a short list leaves its object as it is, indices are checked against what they
// index, positions outside the world are not taken, and a running battle is ended before the saved
// boards are put back, so no creature is left on a board without its arena or stands there twice.

#include "demo.h"

#include "arena.h"
#include "creature.h"
#include "inventory.h"
#include "npc.h"
#include "spawner.h"

#include "lumtar/core/file.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/object.h"
#include "lumtar/script/expression.h"
#include "lumtar/script/variable.h"
#include "lumtar/script/variablename.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

using lumtar::vec3;

namespace {

// Records nest no deeper than this when printed.
constexpr int RecordDepth = 8;
// The largest save read or written: far beyond what the game can write (a few kilobytes, and
// under 100 kilobytes with every character's team full), and small enough that no file can make
// the load build creatures without end.
constexpr int64_t MaxSaveSize = 1 << 20;
// The most nodes a save's script may evaluate: what the game writes evaluates fewer than one node
// a byte, while a few functions calling one another could otherwise run for ages.
constexpr int64_t MaxSaveSteps = MaxSaveSize;
// What a damaged save is renamed to, beside it.
constexpr const char* DamagedSuffix = ".damaged";

// Saves that were not loaded and stay where they are (unreadable, or damaged and not movable): not
// written over while the game runs. A path is kept for exactly as long as such a file stands at
// it: a later load that takes the file, or moves it aside, lets it go, and so does the file's
// going (the player moved or deleted it).
std::set<std::string>& keptSaves() {
    static std::set<std::string> paths;
    return paths;
}

// Whether a save the game could not load still stands at the path.
bool isKept(const char* path) {
    auto kept = keptSaves().find(path);
    if (kept == keptSaves().end()) return false;
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
        return true;
    keptSaves().erase(kept);
    return false;
}

bool isSetting(const script::Variable& value) { return value.isBool() || value.isNumber(); }

void appendLine(std::string& text, const std::string& name, const script::Variable& value, int depth,
                bool quote) {
    text += name;
    text += " = ";
    value.appendText(text, depth, quote, 0, 0);
    text += '\n';
}

std::string numbered(const char* list, int index) {
    return std::string(list) + "[" + std::to_string(index) + "]";
}

bool isFinite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A creature that leaves the game: through its world when it is in one, else at once.
void discard(Creature* creature) {
    if (!creature) return;
    if (lumtar::ObjectWorld* world = creature->getWorld())
        world->removeObject(creature, true);
    else
        delete creature;
}

script::Variable recordOrNull(const Creature* creature, const script::Variable& definitions) {
    return creature ? Creature::writeRecord(creature, definitions) : script::Variable();
}

} // namespace

// ---- Writing ----

void Demo::saveState(const char* path) {
    const script::Variable& definitions = world->getDefinitions();
    std::string text;
    for (auto [id, value] : definitions)
        if (isSetting(value)) appendLine(text, script::VariableName::getText(id), value, 1, false);

    script::Variable player;
    player.makeObject();
    const vec3 position = camera->getPosition(), look = position + camera->getDirection();
    player.getOrCreateMember("pos").setVec3(position.x, position.y, position.z);
    player.getOrCreateMember("look").setVec3(look.x, look.y, look.z);
    script::Variable& team = player.getOrCreateMember("team");
    team.setArraySize(0);
    for (int i = 0; i < inventory->getSlotCount(); ++i)
        if (const Creature* creature = inventory->get(i)) {
            if (team.size() <= unsigned(i)) team.setArraySize(unsigned(i) + 1);
            team.getOrCreateElement(unsigned(i)) = Creature::writeRecord(creature, definitions);
        }
    const Creature* right = hands[1].heldCreature.get();
    const Creature* left = hands[0].heldCreature.get();
    if (right || left) {
        script::Variable& held = player.getOrCreateMember("held");
        held.setArraySize(0);
        held.append(recordOrNull(right, definitions));
        held.append(recordOrNull(left, definitions));
    }
    appendLine(text, "player", player, RecordDepth, true);

    int characters = 0, spawners = 0;
    for (lumtar::Object* object : world->getObjects())
        if (const NPC* character = cast<NPC>(object))
            appendLine(text, numbered("npc", characters++), character->writeRecord(arenas), RecordDepth,
                       true);
    for (lumtar::Object* object : world->getObjects())
        if (const Spawner* spawner = cast<Spawner>(object))
            appendLine(text, numbered("spawner", spawners++), spawner->writeRecord(), RecordDepth, true);
    for (size_t k = 0; k < arenas.size(); ++k)
        if (arenas[k]->state != ArenaState::Idle)
            appendLine(text, numbered("arena", int(k)), arenas[k]->writeRecord(), RecordDepth, true);

    // A save that cannot be written leaves the old one, says so, and the game goes on.
    if (isKept(path))
        std::printf("Error: %s could not be loaded and is kept; the game was not saved\n", path);
    else if (int64_t(text.size()) > MaxSaveSize)
        std::printf("Error: The game needs %zu bytes, more than a save may hold; %s was not written\n",
                    text.size(), path);
    else if (lumtar::isWriteProtected(path))
        std::printf("Error: %s is read-only; the game was not saved\n", path);
    else if (!lumtar::replaceFile(path, text.data(), text.size()))
        std::printf("Error: Could not write %s; the game was not saved\n", path);
}

// ---- Reading the file ----

namespace {

// The line of a text that a position is on, as an editor numbers it (from 1).
int lineOf(const char* text, const char* at) { return 1 + int(std::count(text, at, '\n')); }

// Why a save was not taken; `what` is empty when it was, or when there is none. An unreadable
// file was not read at all, so nothing is known to be wrong with what it holds.
struct Refusal {
    std::string what;
    bool unreadable = false;
};

// The file run as a script with fresh globals into `loaded` (left null for a missing file). For a
// file that could not be read or is damaged, why, and `loaded` stays null.
Refusal readSave(const char* path, script::Variable& loaded) {
    lumtar::File file(path, lumtar::File::WholeFile);
    if (!file.data) {
        if (file.missing()) return {};
        return {"could not be read (" + std::string(std::strerror(file.error)) + ")", true};
    }
    if (file.size > MaxSaveSize)
        return {"is larger than a save may be (" + std::to_string(file.size) + " bytes)"};
    script::Block* block = nullptr;
    int errorLine = -1;
    script::parseScript(block, file.data, &errorLine);
    // A zero byte ends the text the parser sees: what follows it is not read either.
    const size_t length = std::strlen(file.data);
    if (errorLine < 0 && length < size_t(file.size)) errorLine = lineOf(file.data, file.data + length);
    std::string damage;
    if (errorLine >= 0)
        damage = "is damaged at line " + std::to_string(errorLine);
    else if (!script::runScript(block, loaded, MaxSaveSteps))
        damage = "runs longer than a save may";
    script::deleteScript(block);
    if (!damage.empty()) loaded = script::Variable();
    return {damage};
}

} // namespace

// ---- Restoring ----

void Demo::loadState(const char* path) {
    script::Variable loaded;
    if (const Refusal refusal = readSave(path, loaded); !refusal.what.empty()) {
        // A damaged save is kept where the player finds it, out of the way of the next save. One
        // that could not be read stays as it is: it loads again once it reads (permission given
        // back, the disk well), with nothing to rename back.
        const std::string aside = refusal.unreadable ? std::string() : lumtar::moveAside(path, DamagedSuffix);
        if (aside.empty())
            keptSaves().insert(path);
        else
            keptSaves().erase(path);
        std::printf("Error: %s %s and was not loaded; it is kept %s\n", path, refusal.what.c_str(),
                    aside.empty() ? "where it is, and the game will not save over it"
                                  : ("as " + aside).c_str());
        return;
    }
    keptSaves().erase(path);
    if (!loaded.toBool()) return;

    // Settings: only a bool or a finite number of the file replaces one. A setting the file does not
    // hold (a save older than the definitions) keeps its value rather than turning null.
    for (auto [id, value] : world->getDefinitions()) {
        if (!isSetting(value)) continue;
        const script::Variable& saved = loaded.getElement(id);
        if (!isSetting(saved) || !std::isfinite(saved.asDouble())) continue;
        value = saved;
        applySetting(script::VariableName(int(id), script::VariableName()));
    }

    // The player's things only from a player record: a file without one leaves them as they are.
    const script::Variable& player = loaded.getMember("player");
    const bool restoresInventory = player.isObject() && player.getMember("team").isArray();
    if (player.isObject()) restorePlayer(player);

    const script::Variable& characters = loaded.getMember("npc");
    const script::Variable& spawners = loaded.getMember("spawner");
    const script::Variable& boards = loaded.getMember("arena");
    if (player.isObject() || characters.isArray() || boards.isArray()) endBattles(restoresInventory);

    // The i-th character and the j-th spawner of the world read the i-th and j-th records; one
    // without a record (a short list, an element that is not a record) stays as it is. Both are
    // listed first: reading a record deletes creatures the world still lists.
    world->flush();
    std::vector<NPC*> characterList;
    std::vector<Spawner*> spawnerList;
    for (lumtar::Object* object : world->getObjects()) {
        if (NPC* npc = cast<NPC>(object)) characterList.push_back(npc);
        if (Spawner* source = cast<Spawner>(object)) spawnerList.push_back(source);
    }
    for (size_t i = 0; characters.isArray() && i < characterList.size(); ++i)
        if (const script::Variable& record = characters.getElement(unsigned(i)); record.isObject())
            readCharacter(*characterList[i], record);
    for (size_t j = 0; spawners.isArray() && j < spawnerList.size(); ++j)
        if (const script::Variable& record = spawners.getElement(unsigned(j)); record.isObject())
            spawnerList[j]->readRecord(record);

    if (boards.isArray())
        for (size_t k = 0; k < arenas.size() && k < boards.size(); ++k)
            if (const script::Variable& record = boards.getElement(unsigned(k)); record.isObject())
                arenas[k]->readRecord(record);

    world->flush();
}

void Demo::restorePlayer(const script::Variable& player) {
    const script::Variable& definitions = world->getDefinitions();

    // The camera moves only to a position that is one, and looks the saved way only when that is
    // a way to look: else it keeps its direction.
    const script::Variable& savedPosition = player.getMember("pos");
    const vec3 position = savedPosition.isVector() ? savedPosition.toVec3() : camera->getPosition();
    if (isFinite(position)) {
        const script::Variable& savedLook = player.getMember("look");
        const vec3 view = savedLook.isVector() ? savedLook.toVec3() - position : vec3();
        const bool level = isFinite(view) && view.x * view.x + view.z * view.z > 1e-8f;
        camera->lookAt(position, position + (level ? view : camera->getDirection()), vec3(0, 1, 0));
    }

    const script::Variable& team = player.getMember("team");
    if (team.isArray()) {
        for (int i = 0; i < inventory->getSlotCount(); ++i) discard(inventory->take(i));
        // Element i goes to slot i; one past the slots to the first free one, while there is one.
        for (unsigned i = 0; i < team.size() && inventory->countCreatures() < inventory->getSlotCount();
             ++i) {
            Creature* creature = Creature::createFromRecord(definitions, team.getElement(i));
            if (!creature) continue;
            creature->team = 1;
            if (!inventory->put(creature, int(i))) {
                // A slot taken twice: the creature has no place to stand.
                delete creature;
                continue;
            }
            world->addObject(creature);
        }
    }

    // The right hand, then the left; a save without "held" had both hands empty.
    const script::Variable& held = player.getMember("held");
    for (int element = 0; element < 2; ++element) {
        HandModel& hand = hands[1 - element];
        discard(hand.heldCreature.get());
        Creature* creature = Creature::createFromRecord(
            definitions, held.isArray() ? held.getElement(unsigned(element)) : script::Variable::null());
        hand.heldCreature = creature;
        if (!creature) continue;
        creature->team = 1;
        creature->setRenderQueue(inventory->getRenderQueue(), true);
        world->addObject(creature);
    }
}

void Demo::endBattles(bool inventoryRestored) {
    for (Arena* arena : arenas) {
        if (arena->state == ArenaState::Idle) continue;
        NPC* character = arena->npc;
        for (const ArenaTile& tile : arena->getTiles()) {
            Creature* creature = tile.valid ? arena->removeCreature(tile.coord) : nullptr;
            if (!creature) continue;
            creature->removeInfoPlate();
            if (creature->team != 1) {
                // The character's creatures go back to it; a load that reads its record replaces them.
                if (character)
                    character->takeCreature(creature);
                else
                    discard(creature);
            } else if (!inventoryRestored && inventory->put(creature, -1)) {
                // The player keeps what the file does not give back.
            } else if (!inventoryRestored) {
                // No room in the inventory: it stays in the world as a wild creature.
                creature->team = 0;
                creature->setRenderQueue(0, true);
            } else {
                discard(creature);
            }
        }
        if (character) character->leaveArena();
        arena->setOpponent(nullptr);
        arena->selected = nullptr;
        arena->actingCreature = nullptr;
        if (focusArena == arena) focusArena = nullptr;
    }
}

void Demo::readCharacter(NPC& character, const script::Variable& record) {
    // An arena already bound by an earlier character of this load stays that character's.
    const script::Variable& index = record.getMember("arena");
    const int k = index.isNumber() ? index.asInt() : -1;
    if (k >= 0 && size_t(k) < arenas.size() && arenas[size_t(k)]->npc &&
        arenas[size_t(k)]->npc != &character) {
        script::Variable unbound = script::Variable::copy(record, 1);
        unbound.removeMember("arena");
        character.readRecord(unbound, arenas);
        return;
    }
    character.readRecord(record, arenas);
}
