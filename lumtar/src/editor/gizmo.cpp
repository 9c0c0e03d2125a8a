// editor::Gizmo: the shared line shapes and material, the handle frame and the gimbal of rings,
// the hit tests, picking and dragging, and drawing.
//
// Notation of the comments: P is the rotation of the parent's world matrix, C the gizmo's world
// centre (the parent's matrix applied to the position), F the frame the handles are laid out in,
// and "size" the handle length in world units from the last draw.

#include "lumtar/editor/gizmo.h"

#include "lumtar/animation/skeleton.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderstate.h"
#include "lumtar/render/shader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace editor {

using lumtar::Matrix;
using lumtar::Quaternion;
using lumtar::vec3;

namespace {

constexpr float Pi = 3.14159265f;
constexpr float LineWidth = 1.5f;
// How far along the ray the stand-in point lies when the ray misses a ring's plane.
constexpr float FarPoint = 100000;
// Radians per pixel of the free rotation.
constexpr float FreeTurn = 0.01f;

const vec3 unitAxes[3] = {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)};

// ---- Shared shapes and material -------------------------------------------------------------

enum Shape : int { Arrow = 0, Box = 1, Ring = 2 };
constexpr int RingCircle = 43; // the circle of the ring shape without its arrowhead

// Records a shape's buffer into a vertex array it keeps; never drawn itself.
class ShapeArray : public lumtar::Drawable {
public:
    void draw(lumtar::RenderState&) override {}
    void record(lumtar::HardwareVertexBuffer* buffer) { bindBuffer(buffer); }
};

struct Shared {
    lumtar::HardwareVertexBuffer* buffers[3] = {};
    ShapeArray arrays[3];
    std::unique_ptr<lumtar::Material> material;
    int counts[3] = {};
};

// Made by the first gizmo and kept for the life of the process: gizmos come and go with the
// selection, and the shapes and material are the same for all of them.
Shared* shared = nullptr;

void addShape(Shape shape, const float* points, int count) {
    auto* buffer = new lumtar::HardwareVertexBuffer();
    buffer->addReference();
    buffer->format.addAttribute(lumtar::VertexAttribute::Position, 2, 0u);
    buffer->vertexSize = 2 * sizeof(float);
    buffer->vertexCount = count;
    auto* data = static_cast<float*>(buffer->allocate(int64_t(count) * 2 * int64_t(sizeof(float))));
    std::copy(points, points + 2 * count, data);
    buffer->createBuffer();
    shared->buffers[shape] = buffer;
    shared->counts[shape] = count;
    shared->arrays[shape].record(buffer);
}

void buildShapes() {
    if (shared) return;
    shared = new Shared();
    const float arrow[] = {0, 0, 0, 0.9f, 0.05f, 0.9f, 0, 1, -0.05f, 0.9f, 0, 0.9f};
    const float box[] = {0, 0, 0, 0.9f, 0.05f, 0.9f, 0.05f, 1, -0.05f, 1, -0.05f, 0.9f, 0, 0.9f};
    float ring[46 * 2];
    for (int k = 0; k < RingCircle; ++k) {
        const float a = float(k) * 0.14959966f;
        ring[2 * k] = std::sin(a);
        ring[2 * k + 1] = std::cos(a);
    }
    const float head[] = {0.06f, 0.9f, -0.06f, 0.9f, 0, 1};
    std::copy(head, head + 6, ring + 2 * RingCircle);
    addShape(Arrow, arrow, 6);
    addShape(Box, box, 7);
    addShape(Ring, ring, 46);
}

const char* const vertexSource = "#version 130\nin vec4 vertex;\nuniform mat4 transform;\nvoid main() { "
                                 "gl_Position=transform * vertex; }\n";
const char* const fragmentSource =
    "#version 130\nuniform vec4 colour;\nout vec4 fragment;\nvoid main() { fragment = colour; }\n";

