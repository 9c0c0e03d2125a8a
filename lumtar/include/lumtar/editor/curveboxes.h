#pragma once
// The two widgets that edit the curves of particle properties by mouse.
//
// editor::GradientBox shows a colour gradient as a horizontal band across its time range, with a
// one-pixel marker per key and a diamond under the selected key. editor::GraphBox shows a value
// graph as a polyline through its points, framed by its view range, with a small diamond per
// point. While editable, a left press on empty space adds a key (the gradient's takes the colour
// already shown there, so the band looks the same), a left press on a key selects it and starts a
// drag, a right press on a key deletes it; releasing a drag refits the range. Changes are told
// through the boxes' delegates.
//
// A range without extent (all keys at one time, a box of no width) maps every time to the left
// edge and every pixel to the range's start, so nothing divides by zero.
//
// Main thread only, inside the GUI's input dispatch and drawing.

#include "lumtar/core/delegate.h"
#include "lumtar/gui/widget.h"
#include "lumtar/particles/value.h"

#include <cstdint>

namespace editor {

class GradientBox : public gui::Widget {
    LUMTAR_WIDGET_TYPE(GradientBox, Widget, "GradientBox")

public:
    static constexpr int HitDistance = 5;

    GradientBox() = default;

    particle::Gradient gradient;
    bool editable = false;
    int selected = 0; // -1 none
    int grabbed = -1; // the key being dragged, -1 none
    float min = 0, max = 1;

    Delegate<void(float, float)> eventRangeChanged;
    Delegate<void(GradientBox*, int)> eventSelected;
    Delegate<void(GradientBox*, int)> eventChanged; // with the selected index

    // First to last key's time; with one key at t, min(0, t) to max(1, t); 0 to 1 without keys.
    // A change lays the markers out again and is told through eventRangeChanged.
    void updateRange();
    // Makes the diamond (child 0) and one marker per key anew when their number changed; the
    // selection goes back to key 0 then.
    void rebuildMarkers();
    // The column of a time, w - 1 for the right edge itself.
    int pixelOf(float t) const;
    float timeAt(int x) const;
    // White on dark colours, black on light ones.
    static uint32_t markerColour(uint32_t colour);

    void refreshLayout() override;
    void draw() override;
    void onMouseButton(const gui::Point& point, int pressed, int released) override;
    void onMouseMove(const gui::Point& last, const gui::Point& point, int held) override;
};

class GraphBox : public gui::Widget {
    LUMTAR_WIDGET_TYPE(GraphBox, Widget, "GraphBox")

public:
    static constexpr int HitDistance = 10;
    static constexpr int Margin = 8; // pixels around the fitted range

    GraphBox() = default;

    particle::Graph graph;
    bool editable = false;
    float left = 0, top = 0, right = 0, bottom = 0; // values at the edges; top is the larger
    int selected = 0;
    bool dragging = false;

    Delegate<void(float, float, float, float)> eventRangeChanged; // left, top, right, bottom
    Delegate<void(GraphBox*, int)> eventSelected;
    Delegate<void(GraphBox*, int)> eventChanged; // with the selected index

    // The unit square widened to hold every point, with a margin of eight pixels' worth.
    void autoRange();
    gui::Point pixelOf(float t, float v) const;
    particle::Graph::Key pointAt(gui::Point local) const;

    void draw() override;
    void onMouseButton(const gui::Point& point, int pressed, int released) override;
    void onMouseMove(const gui::Point& last, const gui::Point& point, int held) override;
};

// A new box, with the placeholder's position, size, name and anchor, in place of the widget of
// that name below the parent, which is deleted; null, changing nothing, when there is none.
GradientBox* replaceWithGradientBox(gui::Widget* parent, const char* name);
GraphBox* replaceWithGraphBox(gui::Widget* parent, const char* name);

// Moves the key at index backward past later keys and forward past earlier ones; its new index.
template <typename Key> int resortKey(std::vector<Key>& keys, int index) {
    while (index > 0 && keys[size_t(index - 1)].t > keys[size_t(index)].t) {
        std::swap(keys[size_t(index - 1)], keys[size_t(index)]);
        --index;
    }
    while (size_t(index + 1) < keys.size() && keys[size_t(index + 1)].t < keys[size_t(index)].t) {
        std::swap(keys[size_t(index + 1)], keys[size_t(index)]);
        ++index;
    }
    return index;
}

} // namespace editor
