#pragma once
// Debug geometry: coloured line figures drawn into the 3D scene by any code, without managing
// drawables.
//
// A DebugLines collects segments (lines, boxes, circles, arcs, arrows, capsules, axes) and has a
// DebugGeometryDrawable of its own. The one DebugGeometryManager gathers every DebugLines,
// attaches their drawables to a "Debug Geometry" node in each scene that asked for debug geometry
// (Scene::addDebugGeometry) and, once per frame in flush, uploads the segments collected since.
// What an upload does with the segments afterwards is the lines' mode:
//   Manual (0)  uploaded only by upload or clear; the segments are emptied then;
//   Frame (1)   uploaded every frame and emptied: segments last one frame;
//   Latest (2)  uploaded when it holds segments: the last non-empty set stays;
//   Static (3)  uploaded every frame and kept: segments stay until cleared.
// With an overlay the parts hidden behind other geometry are drawn a second time, faintly.
//
// Threads: a DebugLines may be made and destroyed on any thread; both only queue a change under
// the manager's lock, which the flush applies on the main thread (uploads run under the same
// lock, so a DebugLines destroyed meanwhile waits for them). A DebugLines must stay at one
// address from its construction until its destruction, and its owner adds segments outside the
// main thread's drawing. One made and destroyed before any flush is reported ("Error: DebugLines
// probably not static.") and never drawn.

#include "lumtar/core/math.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/scene.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace lumtar {

class DebugGeometryManager;
class HardwareVertexBuffer;
class Material;

// A vertex of the line buffer: position, then colour bytes red, green, blue, alpha.
struct DebugVertex {
    float position[3];
    uint8_t colour[4];
};
static_assert(sizeof(DebugVertex) == 16);

class DebugGeometryDrawable : public Drawable {
public:
    DebugGeometryDrawable(float lineWidth, float overlayAlpha);
    ~DebugGeometryDrawable() override;

    // The segments, drawn as GL lines; then, with an overlay, their hidden parts blended faintly
    // over what hides them.
    void draw(RenderState& state) override;

    // Sends the vertices to the buffer (recording it the first time) and takes the bounds.
    void upload(const std::vector<DebugVertex>& vertices, const BoundingBox& box);
    int getVertexCount() const { return vertexCount; }
    float getLineWidth() const { return lineWidth; }
    float getOverlayAlpha() const { return overlayAlpha; }

private:
    int32_t vertexCount = 0;
    float lineWidth;
    float overlayAlpha;
    HardwareVertexBuffer* buffer;
};

class DebugLines {
public:
    enum Mode : int32_t { Manual = 0, Frame = 1, Latest = 2, Static = 3 };

    // Registered with the manager; the overlay draws hidden parts at alpha 0.1.
    DebugLines(DebugGeometryManager* manager, int mode, bool overlay, float lineWidth = 1);
    // Registered with the global manager, with an overlay at alpha 0.2; without a manager
    // "Debug Error: DebugGeometryManager does not exist" and never drawn.
    explicit DebugLines(int mode = Frame, float lineWidth = 1);
    // Queues its removal; the manager deletes the drawable at its next flush.
    ~DebugLines();
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    // Sends the segments to the drawable now; unless static, empties them.
    void upload();
    // Empties the segments and uploads nothing, so nothing is drawn.
    void clear();

    // Colours are 0xRRGGBB.
    void line(const vec3& a, const vec3& b, int colour);
    void ray(const vec3& start, const vec3& direction, int colour);
    // Pairs of points form segments.
    void lines(int count, const vec3* points, int colour);
    // A polyline through the points.
    void lineStrip(int count, const vec3* points, int colour);
    // Three segments across the point, along x, y and z.
    void marker(const vec3& point, float size, int colour);
    // Three unit segments across the point along the axes turned by the orientation.
    void rotationCross(const vec3& point, const Quaternion& orientation, int colour);
    // The matrix's x, y and z axes from its origin, in red, green and blue.
    void axes(const Matrix& matrix, float length);
    void circle(const vec3& centre, const vec3& normal, float radius, int segments, int colour);
    // The 12 edges of a box: bounds (minimum x, y, z, maximum x, y, z) ...
    void box(const float bounds[6], int colour);
    // ... transformed by a matrix ...
    void box(const float bounds[6], const Matrix& matrix, int colour);
    // ... turned about the origin, then moved ...
    void box(const float bounds[6], const vec3& position, const Quaternion& orientation, int colour);
    // ... or half extents about a centre, turned, or under a matrix.
    void box(const vec3& halfSize, const vec3& centre, int colour);
    void box(const vec3& halfSize, const vec3& centre, const Quaternion& orientation, int colour);
    void box(const vec3& halfSize, const Matrix& matrix, int colour);
    // From centre + from to centre + to, turning and blending the lengths on the way.
    void arc(const vec3& centre, const vec3& from, const vec3& to, int segments, int colour);
    void arrow(const vec3& from, const vec3& to, int colour);
    // Circles at both ends, four sides and, with a cap factor above 0, rounded caps that long.
    void capsule(const vec3& a, const vec3& b, float radius, int segments, int colour, float capFactor);

