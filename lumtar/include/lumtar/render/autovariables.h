#pragma once
// Automatic shader variables: values a shader takes from the frame and the drawable being drawn
// rather than from its material. An AutoVariableSource holds the inputs (time, camera, model
// matrix, skinning matrices, a custom vector) and hands out each of the 21 values by its id.
//
// Each render state owns one: the scene pass sets time and camera once per frame, the render
// queue sets the model matrix and custom vector before each drawable, and a skinned drawable its
// skinning matrices before its material is bound. Products and inverses of the matrices are
// worked out on demand and cached until one of their inputs changes, so the view-projection
// matrix and the inverses of view and projection are computed once per frame however many
// drawables ask for them.
//
// Matrices are the engine's column-major Matrix; a product A x B applies B first.

#include "lumtar/core/math.h"

#include <cstdint>
#include <vector>

namespace lumtar {

class Camera;

// The value types of shader variables.
enum ShaderValueType : uint32_t {
    AutoValue = 0,
    FloatValue = 1,
    IntValue = 2,
    SamplerValue = 3,
    MatrixValue = 4,
};

// The ids of the automatic variables; the comment gives the value and how it is stored.
enum AutoVariable : int32_t {
    AutoTime = 0,                         // float
    AutoFrameTime,                        // float
    AutoModelMatrix,                      // M
    AutoViewMatrix,                       // V
    AutoProjectionMatrix,                 // P
    AutoModelViewMatrix,                  // V x M
    AutoViewProjectionMatrix,             // P x V
    AutoModelViewProjectionMatrix,        // P x V x M
    AutoInverseModelMatrix,               // rigid inverse of M
    AutoInverseViewMatrix,                // rigid inverse of V
    AutoInverseProjectionMatrix,          // general inverse of P
    AutoInverseModelViewMatrix,           // rigid inverse of V x M
    AutoInverseViewProjectionMatrix,      // general inverse of P x V
    AutoInverseModelViewProjectionMatrix, // general inverse of P x V x M
    AutoViewportSize,                     // 4 floats: width, height, 1 / width, 1 / height
    AutoFarClip,                          // float
    AutoNearClip,                         // float
    AutoCameraPosition,                   // 3 floats
    AutoCameraDirection,                  // 3 floats: the camera's back axis (row 2 of V)
    AutoSkinMatrices,                     // an array of matrices
    AutoCustom,                           // 4 floats
    AutoVariableCount
};

// The name shaders and material files use for an id ("modelviewprojection_matrix" ...); null
// outside 0 to 20.
const char* getAutoVariableName(int id);

class AutoVariableSource {
public:
    // Identity matrices, time 0, frame time 1/60, no skin, and zeros elsewhere (the viewport
    // size too, until setCamera reads it).
    AutoVariableSource();
    virtual ~AutoVariableSource() = default;
    AutoVariableSource(const AutoVariableSource&) = delete;
    AutoVariableSource& operator=(const AutoVariableSource&) = delete;

    // The value of an id: its type (FloatValue or MatrixValue), the floats per element, the
    // number of elements and a pointer to them, valid until the source next changes. Any other
    // id answers 0 and writes nothing.
    virtual int getValue(int id, int& elements, int& arrayCount, const void*& data);
    virtual void setTime(float time, float frameTime);
    // Projection, view, clip range, position and direction of the camera, and the viewport
    // now bound in GL.
    virtual void setCamera(const Camera& camera);
    // The model matrix of the drawable about to be drawn.
    virtual void setTransform(const Matrix& matrix);
    // The skinning matrices of the drawable about to be drawn. Without an index map the source
    // points at the caller's array, which must stay valid until the drawable is drawn; with one,
    // entry i is a copy of matrices[indexMap[i]].
    virtual void setSkinMatrices(int count, const Matrix* matrices, const int* indexMap);
    // Four floats the source points at; null reads as four zeros.
    virtual void setCustom(const float* values);
    virtual const char* getName(int id) const { return getAutoVariableName(id); }

    // Bit n is set while the cached value of id n is up to date (ids 5 to 13).
    uint32_t getValidBits() const { return valid; }

private:
    // The cached value of a derived id (5 to 13), computed first when out of date.
    const Matrix& derived(int id);

    Matrix projection, model, view;
    Matrix cache[AutoInverseModelViewProjectionMatrix - AutoModelViewMatrix + 1];
    uint32_t valid = 0;
    int32_t skinCount = 0;
    std::vector<Matrix> ownSkin;
    const Matrix* skin = nullptr;
    float nearClip = 0, farClip = 0;
    float time = 0, frameTime = 1.0f / 60.0f;
    float viewportSize[4] = {};
    vec3 cameraPosition;
    vec3 cameraDirection;
    const float* custom;
};

} // namespace lumtar
