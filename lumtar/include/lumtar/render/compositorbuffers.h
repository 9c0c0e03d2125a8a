#pragma once
// The shared compositor buffers: the process-wide registry through which materials and quad
// passes read the compositor's render targets by name. A reader asks once, at load time, for the
// texture of a buffer name and attachment (a "texture" element's "buffer" and "index") and keeps
// the pointer; while a compiled chain runs, each step copies the current attachment textures of
// its buffers into those objects, or empties them, so every holder sees the right texture at
// draw time without being touched.
//
// Buffers are numbered in the order their names are first asked for. Each has one slot per
// attachment asked for: DepthKey for the depth attachment, 0 to 3 for a colour attachment. Names
// and slots are only ever added, and a slot's texture never moves. Main thread only.

#include "lumtar/core/hashmap.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/texture.h"

#include <forward_list>
#include <vector>

namespace lumtar {

class CompositorBuffers {
public:
    static constexpr int DepthKey = -1;

    // The registry, made on first call and never freed (holders may outlive any owner).
    static CompositorBuffers& instance();

    CompositorBuffers() = default;
    CompositorBuffers(const CompositorBuffers&) = delete;
    CompositorBuffers& operator=(const CompositorBuffers&) = delete;

    // The index of a buffer name; a new name takes the next one.
    int getIndex(const char* name);
    // The name of an index; null for an index no name was given.
    const char* getName(int index) const;
    // getIndex, then getSlot.
    Texture* getTexture(const char* name, int key);
    // The texture of the buffer's slot for that attachment, made empty when missing; null for a
    // negative index.
    Texture* getSlot(int index, int key);

    // Every slot of the buffer takes a copy of the frame buffer's attachment of its key. A slot
    // whose attachment the frame buffer lacks (or whose key is none of its attachments) is emptied
    // with "Error: Compositor exposed texture not part of framebuffer <name>:<d or digit>".
    void exposeFrameBuffer(int index, const FrameBuffer& frameBuffer);
    // The buffer's colour slot 0 takes a copy of the texture; its other slots stay as they are.
    void exposeTexture(int index, const Texture& texture);
    // Empties every slot of the buffer, or of every buffer.
    void reset(int index);
    void resetAll();

private:
    struct Slot {
        Texture texture;
        int key;
    };
    // Newest first.
    using SlotList = std::forward_list<Slot>;

    SlotList* slotsOf(int index);

    HashMap<int> indices;
    std::vector<const char*> names; // the map's own keys, by index
    std::vector<SlotList> buffers;  // by index; empty for indices without slots
};

} // namespace lumtar
