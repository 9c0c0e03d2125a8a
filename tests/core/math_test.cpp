// Math types and matrix operations, checked against glm on random inputs.

#include "lumtar/core/math.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <random>

using namespace lumtar;

namespace {

// Fixed seed 12345, so every run draws the same inputs. Each test builds its own Random, so a
// test's inputs do not depend on which tests ran before it.
struct Random {
    std::mt19937 engine{12345};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    // All 16 elements are drawn from [-2, 2]. Such matrices can be close to singular, which is why
    // InverseMatchesGlm filters them by determinant.
    Matrix matrix() {
        Matrix m;
        for (float& v : m.m) v = uniform(-2, 2);
        return m;
    }
    // The four components are drawn from [-1, 1] and then normalised, giving the unit quaternions
    // that the glm comparisons and the conjugate round trip below rely on.
    Quaternion unitQuaternion() {
        return normalise(Quaternion(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
    }
};

// make_mat4 reads the 16 floats in glm's column-major order with no reordering. Matching glm's
// products and translations below therefore also pins Matrix::m to that same layout.
glm::mat4 toGlm(const Matrix& m) { return glm::make_mat4(m.m); }
// glm's quaternion constructor takes w first, so the components are reordered here rather than
// copied by position.
glm::quat toGlm(const Quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }

// Uses an absolute tolerance per element and names the failing index. It suits these tests because
// the inputs stay within a few units.
void expectMatrixNear(const Matrix& actual, const glm::mat4& expected, float tolerance) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], e[i], tolerance) << "element " << i;
}

// Unlike a default Matrix, which the tests treat as the identity (Matrix() * m == m), every
// element is set. filled(0) and filled(1) are both singular.
Matrix filled(float v) {
    Matrix m;
    for (float& x : m.m) x = v;
    return m;
}

} // namespace

// Checks product order (a * b as in glm) and aliasing. The results written into an operand must
// equal r exactly, not just nearly, so multiplyMatrices must read both operands whole before
// writing any output element.
TEST(Math, ProductMatchesGlmAndMayAliasAnOperand) {
    Random random;
    for (int i = 0; i < 200; ++i) {
        Matrix a = random.matrix(), b = random.matrix();
        glm::mat4 expected = toGlm(a) * toGlm(b);
        Matrix r;
        multiplyMatrices(a, b, r);
        expectMatrixNear(r, expected, 1e-5f);

        Matrix left = a, right = b, both = a;
        multiplyMatrices(left, b, left);
        multiplyMatrices(a, right, right);
        multiplyMatrices(both, both, both);
        EXPECT_EQ(left, r);
        EXPECT_EQ(right, r);
        expectMatrixNear(both, toGlm(a) * toGlm(a), 1e-5f);
    }
}

// Translation lives in the column that multiplies w. The point (1, 2, 3, 1) moves to (11, 22, 33,
// 1), while the direction with w = 0 is left as it was.
TEST(Math, IdentityAndTranslation) {
    Random random;
    Matrix m = random.matrix();
    EXPECT_EQ(Matrix() * m, m);
    EXPECT_EQ(m * Matrix(), m);
    vec4 moved = Matrix::translation(vec3(10, 20, 30)) * vec4(1, 2, 3, 1);
    EXPECT_EQ(moved, vec4(11, 22, 33, 1));
    vec4 direction = Matrix::translation(vec3(10, 20, 30)) * vec4(1, 2, 3, 0);
    EXPECT_EQ(direction, vec4(1, 2, 3, 0));
}

TEST(Math, TransformVectorMatchesGlm) {
    Random random;
    for (int i = 0; i < 200; ++i) {
        Matrix m = random.matrix();
        // w is random rather than 0 or 1, so the fourth column of m takes part in every
        // comparison.
        vec4 v(random.uniform(-5, 5), random.uniform(-5, 5), random.uniform(-5, 5), random.uniform(-1, 1));
        glm::vec4 e = toGlm(m) * glm::vec4(v.x, v.y, v.z, v.w);
        vec4 r = transformVector(m, v);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(r[k], e[k], 1e-5f);
        // pe is not divided by its w, yet p must equal its first three components. This shows that
        // transformPoint applies the full matrix with w = 1 and does no perspective divide, and
        // that transformDirection uses w = 0.
        vec3 p = m.transformPoint(v.xyz());
        vec3 d = m.transformDirection(v.xyz());
        vec4 pe = transformVector(m, vec4(v.xyz(), 1)), de = transformVector(m, vec4(v.xyz(), 0));
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(p[k], pe[k]);
            EXPECT_FLOAT_EQ(d[k], de[k]);
        }
    }
}

