#pragma once
// The render queue: 256 numbered lists of the drawables of a frame, each drawn in insertion order
// or sorted by depth along the camera's view, through the render state the queue holds.
//
// A drawable goes into the list its queue index names; the scene fills the lists by each visible
// drawable's index, compositor scene passes flush a range of them. A flush draws without emptying
// the lists, so a pass without a scene draws what an earlier pass collected; clear empties them
// and keeps their storage for the next frame. The queue does not own its drawables: whoever
// deletes one while it is queued removes it first (or clears the queue).
//
// Sort modes: 0 keeps insertion order, 1 draws front to back, 2 back to front, by the distance of
// each drawable's origin along the camera's view direction (ties in either order). A flush with
// mode 3 uses each list's own mode, and skips the lists whose own mode is 3. Sorting needs a
// camera: without one the lists are drawn in insertion order.
//
// Main thread only.

#include "lumtar/render/renderstate.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace lumtar {

class Drawable;

class RenderQueue {
public:
    static constexpr int QueueCount = 256;
    enum SortMode : int {
        SortNone = 0,
        SortFrontToBack = 1,
        SortBackToFront = 2,
        // As a flush's mode: each list's own. As a list's own mode: skipped by such a flush.
        SortByQueue = 3,
    };

    RenderQueue() = default;
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    // Queue numbers are taken modulo 256, as drawables store them.
    void add(Drawable* drawable, int queue) { queues[queue & 255].push_back(drawable); }
    // Takes the drawable out of the list (its last entry moves into the gap); absent ones are
    // ignored.
    void remove(Drawable* drawable, int queue);
    // Empties every list, keeping its storage.
    void clear();

    // A list's own mode (0 at first); numbers outside 0 to 255 are ignored.
    void setSortMode(int queue, int mode);
    int getSortMode(int queue) const { return queue >= 0 && queue < QueueCount ? sortModes[queue] : 0; }
    const std::vector<Drawable*>& getQueue(int queue) const { return queues[queue & 255]; }

    // Reorders one list by the mode (1 or 2) along the render state's camera; other modes, or no
    // camera, leave it as it is.
    void sort(int queue, int mode);
    // Draws the lists first to last (clamped to 0 to 255) in the mode: each drawable's transform
    // and custom value go to the automatic variables, then the drawable draws itself.
    void flush(int first, int last, int mode);

    RenderState& getState() { return state; }

private:
    std::vector<Drawable*> queues[QueueCount];
    uint8_t sortModes[QueueCount] = {};
    std::vector<std::pair<float, Drawable*>> sortKeys; // scratch of sort, kept between frames
    RenderState state;
};

} // namespace lumtar
