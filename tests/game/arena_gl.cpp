// Arenas in the game's world: the highlight markers drawn on the offscreen context, and battles played by
// clicks against a character in the data pack's courtyard, from the challenge to the reset.

#include "lumtar/gui/label.h"
#include "lumtar/navigation/navpath.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/renderqueue.h"

#include "arena.h"
#include "creature.h"
#include "game/courtyard.h"
#include "npc.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/gameworld.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace lumtar;

namespace {

// ---- Markers ----

struct Markers : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        game = std::make_unique<test::GameWorld>();
        arena = new Arena(game->plates);
        arena->setPosition(vec3(1, 0.8f, -2));
        game->world.addObject(arena);
        game->world.flush();
        game->scene.update();
    }
    void TearDown() override { game.reset(); }

    // The board seen from above on a 32 x 32 target, 0.04 units a pixel: x across, -z up.
    test::Image draw() {
        Camera camera;
        camera.setProjection(Camera::Orthographic, -0.64f, 0.64f, 0.64f, -0.64f, -10, 10, 0, 0);
        camera.lookAt(arena->getPosition() + vec3(0, 1, 0), arena->getPosition(), vec3(0, 0, -1));
        camera.updateFrustum();
        RenderQueue queue;
        queue.getState().setCamera(&camera);
        game->scene.update();
        game->scene.collect(queue);
        test::DrawTarget target(32, 32);
        target.begin(queue.getState(), Colour(0, 0, 0, 1));
        queue.flush(0, 0, RenderQueue::SortNone);
        test::Image image = target.read();
        queue.getState().reset();
        return image;
    }

    // The pixel over a cell's centre.
    static Point pixelOf(Point cell) {
        const vec3 at = board::centre(cell);
        return {int(std::floor((at.x + 0.64f) / 0.04f)), int(std::floor((-at.z + 0.64f) / 0.04f))};
    }

    int shown() const {
        int count = 0;
        for (const TileMarker& marker : arena->getMarkers()) count += marker.drawable->isVisible();
        return count;
    }

    std::unique_ptr<test::GameWorld> game;
    Arena* arena = nullptr;
};

TEST_F(Markers, AFrameShowsItsHighlightsInTheirColoursAtTheirCells) {
    struct Highlight {
        Point cell;
        int colour;
    } highlights[] = {{{0, 0}, 0xFF0000}, {{1, 0}, 0x00FF00}, {{-2, 1}, 0x0000FF}};
    for (const Highlight& h : highlights) arena->highlightTile(arena->getTile(h.cell), h.colour, 0.5f);
    arena->update(test::GameWorld::Dt);
    EXPECT_EQ(arena->getMarkers().size(), 3u);
    EXPECT_EQ(shown(), 3);

    // Each marker, half transparent and 60 % of that in its middle, blended over opaque black.
    test::Image image = draw();
    for (const Highlight& h : highlights) {
        const Point p = pixelOf(h.cell);
        const float strength = 0.5f * 0.6f;
        test::expectPixelNear(image.rgba(p.x, p.y),
                              Colour(float((h.colour >> 16) & 0xff) / 255 * strength,
                                     float((h.colour >> 8) & 0xff) / 255 * strength,
                                     float(h.colour & 0xff) / 255 * strength,
                                     strength * strength + (1 - strength)),
                              2);
        const vec3 at = arena->getPosition() + board::centre(h.cell, 0.001f);
        bool found = false;
        for (const TileMarker& marker : arena->getMarkers())
            found |= marker.drawable->getTransform().getTranslation() == at;
        EXPECT_TRUE(found) << h.cell.x << "," << h.cell.y;
    }
    EXPECT_EQ(image.rgba(pixelOf(Point(2, 1)).x, pixelOf(Point(2, 1)).y), 0x000000ffu);

    // A frame without highlights shows none; the markers are kept for later frames.
    arena->update(test::GameWorld::Dt);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(draw().count(0x000000ffu), 32 * 32);
    arena->highlightTile(arena->getTile(Point(0, 2)), 0xFFFFFF, 0.5f);
    arena->update(test::GameWorld::Dt);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(arena->getMarkers().size(), 3u);
}

