/*
 * Builds widget trees in code for tests and prints them as indented text. makeWidget names,
 * positions and sizes a new widget through place; addChild attaches it to a parent, and addPart
 * marks it internal first. makeFramed adds a title part and a client part, then calls initialise.
 * describeTree walks a tree depth-first into one string. The PrintTo overloads give gtest readable
 * rectangles and points.
 */
#include "support/guitree.h"

#include "lumtar/gui/propertymap.h"

void gui::PrintTo(const Rect& rect, std::ostream* out) {
    *out << "{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}

void lumtar::PrintTo(const Point& point, std::ostream* out) {
    *out << "{" << point.x << ", " << point.y << "}";
}

namespace lumtar::test {

namespace {

gui::Widget* place(gui::Widget* widget, const char* name, gui::Rect rect, const char* anchor) {
    widget->setName(name);
    widget->setPosition(rect.x, rect.y);
    widget->setSize(rect.width, rect.height);
    // A null anchor leaves the widget's anchor as it was made.
    if (anchor) widget->setAnchor(anchor);
    return widget;
}

void describe(const gui::Widget* w, int depth, std::string& out) {
    out.append(size_t(depth) * 2, ' ');
    if (w->isInternal()) out += '*';
    // An empty name prints as "-", so every line still starts with a name field.
    out += *w->getName() ? w->getName() : "-";
    const gui::Rect r = w->getRect();
    out += " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + "\n";
    for (const gui::Widget* child : w->getChildren()) describe(child, depth + 1, out);
}

} // namespace

gui::Widget* makeWidget(const char* name, gui::Rect rect, const char* anchor) {
    return place(new gui::Widget(), name, rect, anchor);
}

gui::Widget* addChild(gui::Widget* parent, const char* name, gui::Rect rect, const char* anchor) {
    gui::Widget* child = makeWidget(name, rect, anchor);
    parent->add(child);
    return child;
}

gui::Widget* addPart(gui::Widget* parent, const char* name, gui::Rect rect, const char* anchor) {
    gui::Widget* part = makeWidget(name, rect, anchor);
    // The internal flag is set before add is called, so add already sees the widget as a part.
    part->setInternal();
    parent->add(part);
    return part;
}

gui::Widget* makeFramed(const char* name, gui::Rect rect, int border, int titleHeight) {
    gui::Widget* frame = makeWidget(name, rect);
    // With the defaults (border 2, title 10) on a 120x80 frame, the title is at 2,2 and 116x10,
    // and the client is at 2,12 and 116x66 (80 - 12 - 2).
    addPart(frame, "_title", {border, border, rect.width - 2 * border, titleHeight}, "lrt");
    const int top = border + titleHeight;
    addPart(frame, "_client", {border, top, rect.width - 2 * border, rect.height - top - border}, "lrtb");
    // Called only after both parts are added, so "_client" exists when initialise runs.
    frame->initialise(nullptr, gui::PropertyMap());
    return frame;
}

std::string describeTree(const gui::Widget* widget) {
    std::string out;
    describe(widget, 0, out);
    return out;
}

} // namespace lumtar::test
