// Debug geometry: the drawable of a set of lines, the figures, the debug nodes and the manager
// with its queued registrations, per-frame upload and default material.
//
// Sections: the drawable, DebugLines (upload, figures), the node, the manager.
#include "lumtar/render/debuggeometry.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderstate.h"
#include "lumtar/render/shader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lumtar {

namespace {

// The source named in GL error lines of debug drawing.
constexpr const char* errorSource = "lumtar/src/scene/debuggeometry";
constexpr int DynamicDraw = 3; // buffer usage GL_DYNAMIC_DRAW
constexpr float Pi = 3.14159265f;

// Two unit vectors across a unit direction and across each other.
void across(const vec3& direction, vec3& first, vec3& second) {
    // The helper axis is x unless the direction lies mostly along x, in which case it is y, which
    // keeps the cross product away from zero length.
    const vec3 other = std::fabs(direction.x) < 0.9f ? vec3(1, 0, 0) : vec3(0, 1, 0);
    first = normalise(cross(direction, other));
    // Direction and first are unit length and at right angles, so their cross product is already
    // unit length.
    second = cross(direction, first);
}

// The shortest rotation taking unit direction a to unit direction b; a half turn about an axis
// across a when they are opposite.
Quaternion rotationBetween(const vec3& a, const vec3& b) {
    // When the dot product is near -1, the cross product below is near zero and gives no axis,
    // hence the separate half-turn case.
    const float d = dot(a, b);
    if (d < -0.9999f) {
        vec3 axis, unused;
        across(a, axis, unused);
        // A quaternion with zero w is a half turn about the given axis.
        return Quaternion(0, axis.x, axis.y, axis.z);
    }
    const vec3 c = cross(a, b);
    // Taking (1 + cos, sin times the axis) and normalising gives the rotation by the full angle
    // between a and b.
    return normalise(Quaternion(1 + d, c.x, c.y, c.z));
}

} // namespace

// ---- The drawable ------------------------------------------------------------------------------

DebugGeometryDrawable::DebugGeometryDrawable(float lineWidth, float overlayAlpha)
    : lineWidth(lineWidth), overlayAlpha(overlayAlpha), buffer(new HardwareVertexBuffer(DynamicDraw)) {
    // Held for the life of this drawable and released in the destructor before the buffer is
    // deleted.
    buffer->addReference();
    buffer->format.addAttribute(VertexAttribute::Position, 3, 0u);
    buffer->format.addAttribute(VertexAttribute::Colour, 17, 12u);
    // One vertex is three position floats (offset 0) followed by the colour at offset 12.
    buffer->vertexSize = sizeof(DebugVertex);
}

DebugGeometryDrawable::~DebugGeometryDrawable() {
    buffer->release();
    delete buffer;
}

// The bounds are stored even when the upload is skipped below.
void DebugGeometryDrawable::upload(const std::vector<DebugVertex>& vertices, const BoundingBox& box) {
    bounds = box;
    const size_t bytes = vertices.size() * sizeof(DebugVertex);
    // Lines that did not change since the last upload (static ones, every frame) are in place.
    if (buffer->isCreated() && buffer->data && buffer->size == int64_t(bytes) && bytes &&
        std::memcmp(buffer->data, vertices.data(), bytes) == 0)
        return;
    // Upload pushes the new bytes into a buffer that already exists; createBuffer makes the GL
    // buffer on the first upload.
    void* data = buffer->allocate(int64_t(bytes));
    if (bytes) std::memcpy(data, vertices.data(), bytes);
    buffer->vertexCount = int64_t(vertices.size());
    if (buffer->isCreated())
        buffer->upload();
    else
        buffer->createBuffer();
    // The vertex array is bound to the buffer only once, when there is none yet.
    if (getVertexArray() == 0) bindBuffer(buffer);
    // Draw uses this count; zero makes draw() return at once.
    vertexCount = int32_t(vertices.size());
}

