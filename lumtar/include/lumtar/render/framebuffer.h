#pragma once
// OpenGL frame buffers with up to four colour attachments and one depth attachment.
//
// One process-wide instance stands for the window (no GL object; its size follows the window).
// `current` is the frame buffer bound last through bind, so attaching to or clearing another frame
// buffer binds it only for the moment and restores the binding afterwards.

#include "lumtar/core/math.h"
#include "lumtar/render/texture.h"

#include <cstdint>

namespace lumtar {

class FrameBuffer {
public:
    static constexpr int MaxColourAttachments = 4;

    struct Attachment {
        enum Kind : int32_t { Empty = 0, TextureAttachment = 1, Renderbuffer = 2 };
        int32_t kind = Empty;
        uint32_t name = 0; // GL texture or render buffer
        Texture texture;   // the texture attached; empty for a render buffer
    };

    // Makes the GL frame buffer; "Error creating frame buffer" when GL gives no name.
    FrameBuffer(int width, int height);
    // Deletes the depth render buffer and the GL frame buffer; attached textures stay.
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    static void setScreenSize(int width, int height);

    // Attaches an existing texture at colour index 0 to 3; index 0 also sets the size.
    void attachColour(int index, const Texture& texture);
    // Attaches a depth texture (formats 20 to 24; 24 as depth-stencil).
    void attachDepth(const Texture& texture);
    // A new texture of this size as the next colour attachment (format 0 means RGBA8); its GL name.
    uint32_t addColour(int format = Texture::RGBA8);
    // A new depth texture (kind 1) or render buffer (kind 2); its GL name, 0 on failure.
    uint32_t addDepth(int format, int kind);
    // A colour or depth attachment by format; nothing for format 0 or an empty frame buffer.
    void addTexture(int format);

    // Whether this frame buffer is complete.
    bool isComplete() const;

    // Binds for drawing with the viewport given (the whole frame buffer without one) and selects
    // the colour attachments as draw buffers.
    bool bind(int x, int y, int viewportWidth, int viewportHeight);
    bool bind();
    // Clears colour and depth, binding this frame buffer only for the moment when it is not current.
    // The whole of it, whatever writes or scissor box the drawing before left set: every colour
    // channel and depth are written with the scissor test off, and then the settings known
    // before are put back, so that a pass bound before the clear still draws with its own.
    void clear(const Colour& colour, float depthValue = 1.0f);

    int getWidth() const { return width; }
    int getHeight() const { return height; }

    static FrameBuffer screen;
    static FrameBuffer* current;

    int32_t width = 0, height = 0;
    uint32_t framebuffer = 0;
    Attachment colour[MaxColourAttachments];
    Attachment depth;
    int32_t colourCount = 0;

private:
    FrameBuffer(); // the screen
    // Runs attach with this frame buffer bound, restoring the current binding afterwards.
    template <class Attach> void withBound(Attach attach);
    void releaseDepth();
    void clearBound(const Colour& colour, float depthValue);

    // The number of colour attachments the draw buffers of the GL frame buffer select (its own
    // state, kept while it is not bound); -1 before its first bind.
    int32_t selectedDrawBuffers = -1;
};

} // namespace lumtar
