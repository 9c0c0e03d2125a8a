#pragma once
// A drawable that draws nothing: it notes in a shared log that it was drawn, with the model
// matrix translation and custom value the render state's automatic variables held at that moment.
// Counts its destructions, so tests can see who deleted it. Needs no GL context.

#include "lumtar/render/autovariables.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/renderstate.h"

#include <string>
#include <vector>

namespace lumtar::test {

class RecordingDrawable : public Drawable {
public:
    struct Entry {
        const RecordingDrawable* drawable;
        vec3 translation; // of "model_matrix"
        float custom0;    // first float of "custom"
    };
    using Log = std::vector<Entry>;

    RecordingDrawable(const char* name, Log* log = nullptr, int* destroyed = nullptr)
        : name(name), log(log), destroyed(destroyed) {}
    ~RecordingDrawable() override {
        if (destroyed) ++*destroyed;
    }

    void draw(RenderState& state) override {
        if (!log) return;
        int elements = 0, count = 0;
        const void* model = nullptr;
        const void* custom = nullptr;
        state.getAutoVariables()->getValue(AutoModelMatrix, elements, count, model);
        state.getAutoVariables()->getValue(AutoCustom, elements, count, custom);
        const float* m = static_cast<const float*>(model);
        log->push_back({this, vec3(m[12], m[13], m[14]), static_cast<const float*>(custom)[0]});
    }

    // Places the drawable at a point through its own transform.
    void placeAt(const vec3& position) { setTransform(Matrix::translation(position)); }

    std::string name;

private:
    Log* log;
    int* destroyed;
};

// The names of the drawables in the log, in drawing order, joined by spaces.
inline std::string drawOrder(const RecordingDrawable::Log& log) {
    std::string order;
    for (const RecordingDrawable::Entry& entry : log)
        order += (order.empty() ? "" : " ") + entry.drawable->name;
    return order;
}

} // namespace lumtar::test