lumtar::Material* gizmoMaterial() {
    if (shared->material) return shared->material.get();
    shared->material = std::make_unique<lumtar::Material>();
    lumtar::Pass* pass = shared->material->addPass("default");
    auto shader = std::make_shared<lumtar::Shader>();
    shader->adopt(new lumtar::ShaderPart(lumtar::ShaderPart::Vertex, vertexSource));
    shader->adopt(new lumtar::ShaderPart(lumtar::ShaderPart::Fragment, fragmentSource));
    shader->bindAttribute("vertex", 0);
    pass->setShader(shader);
    pass->getVariables().setAuto("transform", lumtar::AutoModelViewProjectionMatrix);
    pass->getVariables().setVec4("colour", 1, 1, 1, 1);
    pass->state.depth = lumtar::PassState::DepthAlways;
    pass->blend = lumtar::BlendState(lumtar::BlendAlpha);
    pass->compile();
    return shared->material.get();
}

// Wide lines only as wide as the context draws them.
float lineWidth(float width) {
    static float range[2] = {0, 0};
    if (range[1] <= 0) {
        lumtar::glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
        if (range[1] <= 0) range[0] = range[1] = 1;
    }
    return std::clamp(width, range[0], range[1]);
}

// ---- Rotations ------------------------------------------------------------------------------

// The rotation of a matrix's upper 3 x 3, its columns brought to unit length first so that a
// scaled matrix gives a unit quaternion.
Quaternion rotationOf(const Matrix& m) {
    Matrix r;
    for (int c = 0; c < 3; ++c) {
        const vec3 column = lumtar::normalise(vec3(m[4 * c], m[4 * c + 1], m[4 * c + 2]));
        r[4 * c] = column.x, r[4 * c + 1] = column.y, r[4 * c + 2] = column.z;
    }
    return lumtar::matrixRotation(r);
}

Quaternion aboutZ(float angle) { return Quaternion::fromAxisAngle(unitAxes[2], angle); }

// The gimbal: ring 1 turns by yaw about the frame's y axis, ring 2 rides on it and turns by pitch,
// ring 3 is the relative orientation itself. With rel the identity the rings lie in the frame's
// x-z, y-z and x-y planes.
void gimbal(const Quaternion& rel, Quaternion rings[3]) {
    const vec3 z = lumtar::rotate(rel, unitAxes[2]);
    const vec3 y = lumtar::rotate(rel, unitAxes[1]);
    float yaw = std::atan2(z.z, z.x) - Pi / 2;
    float pitch = -std::atan2(z.y, std::sqrt(z.x * z.x + z.z * z.z)) - Pi / 2;
    if (y.y < 0) {
        yaw -= Pi;
        pitch = 2 * Pi - pitch;
    }
    rings[0] = Quaternion(0.70710677f, 0.70710677f, 0, 0) * aboutZ(yaw);
    rings[1] = rings[0] * Quaternion(0.5f, 0.5f, 0.5f, 0.5f) * aboutZ(pitch);
    rings[2] = rel;
}

float ringRadius(int ring, float size) { return (1 - 0.05f * float(ring)) * size; }

// The rotation of a matrix whose columns are the axes of q scaled by s, with the translation t.
Matrix placed(const Quaternion& q, float s, const vec3& t) {
    Matrix m = Matrix::rotation(q);
    for (int i = 0; i < 12; ++i)
        if (i % 4 != 3) m[i] *= s;
    m[12] = t.x, m[13] = t.y, m[14] = t.z;
    return m;
}

Matrix fromColumns(const vec3& x, const vec3& y, const vec3& z, const vec3& t) {
    Matrix m;
    const vec3 columns[4] = {x, y, z, t};
    for (int c = 0; c < 4; ++c)
        m[4 * c] = columns[c].x, m[4 * c + 1] = columns[c].y, m[4 * c + 2] = columns[c].z;
    return m;
}

// The camera-facing ring's frame, for drawing: z towards the camera, x level where it can be.
Matrix facingRing(const lumtar::Camera& camera, const vec3& centre, float radius) {
    const vec3 z = camera.getBack();
    const vec3 h = std::fabs(z.y) <= 0.8f ? unitAxes[1] : unitAxes[0];
    const vec3 r = lumtar::normalise(lumtar::cross(h, z));
    return fromColumns(r * radius, lumtar::cross(z, r) * radius, z * radius, centre);
}

// ---- Hit tests ------------------------------------------------------------------------------

