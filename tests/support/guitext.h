#pragma once
// Gui file text for tests: elements wrapped in a "gui" element and read into a root, giving the
// first widget read and the lines the reader printed (without its "Loading gui" line).
//
//     GuiText read = readGui(gui.root, R"(<widget name="ok" rect="10 10 60 20"/>)");
//     EXPECT_EQ(read.messages, "");
//     EXPECT_EQ(read.widget, gui.root.getWidget("ok"));
//
//     std::string messages;
//     std::unique_ptr<gui::Widget> alone = readWidgetText(gui.root, R"(<widget class="Nope"/>)", &messages);

#include "lumtar/gui/root.h"

#include <memory>
#include <string>
#include <string_view>

namespace lumtar::test {

struct GuiText {
    gui::Widget* widget = nullptr; // the first top-level widget, in the parent
    std::string messages;
};

// Root::parse of "<gui ATTRIBUTES>ELEMENTS</gui>" into the parent (the root widget for null).
GuiText readGui(gui::Root& root, std::string_view elements, gui::Widget* parent = nullptr,
                int flags = gui::Root::LoadAll, std::string_view topAttributes = "");

// Root::readWidget of one widget element: unattached, not internal; null when it failed. The
// messages go to `messages` when given.
std::unique_ptr<gui::Widget> readWidgetText(gui::Root& root, std::string_view element,
                                            std::string* messages = nullptr);

} // namespace lumtar::test
