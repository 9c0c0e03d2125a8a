/*
 * Feeds GUI markup to gui::Root while capturing stdout, so tests get both the widgets and what was
 * printed. readGui wraps elements in a <gui> element with optional attributes and drops a leading
 * "Loading gui" line from the messages; readWidgetText parses one element to XML and hands it to
 * readWidget.
 */
#include "support/guitext.h"

#include "lumtar/core/xml.h"
#include "support/capture.h"

namespace lumtar::test {

namespace {

std::string withoutLoadingLine(std::string text) {
    const std::string line = "Loading gui\n";
    // Only a line at the very start is removed, and only once.
    if (text.compare(0, line.size(), line) == 0) text.erase(0, line.size());
    return text;
}

} // namespace

GuiText readGui(gui::Root& root, std::string_view elements, gui::Widget* parent, int flags,
                std::string_view topAttributes) {
    // Elements "<button/>" with attributes "x='1'" become "<gui x='1'><button/></gui>".
    std::string text = "<gui";
    if (!topAttributes.empty()) text += " " + std::string(topAttributes);
    text += ">" + std::string(elements) + "</gui>";
    GuiText read;
    CaptureStdout capture;
    read.widget = root.parse(text.c_str(), parent, flags);
    read.messages = withoutLoadingLine(capture.stop());
    return read;
}

std::unique_ptr<gui::Widget> readWidgetText(gui::Root& root, std::string_view element,
                                            std::string* messages) {
    // The XML is parsed before capturing starts, so anything printed while parsing goes to the
    // real stdout rather than into the messages.
    const XMLElement parsed = XMLElement::parse(std::string(element).c_str());
    CaptureStdout capture;
    std::unique_ptr<gui::Widget> widget(root.readWidget(parsed, false));
    const std::string printed = capture.stop();
    // A null messages pointer discards what was printed.
    if (messages) *messages = printed;
    return widget;
}

} // namespace lumtar::test
