// Start-up and shut-down of the game, in the order main() runs them.
#include "program.h"

#include "demo.h"

#include "lumtar/audio/audio.h"
#include "lumtar/core/file.h"
#include "lumtar/core/game.h"
#include "lumtar/core/input.h"
#include "lumtar/core/streams.h"
#include "lumtar/core/window.h"
#include "lumtar/editor/audioeditor.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/console.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/guicomponent.h"
#include "lumtar/gui/root.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/resource/resources.h"
#include "lumtar/script/expression.h"
#include "lumtar/vr/openxr.h"

#include <cstdio>
#include <cstring>

using namespace lumtar;

bool Program::wantsVR(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "-vr") == 0) return true;
    return false;
}

bool Program::openLogs() {
    const bool out = redirectStream(stdout, "log.txt");
    const bool err = redirectStream(stderr, "err.txt");
    return out && err;
}

void Program::printLine(const char* text) { std::printf("%s\n", text); }

Program::Program(int argc, const char* const* argv) : vr(wantsVR(argc, argv)) {
    game = Game::create(1280, 1024, 32, false, 60, 0);
    Game::window->setTitle("Pelloquin");
    if (vr) {
        // One update per frame with the measured time, no sleeping: the headset paces the loop.
        game->setFrameRate(0);
        Game::window->setVsync(false);
    }
    bindActions();
    Game::window->setCursor(0);
    endPhase("window");

    resources = new Resources();
    resources->addPath("data", true, nullptr);
    resources->addPath("data/compositor", true, nullptr);
    resources->loadResourceFile("compositor.xml");
    endPhase("resources");

    audio::setLinePrinter(printLine);
    audio::initialise(false);
    audio::loadBank("data/audio.xml");
    audio::playSound(audio::createObject(), "music");
    endPhase("audio");

    font = new gui::Font("helvetica", 24);
    guiRoot = new gui::Root(Game::getWidth(), Game::getHeight());
    guiRoot->load("data/gui.xml", nullptr, gui::Root::LoadAll);
    endPhase("gui");

    readDefinitions();
    endPhase("definitions");

    demo = new Demo(guiRoot, definitions);
    // The GUI and the console move on to every later state with the root and the console.
    demo->addComponent(new GUIComponent(guiRoot));
    auto* console = new Console(font, Point(FrameBuffer::screen.getWidth(), 400), 32);
    if (definitions.isObject()) console->getVariables() = definitions;
    demo->addComponent(new ConsoleComponent(console));
    // F12 shows the editor over the game; hidden, it leaves the input alone. The audio editor
    // comes after the editor's own tools.
    auto* sceneEditor = new editor::SceneEditor();
    sceneEditor->addFactory([] { return static_cast<editor::EditorComponent*>(new editor::AudioEditor()); });
    demo->addComponent(sceneEditor);

    if (vr) {
        CompositorGraph* graph = resources->graphs.find("VR");
        demo->addComponent(new OpenXR("Pelloquin", nullptr, graph));
    }

    demo->loadState("state.save");
    Game::input->update();
    game->setState(demo);
    endPhase("state");
}

Program::~Program() {
    audio::shutdown();
    audio::setLinePrinter(nullptr);
    // The manager deletes what states are left; the last one takes the GUI (and its root) and the
    // console with it.
    delete game;
    delete font;
    delete resources;
    definitions = script::Variable();
}

void Program::run() { game->run(); }

void Program::bindActions() {
    // Movement on W, S, A, D and the arrows; the right button and Space free the pointer; Shift
    // and Ctrl crouch. Action 5 is bound before action 4.
    Input* input = Game::input;
    const int keys[][2] = {{Demo::Forward, 23}, {Demo::Forward, 84}, {Demo::Back, 19}, {Demo::Back, 85},
                           {Demo::Left, 1},     {Demo::Left, 82},    {Demo::Right, 4}, {Demo::Right, 83}};
    for (const auto& binding : keys) input->bindKey(binding[0], binding[1]);
    input->bindMouseButton(Demo::FreePointer, Input::RightButton);
    input->bindKey(Demo::FreePointer, 75);
    input->bindKey(Demo::Crouch, 115);
    input->bindKey(Demo::Crouch, 117);
}

script::Variable Program::evaluateDefinitions(const char* text) {
    script::Variable root;
    script::Block* block = nullptr;
    script::parseScript(block, text);
    script::runScript(block, root);
    script::deleteScript(block);
    return root;
}

void Program::readDefinitions() {
    // Running the file makes the root an object; a missing file leaves it null, and no creature
    // can be made.
    File file("data/creatures.def", File::WholeFile);
    if (file.data) definitions = evaluateDefinitions(file.data);
}