// Where the ray meets the plane of the ring (orientation q, normal its z axis): the ray parameter
// and the angle of that point on the ring, from the ring's x axis towards its y axis. With a
// window tolerance the ring point must lie that close to the pointer; without one a ray that
// misses the plane still answers, from a far point along it.
bool ringHit(const Gizmo::Ray& ray, const vec3& centre, const Quaternion& q, float radius, float tolerance,
             float& t, float& angle) {
    const bool windowTest = tolerance < Gizmo::NoTolerance;
    const vec3 n = lumtar::rotate(q, unitAxes[2]);
    const float d = lumtar::dot(n, ray.direction);
    if (d == 0 && windowTest) return false;
    t = d != 0 ? (lumtar::dot(n, centre) - lumtar::dot(n, ray.origin)) / d : FarPoint;
    if (t < 0 && windowTest) return false;
    vec3 p = ray.origin + ray.direction * t;
    if (d == 0 || t < 0) {
        const vec3 far = ray.origin + ray.direction * FarPoint;
        p = far - n * lumtar::dot(n, far - centre);
    }
    const vec3 u = lumtar::normalise(p - centre);
    if (windowTest) {
        vec3 window;
        if (!ray.camera || !ray.camera->project(centre + u * radius, ray.width, ray.height, window))
            return false;
        const float dx = window.x - ray.x, dy = window.y - ray.y;
        if (dx * dx + dy * dy > tolerance) return false;
    }
    const vec3 x = lumtar::rotate(q, unitAxes[0]);
    // Rounding can take the dot of two unit vectors past 1, where acos has no answer.
    angle = std::acos(std::clamp(lumtar::dot(u, x), -1.0f, 1.0f));
    if (lumtar::dot(lumtar::cross(n, x), u) < 0) angle = -angle;
    return true;
}

// The pointer against the window segment s0 to s1 (x, y and depth each): the fraction along it
// and the depth there.
bool segmentHit(float mx, float my, const vec3& s0, const vec3& s1, float tolerance, float& f, float& depth) {
    const float ex = s1.x - s0.x, ey = s1.y - s0.y;
    const float length2 = ex * ex + ey * ey;
    // An axis pointing straight at the viewer shows as a point: its start is the nearest place.
    f = length2 > 0 ? ((mx - s0.x) * ex + (my - s0.y) * ey) / length2 : 0;
    if (tolerance < Gizmo::NoTolerance) {
        f = std::clamp(f, 0.0f, 1.0f);
        const float dx = s0.x + f * ex - mx, dy = s0.y + f * ey - my;
        if (dx * dx + dy * dy > tolerance) return false;
    }
    depth = s0.z + f * (s1.z - s0.z);
    return true;
}

} // namespace

// ---- Gizmo ----------------------------------------------------------------------------------

Gizmo::Ray Gizmo::Ray::through(const lumtar::Camera& camera, float x, float y, int width, int height) {
    Ray ray;
    ray.origin = camera.getPosition();
    ray.x = x, ray.y = y;
    ray.camera = &camera;
    ray.width = width, ray.height = height;
    vec3 far;
    if (camera.unproject(x, y, 1, width, height, far)) ray.direction = lumtar::normalise(far - ray.origin);
    return ray;
}

Gizmo::Gizmo(int queue) {
    setRenderQueue(queue);
    buildShapes();
}

// The shared shapes and material stay for the next gizmo.
Gizmo::~Gizmo() = default;

void Gizmo::setParent(const Matrix& matrix, const Quaternion& extra) {
    parentTransform = matrix;
    parentOrientation = extra;
}

void Gizmo::setAxes(const Quaternion& value) {
    axes = value;
    localAxes = false;
}

void Gizmo::setAxesFromTransform(const Matrix& matrix) { setAxes(rotationOf(matrix)); }

void Gizmo::setLocalAxes() {
    axes = worldOrientation(orientation);
    localAxes = true;
}

Quaternion Gizmo::worldOrientation(const Quaternion& q) const {
    return rotationOf(parentTransform) * parentOrientation * q;
}

void Gizmo::frame(const Quaternion& q, Quaternion& handleFrame, Quaternion& relative) const {
    if (localAxes) {
        handleFrame = worldOrientation(q);
        relative = Quaternion();
    } else {
        handleFrame = axes;
        relative = axes.conjugate() * worldOrientation(q);
    }
}

