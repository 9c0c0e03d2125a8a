#pragma once
// An ordered log of widget events for the GUI tests: watch() binds a widget's ten event delegates
// to append one line each, named after the widget, and tests compare the lines.
//
//     EventLog log;
//     log.watch(button);
//     button->setSize(40, 20);
//     EXPECT_EQ(log.take(), (Lines{"resized button 40x20"}));
//
// Lines: "mouseDown NAME X,Y BUTTONS", "mouseUp ...", "mouseMove ...", "wheel NAME DELTA",
// "lostFocus NAME", "gainedFocus NAME", "key NAME CODE CHAR MODIFIERS", "resized NAME WxH",
// "enter NAME", "exit NAME". The log must outlive the widgets it watches, or they must be
// deleted first.

#include "lumtar/gui/widget.h"

#include <string>
#include <vector>

namespace lumtar::test {

using Lines = std::vector<std::string>;

class EventLog {
public:
    // Binds all ten events of the widget; the label defaults to the widget's name.
    void watch(gui::Widget* widget, const char* label = nullptr);
    void add(std::string line) { entries.push_back(std::move(line)); }

    const Lines& lines() const { return entries; }
    // The lines so far, leaving the log empty.
    Lines take();
    void clear() { entries.clear(); }

private:
    Lines entries;
};

} // namespace lumtar::test