TEST(Math, InverseMatchesGlm) {
    Random random;
    int checked = 0;
    for (int i = 0; i < 500; ++i) {
        Matrix m = random.matrix();
        glm::mat4 g = toGlm(m);
        // Roughly, a small determinant makes glm and invertMatrix disagree by more than the
        // tolerance through rounding alone. Skipped cases are counted out below.
        if (std::fabs(glm::determinant(g)) < 0.5f) continue; // keep to well-conditioned inputs
        Matrix inverse;
        ASSERT_TRUE(invertMatrix(m, inverse));
        expectMatrixNear(inverse, glm::inverse(g), 2e-3f);
        // The product must come back within 1e-4 of the identity, which is tighter than the 2e-3
        // element tolerance against glm. Both the result and its use as an inverse are checked.
        expectMatrixNear(m * inverse, glm::mat4(1.0f), 1e-4f);
        ++checked;
    }
    // Requires over 100 of the 500 draws to pass the filter, so the test cannot pass by skipping
    // everything.
    EXPECT_GT(checked, 100);
}

TEST(Math, InverseOfSpecialMatrices) {
    Matrix translation = Matrix::translation(vec3(3, -4, 5));
    Matrix inverse;
    ASSERT_TRUE(invertMatrix(translation, inverse));
    // Negating the translation inverts it exactly, with no rounding, hence EXPECT_EQ.
    EXPECT_EQ(inverse, Matrix::translation(vec3(-3, 4, -5)));

    // The first column's top entry is 0: inverted through the choice of another pivot row.
    const float cyclic[16] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    // In column-major order, element 0 is 0 and element 1 is 1. A permutation matrix is
    // orthogonal, so its inverse equals its transpose exactly.
    Matrix permutation(cyclic);
    ASSERT_TRUE(invertMatrix(permutation, inverse));
    EXPECT_EQ(inverse, permutation.transposed());

    // The output may be the input.
    Matrix self = translation;
    // Inverting in place must still give the exact result, so the input has to be fully read
    // before the output is written.
    ASSERT_TRUE(invertMatrix(self, self));
    EXPECT_EQ(self, Matrix::translation(vec3(-3, 4, -5)));
}

TEST(Math, SingularInverseLeavesOutputUnchanged) {
    Matrix zeroColumn;
    // Zeroes column 1 (elements 4 to 7) of the identity.
    zeroColumn[4] = zeroColumn[5] = zeroColumn[6] = zeroColumn[7] = 0;
    Matrix equalRows = Random().matrix();
    // In column-major order, element 4c + r is row r of column c. Copying row 0 over row 2 in
    // every column makes two rows equal.
    for (int c = 0; c < 4; ++c) equalRows[4 * c + 2] = equalRows[4 * c];
    Matrix rank3;
    // Zeroes the z scale of the identity, leaving rank 3.
    rank3[10] = 0;
    const struct {
        const char* name;
        Matrix m;
    } cases[] = {{"all zeros", filled(0)},
                 {"zero column", zeroColumn},
                 {"equal rows", equalRows},
                 {"flat scale", rank3},
                 {"all ones", filled(1)}};
    for (const auto& c : cases) {
        // The output is prefilled with 7s and must come back untouched for every singular case, so
        // invertMatrix writes only when it succeeds.
        Matrix out = filled(7);
        EXPECT_FALSE(invertMatrix(c.m, out)) << c.name;
        EXPECT_EQ(out, filled(7)) << c.name;
    }
}

