#pragma once
// A compositor: one node of a render pipeline. It names its render targets (buffers), renders
// into them through an ordered list of passes, and exchanges buffers with other compositors
// through named input and output connectors, by which a CompositorGraph links compositors.
//
// A compositor is description only and owns no GL object: the frame buffers behind its buffers
// are made when a graph holding it is compiled into a CompositorChain. Chains point at its
// buffer records and passes, so a compositor outlives the chains compiled from it, and changes
// to it show at the next compilation.
//
// Buffers are sized in pixels, or relative to the size the chain is compiled for. Each has up to
// four colour slots and a depth slot; a slot holds a texture format, or a reference to an
// attachment of a buffer that arrives through an input of the same name, which the frame buffer
// then shares. A buffer made from a texture stands for that texture and is never drawn into.
//
// Connectors name the buffer that flows through them, optionally one attachment of it:
// "scene" the whole buffer, "scene:depth" its depth, "scene:2" its colour attachment 2.
//
// Compositors are read from "compositor" elements of resource files (loadCompositor; the element
// is described there) and kept by name in the resources.

#include "lumtar/render/compositorpass.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumtar {

class Resources;
class Texture;
class XMLElement;

class Compositor {
public:
    // Compositor and buffer names are cut to this many characters.
    static constexpr size_t MaxName = 63;
    static constexpr int MaxColourSlots = 4;
    // The largest side a buffer's frame buffer has: every GL 4 context takes textures this large.
    static constexpr int MaxBufferSize = 16384;

    // What of a buffer a connector carries.
    enum ConnectorSubscript : uint8_t { WholeBuffer = 0, DepthOf = 1, ColourOf = 2 /* + attachment 0..3 */ };
    // A slot reference's attachment: 0 to 3 a colour attachment, or the depth attachment.
    static constexpr uint8_t DepthReference = 255;

    struct Slot {
        int32_t format = 0;    // Texture::Format; 0 for none
        std::string reference; // a buffer name arriving through an input; empty for none
        uint8_t subscript = 0; // the referenced attachment: 0 to 3, or DepthReference
        bool isEmpty() const { return format == 0 && reference.empty(); }
    };

    struct Buffer {
        std::string name;
        int32_t width = 0, height = 0;               // pixels, used when not relative
        float relativeWidth = 0, relativeHeight = 0; // fractions of the chain's size when above 0
        Slot colour[MaxColourSlots];
        Slot depth;
        bool unique = false;
        Texture* texture = nullptr; // a buffer made from a texture (not owned); never a target
    };

    struct Connector {
        std::string name;
        std::string reference; // the buffer that flows through
        uint8_t subscript = WholeBuffer;
    };

    struct PassEntry {
        std::string target;
        std::unique_ptr<CompositorPass> pass;
    };

    // A null name is the empty name.
    explicit Compositor(const char* name);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    const char* getName() const { return name.c_str(); }

    // ---- Buffers ----
    // Appends a buffer of that pixel size with one to four colour formats and a depth format (0
    // for none). A name already used prints "Error: Compositor <name> already has a buffer named
    // <buffer>" for each buffer of that name, and the buffer is appended all the same.
    Buffer* addBuffer(const char* name, int width, int height, int format, int depthFormat, bool unique);
    Buffer* addBuffer(const char* name, int width, int height, int format0, int format1, int depthFormat,
                      bool unique);
    Buffer* addBuffer(const char* name, int width, int height, int format0, int format1, int format2,
                      int depthFormat, bool unique);
    Buffer* addBuffer(const char* name, int width, int height, int format0, int format1, int format2,
                      int format3, int depthFormat, bool unique);
    // The same with a size relative to the chain's.
    Buffer* addRelativeBuffer(const char* name, float width, float height, int format, int depthFormat,
                              bool unique);
    Buffer* addRelativeBuffer(const char* name, float width, float height, int format0, int format1,
                              int depthFormat, bool unique);
    Buffer* addRelativeBuffer(const char* name, float width, float height, int format0, int format1,
                              int format2, int depthFormat, bool unique);
    Buffer* addRelativeBuffer(const char* name, float width, float height, int format0, int format1,
                              int format2, int format3, int depthFormat, bool unique);
    // A buffer standing for the texture, of its size.
    Buffer* addTexture(const char* name, Texture* texture);
    // The first buffer of that name; null when none.
    Buffer* findBuffer(const char* name) const;
    void removeBuffer(const char* name);
    const std::vector<std::unique_ptr<Buffer>>& getBuffers() const { return buffers; }

