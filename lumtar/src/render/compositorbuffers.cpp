// The shared compositor buffers.
#include "lumtar/render/compositorbuffers.h"

#include <cstdio>

namespace lumtar {

// The instance is created on first use and never deleted, so it is still valid while other static
// objects are being destroyed.
CompositorBuffers& CompositorBuffers::instance() {
    static CompositorBuffers* buffers = new CompositorBuffers;
    return *buffers;
}

// Names get dense indices in the order they are first seen. For example, "scene" gives 0, "bloom"
// gives 1, and "scene" again gives 0. A null name counts as the empty name.
int CompositorBuffers::getIndex(const char* name) {
    if (!name) name = "";
    const unsigned slot = indices.find(name);
    // find returns a slot number, and a number at or past capacity, or an empty slot, means the
    // name is not yet known.
    if (slot < indices.capacity && indices.slots[slot]) return indices.slots[slot]->value;
    const int index = int(names.size());
    indices[name] = index;
    // Stores the key held inside indices rather than the caller's pointer, so getName does not
    // depend on the caller's string outliving this call.
    names.push_back(indices.slots[indices.find(name)]->key);
    return index;
}

const char* CompositorBuffers::getName(int index) const {
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : nullptr;
}

Texture* CompositorBuffers::getTexture(const char* name, int key) { return getSlot(getIndex(name), key); }

// The list of buffers grows so that any non-negative index is valid. Each index keeps one slot per
// key, where the key is a colour attachment number or DepthKey. A new slot holds an empty Texture
// until a chain exposes something into it.
Texture* CompositorBuffers::getSlot(int index, int key) {
    if (index < 0) return nullptr;
    if (size_t(index) >= buffers.size()) buffers.resize(size_t(index) + 1);
    SlotList& slots = buffers[size_t(index)];
    for (Slot& slot : slots)
        if (slot.key == key) return &slot.texture;
    slots.push_front({Texture(), key});
    return &slots.front().texture;
}

CompositorBuffers::SlotList* CompositorBuffers::slotsOf(int index) {
    return index >= 0 && size_t(index) < buffers.size() ? &buffers[size_t(index)] : nullptr;
}

// Each slot of the buffer is refilled from the frame buffer: DepthKey takes the depth texture, and
// a key from 0 up to MaxColourAttachments takes that colour texture. Any other key is emptied.
void CompositorBuffers::exposeFrameBuffer(int index, const FrameBuffer& frameBuffer) {
    SlotList* slots = slotsOf(index);
    if (!slots) return;
    for (Slot& slot : *slots) {
        if (slot.key == DepthKey)
            slot.texture = frameBuffer.depth.texture;
        else if (slot.key >= 0 && slot.key < FrameBuffer::MaxColourAttachments)
            slot.texture = frameBuffer.colour[slot.key].texture;
        else
            slot.texture = Texture();
        // A slot left without a texture name asked for an attachment this frame buffer lacks. The
        // error names the buffer and the key, with 'd' for depth.
        if (slot.texture.name) continue;
        const char* name = getName(index);
        std::printf("Error: Compositor exposed texture not part of framebuffer %s:%c\n",
                    name ? name : "(null)", slot.key == DepthKey ? 'd' : char('0' + slot.key));
    }
}

// A plain texture fills only the key 0 slots. Slots for other keys keep whatever they held before.
void CompositorBuffers::exposeTexture(int index, const Texture& texture) {
    if (SlotList* slots = slotsOf(index))
        for (Slot& slot : *slots)
            if (slot.key == 0) slot.texture = texture;
}

// Textures are emptied, but the slots stay, so pointers handed out by getSlot and getTexture
// remain usable.
void CompositorBuffers::reset(int index) {
    if (SlotList* slots = slotsOf(index))
        for (Slot& slot : *slots) slot.texture = Texture();
}

void CompositorBuffers::resetAll() {
    for (int index = 0; index < int(buffers.size()); ++index) reset(index);
}

} // namespace lumtar