// The pointer's cell keeps the pointer's colour though it is also a free neighbour of the selection.
TEST_F(Markers, ThePointersColourWins) {
    for (int team : {1, 2}) {
        auto* creature = new Creature(game->creatureDefinition("Cinderpup"), 0);
        creature->team = team;
        ASSERT_TRUE(arena->placeCreature(Point(team == 1 ? 0 : -2, 0), creature));
        game->world.addObject(creature);
    }
    game->world.flush();
    arena->state = ArenaState::Battle;
    {
        test::CaptureStdout capture;
        arena->clickTile(arena->getTile(Point(0, 0)));
    }
    arena->update(test::GameWorld::Dt); // settles
    ASSERT_TRUE(arena->settled);
    ASSERT_EQ(arena->selected, arena->getTile(Point(0, 0)));

    arena->highlightHover(arena->getTile(Point(1, 0)));
    arena->update(test::GameWorld::Dt);
    EXPECT_EQ(shown(), 7); // six free neighbours and the selection
    for (const TileMarker& marker : arena->getMarkers()) {
        const vec3 at = marker.drawable->getTransform().getTranslation();
        const bool pointer = at == arena->getPosition() + board::centre(Point(1, 0), 0.001f);
        const bool selection = at == arena->getPosition() + board::centre(Point(0, 0), 0.001f);
        const float expected[3] = {pointer     ? 1.0f
                                   : selection ? 0x40 / 255.0f
                                               : 0xA0 / 255.0f,
                                   1.0f,
                                   pointer     ? 0.0f
                                   : selection ? 0x40 / 255.0f
                                               : 0xA0 / 255.0f};
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(marker.colour[i], expected[i]);
        EXPECT_EQ(marker.colour[3], 0.5f);
        EXPECT_EQ(marker.drawable->getCustom(), marker.colour);
    }
}

// ---- Battles ----

struct Battles : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        game = std::make_unique<test::GameWorld>(2024);
        courtyard = std::make_unique<test::Courtyard>();
        ASSERT_NE(courtyard->walkMesh, nullptr);
        ASSERT_FALSE(courtyard->characters.empty());
        arena = new Arena(game->plates);
        arena->setPosition(courtyard->arena);
        npc = new NPC(game->plates);
        const test::Courtyard::Character& home = courtyard->characters[0];
        npc->setPose(home.home, home.orientation);
        npc->generateTeam(game->definitions, 0, home.element.c_str());
        game->world.addObject(arena);
        game->world.addObject(npc);
        game->world.flush();
        npc->setNavigation(&courtyard->navMesh, courtyard->walkMesh);
        near(0.5f);
    }
    void TearDown() override {
        game.reset();
        courtyard.reset();
    }

    // The camera at that distance beside the arena.
    void near(float distance) {
        game->camera.setPosition(arena->getPosition() + vec3(distance, 0, 0));
        game->camera.updateFrustum();
    }

    // Steps until the condition holds; false after a minute of the game's time.
    template <typename Condition> bool stepUntil(Condition condition) {
        for (int i = 0; i < 3600; ++i) {
            if (condition()) return true;
            game->step();
        }
        return condition();
    }

    std::string said() const {
        if (!npc->speech || !npc->speech->widget) return "";
        auto* label = npc->speech->widget->getTemplateWidget<gui::Label>("text");
        return label && label->getCaption() ? label->getCaption() : "";
    }

    // A challenge accepted and the character's creatures on the board.
    void challenge() {
        npc->talk(1, nullptr, 0);
        ASSERT_EQ(arena->state, ArenaState::Placing);
        ASSERT_TRUE(stepUntil([&] { return npc->placement.arena != nullptr; }));
        EXPECT_EQ(said(), "Ready!");
        EXPECT_EQ(arena->countCreatures(2), 3);
    }

    Creature* field(Point cell) {
        auto* creature = new Creature(game->creatureDefinition("Cinderpup"), 1);
        creature->team = 1;
        EXPECT_TRUE(arena->placeCreature(cell, creature));
        game->world.addObject(creature);
        return creature;
    }

    void click(Point cell, const char* printed = "") {
        test::CaptureStdout capture;
        arena->clickTile(arena->getTile(cell));
        EXPECT_EQ(capture.stop(), printed) << cell.x << "," << cell.y;
    }

    bool readyForOrders() { return arena->settled && arena->playerTurn && arena->isIdle(); }

    std::unique_ptr<test::GameWorld> game;
    std::unique_ptr<test::Courtyard> courtyard;
    Arena* arena = nullptr;
    NPC* npc = nullptr;
};

