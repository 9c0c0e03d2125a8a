#pragma once
// The game's world for tests, without the game state around it: the data pack's resources (in the folder
// that holds "data"), the definitions of "creatures.def", the game's gui root read from "gui.xml" with
// the plates manager "plates" on it, a scene with a first-person camera, and an object world over the
// definitions below a world node. The engine's rand is seeded and time runs in fixed steps of a sixtieth
// of a second.
//
//     test::GameWorld game;                       // after LUMTAR_REQUIRE_GL()
//     auto* creature = new Creature(game.creatureDefinition("Cinderpup"), 0);
//     game.world.addObject(creature);
//     game.step(30);                              // half a second
//
// For the game's own test binaries, which know the data folder and link the game.

#include "lumtar/core/random.h"
#include "lumtar/gui/root.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/object.h"
#include "lumtar/render/scene.h"
#include "lumtar/resource/resources.h"
#include "lumtar/script/variable.h"

#include "game/pack.h"
#include "infoplate.h"
#include "support/capture.h"
#include "support/tempdir.h"

#include <memory>

namespace lumtar::test {

struct GameWorld {
    static constexpr float Dt = 1.0f / 60;

    explicit GameWorld(uint32_t seed = 1)
        : here(DataDir.parent_path()), resources(makeResources()), definitions(packDefinitions()),
          worldNode(scene.getRoot()->createChild("World", vec3())), world(worldNode, &camera, definitions) {
        lumtar::srand(seed);
        camera.setPosition(vec3(0, 1.6f, 0));
        camera.updateFrustum();
        {
            CaptureStdout capture;
            gui.load("data/gui.xml", nullptr, gui::Root::LoadAll);
        }
        plates = new InfoPlateManager(&camera, &scene);
        plates->setName("plates");
        gui.getRootWidget()->add(plates);
    }

    ~GameWorld() {
        // Objects still in the world go first, with their plates and drawables.
        for (Object* object : std::vector<Object*>(world.getObjects())) world.removeObject(object, true);
        world.flush();
        delete plates;
    }

    // One or more updates as the game runs them: the objects, then the plates.
    void step(int updates = 1) {
        for (int i = 0; i < updates; ++i) {
            camera.updateFrustum();
            world.update(Dt);
            plates->update();
            scene.update();
        }
    }

    // The entry of the "creatures" table of that kind.
    script::Variable& creatureDefinition(const char* kind) const {
        return definitions.getMember("creatures").getMember(kind);
    }

    static std::unique_ptr<Resources> makeResources() {
        auto made = std::make_unique<Resources>();
        made->addPath("data", true, nullptr);
        made->addPath("data/compositor", true, nullptr);
        return made;
    }

    WorkingFolder here;
    std::unique_ptr<Resources> resources;
    script::Variable definitions;
    gui::Root gui{1280, 1024};
    Scene scene;
    FPSCamera camera{60, 1.25f, 0.1f, 100};
    SceneNode* worldNode;
    ObjectWorld world;
    InfoPlateManager* plates = nullptr;
};

} // namespace lumtar::test
