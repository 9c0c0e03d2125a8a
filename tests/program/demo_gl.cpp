// The Demo state in the running game: the world it makes of a world model's layout, walking on
// the navigation mesh, crouching and raised floors, and leaving it clean on quitting and on a
// switch to a second Demo.

#include "lumtar/animation/model.h"
#include "lumtar/audio/system.h"
#include "lumtar/gui/console.h"
#include "lumtar/navigation/navmesh.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/object.h"
#include "lumtar/render/scene.h"

#include "creature.h"
#include "arena.h"
#include "door.h"
#include "infoplate.h"
#include "npc.h"
#include "spawner.h"
#include "support/gameharness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

// A walk mesh 4 units wide: a floor at height 0 from z 14 to 8, a ramp up to 0.5 at z 7 and a
// raised floor on to z 2, each two triangles counter-clockwise seen from above.
const char* const WalkMesh = R"(
  <mesh name="Walk" size="8">
    <vertices>4 0 8  8 0 8  8 0 14  4 0 14  4 0.5 7  8 0.5 7  4 0.5 2  8 0.5 2</vertices>
    <polygons size="6">0 3 2  0 2 1  4 0 1  4 1 5  6 4 5  6 5 7</polygons>
  </mesh>)";

// The height of that walk mesh's floor.
float floorAt(float z) { return z >= 8 ? 0 : z <= 7 ? 0.5f : 0.5f * (8 - z); }

const char* const Shapes = R"(
  <mesh name="Block" size="3">
    <material name="#808080"/>
    <vertices>0 0 0  1 0 0  0 1 0</vertices>
    <polygons size="1">0 1 2</polygons>
  </mesh>
  <mesh name="Leaf" size="3">
    <vertices>0 0 0  0 2 0  0 0 -1</vertices>
    <polygons size="1">0 1 2</polygons>
  </mesh>)";

// One node for each kind of layout node the state knows, unnamed ones among them, nested below
// an unnamed empty node.
const char* const Layout = R"(
  <layout>
    <node name="Ground" mesh="Block"/>
    <node name="Pillar" mesh="Block" position="1 0 2" scale="2 2 2"/>
    <node mesh="Block" orientation="0.7071068 0 0.7071068 0"/>
    <node name="Door.Near" mesh="Leaf" position="2 0 0"/>
    <node name="Door.Far" mesh="Leaf" position="20 0 0"/>
    <node name="Menu" position="1 1 1"/>
    <node name="Arena.North" position="6 0.8 4"/>
    <node name="Arena" position="6 0.8 12"/>
    <node name="Aren" position="0 0 9"/>
    <node name="Master" instance="human" position="5 0 10" rank="2" element="water"/>
    <node instance="human" position="7 0 10"/>
    <node name="Spawn." shape="box" position="5 0 5" scale="2 1 2"/>
    <node name="Spawn.Cinderpup" shape="box" position="6 0 10" scale="2 1 2"/>
    <node light="1 1 1"/>
    <node>
      <node name="Nested" mesh="Block" position="0 0 1"/>
      <node name="Nothing" mesh="NoSuchMesh" position="0 0 3"/>
    </node>
    %s
  </layout>)";

std::string worldModel(const char* navigationNode) {
    char layout[2048];
    std::snprintf(layout, sizeof layout, Layout, navigationNode);
    return std::string("<model version=\"2.0\">") + WalkMesh + Shapes + layout + "</model>";
}

auto writeWorld(const std::string& model) {
    return [model](const fs::path& data) { std::ofstream(data / "siheyuan.lm") << model; };
}

// Draws in a node and its subtree.
int drawablesBelow(const SceneNode* node) {
    int count = node->getDrawableCount();
    for (int i = 0; i < node->getChildCount(); ++i) count += drawablesBelow(node->getChild(i));
    return count;
}

float eyeAboveFloor(const Demo& demo) { return demo.getCamera()->getPosition().y - demo.getFloorHeight(); }

} // namespace