TEST(Math, ProjectAndUnprojectMatchGlm) {
    // The viewport origin (10, 20) is not zero, so both directions must apply the offset as well
    // as the size.
    const int32_t viewport[4] = {10, 20, 640, 480};
    const glm::vec4 glmViewport(10, 20, 640, 480);
    glm::mat4 view = glm::lookAt(glm::vec3(3, 4, 10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
    const struct {
        const char* name;
        glm::mat4 projection;
    } cameras[] = {
        {"perspective", glm::perspective(glm::radians(60.0f), 640.0f / 480.0f, 0.5f, 100.0f)},
        {"frustum", glm::frustum(-0.3f, 0.5f, -0.2f, 0.4f, 1.0f, 50.0f)},
        {"orthographic", glm::ortho(-8.0f, 8.0f, -6.0f, 6.0f, -20.0f, 40.0f)},
    };
    Random random;
    for (const auto& camera : cameras) {
        // Matrices are built from glm's float pointers, relying on the same column-major layout as
        // toGlm.
        Matrix modelView(glm::value_ptr(view)), projection(glm::value_ptr(camera.projection));
        for (int i = 0; i < 100; ++i) {
            glm::vec3 object(random.uniform(-3, 3), random.uniform(-2, 4), random.uniform(-3, 3));
            glm::vec3 expected = glm::project(object, view, camera.projection, glmViewport);
            vec3 window;
            ASSERT_TRUE(project(object.x, object.y, object.z, modelView, projection, viewport, window));
            EXPECT_NEAR(window.x, expected.x, 2e-3f) << camera.name;
            EXPECT_NEAR(window.y, expected.y, 2e-3f) << camera.name;
            // Depth spans only [0, 1] while x and y are scaled to hundreds of pixels. The same
            // relative error therefore gets a much tighter absolute tolerance in z.
            EXPECT_NEAR(window.z, expected.z, 1e-5f) << camera.name;

            vec3 back;
            ASSERT_TRUE(unproject(window.x, window.y, window.z, modelView, projection, viewport, back));
            glm::vec3 glmBack = glm::unProject(expected, view, camera.projection, glmViewport);
            for (int k = 0; k < 3; ++k) {
                // The round trip goes through a depth divide and an inverse, so it gets a looser
                // tolerance than the forward projection.
                EXPECT_NEAR(back[k], object[k], 2e-2f) << camera.name;
                EXPECT_NEAR(back[k], glmBack[k], 2e-2f) << camera.name;
            }
        }
    }
}

// With an identity model-view, eye z is the input z. The perspective maps -2 (near) to depth 0 and
// -50 (far) to 1. The orthographic near = -1, far = 9 puts the near plane at z = +1 and the far
// plane at -9. z = 0 then lands at (0 - (-1)) / (9 - (-1)) = 0.1. The origin always projects to
// the viewport centre (400, 300).
TEST(Math, ProjectionDepthRunsFromNearToFar) {
    const int32_t viewport[4] = {0, 0, 800, 600};
    Matrix identity;
    Matrix perspective(glm::value_ptr(glm::perspective(1.0f, 4.0f / 3.0f, 2.0f, 50.0f)));
    Matrix orthographic(glm::value_ptr(glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 9.0f)));
    const struct {
        const char* name;
        const Matrix& projection;
        float eyeZ, depth;
    } cases[] = {{"perspective near", perspective, -2, 0},
                 {"perspective far", perspective, -50, 1},
                 {"orthographic near", orthographic, 1, 0},
                 {"orthographic far", orthographic, -9, 1},
                 {"orthographic eye plane", orthographic, 0, 0.1f}};
    for (const auto& c : cases) {
        vec3 window;
        ASSERT_TRUE(project(0, 0, c.eyeZ, identity, c.projection, viewport, window)) << c.name;
        EXPECT_NEAR(window.z, c.depth, 1e-5f) << c.name;
        EXPECT_FLOAT_EQ(window.x, 400) << c.name;
        EXPECT_FLOAT_EQ(window.y, 300) << c.name;
    }
}

TEST(Math, ProjectionFailuresLeaveResultUnchanged) {
    const int32_t viewport[4] = {0, 0, 800, 600};
    const int32_t minimised[4] = {0, 0, 0, 0};
    Matrix identity;
    Matrix perspective(glm::value_ptr(glm::perspective(1.0f, 4.0f / 3.0f, 2.0f, 50.0f)));
    vec3 result(7, 8, 9);
    // A perspective gives clip w = -z, which is 0 in the eye plane, so there is no divide to
    // perform.
    EXPECT_FALSE(project(1, 2, 0, identity, perspective, viewport, result)) << "point in the eye plane";
    // A zero-sized viewport cannot be mapped back to normalised coordinates.
    EXPECT_FALSE(unproject(400, 300, 0.5f, identity, perspective, minimised, result)) << "zero viewport";
    // filled(0) as model-view makes the combined matrix singular, so it cannot be inverted.
    EXPECT_FALSE(unproject(400, 300, 0.5f, filled(0), perspective, viewport, result)) << "singular";
    // A point at infinity: a perspective inverse maps this window point to w = 0.
    Matrix flat; // swaps z and w
    flat[10] = flat[15] = 0;
    flat[11] = flat[14] = 1;
    // The flat matrix is its own inverse. The window centre at depth 0.5 maps to (0, 0, 0, 1), and
    // flat takes that to (0, 0, 1, 0), which has w = 0.
    EXPECT_FALSE(unproject(400, 300, 0.5f, identity, flat, viewport, result)) << "w is 0";
    // Checked once, after all four failures, so none of them wrote to result.
    EXPECT_EQ(result, vec3(7, 8, 9));
}

TEST(Math, QuaternionProductAndRotationMatchGlm) {
    Random random;
    for (int i = 0; i < 200; ++i) {
        Quaternion a = random.unitQuaternion(), b = random.unitQuaternion();
        glm::quat expected = toGlm(a) * toGlm(b);
        Quaternion r = a * b;
        EXPECT_NEAR(r.w, expected.w, 1e-6f);
        EXPECT_NEAR(r.x, expected.x, 1e-6f);
        EXPECT_NEAR(r.y, expected.y, 1e-6f);
        EXPECT_NEAR(r.z, expected.z, 1e-6f);

        vec3 v(random.uniform(-3, 3), random.uniform(-3, 3), random.uniform(-3, 3));
        glm::vec3 rotated = toGlm(a) * glm::vec3(v.x, v.y, v.z);
        // Three routes to the same rotation: rotate(), the rotation matrix applied to a direction,
        // and the conjugate undoing the rotation of a unit quaternion.
        vec3 mine = rotate(a, v);
        vec3 byMatrix = Matrix::rotation(a).transformDirection(v);
        vec3 back = rotate(a.conjugate(), mine);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(mine[k], rotated[k], 1e-5f);
            EXPECT_NEAR(byMatrix[k], rotated[k], 1e-5f);
            EXPECT_NEAR(back[k], v[k], 1e-5f);
        }
        // A quaternion that is not of unit length gives the same pure rotation.
        expectMatrixNear(Matrix::rotation(a * 3.0f), glm::mat4_cast(toGlm(a)), 1e-5f);
    }
    // The default quaternion is the identity rotation (w = 1), and its matrix is exactly the
    // default Matrix.
    EXPECT_EQ(Matrix::rotation(Quaternion()), Matrix());
    EXPECT_EQ(Quaternion().w, 1.0f);
}