int Gizmo::hitTest(const Ray& ray, float tolerance, float& param) const {
    float best = NoTolerance;
    int handle = NoHandle;
    param = 0;
    if (!ray.camera) return handle;
    const vec3 c = centre();
    if (mode == Rotate) {
        Quaternion handleFrame, relative, rings[3];
        frame(orientation, handleFrame, relative);
        gimbal(relative, rings);
        const Quaternion facing = rotationOf(ray.camera->getOrientation());
        const struct {
            Quaternion q;
            float radius;
        } candidates[5] = {{handleFrame * rings[0], ringRadius(0, size)},
                           {handleFrame * rings[1], ringRadius(1, size)},
                           {handleFrame * rings[2], ringRadius(2, size)},
                           {facing, size},
                           {facing, 0.1f * size}};
        for (int i = 0; i < 5; ++i) {
            float t = 0, angle = 0;
            if (ringHit(ray, c, candidates[i].q, candidates[i].radius, tolerance, t, angle) && t < best) {
                handle = XHandle + i;
                param = angle;
                best = t;
            }
        }
        return handle;
    }
    vec3 s0;
    if (!ray.camera->project(c, ray.width, ray.height, s0)) return handle;
    for (int i = 0; i < 3; ++i) {
        vec3 s1;
        if (!ray.camera->project(c + lumtar::rotate(axes, unitAxes[i]) * size, ray.width, ray.height, s1))
            continue;
        float f = 0, depth = 0;
        if (segmentHit(ray.x, ray.y, s0, s1, tolerance, f, depth) && depth < best) {
            handle = XHandle + i;
            param = f;
            best = depth;
        }
    }
    return handle;
}

bool Gizmo::pick(const Ray& ray) {
    activeHandle = hitTest(ray, PickTolerance, handleParam);
    dragging = activeHandle != NoHandle;
    if (dragging && mode == Rotate) {
        startOrientation = orientation;
        pressX = int(ray.x);
        pressY = int(ray.y);
    }
    return dragging;
}

bool Gizmo::drag(const Ray& ray) {
    if (!dragging) {
        const int previous = activeHandle;
        activeHandle = hitTest(ray, PickTolerance, handleParam);
        return activeHandle != previous;
    }
    if (mode == Move) return moveStep(ray);
    if (mode == Rotate) return rotateStep(ray);
    return false;
}

// The point of the axis line nearest the ray keeps the grabbed point of the arrow under the
// pointer; the world step goes into the parent's frame through the inverse of the parent's
// 3 x 3, so a scaled parent moves the node by as much as the pointer.
bool Gizmo::moveStep(const Ray& ray) {
    if (activeHandle < XHandle || activeHandle > ZHandle) return false;
    const vec3 a = lumtar::rotate(axes, unitAxes[activeHandle - XHandle]);
    const vec3 w = centre() - ray.origin;
    const vec3& d = ray.direction;
    const float da = lumtar::dot(d, a);
    const float denominator = lumtar::dot(a, a) - da * da;
    // A ray along the axis has no nearest point on it.
    if (std::fabs(denominator) < 1e-6f) return false;
    const float s = (lumtar::dot(d, w) * da - lumtar::dot(a, w)) / denominator;
    const float delta = s - size * handleParam;
    Matrix basis = parentTransform, inverse;
    basis[12] = basis[13] = basis[14] = 0;
    if (!lumtar::invertMatrix(basis, inverse)) return false;
    position += inverse.transformDirection(a * delta);
    return true;
}

