// Cameras: projections, placement, the frustum, window coordinates, and the first-person and
// orbit controllers.
//
// Sections: projection matrices, Camera, CameraBase, FPSCamera, OrbitCamera.
#include "lumtar/render/camera.h"

#include "lumtar/core/game.h"
#include "lumtar/core/input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace lumtar {

namespace {
constexpr float Pi = std::numbers::pi_v<float>;
// Field of view is given in degrees. The Euler, orbit and view-angle arguments are already in
// radians.
constexpr float DegreesToRadians = 0.017453292f;
// Turn velocities below this are not applied.
constexpr float TurnThreshold = 1e-5f;
// A drag plane is grabbed, and followed, only when the pointer ray meets it at more than this
// cosine from edge-on; nearer edge-on the grabbed point would run off towards infinity.
constexpr float DragPlaneCosine = 0.1f;
} // namespace

// ---- Projection matrices -----------------------------------------------------------------------

Matrix makeOrthographic(float left, float right, float bottom, float top, float nearClip, float farClip) {
    Matrix m;
    // The glOrtho matrix in column-major order, with the translation in m[12] to m[14]. For
    // example, left 0 and right 800 give m[0] = 2/800 and m[12] = -1, so x = 0 maps to -1 and x =
    // 800 maps to 1.
    m[0] = 2 / (right - left);
    m[5] = 2 / (top - bottom);
    // Negated so that with the camera looking down -z, the near plane maps to -1 and the far plane
    // to +1.
    m[10] = -2 / (farClip - nearClip);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(farClip + nearClip) / (farClip - nearClip);
    return m;
}

Matrix makePerspective(float fieldOfView, float aspect, float nearClip, float farClip) {
    // A zero aspect is only reported; the matrix is still built with it.
    if (aspect == 0) std::printf("Error: Invalid camera aspect ratio\n");
    // f is the cotangent of half the field of view; for example, a 90-degree field gives f = 1.
    const float f = 1 / std::tan(fieldOfView * DegreesToRadians / 2);
    Matrix m;
    m[0] = f / aspect;
    m[5] = f;
    // m[11] = -1 copies -z into w. For example, near 1 and far 100 give m[10] = -101/99 and m[14]
    // = -200/99.
    m[10] = (farClip + nearClip) / (nearClip - farClip);
    m[11] = -1;
    m[14] = 2 * farClip * nearClip / (nearClip - farClip);
    m[15] = 0;
    return m;
}

// Each bound is an angle in radians from the view axis, with left and bottom usually negative.
// Their tangents are the frustum's extents at unit distance, so the frustum can be asymmetric.
Matrix makeViewAngleProjection(float left, float right, float bottom, float top, float nearClip,
                               float farClip) {
    const float tl = std::tan(left), tr = std::tan(right), tb = std::tan(bottom), tt = std::tan(top);
    Matrix m;
    m[0] = 2 / (tr - tl);
    m[5] = 2 / (tt - tb);
    m[8] = (tr + tl) / (tr - tl);
    m[9] = (tt + tb) / (tt - tb);
    m[11] = -1;
    m[15] = 0;
    // The finite form divides by farClip - nearClip, so it is used only when that difference is
    // positive.
    if (farClip > nearClip) {
        m[10] = -(farClip + nearClip) / (farClip - nearClip);
        m[14] = -2 * farClip * nearClip / (farClip - nearClip);
    } else {
        m[10] = -1;
        m[14] = -(farClip + nearClip);
    }
    return m;
}

// ---- Camera ------------------------------------------------------------------------------------

Camera::Camera(float width, float height) : left(0), right(width), bottom(0), top(height) {
    updateProjection();
}

Camera::Camera(float fieldOfView, float aspect, float nearClip, float farClip) {
    setPerspective(fieldOfView, aspect, nearClip, farClip);
}

Camera::Camera(float left, float right, float bottom, float top, float nearClip, float farClip) {
    setViewAngles(left, right, bottom, top, nearClip, farClip);
}

void Camera::setPerspective(float fov, float aspectRatio, float nearValue, float farValue) {
    // A perspective projection has no extents, so zeros are passed for them.
    setProjection(Perspective, 0, 0, 0, 0, nearValue, farValue, fov, aspectRatio);
}