void DebugGeometryDrawable::draw(RenderState& state) {
    if (vertexCount == 0) return;
    state.setMaterial(getMaterial());
    bindVertexArray();
    // Set even at the width of 1 the engine leaves lines at: after a GLState::forget() GL may hold
    // another.
    GLState::lineWidth(lineWidth);
    glDrawArrays(GL_LINES, 0, vertexCount);
    // The second draw, with depth test GREATER, only reaches fragments where something nearer
    // hides the line, and blends them with the constant alpha.
    if (overlayAlpha > 0) {
        // Where something nearer hides the lines, they are blended over it faintly.
        GLState::enable(GL_BLEND, true);
        GLState::depthFunc(GL_GREATER);
        GLState::blendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA,
                           GL_ONE_MINUS_CONSTANT_ALPHA);
        GLState::blendColour(0, 0, 0, overlayAlpha);
        glDrawArrays(GL_LINES, 0, vertexCount);
        // Back to the pass's own blending and depth test, which later draws of it rely on.
        state.reapplyPassStates();
    }
    // Back to width 1, which other drawing expects.
    if (lineWidth != 1) GLState::lineWidth(1);
    checkGLErrors(errorSource, __LINE__);
}

// ---- DebugLines: upload ------------------------------------------------------------------------

namespace {

// The minimum is far above and the maximum far below any real coordinate, so the first point added
// sets both.
BoundingBox emptyBounds() { return {vec3(1e37f, 1e37f, 1e37f), vec3(-1e37f, -1e37f, -1e37f)}; }

} // namespace

// When overlay is set the hidden parts are drawn at alpha 0.1, otherwise not at all.
DebugLines::DebugLines(DebugGeometryManager* manager, int mode, bool overlay, float lineWidth)
    : manager(manager), mode(mode), drawable(new DebugGeometryDrawable(lineWidth, overlay ? 0.1f : 0)) {
    if (manager) manager->registerLines(this);
}

// Registers with the current manager instance, and always draws hidden parts at alpha 0.2.
DebugLines::DebugLines(int mode, float lineWidth)
    : manager(DebugGeometryManager::instance), mode(mode),
      drawable(new DebugGeometryDrawable(lineWidth, 0.2f)) {
    if (manager)
        manager->registerLines(this);
    else
        std::printf("Debug Error: DebugGeometryManager does not exist\n");
}

// With a manager, the drawable is deleted by that manager when it applies the queued
// unregistration, not here.
DebugLines::~DebugLines() {
    if (manager)
        manager->unregisterLines(this);
    else
        delete drawable; // never handed to a manager, or the manager is gone (null then)
}

// Static lines keep their vertices and bounds, so the same data is offered every frame; the byte
// compare in the drawable then skips the GPU upload. Other modes start empty for the next frame.
void DebugLines::upload() {
    if (drawable) drawable->upload(vertices, bounds);
    if (mode != Static) {
        bounds = emptyBounds();
        vertices.clear();
    }
}

// Clears even static lines and uploads the empty set at once, so nothing is drawn until lines are
// added again.
void DebugLines::clear() {
    bounds = emptyBounds();
    vertices.clear();
    upload();
}

// ---- DebugLines: figures -----------------------------------------------------------------------

void DebugLines::add(const vec3& point, int colour) {
    // The colour is packed 0xRRGGBB; 0xff8000 gives red 255, green 128, blue 0, and alpha is
    // always 255.
    vertices.push_back(
        {{point.x, point.y, point.z}, {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255}});
}

void DebugLines::line(const vec3& a, const vec3& b, int colour) {
    add(a, colour);
    add(b, colour);
}

void DebugLines::ray(const vec3& start, const vec3& direction, int colour) {
    line(start, start + direction, colour);
}

// Points are taken in pairs, so an odd count leaves the last point unpaired for the next line
// added.
void DebugLines::lines(int count, const vec3* points, int colour) {
    for (int i = 0; i < count; ++i) add(points[i], colour);
}

// Joins consecutive points; fewer than two points add nothing.
void DebugLines::lineStrip(int count, const vec3* points, int colour) {
    for (int i = 1; i < count; ++i) line(points[i - 1], points[i], colour);
}

void DebugLines::marker(const vec3& point, float size, int colour) {
    line(point - vec3(size, 0, 0), point + vec3(size, 0, 0), colour);
    line(point - vec3(0, size, 0), point + vec3(0, size, 0), colour);
    line(point - vec3(0, 0, size), point + vec3(0, 0, size), colour);
}

// Each rotated unit axis gives a line of length 2 through the point.
void DebugLines::rotationCross(const vec3& point, const Quaternion& orientation, int colour) {
    for (const vec3& axis : {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)}) {
        const vec3 turned = rotate(orientation, axis);
        line(point - turned, point + turned, colour);
    }
}

