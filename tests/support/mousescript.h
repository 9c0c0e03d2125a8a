#pragma once
// A scripted mouse for the GUI tests: each step is one Root::mouseEvent, checked against the lines
// an EventLog got during it and, where given, the hover and focus widgets after it (by name, ""
// for none). A failing step is named in the failure.
//
//     playMouse(root, log, {
//         {"onto ok", {20, 20}, 0, 0, {"enter ok", "mouseMove ok 10,10 0"}, "ok"},
//         {"press", {20, 20}, 1, 0, {"gainedFocus ok", "mouseDown ok 10,10 1"}, "ok", "ok"},
//     });

#include "lumtar/gui/root.h"
#include "support/eventlog.h"

#include <vector>

namespace lumtar::test {

struct MouseStep {
    const char* what;
    Point point;
    int buttons = 0; // held: 1 left, 2 middle, 4 right
    int wheel = 0;
    Lines events;                // what the log got, in order
    const char* hover = nullptr; // the hover widget's name after the step; null: not checked
    const char* focus = nullptr; // the focus widget's name after the step; null: not checked
};

void playMouse(gui::Root& root, EventLog& log, const std::vector<MouseStep>& steps);

// A drag without checks: a move onto the first point, a press there, moves through the others
// with the buttons held, and the release at the last.
void dragMouse(gui::Root& root, const std::vector<Point>& points, int buttons = 1);

} // namespace lumtar::test
