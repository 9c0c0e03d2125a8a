// The game as main() starts it, on the data pack in a temporary folder: what start-up prints and
// builds (components, bindings, the world of the pack), start-up without the files it reads, and
// ending with Esc through the real main loop.

#include "lumtar/core/input.h"
#include "lumtar/editor/audioeditor.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/console.h"
#include "lumtar/gui/guicomponent.h"
#include "lumtar/navigation/navmesh.h"
#include "lumtar/navigation/navpath.h"
#include "lumtar/render/object.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/scenecomponent.h"
#include "lumtar/vr/vrcomponent.h"

#include "door.h"
#include "infoplate.h"
#include "spawner.h"
#include "support/drawtarget.h"
#include "support/gameharness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

// The game's objects by type name.
std::map<std::string, int> objectCounts(const ObjectWorld& world) {
    std::map<std::string, int> counts;
    for (const Object* object : world.getObjects()) ++counts[object->getTypeName()];
    return counts;
}

bool hasWord(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

} // namespace

TEST(Startup, BuildsTheGameInOrderAndSaysGameStartWithoutAComplaint) {
    test::GameHarness game;
    const std::string output = game.output();
    EXPECT_TRUE(hasWord(output, "Game start\n")) << output;
    EXPECT_FALSE(hasWord(output, "Error")) << output;
    EXPECT_FALSE(hasWord(output, "Warning")) << output;

    // Console, scene editor, GUI, Demo, scene component; nothing for VR without "-vr".
    Demo* demo = game.demo();
    const auto& updates = demo->getUpdateList();
    ASSERT_EQ(updates.size(), 5u);
    EXPECT_NE(dynamic_cast<ConsoleComponent*>(updates[0]), nullptr);
    auto* sceneEditor = dynamic_cast<editor::SceneEditor*>(updates[1]);
    ASSERT_NE(sceneEditor, nullptr);
    // The audio editor's factory comes after the editor's own tools.
    std::unique_ptr<editor::EditorComponent> last(sceneEditor->getFactories().back()());
    EXPECT_NE(dynamic_cast<editor::AudioEditor*>(last.get()), nullptr);
    EXPECT_NE(dynamic_cast<GUIComponent*>(updates[2]), nullptr);
    EXPECT_EQ(updates[3], demo);
    EXPECT_EQ(updates[4], demo->getSceneComponent());
    const std::vector<std::pair<int, int>> orders{{-90, 90}, {-50, 80}, {-20, 60}, {0, 0}, {80, 0}};
    for (size_t i = 0; i < updates.size(); ++i)
        EXPECT_EQ(std::make_pair(updates[i]->updateOrder, updates[i]->drawOrder), orders[i]) << i;
    // Equal draw orders keep the order of addition: the state before its scene component.
    const auto& draws = demo->getDrawList();
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0], demo);
    EXPECT_EQ(draws[1], demo->getSceneComponent());

    // The console works on the definitions the world reads: one object, shared.
    auto* console = static_cast<ConsoleComponent*>(updates[0])->getConsole();
    console->execute("volume = 0.5");
    EXPECT_FLOAT_EQ(game.demo()->getWorld()->getDefinitions().getMember("volume").asFloat(), 0.5f);

    // Bindings: movement on the letters then the arrows, the right button then Space, Shift then Ctrl.
    using Binding = Input::ButtonBinding;
    const std::vector<std::vector<std::pair<int, int>>> bindings{
        {{Binding::Key, 23}, {Binding::Key, 84}},
        {{Binding::Key, 19}, {Binding::Key, 85}},
        {{Binding::Key, 1}, {Binding::Key, 82}},
        {{Binding::Key, 4}, {Binding::Key, 83}},
        {{Binding::Key, 115}, {Binding::Key, 117}},
        {{Binding::MouseButton, Input::RightButton}, {Binding::Key, 75}},
    };
    for (int action = 0; action < int(bindings.size()); ++action) {
        const auto* list = Game::input->getButtonBindings(action);
        ASSERT_NE(list, nullptr) << action;
        std::vector<std::pair<int, int>> found;
        for (const Binding& binding : *list) {
            found.emplace_back(binding.kind, binding.code);
            EXPECT_EQ(binding.extra, 0) << action; // no modifier asked for
        }
        EXPECT_EQ(found, bindings[action]) << action;
    }

    // The pack's courtyard: five spawn areas (three spawners in the front yard's), two door pairs,
    // the arena and its two masters on the navigation mesh, the camera at its start pose, the
    // markers hidden.
    const auto counts = objectCounts(*demo->getWorld());
    EXPECT_EQ(counts.at("Spawner"), 7);
    EXPECT_EQ(counts.at("Door"), 4);
    EXPECT_EQ(counts.at("Arena"), 1);
    EXPECT_EQ(counts.at("NPC"), 2);
    EXPECT_EQ(demo->arenas.size(), 1u);
    ASSERT_NE(demo->getNavMesh(), nullptr);
    EXPECT_GT(demo->getNavMesh()->getPolygons().size(), 10u);
    ASSERT_NE(demo->getFollower(), nullptr);
    EXPECT_NE(demo->getNavMesh()->findPolygon(NavLocation(6, 0, 13)), nullptr);
    EXPECT_EQ(demo->getCamera()->getPosition(), vec3(6, 1.6f, 13));
    SceneNode* root = demo->getScene()->getRoot();
    for (const char* name : {"World", "Hand", "VRSpace", "TeleportTarget", "Skydome", "siheyuan.lm"})
        EXPECT_NE(root->findChild(name), nullptr) << name;
    EXPECT_FALSE(demo->teleportTarget->isVisible());
    EXPECT_NE(game.getGuiWidget("plates"), nullptr);
    EXPECT_NE(demo->cursorWidget, nullptr);

    game.step();
    EXPECT_EQ(game.state(), demo);
    EXPECT_FALSE(demo->vrSpace->isVisible()) << "no headset";
    EXPECT_EQ(demo->vrComponent, nullptr);
    EXPECT_EQ(demo->getCamera()->getPosition(), vec3(6, 1.6f, 13));
    EXPECT_EQ(demo->getFloorHeight(), 0);
}

