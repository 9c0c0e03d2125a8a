#pragma once
// The program: everything main() makes, in the order it makes it, and the shut-down after the
// main loop. Split from main() so that tests and benchmarks start the very same game:
//
//     Program::openLogs();            // only the real program: standard output becomes log.txt
//     Program program(argc, argv);    // window, input, resources, audio, GUI, console, Demo
//     program.run();                  // until no state is left
//     // ~Program: audio, game, GUI, resources, then the definitions
//
// The window and the input belong to the process (the engine frees them at exit); everything
// else here is freed by the destructor. Main thread only.

#include "lumtar/script/variable.h"

namespace gui {
class Font;
class Root;
} // namespace gui

namespace lumtar {
class Game;
class Resources;
} // namespace lumtar

class Demo;

class Program {
public:
    // Any argument (the program name included) equal to "-vr" selects the headset.
    static bool wantsVR(int argc, const char* const* argv);
    // Standard output onto "log.txt" and standard error onto "err.txt" in the working folder.
    // A file that cannot be opened leaves its stream as it was; false then.
    static bool openLogs();
    // "printLine": the audio system's status lines, each on a line of standard output.
    static void printLine(const char* text);
    // The definition root a "creatures.def" text makes: the text run with the root as its globals.
    static script::Variable evaluateDefinitions(const char* text);

    // Told the name of each start-up phase as it ends ("window", "resources", "audio", "gui",
    // "definitions", "state"), for benchmarks that time them; null by default.
    static inline void (*phaseEnded)(const char* phase) = nullptr;

    // Start-up: makes the game and its world and sets Demo as the next state.
    Program(int argc, const char* const* argv);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The main loop, until the manager has neither a current nor a next state.
    void run();

    lumtar::Game* getGame() const { return game; }
    Demo* getDemo() const { return demo; }
    gui::Root* getGui() const { return guiRoot; }
    script::Variable& getDefinitions() { return definitions; }
    bool isVR() const { return vr; }

private:
    static void endPhase(const char* phase) {
        if (phaseEnded) phaseEnded(phase);
    }
    void bindActions();
    void readDefinitions();

    bool vr = false;
    lumtar::Game* game = nullptr;
    lumtar::Resources* resources = nullptr;
    gui::Font* font = nullptr;
    gui::Root* guiRoot = nullptr;
    script::Variable definitions;
    Demo* demo = nullptr;
};
