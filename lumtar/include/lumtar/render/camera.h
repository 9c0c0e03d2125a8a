#pragma once
// Cameras: a projection, a position and an orientation, with the view matrix, the frustum planes
// for visibility tests and the conversions between world and window coordinates; and the two
// input-driven controllers, a free-flying first-person camera and one that orbits a target.
//
// Conventions: orientation angles are radians, the field of view is degrees. The orientation's
// columns 0, 1 and 2 are the camera's right, up and back axes in world space; the camera looks
// along -back. The projection changes only through the setters; the view-projection matrix and
// the planes only through updateFrustum, which the owner calls after moving the camera and
// before testing against it.
//
// Frustum tests take and return a plane mask: bit i + 1 selects plane i (left, right, bottom,
// top, near, far), so 126 tests all six. A test returns 0 when the object is outside, 1 when it
// is completely inside and otherwise the planes it still crosses, which a caller can pass down a
// hierarchy; a mask below 2 comes back unchanged without a test.
//
// Sections: projection matrices, Camera, CameraBase, FPSCamera, OrbitCamera.

#include "lumtar/animation/mesh.h"
#include "lumtar/core/math.h"

#include <cstdint>

namespace lumtar {

// ---- Projection matrices ----

// The standard orthographic matrix of the box left..right, bottom..top, -near..-far.
Matrix makeOrthographic(float left, float right, float bottom, float top, float nearClip, float farClip);
// A symmetric perspective with the full vertical field of view in degrees. An aspect of exactly 0
// prints "Error: Invalid camera aspect ratio" and the matrix is built all the same.
Matrix makePerspective(float fieldOfView, float aspect, float nearClip, float farClip);
// An asymmetric frustum given by the angles (radians) of its four sides from the view axis. With
// far not beyond near the far plane lies at infinity.
Matrix makeViewAngleProjection(float left, float right, float bottom, float top, float nearClip,
                               float farClip);

// A half line: origin + t x direction for t >= 0.
struct Ray {
    vec3 origin;
    vec3 direction;
};

// ---- Camera ----

class Camera {
public:
    enum Mode : int32_t { Orthographic = 0, Perspective = 1, ViewAngles = 2 };
    enum Axis : int32_t { Right = 0, Up = 1, Back = 2 };
    enum Plane : int32_t { LeftPlane = 0, RightPlane, BottomPlane, TopPlane, NearPlane, FarPlane };
    static constexpr int AllPlanes = 126;

    // Orthographic -1..1 on every axis at the origin; the projection stays identity until a
    // setter or updateProjection builds it.
    Camera() = default;
    // Orthographic over the pixels 0..width and 0..height, y upwards.
    Camera(float width, float height);
    Camera(float fieldOfView, float aspect, float nearClip, float farClip);
    // View angles (radians) of the four sides.
    Camera(float left, float right, float bottom, float top, float nearClip, float farClip);
    virtual ~Camera() = default;

    // ---- Projection ----
    void setPerspective(float fieldOfView, float aspect, float nearClip, float farClip);
    void setViewAngles(float left, float right, float bottom, float top, float nearClip, float farClip);
    // Centred on the view axis, y growing downwards (top is -height / 2).
    void setOrthographic(float width, float height, float nearClip, float farClip);
    // Pixels with the origin at the top left, y growing downwards; depth -1..1.
    void setPixelOrthographic(float width, float height);
    void setProjection(int mode, float left, float right, float top, float bottom, float nearClip,
                       float farClip, float fieldOfView, float aspect);
    void setClipRange(float nearClip, float farClip);
    void setFieldOfView(float degrees);
    void setAspect(float aspect);
    // Builds the projection from the mode and its values.
    void updateProjection();