void Camera::setViewAngles(float l, float r, float b, float t, float nearValue, float farValue) {
    // setProjection takes top before bottom, which is why t is passed ahead of b here.
    setProjection(ViewAngles, l, r, t, b, nearValue, farValue, 0, 0);
}

void Camera::setOrthographic(float width, float height, float nearValue, float farValue) {
    // The extents are centred on the view axis; for example, width 10 gives left -5 and right 5.
    setProjection(Orthographic, -width / 2, width / 2, -height / 2, height / 2, nearValue, farValue, 0, 0);
}

void Camera::setPixelOrthographic(float width, float height) {
    // Passing the current fieldOfView and aspect keeps them, so a later perspective setting can be
    // rebuilt from them. The result is one unit per pixel with the origin at the bottom left and
    // depth from -1 to 1.
    setProjection(Orthographic, 0, width, 0, height, -1, 1, fieldOfView, aspect);
}

// Every projection setter routes through here: all parameters are stored, then the matrix is
// rebuilt.
void Camera::setProjection(int newMode, float l, float r, float t, float b, float nearValue, float farValue,
                           float fov, float aspectRatio) {
    mode = newMode;
    left = l;
    right = r;
    top = t;
    bottom = b;
    nearClip = nearValue;
    farClip = farValue;
    fieldOfView = fov;
    aspect = aspectRatio;
    updateProjection();
}

void Camera::setClipRange(float nearValue, float farValue) {
    nearClip = nearValue;
    farClip = farValue;
    updateProjection();
}

void Camera::setFieldOfView(float degrees) {
    fieldOfView = degrees;
    updateProjection();
}

void Camera::setAspect(float aspectRatio) {
    aspect = aspectRatio;
    updateProjection();
}

// A mode other than these three leaves the projection matrix as it was.
void Camera::updateProjection() {
    switch (mode) {
    case Orthographic:
        projection = makeOrthographic(left, right, bottom, top, nearClip, farClip);
        break;
    case Perspective:
        projection = makePerspective(fieldOfView, aspect, nearClip, farClip);
        break;
    case ViewAngles:
        projection = makeViewAngleProjection(left, right, bottom, top, nearClip, farClip);
        break;
    default:
        break;
    }
}

// Writes column i of the orientation's upper 3x3, which is where column() reads the camera axes
// from.
void Camera::setColumn(int i, const vec3& v) {
    orientation.m[4 * i] = v.x;
    orientation.m[4 * i + 1] = v.y;
    orientation.m[4 * i + 2] = v.z;
}

void Camera::setTransform(const vec3& newPosition, const Quaternion& rotation) {
    position = newPosition;
    orientation = Matrix::rotation(rotation);
}

void Camera::setFromMatrix(const Matrix& matrix) {
    position = matrix.getTranslation();
    orientation = Matrix();
    // The first three columns are copied without normalising, so any scale in matrix stays in the
    // axes.
    for (int i = 0; i < 3; ++i) setColumn(i, {matrix.m[4 * i], matrix.m[4 * i + 1], matrix.m[4 * i + 2]});
}

void Camera::lookAt(const vec3& eye, const vec3& target, const vec3& up) {
    position = eye;
    // back points from the target to the eye, so the camera looks along -back. up must not be
    // parallel to it, or the cross product is zero.
    const vec3 back = normalise(eye - target);
    const vec3 right = normalise(cross(normalise(up), back));
    setColumn(Right, right);
    setColumn(Up, normalise(cross(back, right)));
    setColumn(Back, back);
}

