#pragma once
// What the player of a running game sees, for the tests that play it: the window pixel of a world
// point, the creature in the hand, what a character says and the game's objects of a kind. Only
// reads the game.
//
//     const Point at = test::pixelOf(*demo, creature->getPosition());
//     EXPECT_EQ(test::heldBy(*demo), creature);
//     for (Spawner* spawner : test::objectsOf<Spawner>(*demo)) ...

#include "lumtar/core/game.h"
#include "lumtar/gui/label.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/object.h"

#include "creature.h"
#include "demo.h"
#include "infoplate.h"
#include "npc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumtar::test {

// The window pixel (y from the bottom) where the camera shows a world point.
inline Point pixelOf(const Demo& demo, const vec3& point) {
    vec3 window;
    EXPECT_TRUE(demo.getCamera()->project(point, Game::getWidth(), Game::getHeight(), window));
    return Point(int(std::lround(window.x)), int(std::lround(window.y)));
}

// The creature the desktop hand (the right one) holds; null when it is empty.
inline Creature* heldBy(const Demo& demo) { return demo.getHand(1).heldCreature.get(); }

// What the character's speech plate says; empty without one.
inline std::string speech(const NPC& character) {
    if (!character.speech || !character.speech->widget) return "";
    const auto* label = character.speech->widget->getTemplateWidget<gui::Label>("text");
    return label && label->getCaption() ? label->getCaption() : "";
}

// The objects of the world of a type, in the world's order.
template <typename T> std::vector<T*> objectsOf(const Demo& demo) {
    std::vector<T*> found;
    for (Object* object : demo.getWorld()->getObjects())
        if (T* typed = cast<T>(object)) found.push_back(typed);
    return found;
}

} // namespace lumtar::test
