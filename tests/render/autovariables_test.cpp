// Automatic shader variables: names, values against glm, caching and the skinning matrices.
#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "support/glmoracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

using namespace lumtar;
using lumtar::test::expectMatrixNear;
using lumtar::test::toGlm;

namespace {

// Every field starts at -1 or null, so a field that getValue did not write stands out.
struct Value {
    int type = -1, elements = -1, count = -1;
    const float* data = nullptr;
};

// Collects getValue's out parameters and its returned type into one Value, with the data pointer
// already cast to floats.
Value valueOf(AutoVariableSource& source, int id) {
    Value v;
    const void* data = nullptr;
    v.type = source.getValue(id, v.elements, v.count, data);
    v.data = static_cast<const float*>(data);
    return v;
}

// Records a failure when the id is not a matrix. A null data pointer gives a default Matrix
// instead of being read.
Matrix matrixOf(AutoVariableSource& source, int id) {
    const Value v = valueOf(source, id);
    EXPECT_EQ(v.type, MatrixValue) << id;
    return v.data ? Matrix(v.data) : Matrix();
}

} // namespace

TEST(AutoVariables, NamesInIdOrder) {
    const char* expected[] = {"time",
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
                              "custom"};
    // The list has to be exactly AutoVariableCount names long, which is 21, or the test does not
    // compile. A variable added to the source without a name added here stops the build.
    static_assert(std::size(expected) == AutoVariableCount);
    AutoVariableSource source;
    for (int id = 0; id < AutoVariableCount; ++id) {
        EXPECT_STREQ(getAutoVariableName(id), expected[id]);
        EXPECT_STREQ(source.getName(id), expected[id]);
    }
    // 21 is the first id past the table and -1 is below it; both have no name.
    EXPECT_EQ(getAutoVariableName(21), nullptr);
    EXPECT_EQ(getAutoVariableName(-1), nullptr);
    EXPECT_EQ(source.getName(21), nullptr);
}

// With no camera, time or transform set, the frame time is 1/60 and every other single value is
// zero.
TEST(AutoVariables, DefaultsBeforeAnythingIsSet) {
    AutoVariableSource source;
    struct Case {
        int id, type, elements;
        std::vector<float> value;
    } cases[] = {
        {AutoTime, FloatValue, 1, {0}},
        {AutoFrameTime, FloatValue, 1, {1.0f / 60}},
        {AutoViewportSize, FloatValue, 4, {0, 0, 0, 0}},
        {AutoFarClip, FloatValue, 1, {0}},
        {AutoNearClip, FloatValue, 1, {0}},
        {AutoCameraPosition, FloatValue, 3, {0, 0, 0}},
        {AutoCameraDirection, FloatValue, 3, {0, 0, 0}},
        {AutoCustom, FloatValue, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(getAutoVariableName(c.id));
        const Value v = valueOf(source, c.id);
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.elements, c.elements);
        EXPECT_EQ(v.count, 1);
        ASSERT_NE(v.data, nullptr);
        EXPECT_EQ(std::vector<float>(v.data, v.data + c.elements), c.value);
    }
    // All twelve matrix ids, from the model matrix to the inverse model-view-projection, equal a
    // default Matrix before any transform or camera is given.
    for (int id = AutoModelMatrix; id <= AutoInverseModelViewProjectionMatrix; ++id)
        EXPECT_EQ(matrixOf(source, id), Matrix()) << getAutoVariableName(id);
    // No skin matrices have been set yet, so there are none to read.
    const Value skin = valueOf(source, AutoSkinMatrices);
    EXPECT_EQ(skin.type, MatrixValue);
    EXPECT_EQ(skin.count, 0);

    // An id outside the table answers 0 and writes nothing.
    int elements = 7, count = 7;
    // The out parameters are given values in advance, so any write to them by a rejected id would
    // show.
    const void* data = &elements;
    EXPECT_EQ(source.getValue(21, elements, count, data), 0);
    EXPECT_EQ(source.getValue(-1, elements, count, data), 0);
    EXPECT_EQ(elements, 7);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(data, &elements);
}

