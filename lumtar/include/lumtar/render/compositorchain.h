#pragma once
// A compiled compositor chain: a CompositorGraph turned, for one output size, into the frame
// buffers behind its buffers and an ordered list of steps, one per pass, each with a fixed target
// and camera slot. Executing runs the steps into a target and viewport given by the caller (the
// window, a headset eye, an editor view).
//
// Compiling orders the compositors from the sources to the output compositor, lets linked
// compositors share one frame buffer per buffer that flows between them (their descriptions must
// agree), makes the frame buffers (relative sizes against the compiled size) and works out for
// each step which buffers the shared compositor buffers show while it runs: everything the
// compositor made or received, except what the step itself draws into. Compiling again, as on a
// resize, first releases what the last compilation made.
//
// Passes draw with the camera of their slot: a slot is a name ("default" for the main camera)
// whose camera the owner sets, before or after compiling; slots survive recompilation.
//
// The chain owns its frame buffers and the textures it made for them; it refers to the graph and
// its compositors, which must outlive it.

#include <cstdint>
#include <string>
#include <vector>

namespace lumtar {

class Camera;
class CompositorGraph;
class CompositorPass;
class FrameBuffer;
class RenderQueue;
class Scene;
class Texture;

class CompositorChain {
public:
    static constexpr size_t MaxCameraName = 63;

    struct CameraSlot {
        Camera* camera = nullptr; // not owned
        std::string name;
    };
    // A shared compositor buffer a step shows: a frame buffer's attachments, else a texture.
    struct Exposure {
        int64_t index = 0;
        FrameBuffer* frameBuffer = nullptr;
        const Texture* texture = nullptr;
    };
    struct Step {
        CompositorPass* pass = nullptr;
        FrameBuffer* target = nullptr; // null: the target given to execute
        uint64_t cameraSlot = 0;
        std::vector<Exposure> exposures;
        std::vector<int64_t> resets;
        size_t node = 0; // the graph node of the pass's compositor
    };

    explicit CompositorChain(CompositorGraph* graph);
    ~CompositorChain();
    CompositorChain(const CompositorChain&) = delete;
    CompositorChain& operator=(const CompositorChain&) = delete;

    // Builds the frame buffers and steps for the size; false, with the reason printed, when the
    // graph cannot be compiled, which leaves the chain uncompiled and empty.
    bool compile(int width, int height);
    // Deletes the frame buffers, their textures and the steps, and empties the shared buffers
    // the steps showed; the camera slots stay.
    void release();
    bool isCompiled() const { return compiled; }

    // Runs every step: into its own frame buffer over the whole of it, or into the target (null:
    // the window) within the viewport x, y, width, height. An uncompiled chain draws nothing.
    void execute(FrameBuffer* target, const int32_t viewport[4], Scene* scene, RenderQueue& queue);
    // Over the whole target.
    void execute(FrameBuffer* target, Scene* scene, RenderQueue& queue);
    // Into the window.
    void execute(Scene* scene, RenderQueue& queue);

    // The slot of the name (cut to MaxCameraName characters), added without a camera when
    // missing.
    uint64_t getCameraSlot(const char* name);
    void setCamera(const char* name, Camera* camera);
    // The "default" slot's camera.
    void setCamera(Camera* camera) { setCamera("default", camera); }
    // Null when no slot has the name.
    Camera* getCamera(const char* name) const;
    // Every camera of the other chain, into the slot of the same name here.
    void copyCameras(const CompositorChain& other);
    const std::vector<CameraSlot>& getCameraSlots() const { return cameras; }

    // The frame buffer the first pass drawing into `target` of the first node of the named
    // compositor draws into; null when there is none or it draws into the execute target.
    FrameBuffer* getTarget(const char* compositor, const char* target) const;

    CompositorGraph* getGraph() const { return graph; }
    const std::vector<Step>& getSteps() const { return steps; }
    const std::vector<FrameBuffer*>& getFrameBuffers() const { return frameBuffers; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    // A chain of CompositorGraph::getDefault, compiled.
    static CompositorChain* createDefault();

private:
    friend class ChainCompiler;

    std::vector<FrameBuffer*> frameBuffers;
    std::vector<Texture> textures; // what the chain made for its frame buffers
    std::vector<CameraSlot> cameras;
    std::vector<Step> steps;
    CompositorGraph* graph;
    bool compiled = false;
    int32_t width = 0, height = 0;
};

} // namespace lumtar