void Camera::setEulerAngles(float pitch, float yaw, float roll) {
    // Yaw 0 and pitch 0 give direction (0, 0, 1); positive pitch raises the direction towards +y.
    const vec3 direction(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    lookAt(position, position + direction, vec3(0, 1, 0));
    // The roll turns about the back axis after lookAt has levelled the camera.
    if (roll != 0) rotate(Back, roll);
}

// The axis after the chosen one turns in the plane it spans with the one after that; the third is
// then made square to both.
void Camera::rotate(int axis, float angle) {
    // Axes outside 0 to 2 are ignored.
    if (axis < 0 || axis > 2) return;
    const int next = (axis + 1) % 3, last = (axis + 2) % 3;
    const float c = std::cos(angle), s = std::sin(angle);
    // For axis Up, next is Back and last is Right, so Back becomes Back·cos + Right·sin, and a
    // quarter turn makes Back the old Right. For axis Right the sine term is subtracted, so Up
    // turns towards -Back.
    const vec3 turned =
        axis == Right ? column(next) * c - column(last) * s : column(next) * c + column(last) * s;
    setColumn(next, normalise(turned));
    // Rebuilding last from the other two keeps the three axes perpendicular as rounding
    // accumulates.
    setColumn(last, cross(column(axis), column(next)));
}

// Inverse of the camera's rigid transform: the axes become rows, and the translation is minus
// their dot products with position. For example, a camera at (0, 0, 5) with unrotated axes gets
// m[14] = -5.
Matrix Camera::getViewMatrix() const {
    const vec3 r = getRight(), u = getUp(), b = getBack();
    Matrix view;
    for (int i = 0; i < 3; ++i) {
        view.m[4 * i] = r[i];
        view.m[4 * i + 1] = u[i];
        view.m[4 * i + 2] = b[i];
    }
    view.m[12] = -dot(r, position);
    view.m[13] = -dot(u, position);
    view.m[14] = -dot(b, position);
    return view;
}

// The test functions read the planes stored here, so this must run after the camera or projection
// changes.
void Camera::updateFrustum() {
    multiplyMatrices(projection, getViewMatrix(), viewProjection);
    const float* m = viewProjection.m;
    // The matrix is column-major, so row r is made of elements r, 4+r, 8+r and 12+r.
    auto row = [m](int r) { return vec4(m[r], m[4 + r], m[8 + r], m[12 + r]); };
    const vec4 w = row(3);
    planes[LeftPlane] = w + row(0);
    planes[RightPlane] = w - row(0);
    planes[BottomPlane] = w + row(1);
    planes[TopPlane] = w - row(1);
    planes[NearPlane] = w + row(2);
    planes[FarPlane] = w - row(2);
    for (vec4& plane : planes) {
        const float len = length(plane.xyz());
        // Normalised so that distanceTo gives world units, which testSphere compares against a
        // radius.
        if (len > 0) plane = plane * (1 / len);
    }
}

namespace {
float distanceTo(const vec4& plane, const vec3& point) { return dot(plane.xyz(), point) + plane.w; }
// Plane i uses bit i+1. Bit value 1 means inside every plane, 0 means outside, and any value of 2
// or more lists the planes still to test. All six planes together are 126.
int planeBit(int plane) { return 2 << plane; }
} // namespace

int Camera::testPoint(const vec3& point, int mask) const {
    // The results 0 and 1 are final, so a parent's answer passes straight to its children.
    if (mask < 2) return mask;
    for (int i = 0; i < 6; ++i)
        if ((mask & planeBit(i)) && distanceTo(planes[i], point) < 0) return 0;
    return 1;
}

int Camera::testSphere(const vec3& centre, float radius, int mask) const {
    if (mask < 2) return mask;
    for (int i = 0; i < 6; ++i) {
        if (!(mask & planeBit(i))) continue;
        const float d = distanceTo(planes[i], centre);
        // For example, with radius 2, d = -2 rejects the sphere, d = 3 drops the plane from the
        // mask, and d = 0.5 keeps it.
        if (d <= -radius) return 0;
        if (d >= radius) mask &= ~planeBit(i);
    }
    // Returns 1 once no planes are left to test; otherwise returns the planes the sphere
    // straddles.
    return mask < 2 ? 1 : mask;
}

int Camera::testBox(const BoundingBox& box, int mask) const {
    if (mask < 2) return mask;
    for (int i = 0; i < 6; ++i) {
        if (!(mask & planeBit(i))) continue;
        const vec4& p = planes[i];
        // along is the corner furthest in the plane's normal direction and against is the nearest.
        // If even along is behind the plane, the box is outside; if against is in front, the box
        // is inside that plane.
        const vec3 along(p.x >= 0 ? box.max.x : box.min.x, p.y >= 0 ? box.max.y : box.min.y,
                         p.z >= 0 ? box.max.z : box.min.z);
        const vec3 against(p.x >= 0 ? box.min.x : box.max.x, p.y >= 0 ? box.min.y : box.max.y,
                           p.z >= 0 ? box.min.z : box.max.z);
        if (distanceTo(p, along) <= 0) return 0;
        if (distanceTo(p, against) > 0) mask &= ~planeBit(i);
    }
    return mask < 2 ? 1 : mask;
}

bool Camera::project(const vec3& point, int width, int height, vec3& window) const {
    const int32_t viewport[4] = {0, 0, width, height};
    return lumtar::project(point.x, point.y, point.z, getViewMatrix(), projection, viewport, window);
}

bool Camera::unproject(float x, float y, float depth, int width, int height, vec3& point) const {
    const int32_t viewport[4] = {0, 0, width, height};
    return lumtar::unproject(x, y, depth, getViewMatrix(), projection, viewport, point);
}

// Builds a ray from the camera through the pixel's point on the far plane, at depth 1. The
// direction stays zero when unprojecting fails.
Ray Camera::getRay(int x, int y, int width, int height) const {
    Ray ray{position, vec3()};
    vec3 far;
    if (unproject(float(x), float(y), 1, width, height, far)) ray.direction = normalise(far - position);
    return ray;
}

// ---- CameraBase --------------------------------------------------------------------------------

namespace {
// The window's width / height; 0 while there is no window to ask.
float windowAspect() {
    // For example, a 1920x1080 window gives 1.777.
    const int height = Game::getHeight();
    return height > 0 ? float(Game::getWidth()) / float(height) : 0.0f;
}
} // namespace

CameraBase::CameraBase(float fov, float aspectRatio, float nearValue, float farValue)
    : Camera(fov, aspectRatio == 0 ? windowAspect() : aspectRatio, nearValue, farValue) {}

void CameraBase::setSpeed(float move, float turn) {
    moveSpeed = move;
    turnSpeed = turn;
}

void CameraBase::setSmoothing(float move, float turn) {
    moveSmoothing = move;
    turnSmoothing = turn;
}

void CameraBase::setPitchLimits(float minimum, float maximum) {
    minimumPitch = minimum;
    maximumPitch = maximum;
}

void CameraBase::setUpAxis(const vec3& axis) {
    // A zero axis turns off levelling, and the hasUpAxis flag keeps the normalised zero from being
    // used.
    hasUpAxis = length(axis) > 0;
    upAxis = normalise(axis);
}

void CameraBase::setMoveActions(int forward, int back, int leftAction, int rightAction, int up, int down) {
    // moveDirection reads this array through the Forward to MoveDown indices, so this order has to
    // stay in step with them.
    const int32_t actions[6] = {forward, back, leftAction, rightAction, up, down};
    std::copy(actions, actions + 6, moveActions);
}

void CameraBase::setMouseActions(int mouseLook, int drag) {
    mouseLookAction = mouseLook;
    dragAction = drag;
}

void CameraBase::setTurnActions(int yaw, int pitch) {
    yawAction = yaw;
    pitchAction = pitch;
}

void CameraBase::setMouseCaptured(bool value) {
    // A call that changes nothing returns here, so the saved pointer is taken only when capture
    // begins.
    if (value == mouseCaptured) return;
    mouseCaptured = value;
    Input* input = Game::input;
    if (!input) return;
    if (value)
        capturedPointer = Point(input->mouse->x, input->mouse->y);
    else
        input->warpMouse(capturedPointer.x, capturedPointer.y);
}

vec3 CameraBase::moveDirection() const {
    const Input* input = Game::input;
    vec3 direction;
    if (!input) return direction;
    auto held = [input, this](int action) { return input->isActionDown(moveActions[action]); };
    // Later checks win: holding forward and back together gives z = 1. Components are not
    // normalised, so a diagonal move is longer than a straight one.
    if (held(Forward)) direction.z = -1;
    if (held(Backward)) direction.z = 1;
    if (held(MoveLeft)) direction.x = -1;
    if (held(MoveRight)) direction.x = 1;
    if (held(MoveUp)) direction.y = 1;
    if (held(MoveDown)) direction.y = -1;
    return direction;
}

void CameraBase::recentrePointer() const {
    Input* input = Game::input;
    // Warps only after motion, so a still pointer causes no warp. A moving one never drifts to the
    // window edge while captured.
    if (mouseCaptured && input && (input->mouse->dx || input->mouse->dy))
        input->warpMouse(Game::getWidth() / 2, Game::getHeight() / 2);
}

// ---- FPSCamera ---------------------------------------------------------------------------------

FPSCamera::FPSCamera(float fov, float aspectRatio, float nearValue, float farValue)
    : CameraBase(fov, aspectRatio, nearValue, farValue) {
    setUpAxis(vec3(0, 1, 0));
}

// allowed is a mask of the input kinds this frame may use.
void FPSCamera::update(int allowed) {
    if (!enabled) return;
    const Input* input = Game::input;

    if (allowed & KeyboardInput) {
        // velocity is kept in camera axes (x right, y up, z back) and decays each frame after it
        // is applied.
        velocity += moveDirection() * (moveSpeed * moveSmoothing);
        position += getRight() * velocity.x + getUp() * velocity.y + getBack() * velocity.z;
        velocity *= decay(moveSmoothing);
    }

    float yawInput = 0, pitchInput = 0;
    if (input) {
        yawInput = input->getActionValue(yawAction);
        pitchInput = input->getActionValue(pitchAction);
        // A mouse-look action of -1 means the mouse always turns the camera; otherwise it turns
        // only while that action is held.
        if ((allowed & MouseInput) && (mouseLookAction == -1 || input->isActionDown(mouseLookAction))) {
            yawInput -= float(input->mouse->dx) * turnSpeed;
            pitchInput -= float(input->mouse->dy) * turnSpeed;
        }
    }
    yawVelocity += yawInput * turnSmoothing;
    pitchVelocity += pitchInput * turnSmoothing;
    // Yaw is applied before pitch, each about the camera's current axis.
    if (std::fabs(yawVelocity) > TurnThreshold) rotate(Up, yawVelocity);
    if (std::fabs(pitchVelocity) > TurnThreshold) rotate(Right, pitchVelocity);
    yawVelocity *= decay(turnSmoothing);
    pitchVelocity *= decay(turnSmoothing);

    // Keep the pitch within its limits and the right axis level, measuring the pitch from the
    // level direction s (back projected onto the plane of the up axis).
    if (hasUpAxis) {
        vec3 back = getBack();
        const vec3 s = cross(getRight(), upAxis);
        const float c = dot(s, back);
        // The clamps keep acos inside its domain when rounding pushes c past ±1. For example, back
        // = (0, sin 30°, cos 30°) gives 30°, negated to -30° because back leans towards the up
        // axis.
        float angle = c > 1 ? 0 : c < -1 ? Pi : std::acos(c);
        if (dot(back, upAxis) > 0) angle = -angle;
        if (angle < minimumPitch || angle > maximumPitch) {
            angle = std::clamp(angle, minimumPitch, maximumPitch);
            // Rebuilds back from the clamped angle within the plane of s and the up axis, so -30°
            // gives s·cos 30° + up·sin 30° again.
            back = s * std::cos(angle) - upAxis * std::sin(angle);
        }
        // Flips the up vector past the vertical, so lookAt does not snap the camera back upright.
        const vec3 up = dot(s, back) > 0 ? upAxis : -upAxis; // upside down past the vertical
        // lookAt recomputes Right from the up axis, which removes any roll the rotations
        // accumulated.
        lookAt(position, position - back, up);
    }

    recentrePointer();
}

// ---- OrbitCamera -------------------------------------------------------------------------------

OrbitCamera::OrbitCamera(float fov, float aspectRatio, float nearValue, float farValue)
    : CameraBase(fov, aspectRatio, nearValue, farValue) {
    setUpAxis(vec3(0, 1, 0));
    // The distance limits start as the clip range, and the position moves onto a limit if it lies
    // outside.
    setDistanceLimits(nearValue, farValue);
    moveSpeed = 0.04f;
    turnSpeed = 0.004f;
}

void OrbitCamera::setTarget(const vec3& value) {
    // Moves the position by the same amount, so the offset from the target is kept.
    position += value - target;
    target = value;
}

void OrbitCamera::setOrbit(float yaw, float pitch, float distance) {
    pitch = std::clamp(pitch, minimumPitch, maximumPitch);
    // f is the fraction of a full turn reached, measured from -π. A pitch of 0 gives 0.5, which is
    // upright. A pitch of 2 radians gives about 0.82, which is over the top, so up is flipped.
    const float turns = (pitch + Pi) / (2 * Pi);
    const float f = turns - std::floor(turns);
    const float upSign = f < 0.25f || f > 0.75f ? -1.0f : 1.0f; // over the top
    const vec3 eye =
        target +
        vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)) * distance;
    lookAt(eye, target, upAxis * upSign);
}

