#pragma once
// The GL state the engine has set, so that setting it again costs no GL call: capabilities, the
// depth, cull, colour-mask, polygon and blend settings, the program, the active texture unit and
// the texture each unit holds, the vertex array, the array buffer, the frame buffer, viewport,
// scissor box, line width, clear values and the uniform values of each program.
//
// Each setter makes its GL call only when the value is not known to be in place already; with
// `force` it always makes it (and knows the value from then on). The engine changes this state
// only through here. Code that changes it behind the engine's back - a library working on the
// engine's context, a test calling GL itself - calls forget() afterwards; a new context starts
// with everything unknown. Deleting objects through here unbinds them from what is known, as GL
// does.
//
// Main thread only, with the context current.

#include "lumtar/core/gl.h"

#include <cstdint>

namespace lumtar {

class GLState {
public:
    // Everything unknown: the next setting of anything makes its GL call.
    static void forget();

    // GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
    // GL_SCISSOR_TEST and GL_STENCIL_TEST are known; other capabilities are always set.
    static void enable(GLenum capability, bool on, bool force = false);
    static void depthFunc(GLenum function, bool force = false);
    static void depthMask(bool write, bool force = false);
    static void cullFace(GLenum face, bool force = false);
    static void colourMask(bool red, bool green, bool blue, bool alpha, bool force = false);
    static void polygonOffset(float factor, float units, bool force = false);
    static void polygonMode(GLenum mode, bool force = false); // for front and back faces
    // One function for every draw buffer: glBlendFunc when the alpha factors are the colour
    // ones, else glBlendFuncSeparate.
    static void blendFunc(GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha, bool force = false);
    // The function of one draw buffer; the functions of the others are no longer known.
    static void blendFuncForBuffer(GLuint buffer, GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha);
    static void blendColour(float red, float green, float blue, float alpha);
    static void lineWidth(float width);
    static void clearColour(float red, float green, float blue, float alpha);
    static void clearDepth(double depth);

    static void useProgram(GLuint program);
    // The program whose uniforms upload goes to, as far as known; -1 when unknown.
    static int64_t getProgram();

    // GL_TEXTURE0 + unit.
    static void activeTexture(GLenum unit);
    // Binds on the active unit. A name just made is bound with `force`: what is known of a name
    // deleted behind the engine's back must not keep a new object of the same name from binding.
    static void bindTexture(GLenum target, GLuint texture, bool force = false);
    // Binds on the unit, making it the active one only when the binding has to change.
    static void bindTextureToUnit(int unit, GLenum target, GLuint texture);
    static void bindVertexArray(GLuint vertexArray, bool force = false);
    // GL_ARRAY_BUFFER is known, and GL_ELEMENT_ARRAY_BUFFER for each vertex array (whose state
    // it is); other targets are always bound.
    static void bindBuffer(GLenum target, GLuint buffer, bool force = false);
    // GL_FRAMEBUFFER: drawing and reading.
    static void bindFramebuffer(GLuint framebuffer, bool force = false);
    // The viewport as last set; false when not known.
    static bool getViewport(int viewport[4]);
    static void viewport(int x, int y, int width, int height);
    static void scissor(int x, int y, int width, int height);

    // The uploads of Shader::setUniform..., to the current program; skipped when the program
    // holds those values already. Values of a program are known from its link on.
    enum UniformKind : uint8_t {
        Int1,
        Int2,
        Int3,
        Int4,
        Float1,
        Float2,
        Float3,
        Float4,
        Matrix2,
        Matrix3,
        Matrix4,
        Matrix3x4,
    };
    static void uniform(UniformKind kind, int location, int count, const void* data);
    // A link sets every uniform of the program to its default.
    static void forgetUniforms(GLuint program);

    // For its life: the scissor test off and every colour channel and depth written, as a clear
    // of a whole target needs. At its end the settings known before come back, so that what the
    // engine knows of them stays true (the masks of the pass a render state has bound); those
    // that were not known stay as the clear set them.
    class WholeWrites {
    public:
        WholeWrites();
        ~WholeWrites();
        WholeWrites(const WholeWrites&) = delete;
        WholeWrites& operator=(const WholeWrites&) = delete;

    private:
        int8_t scissorTest;
        int64_t colourMask, depthWrite;
    };

    static void deleteTextures(int count, const GLuint* textures);
    static void deleteBuffers(int count, const GLuint* buffers);
    static void deleteVertexArrays(int count, const GLuint* vertexArrays);
    static void deleteFramebuffers(int count, const GLuint* framebuffers);
    static void deleteProgram(GLuint program);
};

} // namespace lumtar
