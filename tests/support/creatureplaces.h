#pragma once
// Where the creatures of a running game stand, for the game's tests and fuzz targets: every creature
// somebody owns has exactly one place (an inventory slot, a hand or one board cell) and is in the
// world; the characters' teams stand outside the world; each character's placement lists the cells
// of its creatures on its board, each once.

#include "lumtar/render/object.h"

#include "arena.h"
#include "creature.h"
#include "demo.h"
#include "inventory.h"
#include "npc.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lumtar::test {

// What is wrong, a line each; empty when every creature stands where it belongs.
inline std::vector<std::string> misplacedCreatures(Demo& demo) {
    std::vector<std::string> wrong;
    std::map<const Creature*, int> places;
    for (int i = 0; i < demo.getInventory()->getSlotCount(); ++i)
        if (const Creature* creature = demo.getInventory()->get(i)) ++places[creature];
    for (int hand = 0; hand < 2; ++hand)
        if (const Creature* creature = demo.getHand(hand).heldCreature.get()) ++places[creature];
    for (const Arena* arena : demo.arenas)
        for (const ArenaTile& tile : arena->getTiles())
            if (const Creature* creature = tile.creature.get()) ++places[creature];
    for (const auto& [creature, count] : places) {
        if (count != 1)
            wrong.push_back(std::string(creature->getName()) + " stands in " + std::to_string(count) +
                            " places");
        if (creature->getWorld() != demo.getWorld())
            wrong.push_back(std::string(creature->getName()) + " is not in the world");
    }
    for (const Object* object : demo.getWorld()->getObjects()) {
        if (const Creature* creature = cast<Creature>(object);
            creature && creature->team != 0 && !places.count(creature))
            wrong.push_back(std::string(creature->getName()) + " has no place");
        const NPC* character = cast<NPC>(object);
        if (!character) continue;
        for (const Creature* creature : character->team)
            if (creature->getWorld())
                wrong.push_back(std::string(creature->getName()) + " of a team is in the world");
        if (!character->placement.arena) continue;
        std::set<std::pair<int, int>> cells;
        for (Point p : character->placement.tiles) cells.insert({p.x, p.y});
        if (cells.size() != character->placement.tiles.size()) wrong.push_back("a cell listed twice");
        if (int(cells.size()) != character->placement.arena->countCreatures(2))
            wrong.push_back("the placement lists " + std::to_string(cells.size()) + " cells for " +
                            std::to_string(character->placement.arena->countCreatures(2)) + " creatures");
    }
    return wrong;
}

} // namespace lumtar::test
