// The console: output capture and lines, the band, line editing, drawing, commands, running lines
// and completion; and its game-state component.
//
// Sections: helpers, construction, output, update and editing, drawing, commands, running lines,
// completion, component.

#include "lumtar/gui/console.h"

#include "lumtar/core/game.h"
#include "lumtar/core/input.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/renderer.h"
#include "lumtar/script/cfunction.h"
#include "lumtar/script/expression.h"
#include "platform/outputcapture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// ---- Helpers -------------------------------------------------------------------------------------

namespace {

constexpr int KeyBackspace = 63, KeyTab = 64, KeyEnter = 67, KeyDelete = 77, KeyHome = 78, KeyEnd = 79;
constexpr int KeyLeft = 82, KeyRight = 83, KeyUp = 84, KeyDown = 85, KeyToggle = 60;
// Pixels the band moves per update. Example: with openHeight 300, the twelfth step reaches 288 and
// the thirteenth is clamped to 300.
constexpr int SlideStep = 24;
// A line that begins with this character starts a colour escape, which print removes.
constexpr char Escape = 27;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
// The cast keeps bytes above 127 from reaching isalnum as negative values.
bool isNameCharacter(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

const char* skipBlanks(const char* text) {
    while (isBlank(*text)) ++text;
    return text;
}

// A command's argument arrives as the text of the script function's one parameter.
using CommandCallback = Delegate<void(const char*)>;
using CommandFunction = script::CFunction<1, CommandCallback>;
// The one parameter's name: call stores the argument text under the first parameter's name in a
// fresh scope.
const char* const parameterNames[] = {"x"};

} // namespace

// ---- Construction --------------------------------------------------------------------------------

Console::Console(const gui::Font* font, const lumtar::Point& size, int lines)
    : output(uint32_t(std::max(lines, 0))), history(HistoryLines), font(font), width(size.x),
      openHeight(size.y) {
    // The object that console expressions read and assign, and that "ls" prints.
    variables.makeObject();
    capture = std::make_unique<lumtar::platform::OutputCapture>();
    std::printf("Buffer initialised\n");
    // Their arguments complete to nothing: the path names no member.
    script::VariableName nothing;
    nothing.append(-1);
    // The first registration takes a copy, because the second one moves from nothing.
    addFunction("help", script::VariableName(nothing), "Show this help",
                CommandCallback(this, &Console::help));
    addFunction("ls", std::move(nothing), "List data", CommandCallback(this, &Console::list));
}

Console::~Console() {
    capture.reset();
    // Releases the one reference that addCommand took for each command.
    for (auto& entry : commands) entry.value.function->releaseReference();
}

void Console::setFont(const gui::Font* newFont, int size) {
    font = newFont;
    fontSize = size;
}

// ---- Output --------------------------------------------------------------------------------------

void Console::print(const char* text) {
    if (!text) return;
    std::string line;
    // Each newline-ended piece becomes one output line. Example: "a\nb" gives "a" and "b", "a\n"
    // gives only "a", and "\n\n" gives two empty lines.
    for (const char* at = text; *at;) {
        const char* end = std::strchr(at, '\n');
        const bool ended = end != nullptr;
        if (!end) end = at + std::strlen(at);
        const char* start = at;
        // Only an escape at the very start of a piece is removed, and only once.
        if (*start == Escape) {
            // A colour escape runs to its 'm'; without one on the line only the escape goes.
            const void* found = std::memchr(start, 'm', size_t(end - start));
            start = found ? static_cast<const char*>(found) + 1 : start + 1;
        }
        // An empty piece is kept when a newline ends it, but a final unterminated piece that is
        // empty after the escape is removed adds nothing.
        if (ended || start < end) {
            line.assign(start, size_t(end - start));
            output.add(line.c_str());
        }
        at = ended ? end + 1 : end;
    }
}

const char* Console::newest(const script::TextRing& ring, int i) {
    // i counts back from the newest line: 0 reads entry count - 1, the newest.
    return ring.lineByAge(ring.count() - 1 - i);
}

// ---- Update and editing --------------------------------------------------------------------------

void Console::update() {
    const std::string captured = capture->take();
    if (!captured.empty()) print(captured.c_str());

    if (slide != 0) {
        // slide is the direction, +1 opening and -1 closing; reaching either limit clamps the
        // height and stops the band.
        height += SlideStep * slide;
        if (height < 0) {
            height = 0;
            slide = 0;
        } else if (height > openHeight) {
            height = openHeight;
            slide = 0;
        }
    }
    if (lumtar::Game::isKeyPressed(KeyToggle)) {
        if (slide == 0) {
            // From rest, a closed band starts opening and any other height starts closing, and the
            // return skips typing for this update. While the band is moving, the key reverses its
            // direction instead.
            slide = height == 0 ? 1 : -1;
            return;
        }
        slide = -slide;
    }
    // No typing while the band is closed or closing; an opening band already takes keys.
    if (height == 0 || slide == -1 || !lumtar::Game::input) return;
    // Every key typed since the last update, in order: a loop that runs behind loses none.
    for (const lumtar::Input::TypedKey& typed : lumtar::Game::input->getTypedKeys()) {
        editLine(typed.key, typed.character);
        // Any key other than Tab ends listing, so the first Tab completes silently and a second
        // Tab in a row also prints the candidates.
        if (typed.key != KeyTab) listing = false;
    }
}

void Console::setLine(const char* text) {
    // Truncates to the buffer and always ends it; null gives an empty line.
    std::snprintf(input, sizeof input, "%s", text ? text : "");
    cursor = int(std::strlen(input));
}

void Console::editLine(int key, char character) {
    const int length = int(std::strlen(input));
    switch (key) {
    case KeyBackspace:
        if (cursor == 0) return;
        // The + 1 moves the terminator too. Example: "abc" with cursor 2 becomes "ac" with cursor
        // 1.
        std::memmove(input + cursor - 1, input + cursor, size_t(length - cursor) + 1);
        --cursor;
        return;
    case KeyTab:
        // Advances the cursor by the number of characters completion appended.
        cursor += complete(input, listing);
        listing = true;
        return;
    case KeyEnter:
        if (length == 0) return;
        execute(input);
        // A line equal to the newest history entry is not stored again; a null entry compares as
        // "".
        if (history.count() == 0 || std::strcmp(newest(history, 0) ? newest(history, 0) : "", input) != 0)
            history.add(input);
        input[0] = 0;
        cursor = 0;
        // -1 means not browsing history; 0 is the newest entry.
        historyPosition = -1;
        return;
    case KeyDelete:
        if (cursor < length) std::memmove(input + cursor, input + cursor + 1, size_t(length - cursor));
        return;
    case KeyHome:
        cursor = 0;
        return;
    case KeyEnd:
        cursor = length;
        return;
    case KeyLeft:
        if (cursor > 0) --cursor;
        return;
    case KeyRight:
        if (cursor < length) ++cursor;
        return;
    case KeyUp:
        // Steps to an older entry while one remains; at the oldest entry the line stays as it is.
        if (historyPosition < history.count() - 1) setLine(newest(history, ++historyPosition));
        cursor = int(std::strlen(input));
        return;
    case KeyDown:
        // Stepping down from the newest entry returns to an empty line and ends browsing.
        if (historyPosition == 0) {
            input[0] = 0;
            historyPosition = -1;
        } else if (historyPosition > 0) {
            setLine(newest(history, --historyPosition));
        }
        cursor = int(std::strlen(input));
        return;
    default:
        // Keeps room for the terminator within LineCapacity, and control characters below 32 are
        // dropped.
        if (length >= LineCapacity - 1 || character < 32) return;
        // Shifts the tail right by one, terminator included.
        std::memmove(input + cursor + 1, input + cursor, size_t(length - cursor) + 1);
        input[cursor++] = character;
        return;
    }
}

// ---- Drawing -------------------------------------------------------------------------------------

void Console::draw() {
    if (height <= 0) return;
    // Created on the first draw that has a visible band.
    if (!renderer) renderer = std::make_unique<gui::Renderer>();
    const lumtar::Point window = lumtar::Game::getSize();
    renderer->begin(window, window);
    renderer->drawRect(gui::Rect(0, 0, width, height), background.packed());
    const int lineHeight = font ? font->getLineHeight(fontSize) : 0;
    if (font && lineHeight > 0) {
        const uint32_t colour = textColour.packed();
        const int prompt = font->measure("] ", fontSize).x;
        const int caret = font->measure(input, fontSize, cursor).x;
        const int bottom = height - lineHeight;
        // The caret is 1 pixel wide, placed after the prompt plus the width of the first cursor
        // characters, and starts 2 pixels below the top of the input row.
        renderer->drawRect(gui::Rect(prompt + caret, bottom + 2, 1, lineHeight - 2), colour);
        renderer->drawText(lumtar::Point(0, bottom), "] ", 0, font, fontSize, colour);
        if (input[0]) renderer->drawText(lumtar::Point(prompt, bottom), input, 0, font, fontSize, colour);
        int y = bottom;
        // Lines go upward from above the input row, newest first. Example: height 100 and
        // lineHeight 20 give bottom 80, with lines at 60, 40, 20 and 0, after which y = 0 stops
        // the loop.
        for (int i = 0; i < output.count() && y >= 1; ++i) {
            y -= lineHeight;
            const char* line = newest(output, i);
            if (line) renderer->drawText(lumtar::Point(0, y), line, 0, font, fontSize, colour);
        }
    }
    renderer->render();
}

// ---- Commands ------------------------------------------------------------------------------------

void Console::addFunction(const char* name, script::VariableName&& completion, const char* description,
                          const CommandCallback& callback) {
    // The new function goes to addCommand, which takes the reference that the destructor releases.
    addCommand(name, completion, description, new CommandFunction(parameterNames, callback));
}

void Console::addFunction(const char* name, const char* description, const CommandCallback& callback) {
    addFunction(name, script::VariableName(), description, callback);
}

void Console::addCommand(const char* name, const script::VariableName& completion, const char* description,
                         script::Function* function) {
    if (!name || !function) return;
    // The reference is added before any old one is released, so registering the same function
    // again under the same name does not free it, while a different function replaces and releases
    // the previous one.
    function->addReference();
    Command& command = commands[name];
    if (command.function) command.function->releaseReference();
    command.function = function;
    command.description = lumtar::String(description);
    command.completion = completion;
}

void Console::addCommand(const char* name, const char* description, script::Function* function) {
    addCommand(name, script::VariableName(), description, function);
}

void Console::call(const char* name, const char* argument) {
    // Unknown names are ignored.
    if (!name || !commands.contains(name)) return;
    script::Function* function = commands[name].function;
    script::Variable scope;
    scope.makeObject();
    // A function without parameters gets an empty scope, and the result is discarded.
    if (!function->parameters.empty())
        scope.getOrCreateMember(script::VariableName::getText(unsigned(function->parameters[0])))
            .setString(argument ? argument : "");
    script::Context context(scope);
    script::Variable result;
    function->evaluate(result, context);
}

void Console::help(const char*) {
    std::printf("Commands:\n");
    for (const auto& entry : commands)
        std::printf("  %s - %s\n", entry.key,
                    entry.value.description.empty() ? "" : entry.value.description.text());
}

void Console::list(const char*) { std::printf("%s\n", variables.toString(1, false, 1000, 0).c_str()); }

// ---- Running lines -------------------------------------------------------------------------------

void Console::execute(const char* line) {
    const char* text = skipBlanks(line);
    const char* nameEnd = text;
    while (isNameCharacter(*nameEnd)) ++nameEnd;
    // A first word that names a command and is not followed by '.' or '[' runs that command with
    // the rest of the line, leading blanks skipped. Example: "help foo" calls help with "foo",
    // while "ls.x" is parsed as an expression.
    if (nameEnd > text && *nameEnd != '.' && *nameEnd != '[') {
        const std::string name(text, size_t(nameEnd - text));
        if (commands.contains(name.c_str())) {
            call(name.c_str(), skipBlanks(nameEnd));
            return;
        }
    }

    // Everything else, from its first non-blank character, is parsed as one expression, and null
    // means the text did not parse.
    script::Expression* expression = script::parseExpressionText(text, true);
    if (!expression) {
        std::printf("Invalid expression\n");
        return;
    }
    script::Context context(variables);
    script::Variable value;
    expression->evaluate(value, context);
    const std::string shown = value.toString(1, false, 1000, 0);
    // A plain expression is echoed as "text = value". For an assignment, the name is the text
    // before the first '=' with trailing blanks trimmed, so "x = 5" prints "Set x to 5".
    if (script::Expression::hasNoAssignment(expression)) {
        std::printf("%s = %s\n", text, shown.c_str());
    } else {
        const char* equals = std::strchr(text, '=');
        const char* nameEnd = equals ? equals : text + std::strlen(text);
        while (nameEnd > text && isBlank(nameEnd[-1])) --nameEnd;
        std::printf("Set %.*s to %s\n", int(nameEnd - text), text, shown.c_str());
        if (eventVariableChanged.isBound())
            eventVariableChanged(script::Expression::getVariableName(expression, context));
    }
    // The parsed expression is owned here and freed after use.
    delete expression;
}

// ---- Completion ----------------------------------------------------------------------------------

int Console::matchCompletion(std::string& completion, const char* candidate, size_t typed, bool& first) {
    // Gives 0 when the candidate does not start with the typed prefix. The first match takes the
    // whole candidate and gives 2; later matches cut completion down to the common prefix.
    if (std::strlen(candidate) < typed || completion.compare(0, typed, candidate, typed) != 0) return 0;
    if (first) {
        completion = candidate;
        first = false;
        return 2;
    }
    size_t common = 0;
    while (common < completion.size() && completion[common] == candidate[common]) ++common;
    completion.resize(common);
    // Gives 2 when the candidate is exactly the common prefix, else 1. Example: after typing "he",
    // "help" gives 2 and then "hello" cuts the completion to "hel" and gives 1, so the result
    // becomes 3.
    return candidate[common] == 0 ? 2 : 1;
}

int Console::complete(char* line, bool listing) {
    const size_t length = std::strlen(line);
    if (length == 0) return 0;

    // The word: back from the end over names, dots and bracket groups followed by a dot.
    size_t start = length;
    size_t dot = std::string::npos;
    bool expressionPath = false;
    while (start > 0) {
        const char c = line[start - 1];
        if (isNameCharacter(c)) {
            --start;
        } else if (c == '.') {
            if (dot == std::string::npos) dot = start - 1;
            --start;
        } else if (c == ']') {
            if (line[start] != '.') return 0;
            size_t open = start - 1;
            int depth = 0;
            for (;;) {
                if (line[open] == ']') ++depth;
                if (line[open] == '[' && --depth == 0) break;
                // An unmatched ']' gives no completion.
                if (open == 0) return 0; // no opening bracket
                --open;
            }
            start = open;
            expressionPath = true;
        } else if (isBlank(c) || c == '[') {
            break;
        } else {
            return 0;
        }
    }
    const bool hasDot = dot != std::string::npos;
    const std::string objectPath = hasDot ? std::string(line + start, dot - start) : std::string();
    const size_t prefixStart = hasDot ? dot + 1 : start;
    std::string completion(line + prefixStart, length - prefixStart);
    const size_t typed = completion.size();
    bool first = true;
    int result = 0;
    auto offer = [&](const char* candidate, bool container) {
        int match = matchCompletion(completion, candidate, typed, first);
        // Objects and arrays never count as a full match, so no blank is appended after their
        // names.
        if (match == 2 && container) match = 1;
        if (match && listing) std::printf("%s ", candidate);
        result |= match;
    };

    const char* text = skipBlanks(line);
    // Command names are offered only for the first word of the line and only when it has no dot.
    const bool firstWord = size_t(text - line) == start;
    if (firstWord && !hasDot)
        for (const auto& entry : commands) offer(entry.key, false);

    // The command the line begins with, when the word is not its first character.
    const Command* command = nullptr;
    size_t commandLength = 0;
    if (start > 0) {
        for (const auto& entry : commands) {
            const size_t size = std::strlen(entry.key);
            // Keeps the longest command name that begins the line and is followed by a non-name
            // character, so its completion path chooses the members offered.
            if (size > commandLength && std::strncmp(text, entry.key, size) == 0 &&
                !isNameCharacter(text[size])) {
                command = &entry.value;
                commandLength = size;
            }
        }
    }

    script::Variable evaluated;
    const script::Variable* members = &variables;
    if (expressionPath) {
        members = nullptr;
        if (script::Expression* expression = script::parseExpressionText(objectPath.c_str(), false)) {
            script::Context context(variables);
            expression->evaluate(evaluated, context);
            delete expression;
            members = &evaluated;
        } else {
            std::printf("Invalid expression %s\n", objectPath.c_str());
        }
    } else if (command) {
        members = command->completion.isValid() ? &variables.findPath(command->completion) : &variables;
    } else if (hasDot) {
        members = &variables.findPath(script::VariableName(objectPath.c_str()));
    }
    // Only the members of an object are offered; any other value offers none.
    if (members && members->isObject()) {
        for (auto it = members->begin(); it != members->end(); ++it) {
            const script::Variable& value = it.value();
            offer(script::VariableName::getText(it.key()), value.isObject() || value.isArray());
        }
    }

    int added = int(completion.size()) - int(typed);
    // A blank is added only for a single full match: a result of 2 with no shortened candidate,
    // since shortening sets bit 1.
    const bool blank = result == 2;
    if (added < 0) added = 0;
    if (listing && result) std::printf("\n");
    // When the appended text plus the blank would pass LineCapacity - 1, the line is left as it
    // was and 0 is returned.
    if (length + size_t(added) + (blank ? 1 : 0) > size_t(LineCapacity - 1)) return 0;
    if (added > 0) std::memcpy(line + length, completion.c_str() + typed, size_t(added));
    line[length + size_t(added)] = 0;
    if (blank) {
        line[length + size_t(added)] = ' ';
        line[length + size_t(added) + 1] = 0;
        ++added;
    }
    return added;
}

// ---- Component -----------------------------------------------------------------------------------

namespace lumtar {

ConsoleComponent::ConsoleComponent(Console* console)
    : GameStateComponent(UpdateOrder, DrawOrder, 1), console(console) {}

// The component owns the console and deletes it.
ConsoleComponent::~ConsoleComponent() { delete console; }

void ConsoleComponent::update() {
    console->update();
    // While any of the band shows, including while it slides, the owner is told every update that
    // keys are taken and the console is open.
    if (console->getHeight() > 0 && owner) owner->inputTaken |= GameState::KeysTaken | GameState::ConsoleOpen;
}

void ConsoleComponent::draw() { console->draw(); }

} // namespace lumtar