    // ---- Placement ----
    // The orientation is the rotation of the quaternion (of any length).
    void setTransform(const vec3& position, const Quaternion& orientation);
    // Position from elements 12 to 14, axes from columns 0 to 2.
    void setFromMatrix(const Matrix& matrix);
    // Looks from eye at target with up as the up direction. Degenerate vectors are left as they
    // are instead of being divided by zero.
    void lookAt(const vec3& eye, const vec3& target, const vec3& up);
    // Looks along (sin yaw cos pitch, sin pitch, cos yaw cos pitch) with y up, then rolls.
    void setEulerAngles(float pitch, float yaw, float roll);
    // Turns the camera about one of its own axes.
    void rotate(int axis, float angle);
    void setPosition(const vec3& value) { position = value; }

    // The world-to-camera matrix: rows 0 to 2 are the right, up and back axes.
    virtual Matrix getViewMatrix() const;
    const Matrix& getProjectionMatrix() const { return projection; }
    const Matrix& getViewProjectionMatrix() const { return viewProjection; }
    const vec3& getPosition() const { return position; }
    const Matrix& getOrientation() const { return orientation; }
    vec3 getRight() const { return column(0); }
    vec3 getUp() const { return column(1); }
    vec3 getBack() const { return column(2); }
    // The direction the camera looks in (-back).
    vec3 getDirection() const { return -column(2); }
    int getMode() const { return mode; }
    float getFieldOfView() const { return fieldOfView; }
    float getAspect() const { return aspect; }
    float getNear() const { return nearClip; }
    float getFar() const { return farClip; }

    // ---- Frustum ----
    // view-projection = projection x view, and the six planes from it, normals inwards and of
    // unit length (a plane without a normal, such as the far plane at infinity, stays as it is).
    void updateFrustum();
    const vec4& getPlane(int index) const { return planes[index]; }
    const vec4* getPlanes() const { return planes; }
    int testPoint(const vec3& point, int mask = AllPlanes) const;
    int testSphere(const vec3& centre, float radius, int mask = AllPlanes) const;
    int testBox(const BoundingBox& box, int mask = AllPlanes) const;

    // ---- Window coordinates (viewport 0, 0, width, height; y from the bottom) ----
    // Window x, y and depth 0..1 of a world point; false when it lies in the eye plane.
    bool project(const vec3& point, int width, int height, vec3& window) const;
    // The world point at window x, y and depth; false when there is none.
    bool unproject(float x, float y, float depth, int width, int height, vec3& point) const;
    // From the camera position through the pixel at the far plane; the direction is of unit
    // length, or zero when the pixel cannot be unprojected.
    Ray getRay(int x, int y, int width, int height) const;

    int32_t mode = Orthographic;
    float fieldOfView = 0; // degrees, full vertical angle (perspective)
    float aspect = 0;      // width / height (perspective)
    // Extents (orthographic) or side angles in radians (view angles).
    float left = -1, right = 1, bottom = -1, top = 1;
    float nearClip = -1, farClip = 1;
    vec3 position;
    Matrix orientation; // columns: right, up, back
    Matrix projection;
    Matrix viewProjection;
    vec4 planes[6];

protected:
    vec3 column(int i) const {
        return {orientation.m[4 * i], orientation.m[4 * i + 1], orientation.m[4 * i + 2]};
    }
    void setColumn(int i, const vec3& v);
};

// ---- CameraBase: a camera driven by the input's actions ----

class CameraBase : public Camera {
public:
    // Input kinds the owner lets the camera use this update.
    enum InputKind : int32_t { KeyboardInput = 1, MouseInput = 2, WheelInput = 4, AllInput = 7 };
    // The slots of moveActions.
    enum MoveAction : int32_t { Forward = 0, Backward, MoveLeft, MoveRight, MoveUp, MoveDown };

    // An aspect of 0 is the window's width / height.
    CameraBase(float fieldOfView, float aspect, float nearClip, float farClip);