void OrbitCamera::setDistanceLimits(float minimum, float maximum) {
    minimumDistance = minimum;
    maximumDistance = maximum;
    const vec3 offset = position - target;
    const float squared = dot(offset, offset);
    // Compares squared lengths to avoid a square root, then places the camera on the violated
    // limit along its current back axis.
    if (squared < minimum * minimum)
        position = target + getBack() * minimum;
    else if (squared > maximum * maximum)
        position = target + getBack() * maximum;
}

// The plane holds the points p where dot(normal, p) equals distance. A zero normal disables
// dragging.
void OrbitCamera::setDragPlane(float distance, const vec3& normal) {
    dragDistance = distance;
    dragNormal = normal;
}

// Returns true while a grab is being held.
bool OrbitCamera::drag(int allowed) {
    const Input* input = Game::input;
    if (!input || dragNormal == vec3()) return false;
    auto pointerRay = [this, input] {
        return getRay(input->mouse->x, input->mouse->y, Game::getWidth(), Game::getHeight());
    };

    if ((allowed & MouseInput) && input->isActionPressed(dragAction)) {
        const Ray ray = pointerRay();
        const float along = dot(dragNormal, ray.direction);
        if (std::fabs(along) <= DragPlaneCosine) return false;
        // For example, plane y = 0, a camera at y = 10 and a ray straight down give along = -1 and
        // t = 10, so the anchor is at y = 0. A t of 0 or less means the plane is behind the
        // camera.
        const float t = (dragDistance - dot(dragNormal, ray.origin)) / along;
        if (t <= 0) return false;
        dragAnchor = ray.origin + ray.direction * t;
        return true;
    }
    if (!input->isActionDown(dragAction)) {
        // Releasing clears the anchor; the zero vector stands for no grab.
        dragAnchor = vec3();
        return false;
    }
    if (dragAnchor == vec3()) return false;

    // Move camera and target so that the anchor is under the pointer again.
    const Ray ray = pointerRay();
    const float along = dot(dragNormal, ray.direction);
    if (std::fabs(along) > DragPlaneCosine) {
        // Moving the camera and target by delta brings the plane point under the pointer back to
        // the anchor.
        const float t = (dragDistance - dot(dragNormal, position)) / along;
        if (t > 0) {
            const vec3 delta = dragAnchor - (ray.origin + ray.direction * t);
            position += delta;
            target += delta;
            // velocity keeps a smoothed copy of the drag motion, which update goes on applying and
            // decaying after release.
            velocity = delta * moveSmoothing + velocity * (1 - moveSmoothing);
        }
    }
    return true;
}