// The expected matrices are composed in glm with column vectors, so the model-view is V times M
// and the full product is P times V times M.
TEST(AutoVariables, MatricesAndCameraValuesMatchGlm) {
    Camera camera(75, 1.5f, 0.25f, 400);
    camera.lookAt({3, 5, 9}, {0, 1, 0}, {0, 1, 0});
    const Quaternion rotation = normalise(Quaternion(0.9f, 0.2f, -0.3f, 0.1f));
    const Matrix model = Matrix::fromTransform({-2, 1, 4}, rotation, {1, 1, 1});

    AutoVariableSource source;
    source.setCamera(camera);
    source.setTransform(model);
    source.setTime(12.5f, 0.02f);

    const glm::mat4 M = toGlm(model), V = toGlm(camera.getViewMatrix()),
                    P = toGlm(camera.getProjectionMatrix());
    const glm::mat4 expected[] = {M,
                                  V,
                                  P,
                                  V * M,
                                  P * V,
                                  P * V * M,
                                  glm::inverse(M),
                                  glm::inverse(V),
                                  glm::inverse(P),
                                  glm::inverse(V * M),
                                  glm::inverse(P * V),
                                  glm::inverse(P * V * M)};
    // The matrix ids are contiguous and follow the order of `expected`, which is why the expected
    // matrix is indexed by id minus AutoModelMatrix.
    for (int id = AutoModelMatrix; id <= AutoInverseModelViewProjectionMatrix; ++id) {
        SCOPED_TRACE(getAutoVariableName(id));
        const Value v = valueOf(source, id);
        EXPECT_EQ(v.elements, 16);
        EXPECT_EQ(v.count, 1);
        const glm::mat4& e = expected[id - AutoModelMatrix];
        // The tolerance grows with the largest entry of the expected matrix and is never below 1
        // times 2e-5. An entry of 400, the far clip, allows 0.008.
        float largest = 1;
        for (int i = 0; i < 16; ++i) largest = std::max(largest, std::fabs(glm::value_ptr(e)[i]));
        expectMatrixNear(matrixOf(source, id), e, 2e-5f * largest);
    }

    // Time and the clip planes are stored as given, so they compare exactly.
    EXPECT_EQ(*valueOf(source, AutoTime).data, 12.5f);
    EXPECT_EQ(*valueOf(source, AutoFrameTime).data, 0.02f);
    EXPECT_EQ(*valueOf(source, AutoNearClip).data, 0.25f);
    EXPECT_EQ(*valueOf(source, AutoFarClip).data, 400);
    const float* position = valueOf(source, AutoCameraPosition).data;
    EXPECT_EQ(vec3(position[0], position[1], position[2]), vec3(3, 5, 9));
    // The camera's back axis: the opposite of where it looks.
    const float* direction = valueOf(source, AutoCameraDirection).data;
    EXPECT_EQ(vec3(direction[0], direction[1], direction[2]), camera.getBack());
}

// The inverse model matrix is built without a general inversion: it uses the transpose of the
// upper 3x3 and a negated, rotated translation.
TEST(AutoVariables, InverseModelIsRigid) {
    const Quaternion rotation = normalise(Quaternion(0.6f, -0.2f, 0.7f, 0.3f));
    AutoVariableSource source;

    // Rotation and translation: the exact inverse.
    const Matrix rigid = Matrix::fromTransform({5, -3, 2}, rotation, {1, 1, 1});
    source.setTransform(rigid);
    // With unit scale the transpose of the rotation is its inverse, so the result matches glm's
    // inverse.
    expectMatrixNear(matrixOf(source, AutoInverseModelMatrix), glm::inverse(toGlm(rigid)), 1e-5f);

    // With a scale: the transposed upper 3x3, and its product with the translation negated.
    const Matrix scaled = Matrix::fromTransform({5, -3, 2}, rotation, {2, 3, 0.5f});
    source.setTransform(scaled);
    // The expected matrix is built the same rigid way from the scaled model. Its last column is
    // minus the transposed 3x3 times the position 5, -3, 2.
    glm::mat3 upper = glm::transpose(glm::mat3(toGlm(scaled)));
    glm::mat4 expected(upper);
    expected[3] = glm::vec4(-(upper * glm::vec3(5, -3, 2)), 1);
    expectMatrixNear(matrixOf(source, AutoInverseModelMatrix), expected, 1e-5f);
}