// Columns 0, 1 and 2 of the matrix are the axes and elements 12 to 14 the origin; x is red, y
// green and z blue.
void DebugLines::axes(const Matrix& m, float length) {
    const vec3 origin(m[12], m[13], m[14]);
    line(origin, origin + vec3(m[0], m[1], m[2]) * length, 0xff0000);
    line(origin, origin + vec3(m[4], m[5], m[6]) * length, 0x00ff00);
    line(origin, origin + vec3(m[8], m[9], m[10]) * length, 0x0000ff);
}

// u and v are unit vectors at right angles to the normal and to each other; the circle is swept
// through them.
void DebugLines::circle(const vec3& centre, const vec3& normal, float radius, int segments, int colour) {
    const vec3 u = normalise(cross(normal, vec3(1, 1, 4)));
    const vec3 v = normalise(cross(normal, u));
    auto point = [&](int i) {
        const float angle = 2 * Pi * float(i) / float(segments);
        return centre + (u * std::sin(angle) + v * std::cos(angle)) * radius;
    };
    // point(segments) lands on point(0), so the last segment closes the loop; zero segments draw
    // nothing.
    for (int i = 1; i <= segments; ++i) line(point(i - 1), point(i), colour);
}

void DebugLines::boxEdges(const vec3 corners[8], int colour) {
    // Corners are indexed by bits, bit 0 for x, bit 1 for y and bit 2 for z; edges join corners
    // that differ in one bit, the four of the minimum z face first.
    static constexpr int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                         {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : edges) line(corners[edge[0]], corners[edge[1]], colour);
}

namespace {

// The corner of bounds (minimum x, y, z, maximum x, y, z) by its bits.
vec3 corner(const float bounds[6], int i) {
    // Corner 5 (bits 1 and 4 set) is maximum x, minimum y, maximum z.
    return {bounds[i & 1 ? 3 : 0], bounds[i & 2 ? 4 : 1], bounds[i & 4 ? 5 : 2]};
}

// The corner of half extents about the origin by its bits.
vec3 corner(const vec3& half, int i) {
    return {i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
}

} // namespace

void DebugLines::box(const float bounds[6], int colour) {
    vec3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = corner(bounds, i);
    boxEdges(corners, colour);
}

void DebugLines::box(const float bounds[6], const Matrix& matrix, int colour) {
    vec3 corners[8];
    // Corners are transformed after being picked, so a rotating matrix gives a box that is not
    // axis aligned.
    for (int i = 0; i < 8; ++i) corners[i] = matrix.transformPoint(corner(bounds, i));
    boxEdges(corners, colour);
}

void DebugLines::box(const float bounds[6], const vec3& position, const Quaternion& orientation, int colour) {
    vec3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = rotate(orientation, corner(bounds, i)) + position;
    boxEdges(corners, colour);
}

void DebugLines::box(const vec3& halfSize, const vec3& centre, int colour) {
    vec3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = centre + corner(halfSize, i);
    boxEdges(corners, colour);
}

void DebugLines::box(const vec3& halfSize, const vec3& centre, const Quaternion& orientation, int colour) {
    vec3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = rotate(orientation, corner(halfSize, i)) + centre;
    boxEdges(corners, colour);
}

void DebugLines::box(const vec3& halfSize, const Matrix& matrix, int colour) {
    vec3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = matrix.transformPoint(corner(halfSize, i));
    boxEdges(corners, colour);
}

void DebugLines::arc(const vec3& centre, const vec3& from, const vec3& to, int segments, int colour) {
    // With two segments or fewer the arc is a straight chord from centre + from to centre + to.
    if (segments <= 2) {
        line(centre + from, centre + to, colour);
        return;
    }
    const float fromLength = length(from), toLength = length(to);
    const vec3 a = normalise(from), b = normalise(to);
    // Nearly parallel directions give no arc at all.
    if (dot(a, b) > 0.9999f) return;
    // Each step turns a fraction 1/(segments - 1) of the full rotation, so after segments - 1
    // steps the direction is b.
    const Quaternion step = slerp(Quaternion(), rotationBetween(a, b), 1.0f / float(segments - 1));
    vec3 previous = centre + from;
    vec3 direction = a;
    for (int i = 1; i < segments; ++i) {
        direction = rotate(step, direction);
        const float t = float(i) / float(segments);
        // The radius is blended from the length of from to the length of to. With 4 segments the
        // points sit at a third, two thirds and all of the angle with t = 0.25, 0.5 and 0.75, and
        // the closing line then runs along b to the full length of to.
        const vec3 point = centre + direction * ((1 - t) * fromLength + t * toLength);
        line(previous, point, colour);
        previous = point;
    }
    line(previous, centre + to, colour);
}

void DebugLines::arrow(const vec3& from, const vec3& to, int colour) {
    line(from, to, colour);
    const vec3 shaft = to - from;
    const float size = length(shaft);
    // A zero-length arrow has no direction for a head, so only the shaft is drawn.
    if (size == 0) return;
    vec3 first, second;
    across(shaft / size, first, second);
    // The head: a fifth of the arrow long, as wide.
    const vec3 base = to * 0.8f + from * 0.2f;
    first = first * (size * 0.07f);
    second = second * (size * 0.07f);
    // The four sign pairs give four head lines, one toward each corner of the square around the
    // base.
    for (const auto& [s, t] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}})
        line(to, base + first * s + second * t, colour);
}