    // ---- Passes ----
    // The compositor owns the pass from now on.
    void addPass(const char* target, CompositorPass* pass);
    // Renames the target of the first entry holding the pass.
    void setPassTarget(const CompositorPass* pass, const char* target);
    // Deletes the pass at the index; nothing outside the list.
    void removePass(int index);
    int getPassCount() const { return int(passes.size()); }
    const std::vector<PassEntry>& getPasses() const { return passes; }

    // ---- Connectors ----
    // The reference names the buffer and its attachment; null for the buffer named like the
    // connector. A name the list already has prints "Warning: Compositor '<compositor>' already
    // has connector '<name>'" and adds nothing; a subscript other than "depth" and 0 to 3 prints
    // "Error: Invalid connector subscript '<subscript>'" and carries the whole buffer.
    void addInput(const char* name, const char* reference);
    void addOutput(const char* name, const char* reference);
    // The index of the first connector of that name; -1 when none.
    int findInput(const char* name) const { return findConnector(inputs, name); }
    int findOutput(const char* name) const { return findConnector(outputs, name); }
    void removeInput(const char* name) { removeConnector(inputs, findInput(name)); }
    void removeOutput(const char* name) { removeConnector(outputs, findOutput(name)); }
    const std::vector<Connector>& getInputs() const { return inputs; }
    const std::vector<Connector>& getOutputs() const { return outputs; }

private:
    Buffer* addBuffer(const char* name, int width, int height, float relativeWidth, float relativeHeight,
                      const int* formats, int count, int depthFormat, bool unique);
    void addConnector(std::vector<Connector>& list, const char* connector, const char* reference);
    static int findConnector(const std::vector<Connector>& list, const char* connector);
    static void removeConnector(std::vector<Connector>& list, int index);

    std::string name;
    std::vector<PassEntry> passes;
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<Connector> inputs;
    std::vector<Connector> outputs;
};

// The format names of buffer slots, by Texture::Format ("RGBA8" is 4, "D24S8" 24); "" for 0 and
// for values without a name.
const char* getCompositorFormatName(int format);

// A compositor from a "compositor" element of a resource file:
//   "name"
//   "buffer"   "name", "size" (one or two numbers: pixels, or fractions of the chain's size when
//              written with a '.'; "1.0" by default), "unique", "depth" and "slot0" (or "format")
//              to "slot3": a format name, or "<buffer>:<depth, d or 0 to 3>" for an attachment of
//              a buffer arriving through an input
//   "texture"  "name" and "source", a texture of the resources
//   "pass"     "type" and "target", with
//              scene  "queue" or "first" and "last", "material", "technique", "camera", "sort"
//                     (off, front-to-back, back-to-front; each queue's own when absent), and
//                     "blend" and "state" children forced on every drawable
//              quad   "material" and "technique", or "shader" (a fragment shader run behind
//                     "quad.vert") and "defines" with the children of a material's pass; or
//                     "texture" children with "name" and "file", or "buffer" and "index"
//              clear  "colour" (0xAARRGGBB, "#" for hexadecimal), "depth", "stencil", each
//                     cleared when present, and "buffer0" to "buffer3" per draw buffer
//              copy   "source"
//   "input", "output"  "name" and "buffer" (either may stand for both)
// Every problem is printed and reading goes on.
Compositor* loadCompositor(Resources& resources, const XMLElement& element);

} // namespace lumtar