TEST_F(Battles, AMoveStartsTheBattleAndALossForfeitsTheLastCreature) {
    Creature* mine = field(Point(2, 0));
    npc->talk(1, nullptr, 0);
    EXPECT_EQ(said(), "Challenge Accepted!\nFollow me.");
    game->step();
    // Before the character's creatures stand on the board a click selects but orders nothing.
    click(Point(2, 0), "Select (2 0) cinderpup.lm\n");
    click(Point(1, 0));
    EXPECT_EQ(arena->getTile(Point(1, 0))->creature.get(), nullptr);
    EXPECT_TRUE(arena->playerTurn);
    EXPECT_EQ(said(), "Challenge Accepted!\nFollow me.");
    npc->talk(1, nullptr, 0);
    EXPECT_EQ(said(), "Select a creature and give an order to start the battle");

    ASSERT_TRUE(stepUntil([&] { return npc->placement.arena != nullptr; }));
    EXPECT_EQ(said(), "Ready!");
    for (int y = -1; y <= 1; ++y) {
        Creature* theirs = arena->getTile(Point(-2, y))->creature.get();
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(theirs->team, 2);
    }
    ASSERT_TRUE(stepUntil([&] { return readyForOrders(); }));

    // A move the selection cannot make (it went down in this frame) is no order: the turn stays.
    mine->health = 0;
    click(Point(1, 0));
    EXPECT_EQ(arena->state, ArenaState::Placing);
    EXPECT_TRUE(arena->playerTurn);
    EXPECT_EQ(arena->getTile(Point(1, 0))->creature.get(), nullptr);
    mine->health = 3;

    // Two cells away is out of reach; a neighbour is a move that starts the battle and hands the turn over.
    click(Point(0, 0));
    EXPECT_EQ(arena->state, ArenaState::Placing);
    EXPECT_TRUE(arena->playerTurn);
    click(Point(1, 0));
    EXPECT_EQ(arena->state, ArenaState::Battle);
    EXPECT_FALSE(arena->playerTurn);
    EXPECT_EQ(arena->selected, arena->getTile(Point(1, 0)));
    EXPECT_EQ(arena->getTile(Point(1, 0))->creature.get(), mine);
    EXPECT_EQ(arena->actingCreature.get(), mine);

    // The character replies once the move has played out.
    test::CaptureStdout capture;
    ASSERT_TRUE(stepUntil([&] { return !arena->playerTurn; }) &&
                stepUntil([&] { return arena->playerTurn && !arena->settled; }));
    const std::string reply = capture.stop();
    EXPECT_TRUE(reply.rfind("AI move (-2,", 0) == 0 || reply.rfind("AI hit (", 0) == 0) << reply;
    ASSERT_TRUE(stepUntil([&] { return readyForOrders(); }));

    // The player's only creature goes down as the next order plays out: lost, the creature is the
    // character's at once, and the board is finished.
    mine->health = 0;
    arena->settled = false;
    game->step();
    EXPECT_EQ(arena->state, ArenaState::Finished);
    EXPECT_EQ(mine->team, 2);
    EXPECT_EQ(npc->wins, 1);
    EXPECT_EQ(npc->streak, 1);
    EXPECT_EQ(said(), "Hah, you lose.\nI get to keep one of your creatures\nLeave one on the table for me");
    npc->talk(1, nullptr, 0);
    EXPECT_EQ(said(), "It was a good battle");

    // Walking 2.1 away: the character takes the board, says thanks and walks home; all heal by 1.
    auto* wild = new Creature(game->creatureDefinition("Cinderpup"), 0);
    wild->health = 1;
    game->world.addObject(wild);
    near(1.9f);
    game->step();
    EXPECT_EQ(arena->state, ArenaState::Finished);
    near(2.1f);
    game->step();
    EXPECT_EQ(arena->state, ArenaState::Idle);
    EXPECT_EQ(arena->npc, nullptr);
    EXPECT_EQ(npc->arena, nullptr);
    EXPECT_EQ(said(), "Thanks.");
    EXPECT_EQ(arena->countCreatures(2), 0);
    EXPECT_EQ(npc->team.size(), 6u);
    EXPECT_EQ(mine->getWorld(), nullptr);
    EXPECT_EQ(mine->health, 3);
    EXPECT_EQ(mine->plate, nullptr);
    EXPECT_EQ(wild->health, 2);
    EXPECT_LT(length(npc->follower->getGoal().position() - npc->homePosition), 0.2f);
}