TEST(Math, SlerpIsPlainSphericalWithoutShorterArcFlip) {
    Random random;
    for (int i = 0; i < 200; ++i) {
        Quaternion a = random.unitQuaternion(), b = random.unitQuaternion();
        // Near-parallel pairs are skipped. There the sin(angle) divisor turns tiny rounding
        // differences between the two implementations into large ones.
        if (std::fabs(dot(a, b)) > 0.99f) continue;
        float t = random.uniform(0, 1);
        // glm::mix is the spherical formula without the sign flip that glm::slerp applies.
        glm::quat expected = glm::mix(toGlm(a), toGlm(b), t);
        Quaternion r = slerp(a, b, t);
        EXPECT_NEAR(r.w, expected.w, 1e-4f);
        EXPECT_NEAR(r.x, expected.x, 1e-4f);
        EXPECT_NEAR(r.y, expected.y, 1e-4f);
        EXPECT_NEAR(r.z, expected.z, 1e-4f);
    }
    // Opposite hemispheres: the long way round, passing through (0, 0, 0, 1) at the middle
    // instead of the short way through the identity.
    Quaternion a = Quaternion::fromAxisAngle(vec3(0, 0, 1), 0.2f);
    // a = (w cos 0.1, z sin 0.1) and b = (w -cos 0.1, z sin 0.1), so dot(a, b) is negative.
    // Without a flip, the normalised midpoint of a + b is (0, 0, 0, 1), which is a half turn about
    // z.
    Quaternion b = -Quaternion::fromAxisAngle(vec3(0, 0, 1), -0.2f);
    Quaternion mid = slerp(a, b, 0.5f);
    EXPECT_NEAR(mid.w, 0, 1e-5f);
    EXPECT_NEAR(std::fabs(mid.z), 1, 1e-5f);
    // Equal rotations: linear weights, no division by sin(0).
    Quaternion same = slerp(a, a, 0.3f);
    EXPECT_NEAR(same.w, a.w, 1e-6f);
    EXPECT_NEAR(same.z, a.z, 1e-6f);
    // Quarter turn halves to an eighth turn.
    Quaternion half = slerp(Quaternion(), Quaternion::fromAxisAngle(vec3(0, 0, 1), 1.5707964f), 0.5f);
    Quaternion eighth = Quaternion::fromAxisAngle(vec3(0, 0, 1), 0.7853982f);
    EXPECT_NEAR(half.w, eighth.w, 1e-6f);
    EXPECT_NEAR(half.z, eighth.z, 1e-6f);
}

