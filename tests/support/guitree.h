#pragma once
// Widget trees built in code for the GUI tests, and a text picture of a tree to compare whole.
//
//     gui::Widget* panel = makeWidget("panel", {0, 0, 200, 100});
//     addChild(panel, "ok", {10, 10, 60, 20}, "rb");
//     gui::Widget* window = makeFramed("window", {0, 0, 120, 80}); // public children go to "_client"
//     EXPECT_EQ(describeTree(panel), "panel 0,0 200x100\n  ok 10,10 60x20\n");

#include "lumtar/gui/widget.h"

#include <ostream>
#include <string>

// Readable values in test failures.
namespace gui {
void PrintTo(const Rect& rect, std::ostream* out);
} // namespace gui
namespace lumtar {
void PrintTo(const Point& point, std::ostream* out);
} // namespace lumtar

namespace lumtar::test {

// A plain widget with a name, position and size (no anchor, not attached).
gui::Widget* makeWidget(const char* name, gui::Rect rect, const char* anchor = nullptr);
// A new named public child of the parent (placed in the parent's client); returns it.
gui::Widget* addChild(gui::Widget* parent, const char* name, gui::Rect rect, const char* anchor = nullptr);
// A new named internal part of the parent; returns it.
gui::Widget* addPart(gui::Widget* parent, const char* name, gui::Rect rect, const char* anchor = nullptr);

// A widget made the way a template makes one: a title strip part "_title" along the top and a
// client part "_client" filling the rest inside a border, both anchored to follow the widget;
// initialise has bound the client, so public children land in "_client".
gui::Widget* makeFramed(const char* name, gui::Rect rect, int border = 2, int titleHeight = 10);

// One line per widget, depth-first, indented two spaces a level: "name x,y WxH", parts marked
// with a leading '*'; nameless widgets show as "-".
std::string describeTree(const gui::Widget* widget);

} // namespace lumtar::test