// Every step starts again from the orientation the drag began with.
bool Gizmo::rotateStep(const Ray& ray) {
    const Quaternion toParent = worldOrientation(Quaternion()).conjugate();
    if (activeHandle == FreeRing) {
        if (!ray.camera) return false;
        const vec3 right = lumtar::normalise(lumtar::rotate(toParent, ray.camera->getRight()));
        const vec3 up = lumtar::normalise(lumtar::rotate(toParent, ray.camera->getUp()));
        const float pitch = (ray.y - float(pressY)) * -FreeTurn;
        const float turn = (ray.x - float(pressX)) * FreeTurn;
        orientation =
            Quaternion::fromAxisAngle(up, turn) * Quaternion::fromAxisAngle(right, pitch) * startOrientation;
        return true;
    }
    Quaternion ring;
    if (activeHandle >= XHandle && activeHandle <= ZHandle) {
        Quaternion handleFrame, relative, rings[3];
        frame(startOrientation, handleFrame, relative);
        gimbal(relative, rings);
        ring = handleFrame * rings[activeHandle - XHandle];
    } else if (activeHandle == ViewRing && ray.camera) {
        ring = rotationOf(ray.camera->getOrientation());
    } else {
        return false;
    }
    float t = 0, angle = 0;
    if (!ringHit(ray, centre(), ring, size, NoTolerance, t, angle)) return false;
    const vec3 axis = lumtar::normalise(lumtar::rotate(toParent * ring, unitAxes[2]));
    orientation = Quaternion::fromAxisAngle(axis, angle - handleParam) * startOrientation;
    return true;
}

// ---- Drawing --------------------------------------------------------------------------------

void Gizmo::drawShape(lumtar::RenderState& state, int shape, int count, const Matrix& model, bool autoOnly) {
    lumtar::AutoVariableSource* variables = state.getAutoVariables();
    variables->setTransform(model);
    state.getPass()->uploadVariables(variables, autoOnly);
    shareVertexArray(shared->arrays[shape].getVertexArray());
    bindVertexArray();
    lumtar::glDrawArrays(GL_LINE_STRIP, 0, count);
}

void Gizmo::draw(lumtar::RenderState& state) {
    lumtar::Material* material = gizmoMaterial();
    lumtar::Pass* pass = material->getPass(0);
    if (!pass || !pass->isShaderLinked()) {
        std::printf("Gizmo material error\n");
        return;
    }
    const lumtar::Camera* camera = state.getCamera();
    if (!camera) return;
    state.setMaterial(material);
    float* colour = pass->getVariables().getFloatPointer("colour");
    if (!colour) return;
    lumtar::GLState::lineWidth(lineWidth(LineWidth));
    const vec3 c = centre();
    size = screenFactor * lumtar::dot(camera->getPosition() - c, camera->getBack());

    // Axis i in red, green or blue; brighter, over grey, while it is the active handle.
    const auto setColour = [&](int i, float alpha) {
        const bool active = activeHandle == XHandle + i;
        for (int k = 0; k < 3; ++k) colour[k] = active ? 0.4f : 0.0f;
        colour[i] = active ? 1.0f : 0.7f;
        colour[3] = alpha;
    };
    if (mode == Rotate) {
        Quaternion handleFrame, relative, rings[3];
        frame(orientation, handleFrame, relative);
        gimbal(relative, rings);
        for (int i = 0; i < 3; ++i) {
            setColour(i, 1);
            drawShape(state, Ring, shared->counts[Ring],
                      placed(handleFrame * rings[i], ringRadius(i, size), c), false);
        }
        colour[0] = colour[1] = colour[2] = colour[3] = 1;
        Matrix facing = facingRing(*camera, c, size);
        drawShape(state, Ring, RingCircle, facing, false);
        for (int i = 0; i < 12; ++i)
            if (i % 4 != 3) facing[i] *= 0.1f;
        drawShape(state, Ring, RingCircle, facing, true);
    } else {
        const int shape = mode == Scale ? Box : Arrow;
        const vec3 v = lumtar::normalise(c - camera->getPosition());
        for (int i = 0; i < 3; ++i) {
            const vec3 a = lumtar::rotate(axes, unitAxes[i]);
            // An axis fades only when it points almost straight at the viewer.
            setColour(i, (1 - std::fabs(lumtar::dot(v, a))) * 80);
            const vec3 s = lumtar::normalise(lumtar::cross(a, v));
            const vec3 t = lumtar::normalise(lumtar::cross(s, a));
            drawShape(state, shape, shared->counts[shape], fromColumns(s * size, a * size, t * size, c),
                      false);
        }
    }
    lumtar::GLState::lineWidth(1);
    shareVertexArray(0);
}

} // namespace editor
