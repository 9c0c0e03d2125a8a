// Frame buffers and the screen instance.
#include "lumtar/render/framebuffer.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/core/window.h"

#include <cstdio>

namespace lumtar {

// The screen instance comes from the default constructor, so the window's size changes are written
// into it through setScreenSize.
FrameBuffer FrameBuffer::screen;
// Starts at the screen; withBound restores whatever this points to after each attach, and bind and
// the destructor move it.
FrameBuffer* FrameBuffer::current = &FrameBuffer::screen;

namespace {
// Indexed by colour attachment index; bind hands the first colourCount entries to glDrawBuffers.
constexpr GLenum colourAttachments[FrameBuffer::MaxColourAttachments] = {
    GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};

// D24S8 goes to the combined depth-stencil point; every other depth format attaches as depth only.
GLenum depthAttachmentPoint(int format) {
    return format == Texture::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}
} // namespace

// Every default-constructed frame buffer installs the callback, which only ever writes the static
// screen.
FrameBuffer::FrameBuffer() { Window::screenSizeChanged = &FrameBuffer::setScreenSize; }

FrameBuffer::FrameBuffer(int width, int height) : width(width), height(height) {
    // The function pointer is checked so that, before GL is loaded, framebuffer stays 0 and later
    // attach and add calls print "Invalid framebuffer" and return.
    if (glGenFramebuffers) glGenFramebuffers(1, &framebuffer);
    if (!framebuffer) std::printf("Error creating frame buffer\n");
}

FrameBuffer::~FrameBuffer() {
    // Deletes the depth render buffer; attached textures are left alone.
    releaseDepth();
    if (framebuffer) GLState::deleteFramebuffers(1, &framebuffer);
    // GL falls back to the window when a bound frame buffer is deleted; so does the engine.
    if (current == this) current = &screen;
}

void FrameBuffer::setScreenSize(int width, int height) {
    screen.width = width;
    screen.height = height;
}

template <class Attach> void FrameBuffer::withBound(Attach attach) {
    // Bound through GLState even when current: since a GLState::forget(), GL may hold another.
    GLState::bindFramebuffer(framebuffer, selectedDrawBuffers < 0);
    // Restoring current's binding afterwards means attaching never changes where later draws go.
    attach();
    if (current != this) GLState::bindFramebuffer(current->framebuffer);
}

void FrameBuffer::releaseDepth() {
    // Only a render buffer's name is deleted here; a texture attachment's texture is left alone.
    if (depth.kind == Attachment::Renderbuffer && depth.name) glDeleteRenderbuffers(1, &depth.name);
    depth = Attachment();
}

void FrameBuffer::attachColour(int index, const Texture& texture) {
    if (!framebuffer) {
        std::printf("Invalid framebuffer\n");
        return;
    }
    if (index < 0 || index >= MaxColourAttachments) {
        std::printf("Invalid colour attachment %d\n", index);
        return;
    }
    // A texture without a GL name is ignored, without a message.
    if (!texture.name) return;
    colour[index] = {Attachment::TextureAttachment, texture.name, texture};
    withBound([&] {
        glFramebufferTexture2D(GL_FRAMEBUFFER, colourAttachments[index], GL_TEXTURE_2D, texture.name, 0);
    });
    // The count covers every index up to the highest attached; attaching index 2 first gives 3, so
    // bind enables attachments 0 to 2.
    if (colourCount < index + 1) colourCount = index + 1;
    if (index == 0) {
        // Index 0 sets the buffer's size, which addColour and addDepth then use for the textures
        // and render buffers they make.
        width = texture.width;
        height = texture.height;
    }
}

void FrameBuffer::attachDepth(const Texture& texture) {
    if (!framebuffer) {
        std::printf("Invalid framebuffer\n");
        return;
    }
    if (!Texture::isDepthFormat(texture.format)) {
        std::printf("Texture is not a depth format\n");
        return;
    }
    releaseDepth(); // a render buffer attached before is ours to delete
    depth = {Attachment::TextureAttachment, texture.name, texture};
    withBound([&] {
        glFramebufferTexture2D(GL_FRAMEBUFFER, depthAttachmentPoint(texture.format), GL_TEXTURE_2D,
                               texture.name, 0);
    });
}

uint32_t FrameBuffer::addColour(int format) {
    if (!framebuffer) {
        std::printf("Invalid framebuffer\n");
        return 0;
    }
    if (colourCount >= MaxColourAttachments) {
        std::printf("Invalid colour attachment %d\n", colourCount);
        return 0;
    }
    // Format 0 stands for RGBA8; the texture is sized to the buffer and appended at the next free
    // index.
    Texture texture = Texture::create2D(width, height, format ? format : Texture::RGBA8, nullptr, false);
    attachColour(colourCount, texture);
    return texture.name;
}

uint32_t FrameBuffer::addDepth(int format, int kind) {
    // A format that is not a depth format returns 0 with no message.
    if (!Texture::isDepthFormat(format)) return 0;
    if (kind == Attachment::TextureAttachment) {
        if (!framebuffer) {
            std::printf("Invalid framebuffer\n");
            return 0;
        }
        attachDepth(Texture::create2D(width, height, format, nullptr, false));
        return depth.name;
    }
    if (kind == Attachment::Renderbuffer) {
        releaseDepth();
        // The kind is set before the name is made, so a later releaseDepth deletes the render
        // buffer.
        depth.kind = Attachment::Renderbuffer;
        glGenRenderbuffers(1, &depth.name);
        glBindRenderbuffer(GL_RENDERBUFFER, depth.name);
        glRenderbufferStorage(GL_RENDERBUFFER, Texture::getInternalFormat(format), width, height);
        if (depth.name) {
            withBound([&] {
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachmentPoint(format), GL_RENDERBUFFER,
                                          depth.name);
            });
            return depth.name;
        }
    }
    // Reached when the render buffer got no name, or for a kind that is neither texture nor render
    // buffer.
    std::printf("Error attaching depth %s\n", "renderbuffer");
    return 0;
}

