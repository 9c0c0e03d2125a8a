// The desktop's interaction in the running game, worked by the mouse alone: the pointer is the mouse
// (the game's own mark switched off) and the window has no focus, so that the mouse does not turn the
// camera; the camera is put where a test wants it, and the pixel to click is a world point projected
// by the camera.

#include "lumtar/gui/button.h"
#include "lumtar/gui/label.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/object.h"

#include "arena.h"
#include "creature.h"
#include "door.h"
#include "infoplate.h"
#include "inventory.h"
#include "npc.h"
#include "support/deskplayer.h"
#include "support/menuaim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// The pack's courtyard: the arena over the table in the middle of the court, the fire master at home
// west of it, the gate's west leaf (its hinge) in the wall between front yard and court.
const vec3 FireMasterHome(-3.5f, 0, 0.5f);

int queueOf(const SceneNode* node) {
    return node->getDrawableCount() ? node->getDrawable(0)->getRenderQueue() : -1;
}

// The desktop player, with creatures made for it.
class Desk : public test::DeskPlayer {
public:
    // A creature of the kind, in the world, as the hand holds one.
    Creature* give(const char* kind) {
        Creature* creature = make(kind);
        creature->team = 1;
        creature->createInfoPlate(demo->getPlates());
        creature->setRenderQueue(demo->getInventory()->getRenderQueue(), true);
        demo->getHand(1).heldCreature = creature;
        return creature;
    }
    Creature* make(const char* kind) {
        const script::Variable& kinds = demo->getWorld()->getDefinitions().getMember("creatures");
        auto* creature = new Creature(kinds.getMember(kind), 0);
        demo->getWorld()->addObject(creature);
        return creature;
    }
};

using test::speech;

NPC* characterNear(const Demo& demo, const vec3& home) {
    for (Object* object : demo.getWorld()->getObjects())
        if (NPC* character = cast<NPC>(object); character && length(character->homePosition - home) < 0.01f)
            return character;
    return nullptr;
}

} // namespace