    // Move and turn speeds: world units and radians per unit of input.
    void setSpeed(float move, float turn);
    // 1 moves at once; below 1 the velocity builds up and decays by that fraction per update.
    void setSmoothing(float move, float turn);
    void setPitchLimits(float minimum, float maximum);
    // The world's up direction the controllers keep level with; a zero vector turns levelling off.
    void setUpAxis(const vec3& axis);
    // Action numbers; -1 for none.
    void setMoveActions(int forward, int back, int left, int right, int up, int down);
    // A mouse-look action of -1 looks with the mouse all the time.
    void setMouseActions(int mouseLook, int drag);
    // Actions whose values turn the camera (joystick axes); -1 for none.
    void setTurnActions(int yaw, int pitch);

    virtual void setEnabled(bool value) { enabled = value; }
    // Capturing remembers the pointer; releasing puts the pointer back there.
    virtual void setMouseCaptured(bool value);
    // One update of the controller, with the input kinds (InputKind bits) it may use.
    virtual void update(int allowed) = 0;

    bool isEnabled() const { return enabled; }
    bool isMouseCaptured() const { return mouseCaptured; }

    float moveSpeed = 10, turnSpeed = 0.004f;
    float moveSmoothing = 1, turnSmoothing = 1;
    bool enabled = true;
    bool mouseCaptured = false;
    Point capturedPointer;
    vec3 velocity; // camera axes (FPSCamera) or world axes (OrbitCamera)
    float yawVelocity = 0, pitchVelocity = 0;
    bool hasUpAxis = false;
    vec3 upAxis;
    float minimumPitch = -8, maximumPitch = 8;
    int32_t moveActions[6] = {0, 1, 2, 3, -1, -1};
    int32_t mouseLookAction = -1, dragAction = -1;
    int32_t yawAction = -1, pitchAction = -1;

protected:
    // The held move actions as -1, 0 or +1 along right, up and back.
    vec3 moveDirection() const;
    // Scales a velocity by (1 - smoothing) below 1, else zeroes it.
    static float decay(float smoothing) { return smoothing < 1 ? 1 - smoothing : 0; }
    // Puts a captured pointer that moved back to the middle of the window.
    void recentrePointer() const;
};

// ---- FPSCamera: free flight, first person ----

class FPSCamera : public CameraBase {
public:
    FPSCamera(float fieldOfView, float aspect, float nearClip, float farClip);
    // Moves with the keyboard in camera axes, turns with the mouse and the turn actions, then
    // keeps the pitch within its limits and the camera free of roll about the up axis.
    void update(int allowed) override;
};

// ---- OrbitCamera: circles a target ----

class OrbitCamera : public CameraBase {
public:
    // near and far are also the distance limits.
    OrbitCamera(float fieldOfView, float aspect, float nearClip, float farClip);
    // Zooms with the wheel, pans with the keyboard, drags along the drag plane and turns about
    // the target with the mouse and the turn actions.
    void update(int allowed) override;

    // Moves the camera with its target.
    void setTarget(const vec3& value);
    const vec3& getTarget() const { return target; }
    // Places the camera at the distance from the target, at yaw and pitch (clamped to the limits).
    void setOrbit(float yaw, float pitch, float distance);
    // Brings the camera within the distances from the target.
    void setDistanceLimits(float minimum, float maximum);
    // Dragging moves the camera and target so that the point grabbed stays under the pointer on
    // the plane normal . p = distance.
    void setDragPlane(float distance, const vec3& normal);
    void clearDragPlane() { dragNormal = vec3(); }
    float getDistance() const { return length(position - target); }

    vec3 target;
    float minimumDistance = 0, maximumDistance = 0;
    float zoomStep = 0.2f;
    float zoomSmoothing = 1;
    float pendingZoom = 0;
    float dragDistance = 0;
    vec3 dragNormal; // zero: no dragging
    vec3 dragAnchor; // zero: no drag under way

private:
    // The drag step; true when the drag takes the mouse from mouse look this update.
    bool drag(int allowed);
};

} // namespace lumtar
