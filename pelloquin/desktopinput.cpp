// The desktop's interaction: the mouse pointer's ray, cast from the eye, catches wild creatures and
// carries them in the right hand, stores them in and takes them from the inventory's slots, drops them
// on and lifts them off the arenas' boards, lets them go, gives battle orders, frames a battle, talks to
// characters and opens doors.
//
// A left click is an update whose newly pressed mouse buttons are exactly the left one; the pointer is
// free while action 5 (the right button or Space) is held. A press that a window took (the GUI's, the
// editors') is not the world's, nor is its release, nor does it free the pointer. One click does one thing: a
// slot under the pointer takes it first, then a board cell, then the world (letting go, catching, talking).
// The hand watches its creature, so a creature the world deletes leaves the hand empty.
//
// Sections: finding things along the ray, the click's steps, the update.
#include "demo.h"

#include "arena.h"
#include "creature.h"
#include "door.h"
#include "inventory.h"
#include "menu.h"
#include "npc.h"

#include "lumtar/core/cast.h"
#include "lumtar/core/game.h"
#include "lumtar/core/geometry.h"
#include "lumtar/core/input.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/object.h"

using namespace lumtar;

namespace {

// The hand model is drawn this far along the ray through the point this many pixels above the
// pointer, so that it holds its creature just above what the pointer shows.
constexpr int HandLift = 60;
constexpr float HandDistance = 0.6f;
// A wild creature is caught within this reach of the eye and this squared distance of the ray.
constexpr float CatchReach = 1, CatchRadiusSquared = 0.1f;
// A character is talked to when the ray passes this close to the upright segment of its height,
// nearer than the reach.
constexpr float TalkReach = 3, TalkRadius = 0.3f, TalkHeight = 1.5f;
constexpr float DoorReach = 2;
// The column of a board on which the player places its creatures.
constexpr int PlayerColumn = 2;

// ---- Finding things along the ray ----

// The first wild creature of the world standing on the ray within the catching reach.
Creature* catchable(const ObjectWorld& world, const Ray& ray) {
    for (Object* object : world.getObjects()) {
        Creature* creature = cast<Creature>(object);
        if (!creature || creature->team != 0) continue;
        const vec3 offset = creature->getPosition() - ray.origin;
        const float along = dot(offset, ray.direction);
        if (along <= 0 || along >= CatchReach) continue;
        const vec3 aside = offset - ray.direction * along;
        if (dot(aside, aside) < CatchRadiusSquared) return creature;
    }
    return nullptr;
}

// The first character of the world whose figure, feet to head, the ray passes near enough.
NPC* characterAt(const ObjectWorld& world, const Ray& ray) {
    const vec3 reach = ray.origin + ray.direction * TalkReach;
    for (Object* object : world.getObjects()) {
        NPC* character = cast<NPC>(object);
        if (!character) continue;
        const vec3 feet = character->getPosition();
        float s = 0, t = 0;
        const float squared =
            closestSegmentPoints(ray.origin, reach, feet, feet + vec3(0, TalkHeight, 0), s, t);
        // The nearest point must lie on the ray before the reach, not at its end.
        if (s < 1 && squared < TalkRadius * TalkRadius) return character;
    }
    return nullptr;
}

// ---- The click's steps ----
// Each answers whether the menu is still to see the buttons held: false once the click was used up,
// or while the pointer rests on a slot or a board.

void hold(Demo& demo, Creature* creature) {
    creature->setRenderQueue(demo.getInventory()->getRenderQueue(), true);
    demo.getHand(1).heldCreature = creature;
}

// With the pointer free a click on a slot exchanges the hand's creature and the slot's.
bool exchangeWithSlot(Demo& demo, int slot, bool click, bool pointerFree) {
    if (click && pointerFree) {
        Inventory* inventory = demo.getInventory();
        Watch<Creature>& hand = demo.getHand(1).heldCreature;
        if (Creature* held = hand.get()) {
            if (slot >= 0) {
                Creature* stored = inventory->take(slot);
                inventory->put(held, slot);
                hand = nullptr;
                if (stored) hold(demo, stored);
            }
        } else if (Creature* stored = inventory->take(slot)) {
            hold(demo, stored);
        }
    }
    return slot < 0;
}

// Every board shows the cell under the pointer and takes the click as an order; a click on a board
// that is being played frames it when the camera may lock onto battles.
void orderBattles(Demo& demo, const Ray& ray, bool click) {
    const bool mayFrame = click && demo.lockCamera && !demo.focusArena;
    for (Arena* arena : demo.arenas) {
        const ArenaTile* tile = arena->pickTile(ray.origin, ray.direction);
        arena->highlightHover(tile);
        if (!click) continue;
        arena->clickTile(tile);
        const bool played = arena->state == ArenaState::Placing || arena->state == ArenaState::Battle;
        if (mayFrame && played && tile->valid) demo.focusArena = arena;
    }
}

// Whether the player may lift the creature off a board in the arena's state: its own while placing
// (with the pointer free) and after the battle, the opponent's only as the prize.
bool mayLift(const Creature& creature, ArenaState state, bool pointerFree) {
    if (creature.team != 1) return state == ArenaState::PlayerWon;
    return pointerFree ? state != ArenaState::Battle : state >= ArenaState::PlayerWon;
}

// A click on a board cell drops the hand's creature on the player's column while placing, or lifts
// the cell's creature into the empty hand.
bool exchangeWithBoards(Demo& demo, const Ray& ray, bool pointerFree) {
    Watch<Creature>& hand = demo.getHand(1).heldCreature;
    bool overBoard = false;
    for (Arena* arena : demo.arenas) {
        const ArenaTile* tile = arena->pickTile(ray.origin, ray.direction);
        if (!tile->valid) continue;
        overBoard = true;
        if (Creature* held = hand.get()) {
            if (!tile->creature && tile->coord.x == PlayerColumn && arena->state == ArenaState::Placing &&
                arena->placeCreature(tile->coord, held)) {
                held->setRenderQueue(0, true);
                hand = nullptr;
            }
        } else if (Creature* standing = tile->creature.get();
                   standing && mayLift(*standing, arena->state, pointerFree)) {
            arena->removeCreature(tile->coord);
            arena->settleAfterBattle(standing);
            standing->team = 1;
            hold(demo, standing);
        }
    }
    return !overBoard;
}

// Off the boards a click lets the hand's creature go on the ground, or catches a wild one with an
// empty hand; when neither happens it talks to the character under the pointer.
bool clickWorld(Demo& demo, const Ray& ray) {
    Watch<Creature>& hand = demo.getHand(1).heldCreature;
    ObjectWorld* world = demo.getWorld();
    if (Creature* held = hand.get()) {
        // Without ground in reach (or without a walk mesh) the creature stays in the hand.
        if (demo.releaseCreature(held, ray)) {
            hand = nullptr;
            return false;
        }
    } else if (Creature* wild = catchable(*world, ray)) {
        hold(demo, wild);
        wild->createInfoPlate(demo.getPlates());
        wild->team = 1;
        wild->stop();
        return false;
    }
    if (NPC* character = characterAt(*world, ray)) {
        const Inventory* inventory = demo.getInventory();
        character->talk(inventory->countCreatures(), hand.get(), inventory->highestRank());
    }
    return true;
}

// What the pointer and the click do to slots, boards and the world; whether the buttons held are
// still there for what the pointer meets after them.
bool useClick(Demo& demo, const Ray& ray, int slot, bool click) {
    const bool pointerFree = demo.isPointerFree();
    if (!exchangeWithSlot(demo, slot, click, pointerFree)) return false;
    orderBattles(demo, ray, click);
    if (!click) return true;
    if (!exchangeWithBoards(demo, ray, pointerFree)) return false;
    return clickWorld(demo, ray);
}

} // namespace

