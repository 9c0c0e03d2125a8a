#pragma once
// The game as main() starts it, for the fuzz targets that read into the running game: the
// resources over the data pack with "compositor.xml" read, the gui root with "data/gui.xml", and a
// Demo state over given definitions, made the current state the way a restart makes a new one.
// The process works in a scratch folder whose "data" links to the pack, so what a state writes
// (a Demo saves "state.save" when it ends) stays there; clean() empties it between inputs.
#include "lumtar/core/gamestate.h"
#include "lumtar/core/random.h"
#include "lumtar/gui/root.h"
#include "lumtar/render/object.h"
#include "lumtar/resource/resources.h"
#include "lumtar/script/expression.h"
#include "lumtar/script/variable.h"

#include "demo.h"
#include "menu.h"
#include "program.h"
#include "offscreen.h"
#include "scratch.h"

#include <filesystem>
#include <string>

class FuzzGame {
public:
    FuzzGame() : folder("fuzz_game") {
        offscreenGame();
        std::filesystem::create_directory_symlink(DataFolder, folder.path / "data");
        std::filesystem::current_path(folder.path);
        lumtar::Object::registerModelExtensions();
        resources = new lumtar::Resources();
        resources->addPath("data", true, nullptr);
        resources->addPath("data/compositor", true, nullptr);
        resources->loadResourceFile("compositor.xml");
        gui = new gui::Root(lumtar::Game::getWidth(), lumtar::Game::getHeight());
        gui->load("data/gui.xml", nullptr, gui::Root::LoadAll);
    }

    // Text evaluated as the definitions file is.
    static script::Variable evaluate(const std::string& text) {
        return Program::evaluateDefinitions(text.c_str());
    }

    // A new Demo over the definitions, current once this returns; the one before it has ended and
    // gone. The engine's random numbers start alike for every state.
    Demo* start(const script::Variable& definitions) {
        if (demo) {
            // What a restart does: the menu's widget and the pointer mark's name go back to the root.
            if (Menu* menu = demo->getMenu()) menu->releaseWidget();
            if (gui::Widget* mark = demo->cursorWidget) {
                const std::string name = mark->getName();
                mark->setName("");
                mark->setName(name.c_str());
            }
        }
        lumtar::srand(1);
        demo = new Demo(gui, definitions);
        lumtar::Game::getInstance()->setState(demo);
        step(1);
        return demo;
    }

    // Updates of the state as the main loop runs them, without input.
    void step(int updates) {
        for (int i = 0; i < updates; ++i) lumtar::Game::getInstance()->getManager()->update();
    }

    // Everything in the working folder but the link to the pack.
    void clean() const { folder.empty("data"); }

    const ScratchFolder folder;
    lumtar::Resources* resources = nullptr;
    gui::Root* gui = nullptr;
    Demo* demo = nullptr; // the manager's
};
