// The render queue: adding and removing drawables, depth sorting and flushing.
#include "lumtar/render/renderqueue.h"

#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumtar {

// Removal swaps the found entry with the last one and pops it, so it shifts nothing but does not
// keep the drawing order. A drawable that is not in the list leaves it unchanged. `queue & 255`
// keeps only the low eight bits, so queue 257 means queue 1.
void RenderQueue::remove(Drawable* drawable, int queue) {
    std::vector<Drawable*>& list = queues[queue & 255];
    auto found = std::find(list.begin(), list.end(), drawable);
    if (found == list.end()) return;
    *found = list.back();
    list.pop_back();
}

void RenderQueue::clear() {
    for (std::vector<Drawable*>& list : queues) list.clear();
}

void RenderQueue::setSortMode(int queue, int mode) {
    // A queue index outside 0..QueueCount-1 is ignored, and the mode is stored as a single byte.
    if (queue >= 0 && queue < QueueCount) sortModes[queue] = uint8_t(mode);
}

void RenderQueue::sort(int queue, int mode) {
    const Camera* camera = state.getCamera();
    std::vector<Drawable*>& list = queues[queue & 255];
    // The list stays in insertion order for any other mode, when there is no camera, or when it
    // has fewer than two entries.
    if ((mode != SortFrontToBack && mode != SortBackToFront) || !camera || list.size() < 2) return;

    const vec3 eye = camera->getPosition();
    const vec3 direction = camera->getDirection();
    sortKeys.clear();
    for (Drawable* drawable : list) {
        // The key is the drawable's distance along the view direction. With the eye at (0,0,0),
        // direction (0,0,1) and a drawable at (3,0,5), the key is 5.
        float key = dot(drawable->getTransform().getTranslation() - eye, direction);
        // A NaN would break the ordering the sort relies on; such a drawable goes to the far end.
        if (std::isnan(key)) key = std::numeric_limits<float>::infinity();
        sortKeys.emplace_back(key, drawable);
    }
    if (mode == SortFrontToBack)
        std::sort(sortKeys.begin(), sortKeys.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        std::sort(sortKeys.begin(), sortKeys.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
    // sortKeys was cleared and filled from this list, so it holds exactly list.size() pairs.
    for (size_t i = 0; i < list.size(); ++i) list[i] = sortKeys[i].second;
}

void RenderQueue::flush(int first, int last, int mode) {
    AutoVariableSource* autoVariables = state.getAutoVariables();
    // The range is clamped to existing queues, so first -3 with last 1000 walks every queue.
    for (int queue = std::max(first, 0); queue <= std::min(last, QueueCount - 1); ++queue) {
        int effective = mode;
        if (mode == SortByQueue) {
            effective = sortModes[queue];
            // A queue whose stored mode is itself SortByQueue is skipped whole and its drawables
            // are not drawn.
            if (effective == SortByQueue) continue;
        }
        sort(queue, effective);
        const std::vector<Drawable*>& list = queues[queue];
        for (size_t i = 0; i < list.size(); ++i) {
            Drawable* drawable = list[i];
            // Transform and custom values are set for each drawable just before its draw, so the
            // draw sees its own values.
            autoVariables->setTransform(drawable->getTransform());
            autoVariables->setCustom(drawable->getCustom());
            drawable->draw(state);
        }
    }
}

} // namespace lumtar
