#pragma once
// The in-game console: a band that slides down from the top of the window on the backquote key,
// shows the newest lines the program wrote to standard output, and takes one line of input. A
// line is a registered command (its name, then an argument text) or an expression of the script
// language evaluated against the console's variables: the game hands it its settings, so a typed
// assignment changes a setting at once and tells the game through eventVariableChanged. Tab
// completes the last word from the command names and the members of script values; a second
// Tab in a row also lists the candidates.
//
// Everything written to standard output while a console lives also reaches it: the text goes on
// to the log as before and becomes console lines at the next update, in order, however much of it
// there was. lumtar::ConsoleComponent puts a console into a game state; while the band shows it
// takes the keys from later components.
//
// Sections: console, component.

#include "lumtar/core/delegate.h"
#include "lumtar/core/gamestate.h"
#include "lumtar/core/hashmap.h"
#include "lumtar/core/math.h"
#include "lumtar/core/string.h"
#include "lumtar/script/textring.h"
#include "lumtar/script/variable.h"
#include "lumtar/script/variablename.h"

#include <memory>

namespace gui {
class Font;
class Renderer;
} // namespace gui

namespace script {
class Function;
}

namespace lumtar::platform {
class OutputCapture;
}

// ---- Console -------------------------------------------------------------------------------------

class Console {
public:
    // The input line's buffer, terminator included.
    static constexpr int LineCapacity = 256;
    static constexpr int HistoryLines = 12;

    struct Command {
        script::Function* function = nullptr; // one reference held by the console
        lumtar::String description;
        script::VariableName completion; // where the members that complete the argument are
    };

    // After an assignment typed into the console, with the name it assigned.
    Delegate<void(const script::VariableName&)> eventVariableChanged;

    // A band size.x wide that opens to size.y pixels, keeping the newest `lines` output lines,
    // drawing in the font (not owned) at size 16. Starts capturing standard output and registers
    // "help" and "ls".
    Console(const gui::Font* font, const lumtar::Point& size, int lines);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Once per game update: new output, the slide, the toggle key and line editing.
    void update();
    // Once per frame over the window, while the band shows.
    void draw();

    // Adds the text's lines to the output (a colour escape at the start of a line is dropped).
    void print(const char* text);
    // Runs a line: a registered command or a script expression.
    void execute(const char* line);
    // Completes the last word of a line held in a buffer of LineCapacity bytes (nothing is added
    // that would not fit); the number of characters appended.
    int complete(char* line, bool listing);
    // Merges a candidate into the completion: 0 when it does not begin with the first `typed`
    // characters of the completion, else 2 when the completion is (or is cut back to) the whole
    // candidate and 1 when the candidate is longer. The first match is taken whole and clears
    // first.
    static int matchCompletion(std::string& completion, const char* candidate, size_t typed, bool& first);

    // A command calling back with the argument text; the completion path names the value whose
    // members complete the argument. Replaces a command of the same name.
    void addFunction(const char* name, script::VariableName&& completion, const char* description,
                     const Delegate<void(const char*)>& callback);
    void addFunction(const char* name, const char* description, const Delegate<void(const char*)>& callback);
    // A command around a script function (the console takes a reference on it).
    void addCommand(const char* name, const script::VariableName& completion, const char* description,
                    script::Function* function);
    void addCommand(const char* name, const char* description, script::Function* function);
    // Calls a registered command with an argument text, as a typed line would; nothing for a name
    // that is not registered.
    void call(const char* name, const char* argument);

    void setFont(const gui::Font* font, int size);

    script::Variable& getVariables() { return variables; }
    const lumtar::HashMap<Command>& getCommands() const { return commands; }
    const script::TextRing& getOutput() const { return output; }
    const script::TextRing& getHistory() const { return history; }
    // Output or history line i counted from the newest (0); null past the last or for an empty one.
    static const char* newest(const script::TextRing& ring, int i);
    const char* getInputLine() const { return input; }
    int getCursor() const { return cursor; }
    int getHeight() const { return height; }
    int getOpenHeight() const { return openHeight; }
    int getSlide() const { return slide; }
    bool isListing() const { return listing; }

private:
    // The key of this update applied to the input line.
    void editLine(int key, char character);
    void setLine(const char* text);
    void help(const char*);
    void list(const char*);

    script::TextRing output;
    script::TextRing history;
    const gui::Font* font;
    std::unique_ptr<gui::Renderer> renderer; // made at the first draw
    lumtar::Colour background{0, 0, 0, 0.3f};
    lumtar::Colour textColour{1, 1, 1, 1};
    int fontSize = 16;
    int width, openHeight;
    int height = 0;
    int slide = 0; // +1 opening, -1 closing
    char input[LineCapacity] = {};
    int cursor = 0;
    int historyPosition = -1; // the history line shown, -1 while editing a new one
    bool listing = false;
    script::Variable variables;
    lumtar::HashMap<Command> commands;
    std::unique_ptr<lumtar::platform::OutputCapture> capture;
};

// ---- Component -----------------------------------------------------------------------------------

namespace lumtar {

class ConsoleComponent : public GameStateComponent {
public:
    static constexpr int UpdateOrder = -90, DrawOrder = 90;

    // Takes the console (deleted with the component); kept on a state switch.
    explicit ConsoleComponent(Console* console);
    ~ConsoleComponent() override;
    ConsoleComponent(const ConsoleComponent&) = delete;
    ConsoleComponent& operator=(const ConsoleComponent&) = delete;

    // The console's update; while the band shows, the keys are taken.
    void update() override;
    void draw() override;

    Console* getConsole() const { return console; }

private:
    Console* console;
};

} // namespace lumtar