TEST(DemoWorld, EveryKindOfLayoutNodeBecomesWhatItStandsFor) {
    struct Case {
        const char* name;
        const char* navigationNode;
        bool navigation;
    };
    const Case cases[] = {
        {"with a walk mesh", R"(<node name="Navigation" mesh="Walk"/>)", true},
        {"a navigation node without its mesh", R"(<node name="Navigation" mesh="Gone"/>)", false},
        {"a navigation node that is no mesh", R"(<node name="Navigation"/>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::GameHarness game({}, writeWorld(worldModel(c.navigationNode)));
        Demo* demo = game.demo();
        EXPECT_NE(game.output().find("Game start\n"), std::string::npos);

        std::map<std::string, int> counts;
        for (Object* object : demo->getWorld()->getObjects()) ++counts[object->getTypeName()];
        EXPECT_EQ(counts, (std::map<std::string, int>{
                              {"Arena", 2}, {"Door", 2}, {"Inventory", 1}, {"NPC", 2}, {"Spawner", 2}}));
        ASSERT_EQ(demo->arenas.size(), 2u);
        EXPECT_EQ(demo->arenas[0]->getPosition(), vec3(6, 0.8f, 4)); // in layout order
        EXPECT_EQ(demo->arenas[1]->getPosition(), vec3(6, 0.8f, 12));
        std::vector<int> ranks;
        for (Object* object : demo->getWorld()->getObjects())
            if (auto* character = dynamic_cast<NPC*>(object)) ranks.push_back(character->rank);
        EXPECT_EQ(ranks, (std::vector<int>{2, 0})) << "a character without \"rank\" is of rank 0";

        // Meshes at the origin draw on the world node itself; placed ones, named or not, on a
        // child of it; a mesh name the model lacks draws nothing. The walk mesh is not drawn.
        SceneNode* worldNode = demo->getScene()->getRoot()->findChild("siheyuan.lm");
        ASSERT_NE(worldNode, nullptr);
        EXPECT_EQ(worldNode->getDrawableCount(), 1);
        SceneNode* pillar = worldNode->findChild("Pillar");
        ASSERT_NE(pillar, nullptr);
        EXPECT_EQ(pillar->getPosition(), vec3(1, 0, 2));
        EXPECT_EQ(pillar->getScale(), vec3(2, 2, 2));
        EXPECT_EQ(pillar->getDrawableCount(), 1);
        ASSERT_NE(worldNode->findChild("Nested"), nullptr);
        EXPECT_EQ(worldNode->findChild("Nested")->getDrawableCount(), 1);
        EXPECT_EQ(drawablesBelow(worldNode), 4);

        EXPECT_EQ(demo->getNavMesh() != nullptr, c.navigation);
        EXPECT_EQ(demo->getFollower() != nullptr, c.navigation);
        EXPECT_EQ(demo->getWalkMesh() != nullptr, c.navigation);
        if (c.navigation) {
            EXPECT_NE(demo->getNavMesh()->findPolygon(NavLocation(6, 0, 13)), nullptr);
            EXPECT_NE(demo->getNavMesh()->findPolygon(NavLocation(6, 0.5f, 3)), nullptr);
            EXPECT_EQ(demo->getNavMesh()->findPolygon(NavLocation(10, 0, 13)), nullptr);
        }
        // Without a walk mesh the eye keeps its height over 0 and nothing holds the camera.
        game.key(SDL_SCANCODE_D, true);
        game.step(30, false);
        const vec3 eye = demo->getCamera()->getPosition();
        EXPECT_NEAR(eye.y, 1.6f, 1e-5f);
        if (c.navigation)
            EXPECT_LT(eye.x, 8);
        else
            EXPECT_NEAR(eye.x, 9, 1e-4f); // 30 updates of 0.1
    }
}

TEST(DemoWalking, AWallHoldsTheCameraOnTheNavigationMesh) {
    test::GameHarness game;
    Demo* demo = game.demo();
    // Forwards from (6, 13): through the gate into the court, up against the tree that stands
    // west of x = 6 from z = 6 to 5.
    game.key(SDL_SCANCODE_W, true);
    for (int i = 0; i < 100; ++i) {
        game.step();
        const vec3 eye = demo->getCamera()->getPosition();
        ASSERT_NE(demo->getNavMesh()->findPolygon(NavLocation(eye.x, 0, eye.z)), nullptr)
            << i << " " << eye.z;
        ASSERT_GE(eye.z, 6 + 0.2f - 1e-4f) << i;
        ASSERT_NEAR(eye.y, 1.6f, 1e-5f) << i;
    }
    EXPECT_NEAR(demo->getCamera()->getPosition().z, 6.2f, 1e-3f) << "it walked up to the tree";
}

TEST(DemoWalking, ACrouchTakesASixthOfASecondEitherWay) {
    test::GameHarness game;
    Demo* demo = game.demo();
    game.step();
    for (SDL_Scancode key : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL}) {
        SCOPED_TRACE(key);
        game.key(key, true);
        for (int i = 1; i <= 12; ++i) {
            game.step();
            EXPECT_NEAR(eyeAboveFloor(*demo), std::max(1.6f - 0.1f * float(i), 0.6f), 1e-4f) << i;
        }
        game.key(key, false);
        for (int i = 1; i <= 12; ++i) {
            game.step();
            EXPECT_NEAR(eyeAboveFloor(*demo), std::min(0.6f + 0.1f * float(i), 1.6f), 1e-4f) << i;
        }
    }
}

