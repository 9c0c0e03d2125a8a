/*
 * Binds a widget's event delegates to lambdas that each format one event as a text line and append
 * it through add(), so a test can read the sequence back with lines() or take(). Every lambda
 * captures this and the label by value.
 */
#include "support/eventlog.h"

namespace lumtar::test {

namespace {

std::string pointText(const lumtar::Point& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

} // namespace

void EventLog::watch(gui::Widget* widget, const char* label) {
    // A null label falls back to the widget's name, read once here, so renaming the widget later
    // does not change the lines it logs.
    const std::string name = label ? label : widget->getName();
    // Factories that make one delegate per event kind; kind is always a string literal, so
    // capturing the pointer stays valid.
    auto pointEvent = [this, name](const char* kind) {
        return [this, name, kind](gui::Widget*, const lumtar::Point& p, int buttons) {
            add(std::string(kind) + " " + name + " " + pointText(p) + " " + std::to_string(buttons));
        };
    };
    auto plainEvent = [this, name](const char* kind) {
        return [this, name, kind](gui::Widget*) { add(std::string(kind) + " " + name); };
    };
    widget->eventMouseDown = pointEvent("mouseDown");
    widget->eventMouseUp = pointEvent("mouseUp");
    widget->eventMouseMove = pointEvent("mouseMove");
    widget->eventMouseWheel = [this, name](gui::Widget*, int delta) {
        // A wheel delta of -1 on a widget labelled "ok" logs "wheel ok -1".
        add("wheel " + name + " " + std::to_string(delta));
    };
    widget->eventLostFocus = plainEvent("lostFocus");
    widget->eventGainedFocus = plainEvent("gainedFocus");
    widget->eventKey = [this, name](gui::Widget*, int code, uint16_t character, int modifiers) {
        add("key " + name + " " + std::to_string(code) + " " + std::to_string(character) + " " +
            std::to_string(modifiers));
    };
    widget->eventResized = [this, name](gui::Widget* w) {
        // The size is read from the widget when the event fires, so the line shows the size after
        // the change.
        add("resized " + name + " " + std::to_string(w->getWidth()) + "x" + std::to_string(w->getHeight()));
    };
    widget->eventMouseEnter = plainEvent("enter");
    widget->eventMouseExit = plainEvent("exit");
}

Lines EventLog::take() {
    // A moved-from vector is valid but unspecified; clear() makes sure the log starts empty again.
    Lines taken = std::move(entries);
    entries.clear();
    return taken;
}

} // namespace lumtar::test