void DebugLines::capsule(const vec3& a, const vec3& b, float radius, int segments, int colour,
                         float capFactor) {
    // Rings at both ends, four side lines along the axis and, when capFactor is positive, arcs for
    // the caps.
    const vec3 d = normalise(b - a);
    circle(a, d, radius, segments, colour);
    circle(b, d, radius, segments, colour);
    vec3 first, second;
    across(d, first, second);
    const vec3 sides[4] = {first * radius, first * -radius, second * radius, second * -radius};
    for (const vec3& side : sides) line(a + side, b + side, colour);
    if (capFactor <= 0) return;
    for (const vec3& side : sides) {
        // With 16 segments each cap arc gets 4; the cap reaches capFactor times the radius beyond
        // each end.
        arc(a, side, d * (-radius * capFactor), segments / 4, colour);
        arc(b, side, d * (radius * capFactor), segments / 4, colour);
    }
}

// ---- The node ----------------------------------------------------------------------------------

DebugGeometrySceneNode::DebugGeometrySceneNode(DebugGeometryManager* manager, const char* name)
    : SceneNode(name), manager(manager) {}

DebugGeometrySceneNode::~DebugGeometrySceneNode() {
    // Lets the manager drop this node from its list, which the manager destructor's loop depends
    // on to end.
    if (manager) manager->removeNode(this);
}

// ---- The manager -------------------------------------------------------------------------------

DebugGeometryManager* DebugGeometryManager::instance = nullptr;

namespace {

std::unique_ptr<Material> defaultMaterial;

const char* const debugVertexSource =
    "#version 130\nin vec4 vertex;\nin vec4 colour;\nout vec4 vColour;\nuniform "
    "mat4 transform;\nvoid main() { gl_Position=transform * vertex; "
    "vColour=colour; }\n";
const char* const debugFragmentSource =
    "#version 130\nin vec4 vColour;\nout vec4 fragment;\nvoid main() { fragment = vColour; }\n";

} // namespace

// Built once and shared by every manager; the vertex and colour attributes are bound to locations
// 0 and 4 before compiling.
Material* DebugGeometryManager::getDefaultMaterial() {
    if (defaultMaterial) return defaultMaterial.get();
    defaultMaterial = std::make_unique<Material>();
    Pass* pass = defaultMaterial->addPass("default");
    auto shader = std::make_shared<Shader>();
    shader->adopt(new ShaderPart(ShaderPart::Vertex, debugVertexSource));
    shader->adopt(new ShaderPart(ShaderPart::Fragment, debugFragmentSource));
    shader->bindAttribute("vertex", 0);
    shader->bindAttribute("colour", 4);
    pass->setShader(shader);
    // The transform is filled in automatically with each drawable's model-view-projection matrix.
    pass->getVariables().setAuto("transform", AutoModelViewProjectionMatrix);
    pass->compile();
    if (!shader->isLinked()) std::printf("Error: Default debug material not compiled\n");
    return defaultMaterial.get();
}

DebugGeometryManager::DebugGeometryManager() { instance = this; }

DebugGeometryManager::~DebugGeometryManager() {
    // The nodes first: a node gives its drawables their own transforms back as it goes.
    while (!nodes.empty()) delete nodes.back();
    std::lock_guard<std::mutex> guard(lock);
    // Queued changes are applied without reporting, so lines destroyed but still queued have their
    // drawables deleted here.
    applyChanges(false);
    // What is registered now is alive: it draws no more, and keeps no pointer here.
    for (auto& [lines, drawable] : registered) {
        lines->manager = nullptr;
        lines->drawable = nullptr;
        delete drawable;
    }
    // The shared default material is released only by the current instance and only when it is the
    // one in use.
    if (instance == this) {
        instance = nullptr;
        if (material == defaultMaterial.get()) defaultMaterial.reset();
    }
}