// Runs in this order: zoom, pan, drag, then turning.
void OrbitCamera::update(int allowed) {
    const Input* input = Game::input;
    float distance = getDistance();

    // Zoom: the wheel moves the goal distance, which the camera then eases towards.
    if ((allowed & WheelInput) && input) {
        // Past 100 notches either way the goal is at a limit long since.
        const int notches = int(std::clamp(input->mouse->wheel, -100.0f, 100.0f));
        if (notches != 0) {
            // The goal starts from the current distance plus any zoom still pending, and each
            // notch scales it by (1 - zoomStep) or (1 + zoomStep). For example, with a step of
            // 0.1, a distance of 10 and 2 notches, the goal is 8.1 and the pending zoom is -1.9.
            float goal = distance + pendingZoom;
            for (int i = 0; i < notches; ++i) goal *= 1 - zoomStep;
            for (int i = 0; i < -notches; ++i) goal *= 1 + zoomStep;
            goal = std::max(std::min(goal, maximumDistance), minimumDistance);
            pendingZoom = goal - distance;
        }
    }
    if (pendingZoom != 0) {
        const float goal = distance + pendingZoom;
        // Moves zoomSmoothing of the remaining zoom each frame. For example, 0.2 of -1.9 gives
        // 9.62, leaving -1.52 pending.
        const float next = distance + zoomSmoothing * pendingZoom;
        position = target + getBack() * next;
        pendingZoom = goal - next;
        // Small remainders snap to 0 so the easing ends.
        if (std::fabs(pendingZoom) < 0.001f) pendingZoom = 0;
        distance = next;
    }

    // Pan: keys move camera and target along the level axes, faster further out.
    if (allowed & KeyboardInput) {
        vec3 direction = moveDirection();
        // When the camera is upside down, the pan is reversed so keys still follow the screen.
        if (dot(getUp(), upAxis) < 0) direction = -direction;
        const vec3 side = normalise(cross(upAxis, getBack()));
        const vec3 levelBack = cross(side, upAxis);
        // side and levelBack are perpendicular to the up axis, so panning stays level. Scaling by
        // distance makes panning faster further out.
        velocity += (side * direction.x + upAxis * direction.y + levelBack * direction.z) *
                    (moveSpeed * moveSmoothing * distance);
    }
    target += velocity;
    position += velocity;
    velocity *= decay(moveSmoothing);

    // drag runs only when enabled, and while it holds the pointer the mouse does not turn the
    // camera.
    const bool dragging = enabled && drag(allowed);

    if (enabled && !dragging && input && (allowed & MouseInput) &&
        (mouseLookAction == -1 || input->isActionDown(mouseLookAction))) {
        yawVelocity += float(input->mouse->dx) * turnSpeed * turnSmoothing;
        pitchVelocity += float(input->mouse->dy) * turnSpeed * turnSmoothing;
        recentrePointer();
    }
    if (input) {
        // -1 means no action is bound.
        if (yawAction != -1) yawVelocity += input->getActionValue(yawAction);
        if (pitchAction != -1) pitchVelocity += input->getActionValue(pitchAction);
    }
    // Returning early skips the decay, but both velocities are zero then, so nothing is lost.
    if (yawVelocity == 0 && pitchVelocity == 0) return;

    if (hasUpAxis) {
        const vec3 back = getBack();
        // Recovers yaw and pitch from back, matching the eye formula used in setOrbit.
        float yaw = std::atan2(back.x, back.z);
        float pitch = std::asin(std::clamp(back.y, -1.0f, 1.0f));
        // For example, back.y = 0.8 with the camera upside down gives pitch π - 0.927 = 2.21, so
        // the pitch keeps growing past the vertical instead of jumping.
        if (getUp().y < 0) { // upside down: the same direction seen over the top
            pitch = Pi - pitch;
            yaw += Pi;
        }
        pitch = std::clamp(pitch + pitchVelocity, minimumPitch, maximumPitch);
        // Wraps a pitch above π into the negative range.
        if (pitch > Pi) pitch -= 2 * Pi;
        yaw += yawVelocity;
        // Outside (-π/2, π/2) the camera is over the top, so the up vector is flipped.
        const float upSign = pitch > -Pi / 2 && pitch < Pi / 2 ? 1.0f : -1.0f;
        const vec3 eye =
            target + vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)) *
                         distance;
        lookAt(eye, target, upAxis * upSign);
    } else {
        if (std::fabs(yawVelocity) > TurnThreshold) rotate(Up, yawVelocity);
        if (std::fabs(pitchVelocity) > TurnThreshold) rotate(Right, pitchVelocity);
        // Without an up axis, the camera turns freely and then sits at the same distance along its
        // new back axis.
        position = target + getBack() * distance;
    }
    yawVelocity *= decay(turnSmoothing);
    pitchVelocity *= decay(turnSmoothing);
}

} // namespace lumtar