    int getMode() const { return mode; }
    const std::vector<DebugVertex>& getVertices() const { return vertices; }
    DebugGeometryDrawable* getDrawable() const { return drawable; }

private:
    friend class DebugGeometryManager;

    void add(const vec3& point, int colour);
    // The 12 edges of the eight corners (bit 0 maximum x, bit 1 y, bit 2 z).
    void boxEdges(const vec3 corners[8], int colour);

    DebugGeometryManager* manager;
    int32_t mode;
    std::vector<DebugVertex> vertices;
    BoundingBox bounds;
    DebugGeometryDrawable* drawable;
};

class DebugGeometrySceneNode : public SceneNode {
public:
    DebugGeometrySceneNode(DebugGeometryManager* manager, const char* name);
    // Leaves the manager's list.
    ~DebugGeometrySceneNode() override;

private:
    DebugGeometryManager* manager;
};

class DebugGeometryManager {
public:
    // Queue 10, no material; becomes the global manager.
    DebugGeometryManager();
    // Deletes the drawables and the debug nodes; the lines still alive draw no more.
    ~DebugGeometryManager();
    DebugGeometryManager(const DebugGeometryManager&) = delete;
    DebugGeometryManager& operator=(const DebugGeometryManager&) = delete;

    // The global manager (made by the first attach); null when there is none.
    static DebugGeometryManager* instance;

    // Makes the global manager when there is none and gives it the default material unless
    // `keepMaterial` (or it has one); sets the queue; with a scene, adds a "Debug Geometry" node
    // holding every drawable below the scene's root. Returns the global manager.
    static DebugGeometryManager* attach(Scene* scene, int queue, bool keepMaterial);

    void setQueue(int queue);
    int getQueue() const { return queue; }
    void setMaterial(Material* material);
    Material* getMaterial() const { return material; }
    void setVisible(bool visible);
    void removeNode(DebugGeometrySceneNode* node);
    const std::vector<DebugGeometrySceneNode*>& getNodes() const { return nodes; }

    // Any thread.
    void registerLines(DebugLines* lines);
    void unregisterLines(DebugLines* lines);

    // Once per frame on the main thread: applies the queued registrations and removals, then
    // uploads every DebugLines by its mode.
    void flush();
    // Clears every registered DebugLines.
    void clearAll();
    // Whether the lines are registered (main thread).
    bool isRegistered(const DebugLines* lines) const {
        return registered.count(const_cast<DebugLines*>(lines)) > 0;
    }

    // Vertex and fragment stages that pass the colour through, positioned by the automatic
    // model-view-projection matrix; made once. "Error: Default debug material not compiled"
    // when it does not link.
    static Material* getDefaultMaterial();

private:
    // A registration (add) or a removal, queued by any thread.
    struct Change {
        DebugLines* lines;
        DebugGeometryDrawable* drawable; // of a registration
        bool add;
    };

    // Applies the queued changes in order, under the lock; reports lines made and destroyed
    // since the last time when `report`.
    void applyChanges(bool report);

    int32_t queue = 10;
    Material* material = nullptr;
    std::map<DebugLines*, DebugGeometryDrawable*> registered; // owns the drawables
    std::vector<Change> pending;
    std::vector<DebugGeometrySceneNode*> nodes;
    std::mutex lock;
};

} // namespace lumtar