TEST(DemoWalking, ARaisedFloorLiftsTheEyeAtOnce) {
    test::GameHarness game({}, writeWorld(worldModel(R"(<node name="Navigation" mesh="Walk"/>)")));
    Demo* demo = game.demo();
    game.key(SDL_SCANCODE_W, true);
    // Up the ramp onto the raised floor: in every update the eye stands 1.6 over the floor under
    // it, however the floor changed.
    for (int i = 0; i < 80 && demo->getCamera()->getPosition().z > 6; ++i) {
        game.step();
        const vec3 eye = demo->getCamera()->getPosition();
        ASSERT_NEAR(demo->getFloorHeight(), floorAt(eye.z), 1e-4f) << i << " " << eye.z;
        ASSERT_NEAR(eye.y, demo->getFloorHeight() + 1.6f, 1e-5f) << i;
    }
    EXPECT_LT(demo->getCamera()->getPosition().z, 6);
}

TEST(DemoWalking, FramingABattleEasesInAndEndsOnMovingOrWhenTheBattleIsOver) {
    struct Case {
        const char* name;
        ArenaState state;
        float dt;
        int updates;   // with the arena framed
        bool walkAway; // W held in the update after
    };
    const Case cases[] = {
        {"an idle arena lets go at once", ArenaState::Idle, 1.0f / 60, 1, false},
        {"a finished battle lets go at once", ArenaState::Finished, 1.0f / 60, 1, false},
        {"placing holds until W", ArenaState::Placing, 1.0f / 60, 40, true},
        {"a battle holds until W", ArenaState::Battle, 1.0f / 60, 3, true},
        {"a long update lands on the goal", ArenaState::Battle, 0.5f, 2, true},
    };
    test::GameHarness game;
    Demo* demo = game.demo();
    Arena* arena = demo->arenas.at(0);
    game.step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arena->state = c.state;
        demo->focusArena = arena;
        game.stepTime = c.dt;
        const Matrix frame = arena->getWorldTransform();
        const vec3 eyeGoal = frame.transformPoint(vec3(0.8f, 0.7f, 0));
        const float f = std::min(4 * c.dt, 1.0f);
        for (int i = 0; i < c.updates; ++i) {
            const vec3 before = demo->getCamera()->getPosition();
            game.step();
            const vec3 expected = eyeGoal * f + before * (1 - f);
            const vec3 eye = demo->getCamera()->getPosition();
            ASSERT_NEAR(length(eye - expected), 0, 1e-4f) << i;
        }
        const bool held = c.state != ArenaState::Idle && c.state != ArenaState::Finished;
        EXPECT_EQ(demo->focusArena != nullptr, held);
        if (c.dt > 0.25f) {
            EXPECT_NEAR(length(demo->getCamera()->getPosition() - eyeGoal), 0, 1e-4f);
        }
        if (c.walkAway) {
            game.key(SDL_SCANCODE_W, true);
            game.step();
            EXPECT_EQ(demo->focusArena, nullptr);
            game.key(SDL_SCANCODE_W, false);
        }
        game.stepTime = test::GameHarness::Dt;
        game.step();
        EXPECT_EQ(demo->focusArena, nullptr);
    }
    arena->state = ArenaState::Idle;
}

TEST(DemoLifecycle, QuittingAndRestartingWithPlatesAndCreaturesOutAreClean) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "quit");
        test::GameHarness game;
        Demo* demo = game.demo();
        // Creatures out in the world wearing their plates, drawn once.
        const script::Variable& kinds = demo->getWorld()->getDefinitions().getMember("creatures");
        for (const char* kind : {"Cinderpup", "Brookling"}) {
            auto* creature = new Creature(kinds.getMember(kind), 1);
            creature->setPosition(vec3(6, 0, 11));
            creature->createInfoPlate(demo->getPlates());
            demo->getWorld()->addObject(creature);
        }
        game.step(2, true);
        ASSERT_EQ(demo->getPlates()->getPlates().size(), 2u);
        if (restart) {
            // A second Demo takes the kept components; the first is deleted at the switch.
            auto* second = new Demo(game.program().getGui(), game.program().getDefinitions());
            demo->changeState(second);
            // Queued for adding when the first state goes: it goes with it.
            demo->getWorld()->addObject(new Creature(kinds.getMember("Sproutle"), 0));
            game.step(2, true);
            EXPECT_EQ(game.state(), second);
            EXPECT_EQ(second->getUpdateList().size(), 5u);
            // One plates widget in the root: the new state's.
            EXPECT_EQ(game.getGuiWidget("plates"), second->getPlates());
        }
        // The console tells the live state of a changed setting, which sets the music's volume.
        auto* console = static_cast<ConsoleComponent*>(game.state()->getUpdateList()[0])->getConsole();
        console->execute("volume = 0.35");
        game.step(); // the audio queue runs in the update
        const audio::System* sound = audio::getSystem();
        ASSERT_NE(sound, nullptr);
        const unsigned musicVolume = sound->variableNames.get("music_volume", audio::NoSound);
        ASSERT_LT(musicVolume, sound->variables.size());
        EXPECT_FLOAT_EQ(sound->variables[musicVolume].value, 0.35f);

        game.key(SDL_SCANCODE_ESCAPE, true);
        game.finish(3);
        EXPECT_EQ(game.state(), nullptr);
    }
}