TEST(Math, TransformMatrixScalesColumnsAndTranslates) {
    Quaternion q = Quaternion::fromAxisAngle(normalise(vec3(1, 2, 3)), 0.7f);
    // The expected order is T * R * S. Scale acts first, so the rotation's columns are scaled by
    // 2, 3 and 4 before the translation is added.
    Matrix m = Matrix::fromTransform(vec3(4, 5, 6), q, vec3(2, 3, 4));
    glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6)) * glm::mat4_cast(toGlm(q)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 4));
    expectMatrixNear(m, expected, 1e-5f);
}

// The packed layout is alpha, red, green, blue from the top byte down. The cases are consistent
// with truncation, not rounding: 0.5 * 255 = 127.5 gives 0x7f, 0.999 * 255 = 254.7 gives 0xfe, and
// 0.25 * 255 = 63.75 gives 0x3f.
TEST(Math, ColourPacking) {
    const struct {
        Colour colour;
        uint32_t packed;
    } cases[] = {
        {Colour(1, 0, 0, 1), 0xffff0000u},    {Colour(0, 1, 0, 0), 0x0000ff00u},
        {Colour(0, 0, 1, 0.5f), 0x7f0000ffu}, {Colour(0.999f, 0.5f, 0.25f, 1), 0xfffe7f3fu},
        {Colour(2, -1, 0, 1), 0xffff0000u}, // out of range: clamped, never spilling into alpha
    };
    for (const auto& c : cases) EXPECT_EQ(c.colour.packed(), c.packed) << std::hex << c.packed;
    // 0x80ff4000 unpacks to a = 128, r = 255, g = 64, b = 0, each divided by 255. Packing that
    // again restores the same bits.
    Colour back = Colour::fromPacked(0x80ff4000u);
    EXPECT_EQ(back, Colour(1, 64 / 255.0f, 0, 128 / 255.0f));
    EXPECT_EQ(back.packed(), 0x80ff4000u);
}

TEST(Math, VectorBasics) {
    EXPECT_EQ(cross(vec3(1, 0, 0), vec3(0, 1, 0)), vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(dot(vec3(1, 2, 3), vec3(4, 5, 6)), 32);
    EXPECT_FLOAT_EQ(length(vec3(3, 4, 12)), 13);
    // Normalising a zero vector gives zero rather than NaN.
    EXPECT_EQ(normalise(vec3(0, 0, 0)), vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(length(normalise(vec3(1, 1, 1))), 1);
    EXPECT_EQ(Point(1, 2) + Point(3, 4), Point(4, 6));
    EXPECT_EQ(vec2(1, 2) * 2.0f - vec2(1, 1), vec2(1, 3));
}