// ---- The update ----

void Demo::updateDesktopInput() {
    const int width = Game::getWidth(), height = Game::getHeight();
    const Ray ray = camera->getRay(cursorPosition.x, cursorPosition.y, width, height);

    // The hand hangs at the camera's turn above the pointer and carries the held creature.
    const Ray lifted = camera->getRay(cursorPosition.x, cursorPosition.y + HandLift, width, height);
    Matrix handPose = camera->getOrientation();
    handPose.setTranslation(lifted.origin + lifted.direction * HandDistance);
    handNode->setFromMatrix(handPose);
    Creature* held = hands[1].heldCreature.get();
    handNode->setVisible(held != nullptr);
    if (held) held->setPose(handNode->getPosition(), handNode->getOrientation());

    // The presses a window took are not the world's: neither they nor their releases act here.
    const int slot = inventory->pick(ray);
    const bool click = worldPressed == Input::LeftButton;
    const bool buttonsFree = useClick(*this, ray, slot, click);

    // A door within reach under the pointer opens (with its partner).
    const ObjectWorld::PickResult hit = world->pick(~uint64_t(0), ray, 0, DoorReach);
    if (Door* door = cast<Door>(hit.object)) door->open();

    // The menu sees the buttons only when the click was not used up by the world: every change of
    // the update in order, so that a press and release within it still make a click, then the
    // buttons held now. The pointer is the mark's ray for all of them.
    if (menu) {
        const Input* input = Game::input;
        if (buttonsFree)
            for (const int buttons : worldChanges) menu->handlePointer(ray, buttons, 0);
        const int wheel = input ? int(input->mouse->wheel) : 0;
        menu->handlePointer(ray, buttonsFree ? Game::getMouseButtons() & ~windowButtons : 0, wheel);
    }
}
