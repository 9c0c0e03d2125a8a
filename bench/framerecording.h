#pragma once
// The game's frames as GL work, recorded once and replayed by a peer written plainly in GL.
//
// While the game walks, a FrameRecorder sits on the call layer over the engine's entry points
// and, at every clear and draw call, reads back from GL what that call works with: the target
// (frame buffer, attachments, draw buffers), the fixed state (viewport, scissor, blend, depth,
// cull, masks, polygon offset and mode, line width, clear values), the program (its sources,
// attribute and output locations, the values of all its uniforms), the textures its samplers
// read (format, levels, filters, pixels), the vertex array (attribute layout, index buffer) and
// the buffers' contents. The first version of every object is made before the replay starts;
// what changes later (buffers or textures uploaded again, as the GUI's) is uploaded again in the
// frame where the game changed it. Textures drawn into are made empty and filled by the replay.
//
// The replay (replayFrames) makes the same objects and draws every frame's clears and draws in
// order, changing only the state, uniforms and bindings that differ from the draw before: the
// work the game's compositor asks of GL, without the engine in between. Each frame also keeps
// the game camera's view-projection matrix, for the flat-shaded peer walking the same path.
//
// GL 4.5 (direct state access reads) on the recording side; the replay needs what the game used.

#include "core/glcalls.h"
#include "lumtar/core/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace framerecording {

struct Texture {
    uint32_t target = 0, internalFormat = 0;
    int32_t width = 0, height = 0;
    int32_t minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0, wrapR = 0, maxLevel = 0;
    bool rendered = false;                    // drawn into by the frames: made without pixels
    std::vector<std::vector<uint8_t>> levels; // pixels of each level (none when rendered)
};

struct Renderbuffer {
    uint32_t internalFormat = 0;
    int32_t width = 0, height = 0;
};

// A draw target: 0 attachments for the window.
struct Framebuffer {
    struct Attachment {
        uint32_t point = 0;        // GL_COLOR_ATTACHMENT0 ...
        int32_t texture = -1;      // a recorded texture, or
        int32_t renderbuffer = -1; // a recorded render buffer
    };
    bool window = true;
    std::vector<Attachment> attachments;
    std::vector<uint32_t> drawBuffers;
};

struct Buffer {
    std::vector<uint8_t> data; // its first contents
};

struct VertexArray {
    struct Attribute {
        int32_t index = 0, size = 0, stride = 0, divisor = 0;
        uint32_t type = 0;
        bool normalised = false, integer = false;
        int64_t offset = 0;
        int32_t buffer = -1; // a recorded buffer
    };
    std::vector<Attribute> attributes;
    int32_t indexBuffer = -1;
};

struct Program {
    struct Uniform {
        std::string name; // as GL names it ("boneMatrices[0]" for an array)
        uint32_t type = 0;
        int32_t count = 1; // elements
        int32_t bytes = 0; // of the value of one element
    };
    std::vector<std::pair<uint32_t, std::string>> stages; // shader type, source
    std::vector<std::pair<std::string, int32_t>> attributes, outputs;
    std::vector<Uniform> uniforms;
};

// The fixed state of one clear or draw.
struct State {
    int32_t framebuffer = 0;
    int32_t viewport[4] = {};
    int32_t scissor[4] = {};
    bool scissorTest = false, blend = false, depthTest = false, depthMask = true, cull = false;
    bool offsetFill = false, offsetLine = false;
    uint8_t colourMask = 15;
    uint32_t blendFactors[4] = {};
    float blendColour[4] = {};
    uint32_t depthFunc = 0, cullFace = 0, polygonMode = 0;
    float offset[2] = {};
    float lineWidth = 1;
    float clearColour[4] = {};
    double clearDepth = 1;
    bool operator==(const State&) const = default;
};

struct Event {
    enum Kind : uint8_t { Clear, DrawArrays, DrawElements, BufferUpload, TextureUpload };
    Kind kind = Clear;
    int32_t state = -1;
    uint32_t bits = 0; // clear bits
    uint32_t mode = 0, indexType = 0;
    int32_t first = 0, count = 0, instances = 1;
    int64_t offset = 0;
    int32_t program = -1, vertexArray = -1;
    int32_t uniforms = -1;                             // a value block of the program's uniforms
    std::vector<std::pair<int32_t, int32_t>> textures; // unit, recorded texture
    int32_t object = -1;                               // what an upload fills
    std::vector<uint8_t> data;                         // an upload's contents (every level of a texture)
};

struct Frame {
    std::vector<Event> events;
    lumtar::Matrix viewProjection;
};

struct Recording {
    std::vector<Texture> textures;
    std::vector<Renderbuffer> renderbuffers;
    std::vector<Framebuffer> framebuffers;
    std::vector<Buffer> buffers;
    std::vector<VertexArray> vertexArrays;
    std::vector<Program> programs;
    std::vector<State> states;
    std::vector<std::vector<uint8_t>> uniformBlocks;
    std::vector<Frame> frames;

    bool save(const std::string& path) const;
    bool load(const std::string& path);
};

// Records what the game's calls draw while installed on the call layer; frames start with
// beginFrame. Error lines for what it cannot record (and does not replay) go to `problems`: a
// recording with any does not replay the game's frames. Among them are the calls that write
// pixels other than clears and draws, and draws with state the recording does not carry
// (stencil test, clockwise front faces, a blend equation other than addition).
class FrameRecorder : public lumtar::GLCallObserver {
public:
    FrameRecorder();
    ~FrameRecorder() override;
    bool isInstalled() const { return installed; }
    void beginFrame(const lumtar::Matrix& viewProjection);
    void before(const lumtar::GLCall& call) override;

    Recording recording;
    std::vector<std::string> problems;

private:
    struct Impl;
    Impl* impl;
    bool installed = false;
};

// Makes every object of the recording on the current context (a window of the recording's
// size); false with a reason when a program does not link or an object cannot be made.
class FrameReplay {
public:
    explicit FrameReplay(const Recording& recording);
    ~FrameReplay();
    bool isReady(std::string* reason) const;
    // Draws one recorded frame into the window (and the frame buffers it draws into first).
    void draw(int frame);

private:
    struct Impl;
    Impl* impl;
};

} // namespace framerecording