// Won: the first opponent creature lifted is the prize and ends the prize round; the player then takes its
// own back. The character, challenged again while still at the arena, fields its team where it stands.
TEST_F(Battles, AWinTakesOnePrizeThenTheRestIsCollected) {
    npc->streak = 0;
    challenge();
    ASSERT_TRUE(stepUntil([&] { return readyForOrders(); }));
    Creature* mine = field(Point(2, 0));
    Creature* other = field(Point(2, 1));
    click(Point(2, 0), "Select (2 0) cinderpup.lm\n");
    click(Point(1, 0));
    ASSERT_EQ(arena->state, ArenaState::Battle);
    for (int y = -1; y <= 1; ++y) arena->getTile(Point(-2, y))->creature->health = 0;
    game->step();
    ASSERT_TRUE(stepUntil([&] { return arena->state != ArenaState::Battle; }));
    EXPECT_EQ(arena->state, ArenaState::PlayerWon);
    EXPECT_EQ(npc->losses, 1);
    EXPECT_EQ(npc->streak, -1);
    EXPECT_EQ(said(), "Nooo. I guess you win one of my creatures");

    Creature* prize = arena->removeCreature(Point(-2, 0));
    ASSERT_NE(prize, nullptr);
    arena->settleAfterBattle(prize);
    prize->team = 1;
    EXPECT_EQ(arena->state, ArenaState::Stalemate);
    for (Point own : {Point(1, 0), Point(2, 1)}) {
        Creature* lifted = arena->removeCreature(own);
        ASSERT_TRUE(lifted == mine || lifted == other);
        arena->settleAfterBattle(lifted);
    }
    EXPECT_EQ(arena->state, ArenaState::Finished);
    EXPECT_EQ(arena->countCreatures(2), 2);
    for (Creature* taken : {prize, mine, other}) game->world.removeObject(taken, true);

    near(3);
    game->step();
    ASSERT_EQ(arena->state, ArenaState::Idle);
    EXPECT_EQ(npc->team.size(), 4u);
    near(0.5f);
    npc->talk(1, nullptr, 0);
    EXPECT_EQ(said(), "Rematch! I'll get you this time");
    EXPECT_EQ(arena->state, ArenaState::Placing);
    game->step();
    EXPECT_EQ(npc->placement.arena, arena);
    EXPECT_EQ(arena->countCreatures(2), 3);
}

} // namespace