DebugGeometryManager* DebugGeometryManager::attach(Scene* scene, int queue, bool keepMaterial) {
    // The constructor stores itself as the instance.
    if (!instance) new DebugGeometryManager();
    DebugGeometryManager* manager = instance;
    if (!keepMaterial && !manager->material) manager->setMaterial(getDefaultMaterial());
    manager->setQueue(queue);
    if (scene) {
        auto* node = new DebugGeometrySceneNode(manager, "Debug Geometry");
        // Only drawables already registered are attached here; those still pending are attached to
        // every node when the changes are applied.
        for (auto& [lines, drawable] : manager->registered) node->attachDrawable(drawable);
        manager->nodes.push_back(node);
        scene->getRoot()->addChild(node);
    }
    return manager;
}

// Stored for drawables registered later and applied to every current one.
void DebugGeometryManager::setQueue(int value) {
    queue = value;
    for (auto& [lines, drawable] : registered) drawable->setRenderQueue(queue);
}

void DebugGeometryManager::setMaterial(Material* value) {
    material = value;
    for (auto& [lines, drawable] : registered) drawable->setMaterial(material);
}

void DebugGeometryManager::setVisible(bool visible) {
    for (DebugGeometrySceneNode* node : nodes) node->setVisible(visible);
}

// Swaps the found node with the last one and pops, so the order of nodes is not kept.
void DebugGeometryManager::removeNode(DebugGeometrySceneNode* node) {
    auto found = std::find(nodes.begin(), nodes.end(), node);
    if (found == nodes.end()) return;
    *found = nodes.back();
    nodes.pop_back();
}

// Only queued under the lock; the drawable is attached to the nodes in applyChanges(), on the
// thread that flushes.
void DebugGeometryManager::registerLines(DebugLines* lines) {
    std::lock_guard<std::mutex> guard(lock);
    pending.push_back({lines, lines->drawable, true});
}

void DebugGeometryManager::unregisterLines(DebugLines* lines) {
    std::lock_guard<std::mutex> guard(lock);
    pending.push_back({lines, nullptr, false});
}

void DebugGeometryManager::applyChanges(bool report) {
    // In the order they happened, so lines made at the address of lines destroyed in the same
    // frame are told apart from lines made and destroyed in it.
    std::vector<DebugLines*> added;
    // Pending changes are processed in the order they were queued.
    for (const Change& change : pending) {
        if (change.add) {
            registered[change.lines] = change.drawable;
            for (DebugGeometrySceneNode* node : nodes) node->attachDrawable(change.drawable);
            change.drawable->setMaterial(material);
            change.drawable->setRenderQueue(queue);
            added.push_back(change.lines);
            continue;
        }
        auto entry = registered.find(change.lines);
        // Removals of lines that were never registered are ignored.
        if (entry == registered.end()) continue;
        // Lines added and removed within the same batch lived for less than one flush, which gives
        // the report below.
        auto fresh = std::find(added.begin(), added.end(), change.lines);
        if (fresh != added.end()) {
            if (report) std::printf("Error: DebugLines probably not static.\n");
            added.erase(fresh);
        }
        for (DebugGeometrySceneNode* node : nodes) node->detachDrawable(entry->second);
        // The drawable is detached from every node before it is deleted, so no node keeps a
        // pointer to it.
        delete entry->second;
        registered.erase(entry);
    }
    pending.clear();
}

void DebugGeometryManager::flush() {
    // The uploads too run under the lock: lines destroyed on another thread meanwhile wait for
    // them, and those destroyed before were taken out by the changes.
    std::lock_guard<std::mutex> guard(lock);
    applyChanges(true);
    for (auto& [lines, drawable] : registered) {
        // Frame and Static lines are uploaded on every flush; Latest lines only when new vertices
        // were added, so their last set stays drawn until it is replaced.
        if (lines->mode == DebugLines::Frame || lines->mode == DebugLines::Static ||
            (lines->mode == DebugLines::Latest && !lines->vertices.empty()))
            lines->upload();
    }
}

// Each set of lines is emptied and uploaded at once, static ones included.
void DebugGeometryManager::clearAll() {
    for (auto& [lines, drawable] : registered) lines->clear();
}

} // namespace lumtar