TEST(DesktopInput, AClickOnASlotWithThePointerFreeExchangesHandAndSlot) {
    Desk desk;
    Demo* demo = desk.demo;
    Inventory* inventory = demo->getInventory();
    Creature* first = desk.give("Cinderpup");
    Creature* second = desk.make("Brookling");
    second->team = 1;
    desk.game.step();
    ASSERT_TRUE(inventory->put(second, 3));

    // Without the pointer free the tray is away: a click where slot 0 would be stores nothing.
    desk.click(inventory->slotPosition(0));
    EXPECT_EQ(desk.held(), first);
    EXPECT_EQ(inventory->get(0), nullptr);

    desk.freePointer(true);
    struct Case {
        const char* name;
        int slot;
        Creature* hand;   // after the click
        Creature* inSlot; // after the click
    };
    const Case cases[] = {
        {"storing", 0, nullptr, first},      {"both empty", 1, nullptr, nullptr},
        {"taking back", 0, first, nullptr},  {"swapping", 3, second, first},
        {"swapping back", 3, first, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk.click(inventory->slotPosition(c.slot));
        EXPECT_EQ(desk.held(), c.hand);
        EXPECT_EQ(inventory->get(c.slot), c.inSlot);
        for (Creature* creature : {first, second}) {
            EXPECT_EQ(queueOf(creature), Inventory::RenderQueue);
            EXPECT_EQ(creature->team, 1);
        }
    }
    EXPECT_EQ(inventory->countCreatures(), 1);
}

TEST(DesktopInput, BoardsTakeCreaturesOnlyOnThePlayersColumnWhilePlacingAndGiveThemBackByTheRules) {
    Desk desk;
    Demo* demo = desk.demo;
    ASSERT_EQ(demo->arenas.size(), 1u);
    Arena* arena = demo->arenas[0];
    const Matrix board = arena->getWorldTransform();
    auto cell = [&](int x, int y) { return board.transformPoint(board::centre(Point(x, y))); };
    // From the east of the table, above the board, looking at the player's column.
    desk.look(arena->getPosition() + vec3(1.6f, 0.8f, 0), cell(2, 0));
    demo->lockCamera = false;

    // The cell under the pointer lights up green on the player's column while placing.
    arena->state = ArenaState::Placing;
    const Point over = desk.pixel(cell(2, 0));
    desk.game.pointTo(over.x, over.y);
    desk.game.step();
    ASSERT_FALSE(arena->getMarkers().empty());
    const TileMarker& marker = arena->getMarkers()[0];
    EXPECT_TRUE(marker.drawable->isVisible());
    EXPECT_NEAR(length(marker.drawable->getTransform().getTranslation() -
                       board.transformPoint(board::centre(Point(2, 0), 0.001f))),
                0, 1e-4f);
    EXPECT_EQ(std::vector<float>(marker.colour, marker.colour + 4), (std::vector<float>{0, 1, 0, 0.5f}));

    struct Drop {
        const char* name;
        ArenaState state;
        Point cell;
        bool placed;
    };
    const Drop drops[] = {
        {"column 2 while placing", ArenaState::Placing, {2, 0}, true},
        {"column 1 while placing", ArenaState::Placing, {1, 0}, false},
        {"column -2 while placing", ArenaState::Placing, {-2, 0}, false},
        {"column 2 in battle", ArenaState::Battle, {2, 1}, false},
        {"column 2 after winning", ArenaState::PlayerWon, {2, -1}, false},
    };
    for (const Drop& c : drops) {
        SCOPED_TRACE(c.name);
        arena->state = c.state;
        Creature* creature = desk.give("Sproutle");
        desk.click(cell(c.cell.x, c.cell.y));
        EXPECT_EQ(arena->getTile(c.cell)->creature.get(), c.placed ? creature : nullptr);
        EXPECT_EQ(desk.held(), c.placed ? nullptr : creature) << "the board took the click";
        EXPECT_EQ(queueOf(creature), c.placed ? 0 : Inventory::RenderQueue);
        if (Creature* left = arena->removeCreature(c.cell)) demo->getWorld()->removeObject(left, true);
        demo->getHand(1).heldCreature = nullptr;
        if (!c.placed) demo->getWorld()->removeObject(creature, true);
    }
    // An occupied cell takes nothing.
    arena->state = ArenaState::Placing;
    Creature* standing = desk.make("Sproutle");
    desk.game.step();
    ASSERT_TRUE(arena->placeCreature(Point(2, 0), standing));
    standing->team = 1;
    Creature* carried = desk.give("Brookling");
    desk.click(cell(2, 0));
    EXPECT_EQ(arena->getTile(Point(2, 0))->creature.get(), standing);
    EXPECT_EQ(desk.held(), carried);
    demo->getHand(1).heldCreature = nullptr;
    demo->getWorld()->removeObject(carried, true);
    arena->removeCreature(Point(2, 0));

    struct Lift {
        const char* name;
        ArenaState state;
        int team;
        bool pointerFree;
        bool lifted;
        ArenaState after;
    };
    const Lift lifts[] = {
        {"own while placing, pointer free", ArenaState::Placing, 1, true, true, ArenaState::Placing},
        {"own while placing", ArenaState::Placing, 1, false, false, ArenaState::Placing},
        {"own in battle, pointer free", ArenaState::Battle, 1, true, false, ArenaState::Battle},
        {"own in battle", ArenaState::Battle, 1, false, false, ArenaState::Battle},
        {"own after winning", ArenaState::PlayerWon, 1, false, true, ArenaState::PlayerWon},
        {"own after losing, pointer free", ArenaState::PlayerLost, 1, true, true, ArenaState::Finished},
        {"own after a stalemate", ArenaState::Stalemate, 1, false, true, ArenaState::Finished},
        {"the prize", ArenaState::PlayerWon, 2, false, true, ArenaState::Finished},
        {"the opponent's in battle", ArenaState::Battle, 2, true, false, ArenaState::Battle},
        {"the opponent's after losing", ArenaState::PlayerLost, 2, false, false, ArenaState::PlayerLost},
        {"the opponent's after a stalemate", ArenaState::Stalemate, 2, true, false, ArenaState::Stalemate},
    };
    for (const Lift& c : lifts) {
        SCOPED_TRACE(c.name);
        arena->state = c.state;
        ASSERT_TRUE(arena->placeCreature(Point(2, 0), standing));
        standing->team = c.team;
        if (c.pointerFree) desk.freePointer(true);
        desk.click(cell(2, 0));
        if (c.pointerFree) desk.freePointer(false);
        EXPECT_EQ(desk.held(), c.lifted ? standing : nullptr);
        EXPECT_EQ(arena->getTile(Point(2, 0))->creature.get(), c.lifted ? nullptr : standing);
        EXPECT_EQ(standing->team, c.lifted ? 1 : c.team);
        EXPECT_EQ(queueOf(standing), c.lifted ? Inventory::RenderQueue : 0);
        EXPECT_EQ(arena->state, c.after);
        demo->getHand(1).heldCreature = nullptr;
        arena->removeCreature(Point(2, 0));
        standing->setRenderQueue(0, true);
    }
    arena->state = ArenaState::Idle;
}

TEST(DesktopInput, ABoardClickFramesThePlayedBattleOnlyWithTheCameraLockOn) {
    struct Case {
        const char* name;
        ArenaState state;
        bool lock;
        bool framed;
    };
    const Case cases[] = {
        {"placing", ArenaState::Placing, true, true},
        {"battle", ArenaState::Battle, true, true},
        {"the lock off", ArenaState::Battle, false, false},
        {"an idle arena", ArenaState::Idle, true, false},
        {"after the battle", ArenaState::PlayerWon, true, false},
    };
    Desk desk;
    Demo* demo = desk.demo;
    Arena* arena = demo->arenas.at(0);
    const Matrix board = arena->getWorldTransform();
    const vec3 eye = arena->getPosition() + vec3(1.6f, 0.8f, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demo->focusArena = nullptr;
        desk.look(eye, arena->getPosition());
        arena->state = c.state;
        demo->lockCamera = c.lock;
        desk.press(board.transformPoint(board::centre(Point(0, 0))));
        EXPECT_EQ(demo->focusArena, c.framed ? arena : nullptr);
    }
    // Off the board nothing is framed.
    demo->focusArena = nullptr;
    desk.look(eye, arena->getPosition() + vec3(0, 2, 0));
    arena->state = ArenaState::Battle;
    demo->lockCamera = true;
    desk.press(arena->getPosition() + vec3(0, 2.5f, 0));
    EXPECT_EQ(demo->focusArena, nullptr);
    arena->state = ArenaState::Idle;
}

TEST(DesktopInput, AClickOpensTheDoorPairInReachAndTalksToTheCharacterUnderThePointer) {
    Desk desk;
    Demo* demo = desk.demo;
    std::vector<Door*> gate;
    for (Object* object : demo->getWorld()->getObjects())
        if (Door* door = cast<Door>(object); door && length(door->getPosition() - vec3(5, 0, 7.5f)) < 0.01f)
            gate.push_back(door);
    ASSERT_EQ(gate.size(), 1u);
    Door* leaf = gate[0];
    ASSERT_TRUE(leaf->partner);
    const vec3 leafCentre =
        leaf->getDerivedTransform().transformPoint((leaf->boundsMin + leaf->boundsMax) * 0.5f);

    // From the front yard: 2.5 units off the leaf is out of reach, 1.5 within.
    for (float off : {2.5f, 1.2f}) {
        SCOPED_TRACE(off);
        desk.look(vec3(6, Demo::StandingEye, 7.5f + off), leafCentre);
        desk.click(leafCentre);
        const bool opened = off < 2;
        EXPECT_EQ(leaf->isEnabled(), opened);
        EXPECT_EQ(leaf->partner->isEnabled(), opened);
        EXPECT_EQ(leaf->openTimer > 3, opened);
    }

    NPC* master = characterNear(*demo, FireMasterHome);
    ASSERT_NE(master, nullptr);
    desk.look(FireMasterHome + vec3(1.3f, Demo::StandingEye, 0), FireMasterHome + vec3(0, 1, 0));
    // Beside the figure: no word.
    desk.click(FireMasterHome + vec3(0, 1, 0.7f));
    EXPECT_EQ(speech(*master), "");
    desk.click(FireMasterHome + vec3(0, 1, 0));
    EXPECT_EQ(speech(*master), "Find some creatures if you want to play");
    // With a creature in hand (standing: the ground is out of reach, it stays held).
    Creature* carried = desk.give("Cinderpup");
    desk.click(FireMasterHome + vec3(0, 1, 0));
    EXPECT_EQ(desk.held(), carried);
    EXPECT_EQ(speech(*master), "Very nice. You can store them in your inventory.\nBattles use up to three.");
}

TEST(DesktopInput, AHeldCreatureTheWorldDeletesLeavesTheHandEmpty) {
    Desk desk;
    Demo* demo = desk.demo;
    Creature* carried = desk.give("Pebbleback");
    desk.game.pointTo(300, 200);
    desk.game.step();
    // The hand hangs 0.6 along the ray 60 pixels above the pointer, turned with the camera.
    const Camera& camera = *demo->getCamera();
    const Ray lifted = camera.getRay(300, 260, Game::getWidth(), Game::getHeight());
    EXPECT_TRUE(demo->handNode->isVisible());
    EXPECT_NEAR(length(demo->handNode->getPosition() - (lifted.origin + lifted.direction * 0.6f)), 0, 1e-5f);
    EXPECT_NEAR(length(rotate(demo->handNode->getOrientation(), vec3(0, 0, 1)) - camera.getBack()), 0, 1e-5f);
    demo->getWorld()->removeObject(carried, true);
    desk.game.step(); // deleted in the world's update, after the hand was posed
    EXPECT_EQ(desk.held(), nullptr);
    desk.game.step();
    EXPECT_FALSE(demo->handNode->isVisible());
    // A click with the empty hand lets nothing go.
    desk.click(demo->getCamera()->getPosition() + demo->getCamera()->getDirection());
    EXPECT_EQ(desk.held(), nullptr);
}

TEST(DesktopInput, ThePointerClicksTheMenusCheckBox) {
    Desk desk;
    Demo* demo = desk.demo;
    Menu* menu = demo->getMenu();
    ASSERT_NE(menu, nullptr);
    auto* box = menu->getRoot()->getWidget<gui::Checkbox>("death");
    ASSERT_NE(box, nullptr);
    const vec3 target = test::pointOf(*menu, test::centreOf(*menu, "death"));
    const vec3 normal = test::axesOf(*menu).normal;
    desk.look(target - normal * 0.8f, target);
    ASSERT_LT(length(demo->getCamera()->getPosition() - menu->getPosition()), 1.2f)
        << "within the menu's sight";

    // Each click on the box, seen by the menu, turns the setting over: one over two updates, and
    // one whose press and release come within one update.
    const struct {
        bool quick, expected;
    } clicks[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.quick ? "quick" : "slow");
        if (click.quick)
            desk.quickClick(target);
        else
            desk.click(target);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(box->isSelected(), click.expected);
        EXPECT_EQ(demo->death, click.expected);
    }
}