void FrameBuffer::addTexture(int format) {
    if (width <= 0 || height <= 0 || format == Texture::None) return;
    if (!Texture::isDepthFormat(format)) {
        addColour(format);
        return;
    }
    // Only warns; the new depth texture still replaces the old attachment.
    if (depth.kind != Attachment::Empty) std::printf("Warning: Framebuffer already has a depth attachment\n");
    addDepth(format, Attachment::TextureAttachment);
}

bool FrameBuffer::isComplete() const {
    bool complete = false;
    // withBound is non-const, and the binding is restored afterwards, so the check leaves GL as it
    // was.
    const_cast<FrameBuffer*>(this)->withBound(
        [&] { complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; });
    return complete;
}

bool FrameBuffer::bind(int x, int y, int viewportWidth, int viewportHeight) {
    // A frame buffer made since what is known of GL was last true may carry a deleted one's name.
    GLState::bindFramebuffer(framebuffer, framebuffer && selectedDrawBuffers < 0);
    GLState::viewport(x, y, viewportWidth, viewportHeight);
    if (framebuffer) {
        // glDrawBuffers runs only when the colour count differs from what was last selected for
        // this buffer.
        if (selectedDrawBuffers != colourCount)
            glDrawBuffers(colourCount, colourCount ? colourAttachments : nullptr);
        selectedDrawBuffers = colourCount;
    } else if (this == &screen && current != this && current->colourCount == 0) {
        // The window's draw buffer is its own state, so binding the window again keeps it.
        const GLenum back = GL_BACK;
        glDrawBuffers(1, &back);
    }
    current = this;
    // A non-screen buffer without a GL name still becomes current, but bind reports false.
    return framebuffer || this == &screen;
}

bool FrameBuffer::bind() { return bind(0, 0, width, height); }

void FrameBuffer::clearBound(const Colour& c, float depthValue) {
    const GLState::WholeWrites whole;
    GLState::clearColour(c.r, c.g, c.b, c.a);
    GLState::clearDepth(depthValue);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void FrameBuffer::clear(const Colour& c, float depthValue) {
    if (current == this) {
        GLState::bindFramebuffer(framebuffer); // as in withBound
        clearBound(c, depthValue);
        return;
    }
    FrameBuffer* previous = current;
    bind();
    clearBound(c, depthValue);
    // Rebinding the previous buffer resets its viewport to its full size, so a custom viewport it
    // had is not kept.
    previous->bind();
}

} // namespace lumtar
