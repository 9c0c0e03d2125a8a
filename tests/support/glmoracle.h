#pragma once
// glm as the oracle of the engine's math types: conversions and an element-wise matrix check.

#include "lumtar/core/math.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace lumtar::test {

inline glm::mat4 toGlm(const Matrix& m) { return glm::make_mat4(m.m); }
inline glm::quat toGlm(const Quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }
inline glm::vec3 toGlm(const vec3& v) { return glm::vec3(v.x, v.y, v.z); }

// Every element within the tolerance; a failure names the element.
inline void expectMatrixNear(const Matrix& actual, const glm::mat4& expected, float tolerance) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], e[i], tolerance) << "element " << i;
}

inline void expectVectorNear(const vec3& actual, const glm::vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

} // namespace lumtar::test