TEST(Startup, VRIsAskedForByTheWholeArgumentOnly) {
    struct Case {
        std::vector<const char*> argv;
        bool vr;
    };
    const Case cases[] = {
        {{"pelloquin"}, false},
        {{"pelloquin", "-vr"}, true},
        {{"pelloquin", "x", "-vr", "y"}, true},
        {{"-vr"}, true}, // the program's own name counts too
        {{"pelloquin", "-VR"}, false},
        {{"pelloquin", "-vrx"}, false},
        {{"pelloquin", "vr"}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Program::wantsVR(int(c.argv.size()), c.argv.data()), c.vr)
            << (c.argv.empty() ? "" : c.argv.back());
}

TEST(Startup, MissingFilesLeaveAGameThatRuns) {
    struct Case {
        std::vector<const char*> files;
        int objects; // in the world once started, the inventory among them
        bool definitions;
    };
    const Case cases[] = {
        {{"creatures.def"}, 15, false},
        {{"gui.xml"}, 15, true},
        {{"siheyuan.lm"}, 1, true},
        {{"hand.lm", "lefthand.lm", "righthand.lm"}, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[0]);
        test::GameHarness game({}, [&](const fs::path& data) {
            for (const char* file : c.files) fs::remove(data / file);
        });
        EXPECT_TRUE(hasWord(game.output(), "Game start\n"));
        Demo* demo = game.demo();
        EXPECT_EQ(game.program().getDefinitions().isObject(), c.definitions);
        game.step(2, true);
        EXPECT_EQ(int(demo->getWorld()->getObjects().size()), c.objects);
        EXPECT_EQ(demo->getNavMesh() != nullptr, c.objects > 1);
        EXPECT_EQ(game.state(), demo);
        EXPECT_EQ(demo->getHand(1).skeleton != nullptr, c.files[0] != std::string("hand.lm"));
        game.finish();
    }
}

TEST(Startup, EscEndsTheGameAfterItsUpdate) {
    test::GameHarness game;
    game.step(2);
    game.key(SDL_SCANCODE_W, true); // still walks in the update that sees Esc
    game.key(SDL_SCANCODE_ESCAPE, true);
    game.step();
    EXPECT_EQ(game.state(), game.demo()) << "the state ends at the next update";
    EXPECT_LT(game.demo()->getCamera()->getPosition().z, 13);
    EXPECT_FALSE(game.game().getManager()->next);
    game.finish(3);
    EXPECT_EQ(game.state(), nullptr);
    EXPECT_FALSE(game.game().getManager()->hasState());
}

TEST(Startup, TheFirstFrameShowsTheFrontYardFromTheGate) {
    test::Image frame;
    {
        test::GameHarness game;
        game.step();
        game.game().getManager()->draw(); // read before the swap
        frame = test::readScreen(Game::getWidth(), Game::getHeight());
    }
    // Compared pixel by pixel in the build folder, where a mismatch leaves what was drawn: each
    // channel within 3 of 255 but for at most 16 pixels, so an object of 5 x 5 pixels that comes
    // or goes is seen.
    ASSERT_EQ(frame.width, 1280);
    test::expectMatchesGolden(frame, "game_first_frame", 3, 16);
}

// A mesh of the scene file that has no name is no piece of the layout: the courtyard is built as
// without it, piece for piece.
TEST(Startup, AnUnnamedMeshOfTheSceneIsLeftOut) {
    const auto pieces = [](const Demo& demo) {
        int count = 0;
        const std::function<void(const SceneNode*)> add = [&](const SceneNode* node) {
            count += node->getDrawableCount();
            for (int i = 0; i < node->getChildCount(); ++i) add(node->getChild(i));
        };
        add(demo.getScene()->getRoot()->findChild("siheyuan.lm"));
        return count;
    };
    int expected = 0;
    {
        test::GameHarness game;
        expected = pieces(*game.demo());
        game.finish();
    }
    test::GameHarness game({}, [](const fs::path& data) {
        std::ifstream in(data / "siheyuan.lm", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.insert(text.find("<mesh"), R"(<mesh size="3"><vertices>0 0 0 1 0 0 0 1 0</vertices>
<polygons size="1">0 1 2</polygons></mesh>)");
        std::ofstream(data / "siheyuan.lm", std::ios::binary) << text;
    });
    EXPECT_TRUE(hasWord(game.output(), "Game start\n"));
    ASSERT_NE(game.demo()->getScene()->getRoot()->findChild("siheyuan.lm"), nullptr);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(pieces(*game.demo()), expected);
    EXPECT_EQ(int(game.demo()->getWorld()->getObjects().size()), 15);
    game.step(2, true);
    game.finish();
}
