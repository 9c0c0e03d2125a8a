#pragma once
// editor::Gizmo, the transform manipulator the layout viewer attaches to the scene root while a
// node is selected. It draws handles at the node's place and turns drags on them into a new
// position or orientation: three arrows (move), three boxed axes (scale: drawn and highlighted,
// but a drag changes nothing), or a gimbal of three rings with a camera-facing ring and a small
// free-rotation ring inside it (rotate). The handles keep one length on the screen: at each draw
// their world length becomes a fixed fraction of the centre's view depth.
//
// The gizmo works on its own copy of the node's local position, orientation and scale, and on the
// world matrix of the node's parent; the owner copies the node in while no drag is under way and
// the gizmo's values back out while a drag moves. Its axes are the world's (global space), the
// parent's (parent space) or the node's own world orientation taken when that space was chosen
// (local space).
//
// The line geometry and the material (two small GLSL 1.30 shaders, depth test off, alpha
// blending) are made once, by the first gizmo and its first draw, and kept for the life of the
// process.
//
// Main thread only, with the GL context current.

#include "lumtar/core/math.h"
#include "lumtar/render/drawable.h"

namespace lumtar {
class Camera;
class RenderState;
} // namespace lumtar

namespace editor {

class Gizmo : public lumtar::Drawable {
public:
    enum Mode : int { Move = 0, Rotate = 1, Scale = 2 };
    // The handles: the x, y and z arrow or ring, the camera-facing ring, the free-rotation ring.
    enum Handle : int { NoHandle = 0, XHandle = 1, YHandle = 2, ZHandle = 3, ViewRing = 4, FreeRing = 5 };
    // Tolerances are squared window pixels; NoTolerance and above make no window test at all.
    static constexpr float NoTolerance = 1e8f;
    static constexpr float PickTolerance = 36; // 6 pixels
    static constexpr float DefaultScreenFactor = 0.2f;
    static constexpr int DefaultQueue = 10;

    // The pick ray through the pointer.
    struct Ray {
        lumtar::vec3 origin;    // the camera position
        lumtar::vec3 direction; // unit length; zero when the pointer cannot be unprojected
        float x = 0, y = 0;     // the pointer in window pixels, y from the bottom
        const lumtar::Camera* camera = nullptr;
        int width = 0, height = 0; // the viewport (the window)

        // From the camera through the window point at depth 1.
        static Ray through(const lumtar::Camera& camera, float x, float y, int width, int height);
    };

    explicit Gizmo(int queue = DefaultQueue);
    ~Gizmo() override;

    void draw(lumtar::RenderState& state) override;

    // ---- The node's values ----
    void setPosition(const lumtar::vec3& value) { position = value; }
    void setOrientation(const lumtar::Quaternion& value) { orientation = value; }
    void setScale(const lumtar::vec3& value) { scale = value; }
    const lumtar::vec3& getPosition() const { return position; }
    const lumtar::Quaternion& getOrientation() const { return orientation; }
    const lumtar::vec3& getScale() const { return scale; }
    // The world matrix of the node's parent.
    void setParentTransform(const lumtar::Matrix& matrix) { parentTransform = matrix; }
    const lumtar::Matrix& getParentTransform() const { return parentTransform; }
    // ... with an extra rotation between the parent's matrix and the node.
    void setParent(const lumtar::Matrix& matrix, const lumtar::Quaternion& extra);

    // ---- Mode and axes ----
    void setMode(int value) { mode = value; }
    int getMode() const { return mode; }
    // Fixed axes: the identity for global space.
    void setAxes(const lumtar::Quaternion& value);
    // The rotation of a world matrix, for parent space.
    void setAxesFromTransform(const lumtar::Matrix& matrix);
    // The node's world orientation now, for local space.
    void setLocalAxes();
    const lumtar::Quaternion& getAxes() const { return axes; }
    bool isLocal() const { return localAxes; }

    // ---- Picking and dragging ----
    // A drag starts when a handle lies within PickTolerance of the pointer.
    bool pick(const Ray& ray);
    // Not dragging: the handle under the pointer becomes the active one (whether it changed is
    // answered). Dragging: one step, from where the drag began; false when the step changed
    // nothing.
    bool drag(const Ray& ray);
    void endDrag() { dragging = false; }
    bool isDragging() const { return dragging; }
    // The handle nearest the viewer within the tolerance and where it was hit (the fraction
    // along an axis or the angle on a ring); NoHandle for none.
    int hitTest(const Ray& ray, float tolerance, float& param) const;
    int getActiveHandle() const { return activeHandle; }

    // The handle length in world units, from the last draw (1 before the first).
    float getSize() const { return size; }
    void setScreenFactor(float value) { screenFactor = value; }

private:
    // The handle frame F and, outside local space, the orientation relative to the axes.
    void frame(const lumtar::Quaternion& q, lumtar::Quaternion& handleFrame,
               lumtar::Quaternion& relative) const;
    // The node's world orientation for q: P x parentOrientation x q.
    lumtar::Quaternion worldOrientation(const lumtar::Quaternion& q) const;
    lumtar::vec3 centre() const { return parentTransform.transformPoint(position); }
    // One drag step of each mode.
    bool moveStep(const Ray& ray);
    bool rotateStep(const Ray& ray);
    // Draws the shape's first `count` vertices with the model matrix, uploading every pass
    // variable or only the automatic ones.
    void drawShape(lumtar::RenderState& state, int shape, int count, const lumtar::Matrix& model,
                   bool autoOnly);

    lumtar::Quaternion orientation;
    lumtar::vec3 position{0, 0, 0};
    lumtar::vec3 scale{1, 1, 1};
    lumtar::Matrix parentTransform;
    lumtar::Quaternion parentOrientation;
    lumtar::Quaternion axes;
    bool localAxes = false;
    int mode = Move;
    int activeHandle = NoHandle;
    float handleParam = 0;
    // Where the free-rotation drag was pressed, in window pixels.
    int pressX = 0, pressY = 0;
    bool dragging = false;
    float screenFactor = DefaultScreenFactor;
    float size = 1;
    lumtar::Quaternion startOrientation;
};

} // namespace editor
