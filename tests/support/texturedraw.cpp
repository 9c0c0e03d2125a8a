/*
 * Samples a texture through GL so tests see what drawing it gives. A full-frame shader is built
 * once. Each call makes a temporary frame buffer with an RGBA8 colour target, draws, and reads the
 * pixels back. It then binds the screen again and tells GLState its knowledge is stale.
 */
#include "support/texturedraw.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/framebuffer.h"

#include <gtest/gtest.h>

namespace lumtar::test {

namespace {

// Four corners in triangle-strip order with no vertex buffer: gl_VertexID picks each one, and uv
// maps clip space from -1..1 to 0..1.
const char* const vertexSource = R"(#version 330 core
const vec2 corners[4] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
out vec2 uv;
void main() {
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
    uv = corners[gl_VertexID] * 0.5 + 0.5;
}
)";

const char* const fragmentSource = R"(#version 330 core
uniform sampler2D image;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(image, uv); }
)";

// A compile failure is reported with the shader log, and the shader is still returned.
GLuint compile(GLenum stage, const char* source) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        ADD_FAILURE() << "shader: " << log;
    }
    return shader;
}

// Built once per binary and kept, like the context.
GLuint program() {
    // built stays 0 until a link succeeds, so a failed link is tried again on the next call.
    static GLuint built = 0;
    if (built) return built;
    GLuint linked = glCreateProgram();
    glAttachShader(linked, compile(GL_VERTEX_SHADER, vertexSource));
    glAttachShader(linked, compile(GL_FRAGMENT_SHADER, fragmentSource));
    glLinkProgram(linked);
    GLint status = 0;
    glGetProgramiv(linked, GL_LINK_STATUS, &status);
    if (!status) {
        ADD_FAILURE() << "the texture drawing program did not link";
        return 0;
    }
    return built = linked;
}

} // namespace

std::vector<uint8_t> drawTexture(const Texture& texture, int width, int height) {
    const GLuint shader = program();
    if (!shader) return {};
    // Four bytes per pixel, so a 4x2 target reads back 32 bytes.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    {
        FrameBuffer target(width, height);
        target.addColour(Texture::RGBA8);
        target.bind();
        // What earlier draws left enabled would change the pixels.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(shader);
        texture.bindToUnit(0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glUseProgram(0);
        // Rows are read back tightly packed, bottom row first as GL stores them.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // The screen is bound before the target goes out of scope at the end of the block.
        FrameBuffer::screen.bind();
        Texture colour = target.colour[0].texture;
        colour.destroy();
    }
    // The calls above went past what the engine knows of GL.
    GLState::forget();
    return pixels;
}

} // namespace lumtar::test
