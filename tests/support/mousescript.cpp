/*
 * Plays scripted mouse steps against a gui::Root, one mouseEvent each. After each step it checks
 * the EventLog and, when names are given, the hover and focus widgets. dragMouse sends a drag
 * without any checks.
 */
#include "support/mousescript.h"

#include <gtest/gtest.h>

namespace lumtar::test {

namespace {

// A null widget reads as "", which steps use to mean no widget.
std::string nameOf(const gui::Widget* widget) { return widget ? widget->getName() : ""; }

} // namespace

void playMouse(gui::Root& root, EventLog& log, const std::vector<MouseStep>& steps) {
    // Cleared first, so lines logged before the script are not counted in the first step.
    log.clear();
    for (const MouseStep& step : steps) {
        root.mouseEvent(step.point, step.buttons, step.wheel);
        EXPECT_EQ(log.take(), step.events) << step.what;
        if (step.hover) {
            EXPECT_EQ(nameOf(root.getHoverWidget()), step.hover) << step.what;
        }
        if (step.focus) {
            EXPECT_EQ(nameOf(root.getFocusWidget()), step.focus) << step.what;
        }
    }
}

void dragMouse(gui::Root& root, const std::vector<Point>& points, int buttons) {
    // With no points nothing is sent.
    if (points.empty()) return;
    root.mouseEvent(points.front(), 0, 0);
    // The first point gets a plain move and then a pressed event, so the press happens where the
    // pointer already is.
    for (const Point& point : points) root.mouseEvent(point, buttons, 0);
    root.mouseEvent(points.back(), 0, 0);
}

} // namespace lumtar::test