// One bit per id, 1 shifted left by the id, marks a derived value that is cached.
TEST(AutoVariables, DerivedValuesAreCachedUntilTheirInputsChange) {
    Camera camera(60, 1, 1, 100);
    camera.lookAt({0, 2, 8}, {0, 0, 0}, {0, 1, 0});
    AutoVariableSource source;
    source.setCamera(camera);
    source.setTransform(Matrix::translation({1, 0, 0}));

    const Value first = valueOf(source, AutoModelViewProjectionMatrix);
    valueOf(source, AutoViewProjectionMatrix);
    valueOf(source, AutoInverseViewMatrix);
    const uint32_t mvp = 1u << AutoModelViewProjectionMatrix, vp = 1u << AutoViewProjectionMatrix,
                   inverseView = 1u << AutoInverseViewMatrix;
    // Exactly the three ids that were asked for carry a bit.
    EXPECT_EQ(source.getValidBits(), mvp | vp | inverseView);
    const Value second = valueOf(source, AutoModelViewProjectionMatrix);
    // A second read hands back the same storage as the first.
    EXPECT_EQ(second.data, first.data);

    // A new model matrix clears only what depends on it.
    const Matrix moved = Matrix::translation({0, 0, -3});
    source.setTransform(moved);
    // The view-projection and the inverse view do not use the model matrix, so they keep their
    // bits; only the model-view-projection loses its bit.
    EXPECT_EQ(source.getValidBits(), vp | inverseView);
    const glm::mat4 expected =
        toGlm(camera.getProjectionMatrix()) * toGlm(camera.getViewMatrix()) * toGlm(moved);
    // Both values are worked out again from the new model matrix after their bits were cleared.
    expectMatrixNear(matrixOf(source, AutoModelViewProjectionMatrix), expected, 1e-5f);
    // The inverse of the model-view comes from an up-to-date model-view.
    expectMatrixNear(matrixOf(source, AutoInverseModelViewMatrix),
                     glm::inverse(toGlm(camera.getViewMatrix()) * toGlm(moved)), 1e-5f);

    // A new camera clears everything.
    source.setCamera(camera);
    // setCamera clears every bit even when it is given the same camera.
    EXPECT_EQ(source.getValidBits(), 0u);
}

TEST(AutoVariables, SkinMatricesAndCustom) {
    Matrix bones[6];
    for (int i = 0; i < 6; ++i) bones[i] = Matrix::translation({float(i), 0, 0});
    AutoVariableSource source;

    // Without a map the caller's array itself.
    source.setSkinMatrices(4, bones, nullptr);
    Value skin = valueOf(source, AutoSkinMatrices);
    // The pointer points into the caller's array, so the bones have to stay alive for as long as
    // the value is read.
    EXPECT_EQ(skin.data, bones[0].m);
    EXPECT_EQ(skin.count, 4);
    EXPECT_EQ(skin.elements, 16);

    // With a map, copies of the mapped bones in a buffer of the source's own.
    const int three[] = {5, 0, 2};
    source.setSkinMatrices(3, bones, three);
    skin = valueOf(source, AutoSkinMatrices);
    EXPECT_EQ(skin.count, 3);
    ASSERT_NE(skin.data, nullptr);
    EXPECT_NE(skin.data, bones[0].m);
    // Slot i holds bone map[i]: slot 0 holds bone 5, a translation of 5 along x, and slot 1 holds
    // bone 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Matrix(skin.data + 16 * i), bones[three[i]]) << i;
    // A map may repeat a bone and may be longer than the one before; the buffer then holds five
    // copies.
    const int five[] = {1, 1, 4, 3, 0};
    source.setSkinMatrices(5, bones, five);
    skin = valueOf(source, AutoSkinMatrices);
    EXPECT_EQ(skin.count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Matrix(skin.data + 16 * i), bones[five[i]]) << i;

    // No matrices: nothing to read.
    source.setSkinMatrices(8, nullptr, nullptr);
    // A null matrix array gives a count of 0, whatever count was passed in.
    EXPECT_EQ(valueOf(source, AutoSkinMatrices).count, 0);

    const float values[4] = {1, 2, 3, 4};
    source.setCustom(values);
    // The custom values are not copied; the caller's pointer is handed back as it is.
    EXPECT_EQ(valueOf(source, AutoCustom).data, values);
    // A null pointer makes the source fall back to four zeros of its own.
    source.setCustom(nullptr);
    const float* zero = valueOf(source, AutoCustom).data;
    EXPECT_EQ(std::vector<float>(zero, zero + 4), std::vector<float>(4, 0.0f));
}
