// Automatic shader variables: their names, and the source that holds and derives their values.
#include "lumtar/render/autovariables.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/camera.h"

namespace lumtar {

namespace {

// Indexed by variable id, so the order here has to follow the id enumeration that
// getAutoVariableName and getValue rely on.
const char* const names[AutoVariableCount] = {
    "time",
    "frame_time",
    "model_matrix",
    "view_matrix",
    "projection_matrix",
    "modelview_matrix",
    "viewprojection_matrix",
    "modelviewprojection_matrix",
    "inverse_model_matrix",
    "inverse_view_matrix",
    "inverse_projection_matrix",
    "inverse_modelview_matrix",
    "inverse_viewprojection_matrix",
    "inverse_modelviewprojection_matrix",
    "viewport_size",
    "far_clip",
    "near_clip",
    "camera_position",
    "camera_direction",
    "skin_matrices",
    "custom",
};

// setCustom falls back to this for a null pointer, and the constructor starts with it, so custom
// can always be read as four floats.
const float zeros[4] = {};

// The inverse of a rotation and translation: the rotation transposed, the translation turned
// back by it. A scale is not undone.
Matrix rigidInverse(const Matrix& m) {
    Matrix r;
    // Copies the upper 3x3 transposed: element (row, c) of the column-major result is element (c,
    // row) of m.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r.m[4 * c + row] = m.m[4 * row + c];
    const vec3 t = m.getTranslation();
    // The new translation is minus the transposed rotation applied to t. For example, a pure
    // translation to (5, 0, 0) inverts to (-5, 0, 0).
    r.setTranslation(-vec3(r.m[0] * t.x + r.m[4] * t.y + r.m[8] * t.z,
                           r.m[1] * t.x + r.m[5] * t.y + r.m[9] * t.z,
                           r.m[2] * t.x + r.m[6] * t.y + r.m[10] * t.z));
    return r;
}

// Each variable id owns one bit of the valid mask, so ids must stay below 32.
constexpr uint32_t bit(int id) { return 1u << id; }
// The caches that depend on the model matrix.
constexpr uint32_t modelDependent = bit(AutoModelViewMatrix) | bit(AutoModelViewProjectionMatrix) |
                                    bit(AutoInverseModelMatrix) | bit(AutoInverseModelViewMatrix) |
                                    bit(AutoInverseModelViewProjectionMatrix);

} // namespace

// Returns null for an id outside the table.
const char* getAutoVariableName(int id) { return id >= 0 && id < AutoVariableCount ? names[id] : nullptr; }

AutoVariableSource::AutoVariableSource() : custom(zeros) {}

// Computes a product or inverse on its first request after an invalidation, then caches it. The
// cache slots start at AutoModelViewMatrix, so only ids from there onward may come here. The later
// inverses call derived for their inputs, which fills those caches as well.
const Matrix& AutoVariableSource::derived(int id) {
    Matrix& value = cache[id - AutoModelViewMatrix];
    if (valid & bit(id)) return value;
    switch (id) {
    case AutoModelViewMatrix:
        // Multiplies view by model, so the model transform is applied first.
        multiplyMatrices(view, model, value);
        break;
    case AutoViewProjectionMatrix:
        multiplyMatrices(projection, view, value);
        break;
    case AutoModelViewProjectionMatrix:
        // Built from the three sources directly rather than from the cached model-view.
        value = projection * view * model;
        break;
    case AutoInverseModelMatrix:
        value = rigidInverse(model);
        break;
    case AutoInverseViewMatrix:
        value = rigidInverse(view);
        break;
    case AutoInverseProjectionMatrix:
        invertMatrix(projection, value); // a singular projection keeps the previous value
        break;
    case AutoInverseModelViewMatrix:
        // Going through derived caches the model-view too, so a later request for it costs
        // nothing.
        value = rigidInverse(derived(AutoModelViewMatrix));
        break;
    case AutoInverseViewProjectionMatrix:
        // Needs a general inverse, because a projection is not a rigid transform.
        invertMatrix(derived(AutoViewProjectionMatrix), value);
        break;
    case AutoInverseModelViewProjectionMatrix:
        invertMatrix(derived(AutoModelViewProjectionMatrix), value);
        break;
    }
    // setCamera clears every bit, and setTransform clears only the model-dependent ones.
    valid |= bit(id);
    return value;
}

// Returns the value type, or 0 for an unknown id. It reports the floats per item and the item
// count. data points at this source's fields, or at the skin and custom arrays it was given, so it
// reads whatever the latest set calls stored.
int AutoVariableSource::getValue(int id, int& elements, int& arrayCount, const void*& data) {
    if (id < 0 || id >= AutoVariableCount) return 0;
    int type = FloatValue;
    elements = 1;
    arrayCount = 1;
    switch (id) {
    case AutoTime:
        data = &time;
        break;
    case AutoFrameTime:
        data = &frameTime;
        break;
    case AutoModelMatrix:
    case AutoViewMatrix:
    case AutoProjectionMatrix:
        data = id == AutoModelMatrix ? model.m : id == AutoViewMatrix ? view.m : projection.m;
        type = MatrixValue;
        elements = 16;
        break;
    case AutoViewportSize:
        data = viewportSize;
        elements = 4;
        break;
    case AutoFarClip:
        data = &farClip;
        break;
    case AutoNearClip:
        data = &nearClip;
        break;
    case AutoCameraPosition:
        data = &cameraPosition.x;
        elements = 3;
        break;
    case AutoCameraDirection:
        data = &cameraDirection.x;
        elements = 3;
        break;
    case AutoSkinMatrices:
        data = skin;
        type = MatrixValue;
        elements = 16;
        arrayCount = skin ? skinCount : 0; // no matrices to read when the drawable gave none
        break;
    case AutoCustom:
        data = custom;
        elements = 4;
        break;
    // Every remaining id has a cache slot in derived.
    default: // the products and inverses
        data = derived(id).m;
        type = MatrixValue;
        elements = 16;
        break;
    }
    return type;
}

void AutoVariableSource::setTime(float newTime, float newFrameTime) {
    time = newTime;
    frameTime = newFrameTime;
}

void AutoVariableSource::setCamera(const Camera& camera) {
    projection = camera.getProjectionMatrix();
    view = camera.getViewMatrix();
    nearClip = camera.getNear();
    farClip = camera.getFar();
    cameraPosition = camera.getPosition();
    // Row 2 of the view matrix, which getViewMatrix fills with the camera's back axis. The value
    // is therefore the back vector, opposite to where the camera looks.
    cameraDirection = vec3(view.m[2], view.m[6], view.m[10]);
    // The view and projection both changed, so every cached product and inverse is stale.
    valid = 0;
    // The viewport the engine set is known without asking GL (which would wait on the driver).
    GLint viewport[4] = {};
    if (!GLState::getViewport(viewport)) {
        // Without a loaded glGetIntegerv, viewportSize keeps its previous values; the camera
        // fields above are still updated.
        if (!glGetIntegerv) return;
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    // Slots 2 and 3 hold width and height. For example, 1280x720 gives (1280, 720, 1/1280, 1/720).
    const float width = float(viewport[2]), height = float(viewport[3]);
    viewportSize[0] = width;
    viewportSize[1] = height;
    // A minimised window has no pixels: its reciprocals read 0 rather than infinity.
    viewportSize[2] = width > 0 ? 1 / width : 0;
    viewportSize[3] = height > 0 ? 1 / height : 0;
}

void AutoVariableSource::setTransform(const Matrix& matrix) {
    model = matrix;
    // Only the caches that involve model are dropped; the view-projection and the inverse view and
    // projection stay valid.
    valid &= ~modelDependent;
}

void AutoVariableSource::setSkinMatrices(int count, const Matrix* matrices, const int* indexMap) {
    // A negative count becomes 0.
    skinCount = count > 0 ? count : 0;
    // Without an index map, skin points straight at the caller's array, which must outlive its use
    // in getValue.
    if (!indexMap || !matrices) {
        skin = matrices;
        return;
    }
    // ownSkin only grows. Its contents are rewritten by the loop below, so a previous call's
    // matrices never show through.
    if (ownSkin.size() < size_t(skinCount)) ownSkin.assign(size_t(skinCount), Matrix());
    // Slot i takes matrices[indexMap[i]]. For example, indexMap {2, 0} with count 2 puts
    // matrices[2] first and matrices[0] second. Each entry must be a valid index into matrices.
    for (int i = 0; i < skinCount; ++i) ownSkin[i] = matrices[indexMap[i]];
    skin = ownSkin.data();
}

// A non-null values pointer must hold four floats and stay alive while the variable is read.
void AutoVariableSource::setCustom(const float* values) { custom = values ? values : zeros; }

} // namespace lumtar
