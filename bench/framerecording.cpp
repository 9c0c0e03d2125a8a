// Recording the game's frames from GL, saving and loading the recording, and replaying it.
//
// Sections: GL reads, recording, the file, replay.
#include "framerecording.h"

#include "lumtar/core/gl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>
#include <unordered_map>

namespace framerecording {

using namespace lumtar;

// ---- GL reads ------------------------------------------------------------------------------------

namespace {

// The driver's functions the recorder reads GL with, past the call layer (and past the engine,
// which loads none of the direct state access ones).
struct Reads {
    // Every pointer stays null until load resolves it; none may be called after load has returned
    // false.
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;
    PFNGLGETFLOATVPROC getFloatv = nullptr;
    PFNGLGETDOUBLEVPROC getDoublev = nullptr;
    PFNGLGETBOOLEANVPROC getBooleanv = nullptr;
    PFNGLISENABLEDPROC isEnabled = nullptr;
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
    // The texture and named buffer, framebuffer and renderbuffer queries take the object's name
    // directly, so reading an object never rebinds anything the game has bound.
    PFNGLGETTEXTURELEVELPARAMETERIVPROC getTextureLevelParameteriv = nullptr;
    PFNGLGETTEXTUREPARAMETERIVPROC getTextureParameteriv = nullptr;
    PFNGLGETTEXTUREIMAGEPROC getTextureImage = nullptr;
    PFNGLGETNAMEDBUFFERPARAMETERIVPROC getNamedBufferParameteriv = nullptr;
    PFNGLGETNAMEDBUFFERSUBDATAPROC getNamedBufferSubData = nullptr;
    PFNGLGETNAMEDFRAMEBUFFERATTACHMENTPARAMETERIVPROC getNamedFramebufferAttachmentParameteriv = nullptr;
    PFNGLGETNAMEDRENDERBUFFERPARAMETERIVPROC getNamedRenderbufferParameteriv = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
    PFNGLGETATTACHEDSHADERSPROC getAttachedShaders = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLGETSHADERSOURCEPROC getShaderSource = nullptr;
    PFNGLGETACTIVEATTRIBPROC getActiveAttrib = nullptr;
    PFNGLGETATTRIBLOCATIONPROC getAttribLocation = nullptr;
    PFNGLGETPROGRAMINTERFACEIVPROC getProgramInterfaceiv = nullptr;
    PFNGLGETPROGRAMRESOURCENAMEPROC getProgramResourceName = nullptr;
    PFNGLGETPROGRAMRESOURCELOCATIONPROC getProgramResourceLocation = nullptr;
    PFNGLGETACTIVEUNIFORMPROC getActiveUniform = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
    PFNGLGETUNIFORMFVPROC getUniformfv = nullptr;
    PFNGLGETUNIFORMIVPROC getUniformiv = nullptr;
    PFNGLGETUNIFORMUIVPROC getUniformuiv = nullptr;
    PFNGLGETVERTEXATTRIBIVPROC getVertexAttribiv = nullptr;
    PFNGLGETVERTEXATTRIBPOINTERVPROC getVertexAttribPointerv = nullptr;

    // Resolves every function through SDL, which needs a current GL context. Every name is tried
    // even after one fails; the result is true only when every pointer came back non-null.
    bool load() {
        bool all = true;
        // decltype(pointer) is a reference to the pointer member, so removing the reference gives
        // the function pointer type to cast the address to.
        auto get = [&](auto& pointer, const char* name) {
            pointer =
                reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(SDL_GL_GetProcAddress(name));
            all = all && pointer;
        };
        get(getIntegerv, "glGetIntegerv");
        get(getFloatv, "glGetFloatv");
        get(getDoublev, "glGetDoublev");
        get(getBooleanv, "glGetBooleanv");
        get(isEnabled, "glIsEnabled");
        get(activeTexture, "glActiveTexture");
        get(pixelStorei, "glPixelStorei");
        get(getTextureLevelParameteriv, "glGetTextureLevelParameteriv");
        get(getTextureParameteriv, "glGetTextureParameteriv");
        get(getTextureImage, "glGetTextureImage");
        get(getNamedBufferParameteriv, "glGetNamedBufferParameteriv");
        get(getNamedBufferSubData, "glGetNamedBufferSubData");
        get(getNamedFramebufferAttachmentParameteriv, "glGetNamedFramebufferAttachmentParameteriv");
        get(getNamedRenderbufferParameteriv, "glGetNamedRenderbufferParameteriv");
        get(getProgramiv, "glGetProgramiv");
        get(getAttachedShaders, "glGetAttachedShaders");
        get(getShaderiv, "glGetShaderiv");
        get(getShaderSource, "glGetShaderSource");
        get(getActiveAttrib, "glGetActiveAttrib");
        get(getAttribLocation, "glGetAttribLocation");
        get(getProgramInterfaceiv, "glGetProgramInterfaceiv");
        get(getProgramResourceName, "glGetProgramResourceName");
        get(getProgramResourceLocation, "glGetProgramResourceLocation");
        get(getActiveUniform, "glGetActiveUniform");
        get(getUniformLocation, "glGetUniformLocation");
        get(getUniformfv, "glGetUniformfv");
        get(getUniformiv, "glGetUniformiv");
        get(getUniformuiv, "glGetUniformuiv");
        get(getVertexAttribiv, "glGetVertexAttribiv");
        get(getVertexAttribPointerv, "glGetVertexAttribPointerv");
        return all;
    }

    // For single-valued queries; the value starts at 0, which is returned if the query writes
    // nothing.
    GLint integer(GLenum name) const {
        GLint value = 0;
        getIntegerv(name, &value);
        return value;
    }
};

// Values per element of a uniform type and whether they are floats; 0 for a type not replayed.
int componentsOf(GLenum type, bool& floats) {
    // floats is set true first and cleared only if the type is in none of the float cases. The
    // count multiplied by 4 is the bytes per element a uniform takes in a recorded block, so
    // GL_FLOAT_MAT4 gives 16 values and 64 bytes.
    floats = true;
    switch (type) {
    case GL_FLOAT:
        return 1;
    case GL_FLOAT_VEC2:
        return 2;
    case GL_FLOAT_VEC3:
        return 3;
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
        return 4;
    case GL_FLOAT_MAT3:
        return 9;
    case GL_FLOAT_MAT4:
        return 16;
    case GL_FLOAT_MAT3x4:
        return 12;
    }
    // Samplers count as one integer, the texture unit they read from.
    floats = false;
    switch (type) {
    case GL_INT:
    case GL_BOOL:
    case GL_UNSIGNED_INT:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_SHADOW:
        return 1;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
    case GL_UNSIGNED_INT_VEC2:
        return 2;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
    case GL_UNSIGNED_INT_VEC3:
        return 3;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
    case GL_UNSIGNED_INT_VEC4:
        return 4;
    }
    return 0;
}

// The texture target a sampler type reads; 0 for other types.
GLenum samplerTarget(GLenum type) {
    // Shadow samplers still read an ordinary 2D texture; record uses the target to choose which
    // binding to query on the sampler's unit.
    switch (type) {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
        return GL_TEXTURE_2D;
    case GL_SAMPLER_CUBE:
        return GL_TEXTURE_CUBE_MAP;
    case GL_SAMPLER_3D:
        return GL_TEXTURE_3D;
    case GL_SAMPLER_2D_ARRAY:
        return GL_TEXTURE_2D_ARRAY;
    }
    return 0;
}

// How a texture of an internal format is read back and uploaded again; false for formats the
// recording does not carry pixels of.
bool pixelFormatOf(GLenum internal, GLenum& format, GLenum& type, int& bytes) {
    // Only unsigned byte formats are carried; bytes is the size of one pixel. Sized and unsized
    // formats give the same result, so GL_RGB8 and GL_RGB both give GL_RGB with 3 bytes, and a 4
    // by 4 level takes 48 bytes.
    type = GL_UNSIGNED_BYTE;
    switch (internal) {
    case GL_RGBA8:
    case GL_RGBA:
        format = GL_RGBA, bytes = 4;
        return true;
    case GL_RGB8:
    case GL_RGB:
        format = GL_RGB, bytes = 3;
        return true;
    case GL_RG8:
    case GL_RG:
        format = GL_RG, bytes = 2;
        return true;
    case GL_R8:
    case GL_RED:
        format = GL_RED, bytes = 1;
        return true;
    }
    return false;
}

// The pixel format given with no pixels when a render target is made.
void storageFormatOf(GLenum internal, GLenum& format, GLenum& type) {
    // No pixels are passed, but the format must still suit the internal format: GL rejects a depth
    // internal format given with GL_RGBA. Every other format gets GL_RGBA with unsigned bytes.
    type = GL_UNSIGNED_BYTE;
    switch (internal) {
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
        format = GL_DEPTH_COMPONENT;
        return;
    case GL_DEPTH_COMPONENT32F:
        format = GL_DEPTH_COMPONENT, type = GL_FLOAT;
        return;
    case GL_DEPTH24_STENCIL8:
        format = GL_DEPTH_STENCIL, type = GL_UNSIGNED_INT_24_8;
        return;
    default:
        format = GL_RGBA;
    }
}

bool sameAttachments(const Framebuffer& a, const Framebuffer& b) {
    // Attachments compare in order and by recorded ids, so two GL framebuffers with the same
    // targets share one recorded entry through intern.
    if (a.window != b.window || a.drawBuffers != b.drawBuffers ||
        a.attachments.size() != b.attachments.size())
        return false;
    for (size_t i = 0; i < a.attachments.size(); ++i) {
        const auto &x = a.attachments[i], &y = b.attachments[i];
        if (x.point != y.point || x.texture != y.texture || x.renderbuffer != y.renderbuffer) return false;
    }
    return true;
}

bool sameLayout(const VertexArray& a, const VertexArray& b) {
    // Every field of every enabled attribute is compared, buffers by recorded id, so GL vertex
    // arrays with the same layout and the same buffers become one entry.
    if (a.indexBuffer != b.indexBuffer || a.attributes.size() != b.attributes.size()) return false;
    for (size_t i = 0; i < a.attributes.size(); ++i) {
        const auto &x = a.attributes[i], &y = b.attributes[i];
        if (x.index != y.index || x.size != y.size || x.stride != y.stride || x.divisor != y.divisor ||
            x.type != y.type || x.normalised != y.normalised || x.integer != y.integer ||
            x.offset != y.offset || x.buffer != y.buffer)
            return false;
    }
    return true;
}

template <typename T> int32_t intern(std::vector<T>& list, const T& value, bool (*same)(const T&, const T&)) {
    // A linear search: the index of the first equal entry, or the new entry appended at the end.
    // The index fits the int32 ids the recording stores.
    for (size_t i = 0; i < list.size(); ++i)
        if (same(list[i], value)) return int32_t(i);
    list.push_back(value);
    return int32_t(list.size() - 1);
}

} // namespace

// ---- Recording -----------------------------------------------------------------------------------

struct FrameRecorder::Impl {
    Reads gl;
    // out and problems refer to the FrameRecorder's own members, which the Impl writes into.
    Recording& out;
    std::vector<std::string>& problems;
    // Set while a call is being recorded, so a nested call reaching before returns without
    // recording.
    bool busy = false;

    // What each GL object of the game is in the recording, and what it held when last read.
    struct KnownTexture {
        // -1 until the texture has an entry in the recording. levels keeps the pixels last read,
        // to find uploads made since.
        int32_t id = -1;
        std::vector<std::vector<uint8_t>> levels;
    };
    struct KnownBuffer {
        int32_t id = -1;
        std::vector<uint8_t> data;
    };
    // Keyed by the game's GL names; the values are indices into the recording's lists.
    std::unordered_map<GLuint, KnownTexture> textures;
    std::unordered_map<GLuint, int32_t> renderbuffers;
    std::unordered_map<GLuint, KnownBuffer> buffers;
    std::unordered_map<GLuint, int32_t> programs;
    std::unordered_map<GLuint, int32_t> lastPrograms; // recorded program ids by GL name
    // Keyed by the block's bytes, so draws with equal uniform values share one block index.
    std::map<std::string, int32_t> uniformBlocks;     // by their bytes

    Impl(Recording& out, std::vector<std::string>& problems) : out(out), problems(problems) {}

    void problem(const std::string& text) {
        // Each message is kept once, however many draws hit it.
        if (std::find(problems.begin(), problems.end(), text) == problems.end()) problems.push_back(text);
    }

    // Null before the first beginFrame, so addEvent drops anything recorded before then.
    Frame* frame() { return out.frames.empty() ? nullptr : &out.frames.back(); }

    void addEvent(Event event) {
        if (Frame* current = frame()) current->events.push_back(std::move(event));
    }

    // The levels of a texture as they are now; false when its format is not carried.
    bool readLevels(GLuint name, const Texture& texture, std::vector<std::vector<uint8_t>>& levels) {
        // On a format not carried this returns before clearing, so levels keeps what it held.
        GLenum format = 0, type = 0;
        int bytes = 0;
        if (!pixelFormatOf(texture.internalFormat, format, type, bytes)) return false;
        // A pack alignment of 1 keeps rows tightly packed, matching the w * h * bytes size
        // reserved below; with 4 an RGB row 3 pixels wide would take 12 bytes instead of 9. The
        // game's alignment is restored afterwards.
        GLint packAlignment = gl.integer(GL_PACK_ALIGNMENT);
        gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
        levels.clear();
        // Stops after maxLevel, after 16 levels, or at the first level with no size.
        for (int level = 0; level <= texture.maxLevel && level < 16; ++level) {
            GLint w = 0, h = 0;
            gl.getTextureLevelParameteriv(name, level, GL_TEXTURE_WIDTH, &w);
            gl.getTextureLevelParameteriv(name, level, GL_TEXTURE_HEIGHT, &h);
            if (w <= 0 || h <= 0) break;
            // emplace_back returns the new vector, already sized and zero-filled for the read.
            std::vector<uint8_t>& pixels = levels.emplace_back(size_t(w) * size_t(h) * size_t(bytes));
            gl.getTextureImage(name, level, format, type, GLsizei(pixels.size()), pixels.data());
        }
        gl.pixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        return true;
    }

    // Reads the texture's level-0 shape and parameters on every call. A texture matching its
    // recorded target, format and size is the same entry, checked for new pixels; otherwise a new
    // entry is appended and the GL name is pointed at it, leaving the old entry for earlier
    // events.
    int32_t texture(GLuint name, GLenum target, bool drawnInto) {
        Texture description;
        description.target = target;
        GLint value = 0;
        gl.getTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
        description.internalFormat = GLenum(value);
        gl.getTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &description.width);
        gl.getTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &description.height);
        gl.getTextureParameteriv(name, GL_TEXTURE_MIN_FILTER, &description.minFilter);
        gl.getTextureParameteriv(name, GL_TEXTURE_MAG_FILTER, &description.magFilter);
        gl.getTextureParameteriv(name, GL_TEXTURE_WRAP_S, &description.wrapS);
        gl.getTextureParameteriv(name, GL_TEXTURE_WRAP_T, &description.wrapT);
        gl.getTextureParameteriv(name, GL_TEXTURE_WRAP_R, &description.wrapR);
        gl.getTextureParameteriv(name, GL_TEXTURE_MAX_LEVEL, &description.maxLevel);
        // operator[] inserts a KnownTexture with id -1 for a name not seen before.
        KnownTexture& known = textures[name];
        Texture* recorded = known.id >= 0 ? &out.textures[size_t(known.id)] : nullptr;
        const bool same = recorded && recorded->target == target &&
                          recorded->internalFormat == description.internalFormat &&
                          recorded->width == description.width && recorded->height == description.height;
        if (same) {
            // Once drawn into, a texture stays rendered and is never read back: the replay's own
            // draws make its contents.
            recorded->rendered = recorded->rendered || drawnInto;
            if (!recorded->rendered) {
                // Uploaded again since (the GUI's atlas): the replay uploads it where the game did.
                std::vector<std::vector<uint8_t>> levels;
                // The pixels are read and compared on every draw that samples the texture, and an
                // upload is added only when they differ from the last read.
                if (readLevels(name, *recorded, levels) && levels != known.levels) {
                    Event upload;
                    upload.kind = Event::TextureUpload;
                    upload.object = known.id;
                    // The levels go into the event one after another, the layout uploadLevels
                    // walks through.
                    for (const auto& level : levels)
                        upload.data.insert(upload.data.end(), level.begin(), level.end());
                    addEvent(std::move(upload));
                    known.levels = std::move(levels);
                }
            }
            return known.id;
        }
        if (target != GL_TEXTURE_2D) problem("a texture target other than 2D is drawn with");
        description.rendered = drawnInto;
        // Pixels are read only for textures that are sampled and not drawn into.
        if (!drawnInto && !readLevels(name, description, known.levels))
            problem("a texture of internal format " + std::to_string(description.internalFormat) +
                    " is drawn with, whose pixels are not recorded");
        if (!drawnInto)
            description.levels = known.levels;
        else
            description.maxLevel = 0;
        out.textures.push_back(std::move(description));
        known.id = int32_t(out.textures.size() - 1);
        return known.id;
    }

    int32_t renderbuffer(GLuint name) {
        // The first description read for a name is kept for it from then on.
        auto found = renderbuffers.find(name);
        if (found != renderbuffers.end()) return found->second;
        Renderbuffer description;
        GLint format = 0;
        gl.getNamedRenderbufferParameteriv(name, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
        gl.getNamedRenderbufferParameteriv(name, GL_RENDERBUFFER_WIDTH, &description.width);
        gl.getNamedRenderbufferParameteriv(name, GL_RENDERBUFFER_HEIGHT, &description.height);
        description.internalFormat = GLenum(format);
        out.renderbuffers.push_back(description);
        return renderbuffers[name] = int32_t(out.renderbuffers.size() - 1);
    }

    int32_t framebuffer() {
        // Name 0 is the window's framebuffer, which has no attachments to read.
        const GLuint name = GLuint(gl.integer(GL_DRAW_FRAMEBUFFER_BINDING));
        Framebuffer target;
        target.window = name == 0;
        // All four draw buffers are read for the window too, so they are part of what makes two
        // entries equal.
        for (int i = 0; i < 4; ++i) target.drawBuffers.push_back(GLenum(gl.integer(GL_DRAW_BUFFER0 + i)));
        if (name) {
            // Depth comes before stencil in this list, so depthName is known when the stencil
            // attachment is met.
            static constexpr GLenum points[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                                GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                                                GL_DEPTH_ATTACHMENT,  GL_STENCIL_ATTACHMENT};
            // -1 matches no object name, so a stencil attachment with no depth attachment is
            // reported.
            GLint depthName = -1;
            for (GLenum point : points) {
                GLint type = 0, object = 0;
                gl.getNamedFramebufferAttachmentParameteriv(name, point,
                                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
                if (type == GL_NONE) continue;
                gl.getNamedFramebufferAttachmentParameteriv(name, point,
                                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &object);
                if (point == GL_DEPTH_ATTACHMENT) depthName = object;
                Framebuffer::Attachment attachment;
                attachment.point = point;
                if (point == GL_STENCIL_ATTACHMENT) {
                    // A stencil object that is also the depth object turns the depth attachment
                    // into a combined one and adds nothing of its own.
                    if (object != depthName) problem("a stencil attachment of its own is drawn into");
                    // Depth and stencil of one object: attached once, as both.
                    for (auto& other : target.attachments)
                        if (other.point == GL_DEPTH_ATTACHMENT) other.point = GL_DEPTH_STENCIL_ATTACHMENT;
                    continue;
                }
                if (type == GL_TEXTURE)
                    attachment.texture = texture(GLuint(object), GL_TEXTURE_2D, true);
                else
                    attachment.renderbuffer = renderbuffer(GLuint(object));
                target.attachments.push_back(attachment);
            }
        }
        return intern(out.framebuffers, target, sameAttachments);
    }

    State state(bool forDraw) {
        // The framebuffer is interned first, which may append textures and renderbuffers before
        // the state refers to them.
        State s;
        s.framebuffer = framebuffer();
        gl.getIntegerv(GL_VIEWPORT, s.viewport);
        gl.getIntegerv(GL_SCISSOR_BOX, s.scissor);
        s.scissorTest = gl.isEnabled(GL_SCISSOR_TEST);
        GLboolean mask[4] = {};
        gl.getBooleanv(GL_COLOR_WRITEMASK, mask);
        // One bit per channel: red 1, green 2, blue 4, alpha 8, so a mask of true, true, true,
        // false gives 7.
        s.colourMask = uint8_t((mask[0] ? 1 : 0) | (mask[1] ? 2 : 0) | (mask[2] ? 4 : 0) | (mask[3] ? 8 : 0));
        GLboolean depthMask = GL_TRUE;
        gl.getBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        s.depthMask = depthMask;
        gl.getFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour);
        gl.getDoublev(GL_DEPTH_CLEAR_VALUE, &s.clearDepth);
        if (!forDraw) return s; // a clear reads no more
        // State the recording does not carry: the replay would draw with GL's defaults.
        if (gl.isEnabled(GL_STENCIL_TEST)) problem("a draw tests the stencil");
        if (gl.integer(GL_FRONT_FACE) != GL_CCW) problem("a draw's front faces are clockwise");
        if (gl.isEnabled(GL_BLEND) && (gl.integer(GL_BLEND_EQUATION_RGB) != GL_FUNC_ADD ||
                                       gl.integer(GL_BLEND_EQUATION_ALPHA) != GL_FUNC_ADD))
            problem("a draw blends by an equation other than addition");
        // The rest is read only for draws, so two clears differing only in draw state compare
        // equal.
        s.blend = gl.isEnabled(GL_BLEND);
        s.depthTest = gl.isEnabled(GL_DEPTH_TEST);
        s.cull = gl.isEnabled(GL_CULL_FACE);
        s.offsetFill = gl.isEnabled(GL_POLYGON_OFFSET_FILL);
        s.offsetLine = gl.isEnabled(GL_POLYGON_OFFSET_LINE);
        static constexpr GLenum factors[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
                                              GL_BLEND_DST_ALPHA};
        for (int i = 0; i < 4; ++i) s.blendFactors[i] = GLenum(gl.integer(factors[i]));
        gl.getFloatv(GL_BLEND_COLOR, s.blendColour);
        s.depthFunc = GLenum(gl.integer(GL_DEPTH_FUNC));
        s.cullFace = GLenum(gl.integer(GL_CULL_FACE_MODE));
        GLint polygonMode[2] = {};
        gl.getIntegerv(GL_POLYGON_MODE, polygonMode);
        // Only the front face's mode is kept; the replay sets it for both faces.
        s.polygonMode = GLenum(polygonMode[0]);
        gl.getFloatv(GL_POLYGON_OFFSET_FACTOR, &s.offset[0]);
        gl.getFloatv(GL_POLYGON_OFFSET_UNITS, &s.offset[1]);
        gl.getFloatv(GL_LINE_WIDTH, &s.lineWidth);
        return s;
    }

    int32_t program(GLuint name) {
        // A program is described once per GL name, on the first draw that uses it.
        if (auto found = programs.find(name); found != programs.end()) return found->second;
        Program described;
        GLint count = 0;
        gl.getProgramiv(name, GL_ATTACHED_SHADERS, &count);
        // A negative count gives an empty list rather than a huge one.
        std::vector<GLuint> shaders(size_t(std::max(count, 0)));
        if (count > 0) gl.getAttachedShaders(name, count, nullptr, shaders.data());
        for (GLuint shader : shaders) {
            GLint type = 0, length = 0;
            gl.getShaderiv(shader, GL_SHADER_TYPE, &type);
            gl.getShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
            // The reported length counts the terminator; at least one byte keeps the buffer
            // usable, and resizing to written drops the terminator.
            std::string source(size_t(std::max(length, 1)), '\0');
            GLsizei written = 0;
            gl.getShaderSource(shader, GLsizei(source.size()), &written, source.data());
            source.resize(size_t(written));
            described.stages.emplace_back(GLenum(type), source);
        }
        // Names longer than the buffer come back cut to its size.
        char text[256];
        gl.getProgramiv(name, GL_ACTIVE_ATTRIBUTES, &count);
        for (GLint i = 0; i < count; ++i) {
            GLint size = 0;
            GLenum type = 0;
            gl.getActiveAttrib(name, GLuint(i), sizeof text, nullptr, &size, &type, text);
            // Built-in attributes and outputs starting with gl_ cannot have locations bound, so
            // they are left out.
            if (std::strncmp(text, "gl_", 3) != 0)
                described.attributes.emplace_back(text, gl.getAttribLocation(name, text));
        }
        gl.getProgramInterfaceiv(name, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; ++i) {
            gl.getProgramResourceName(name, GL_PROGRAM_OUTPUT, GLuint(i), sizeof text, nullptr, text);
            if (std::strncmp(text, "gl_", 3) != 0)
                described.outputs.emplace_back(text,
                                               gl.getProgramResourceLocation(name, GL_PROGRAM_OUTPUT, text));
        }
        gl.getProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            GLint size = 0;
            GLenum type = 0;
            gl.getActiveUniform(name, GLuint(i), sizeof text, nullptr, &size, &type, text);
            bool floats = false;
            // A uniform of a type componentsOf does not know is reported and dropped from the
            // description.
            const int components = componentsOf(type, floats);
            if (!components) {
                problem(std::string("a uniform of a type not replayed: ") + text);
                continue;
            }
            if (gl.getUniformLocation(name, text) < 0) continue; // in a block
            // size is the element count of an array uniform, 1 otherwise; bytes is per element,
            // components times 4.
            described.uniforms.push_back({text, type, size, int32_t(components * 4)});
        }
        out.programs.push_back(std::move(described));
        return programs[name] = int32_t(out.programs.size() - 1);
    }

    // Reads every uniform's current value in the description's order into one byte block and
    // returns its index among the recorded blocks. Sampler uniforms also add a pair of their unit
    // and the texture target they read to samplers.
    int32_t uniforms(GLuint name, const Program& described,
                     std::vector<std::pair<int32_t, int32_t>>& samplers) {
        std::vector<uint8_t> block;
        for (const Program::Uniform& uniform : described.uniforms) {
            std::string base = uniform.name;
            // An array uniform is reported as its first element, ending in "[0]"; the suffix is
            // cut and each element is queried by name, so "lights[0]" with count 3 reads
            // lights[0], lights[1] and lights[2].
            if (uniform.count > 1) base.resize(base.size() - 3); // "[0]"
            bool floats = false;
            componentsOf(uniform.type, floats);
            for (int32_t element = 0; element < uniform.count; ++element) {
                const std::string elementName =
                    uniform.count > 1 ? base + "[" + std::to_string(element) + "]" : uniform.name;
                const GLint location = gl.getUniformLocation(name, elementName.c_str());
                // 64 bytes holds the largest type, a 4 by 4 float matrix; only uniform.bytes of it
                // go into the block.
                uint8_t value[64] = {};
                if (floats)
                    gl.getUniformfv(name, location, reinterpret_cast<GLfloat*>(value));
                else if (uniform.type == GL_UNSIGNED_INT || uniform.type == GL_UNSIGNED_INT_VEC2 ||
                         uniform.type == GL_UNSIGNED_INT_VEC3 || uniform.type == GL_UNSIGNED_INT_VEC4)
                    gl.getUniformuiv(name, location, reinterpret_cast<GLuint*>(value));
                else
                    gl.getUniformiv(name, location, reinterpret_cast<GLint*>(value));
                block.insert(block.end(), value, value + uniform.bytes);
                if (const GLenum target = samplerTarget(uniform.type)) {
                    GLint unit = 0;
                    // A sampler's value is the texture unit it reads from.
                    std::memcpy(&unit, value, sizeof unit);
                    samplers.emplace_back(unit, int32_t(target));
                }
            }
        }
        // try_emplace offers the next free index; for bytes already recorded it returns the
        // existing index and adds nothing.
        auto [found, added] = uniformBlocks.try_emplace(std::string(block.begin(), block.end()),
                                                        int32_t(out.uniformBlocks.size()));
        if (added) out.uniformBlocks.push_back(std::move(block));
        return found->second;
    }

    int32_t buffer(GLuint name) {
        // Reads the whole buffer on every call, that is on every draw that uses it.
        GLint size = 0;
        gl.getNamedBufferParameteriv(name, GL_BUFFER_SIZE, &size);
        std::vector<uint8_t> data(size_t(std::max(size, 0)));
        if (size > 0) gl.getNamedBufferSubData(name, 0, size, data.data());
        KnownBuffer& known = buffers[name];
        // The first read becomes the buffer's initial contents; a later read that differs becomes
        // an upload event in the current frame.
        if (known.id < 0) {
            out.buffers.push_back({data});
            known.id = int32_t(out.buffers.size() - 1);
            known.data = std::move(data);
        } else if (data != known.data) {
            Event upload;
            upload.kind = Event::BufferUpload;
            upload.object = known.id;
            upload.data = data;
            addEvent(std::move(upload));
            known.data = std::move(data);
        }
        return known.id;
    }

    int32_t vertexArray() {
        // These queries read the vertex array the game has bound; at most 16 attributes are looked
        // at.
        VertexArray layout;
        GLint maxAttributes = gl.integer(GL_MAX_VERTEX_ATTRIBS);
        for (GLint i = 0; i < std::min(maxAttributes, 16); ++i) {
            GLint enabled = 0;
            gl.getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (!enabled) continue;
            VertexArray::Attribute attribute;
            attribute.index = i;
            GLint value = 0;
            gl.getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_SIZE, &attribute.size);
            gl.getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &attribute.stride);
            gl.getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &attribute.divisor);
            gl.getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
            attribute.type = GLenum(value);
            gl.getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
            attribute.normalised = value;
            gl.getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_INTEGER, &value);
            attribute.integer = value;
            // value is reused for the buffer the attribute reads from.
            gl.getVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
            void* pointer = nullptr;
            gl.getVertexAttribPointerv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            // With a buffer bound, the pointer is a byte offset into it.
            attribute.offset = int64_t(reinterpret_cast<uintptr_t>(pointer));
            // Attributes reading client memory have no buffer to record and are left out of the
            // layout.
            if (!value) {
                problem("an attribute without a buffer is drawn with");
                continue;
            }
            attribute.buffer = buffer(GLuint(value));
            layout.attributes.push_back(attribute);
        }
        // The index buffer belongs to the bound vertex array, so it is part of the layout.
        if (const GLint indices = gl.integer(GL_ELEMENT_ARRAY_BUFFER_BINDING))
            layout.indexBuffer = buffer(GLuint(indices));
        return intern(out.vertexArrays, layout, sameLayout);
    }

    int32_t stateIndex(const State& s) {
        // A linear search by State's equality, so each distinct state is stored once and events
        // refer to it by index.
        auto found = std::find(out.states.begin(), out.states.end(), s);
        if (found != out.states.end()) return int32_t(found - out.states.begin());
        out.states.push_back(s);
        return int32_t(out.states.size() - 1);
    }

    void record(const GLCall& call) {
        // Turns one GL call into at most one event, reading GL through the driver to describe what
        // the call uses. Calls other than clears and draws are ignored, and the two that write
        // pixels are reported.
        const std::string name = call.name;
        if (name == "glBlitFramebuffer" || name == "glCopyTexSubImage2D") {
            problem(name + " writes pixels");
            return;
        }
        Event event;
        if (name == "glClear") {
            event.kind = Event::Clear;
            // The clear's argument is the bit mask of buffers to clear.
            event.bits = uint32_t(call.integer(0));
            event.state = stateIndex(state(false));
            addEvent(std::move(event));
            return;
        }
        const bool arrays = name == "glDrawArrays" || name == "glDrawArraysInstanced";
        const bool elements = name == "glDrawElements" || name == "glDrawElementsInstanced";
        if (!arrays && !elements) return;
        event.kind = arrays ? Event::DrawArrays : Event::DrawElements;
        // Arguments are read by position as GL declares them: mode first, then first and count, or
        // count, index type and offset.
        event.mode = uint32_t(call.integer(0));
        if (arrays) {
            event.first = int32_t(call.integer(1));
            event.count = int32_t(call.integer(2));
            if (name == "glDrawArraysInstanced") event.instances = int32_t(call.integer(3));
        } else {
            event.count = int32_t(call.integer(1));
            event.indexType = uint32_t(call.integer(2));
            event.offset = int64_t(reinterpret_cast<uintptr_t>(call.pointer(3)));
            if (name == "glDrawElementsInstanced") event.instances = int32_t(call.integer(4));
        }
        const GLuint programName = GLuint(gl.integer(GL_CURRENT_PROGRAM));
        // A draw with no program is not recorded.
        if (!programName) return; // draws nothing
        event.state = stateIndex(state(true));
        event.program = program(programName);
        std::vector<std::pair<int32_t, int32_t>> samplers;
        // The program's uniforms are read after program has described it, so its uniform list
        // exists.
        event.uniforms = uniforms(programName, out.programs[size_t(event.program)], samplers);
        // Sampler bindings are read per unit, which needs the active unit switched; the game's
        // active unit is restored afterwards, so its state is left as found.
        const GLint active = gl.integer(GL_ACTIVE_TEXTURE);
        for (auto [unit, target] : samplers) {
            gl.activeTexture(GLenum(GL_TEXTURE0 + unit));
            // The binding query matches the sampler's target, with 2D arrays the one case left.
            const GLenum binding = target == GL_TEXTURE_2D         ? GL_TEXTURE_BINDING_2D
                                   : target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP
                                   : target == GL_TEXTURE_3D       ? GL_TEXTURE_BINDING_3D
                                                                   : GL_TEXTURE_BINDING_2D_ARRAY;
            const GLuint bound = GLuint(gl.integer(binding));
            // A sampler unit with no texture bound adds nothing to the event.
            if (bound) event.textures.emplace_back(unit, texture(bound, GLenum(target), false));
        }
        gl.activeTexture(GLenum(active));
        event.vertexArray = vertexArray();
        // Such a draw is reported and dropped, though any buffer upload already added stays in the
        // frame.
        if (elements && out.vertexArrays[size_t(event.vertexArray)].indexBuffer < 0) {
            problem("indices without an index buffer are drawn");
            return;
        }
        addEvent(std::move(event));
    }
};

// Impl gets references to this object's recording and problems. If a function is missing, the call
// layer is never installed, so before is never called.
FrameRecorder::FrameRecorder() : impl(new Impl(recording, problems)) {
    if (!impl->gl.load()) {
        problems.push_back("the driver lacks the functions the recording reads GL with");
        return;
    }
    installed = installGLCallLayer(this);
}

FrameRecorder::~FrameRecorder() {
    // The layer is removed before impl is deleted, so no call reaches a deleted Impl.
    if (installed) removeGLCallLayer();
    delete impl;
}

void FrameRecorder::beginFrame(const Matrix& viewProjection) {
    // Starts a new frame; every event recorded from here goes into it until the next call.
    recording.frames.emplace_back().viewProjection = viewProjection;
}

void FrameRecorder::before(const GLCall& call) {
    // Nothing is recorded before the first frame begins, nor while a call is already being
    // recorded.
    if (impl->busy || recording.frames.empty()) return;
    impl->busy = true;
    impl->record(call);
    impl->busy = false;
}

// ---- The file --------------------------------------------------------------------------------

namespace {

// Appends values in host byte order. Strings and lists are a uint64 count followed by their items;
// the order of the puts is the file's layout and must match Reader's gets.
struct Writer {
    std::vector<uint8_t> bytes;
    template <typename T> void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    }
    void put(const std::string& text) {
        put(uint64_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    // Each item goes through put, so the overloads for the recording's structs below are picked
    // for their lists, and a byte list is written byte by byte.
    template <typename T> void put(const std::vector<T>& list) {
        put(uint64_t(list.size()));
        for (const T& item : list) put(item);
    }
    template <typename A, typename B> void put(const std::pair<A, B>& pair) {
        put(pair.first);
        put(pair.second);
    }
    void put(const Texture& t) {
        // This field order is the file's layout for a texture; Reader::get reads it in the same
        // order.
        put(t.target), put(t.internalFormat), put(t.width), put(t.height), put(t.minFilter), put(t.magFilter);
        put(t.wrapS), put(t.wrapT), put(t.wrapR), put(t.maxLevel), put(t.rendered), put(t.levels);
    }
    void put(const Framebuffer& f) { put(f.window), put(f.attachments), put(f.drawBuffers); }
    void put(const Buffer& b) { put(b.data); }
    void put(const VertexArray& v) { put(v.attributes), put(v.indexBuffer); }
    void put(const Program::Uniform& u) { put(u.name), put(u.type), put(u.count), put(u.bytes); }
    void put(const Program& p) { put(p.stages), put(p.attributes), put(p.outputs), put(p.uniforms); }
    void put(const Event& e) {
        put(e.kind), put(e.state), put(e.bits), put(e.mode), put(e.indexType), put(e.first), put(e.count);
        put(e.instances), put(e.offset), put(e.program), put(e.vertexArray), put(e.uniforms), put(e.textures);
        put(e.object), put(e.data);
    }
    void put(const Frame& f) { put(f.events), put(f.viewProjection); }
};

// Reads back what Writer wrote. failed is sticky: once a read runs past the end it stays set, and
// the caller checks it once at the end.
struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool failed = false;
    template <typename T> void get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        // A read past the end leaves the value as it was and does not advance.
        if (at + sizeof value > bytes.size()) {
            failed = true;
            return;
        }
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
    }
    // Reads a list or string length; a failed read returns 0, so nothing is allocated from a
    // length the bytes cannot hold.
    uint64_t count() {
        uint64_t n = 0;
        get(n);
        // No list holds more items than there are bytes left.
        if (n > bytes.size() - at) failed = true;
        return failed ? 0 : n;
    }
    void get(std::string& text) {
        const uint64_t n = count();
        // n never exceeds the bytes left, so the assign stays within bytes.
        text.assign(reinterpret_cast<const char*>(bytes.data() + at), size_t(n));
        at += size_t(n);
    }
    template <typename T> void get(std::vector<T>& list) {
        list.resize(size_t(count()));
        for (T& item : list) get(item);
    }
    template <typename A, typename B> void get(std::pair<A, B>& pair) {
        get(pair.first);
        get(pair.second);
    }
    void get(Texture& t) {
        get(t.target), get(t.internalFormat), get(t.width), get(t.height), get(t.minFilter), get(t.magFilter);
        get(t.wrapS), get(t.wrapT), get(t.wrapR), get(t.maxLevel), get(t.rendered), get(t.levels);
    }
    void get(Framebuffer& f) { get(f.window), get(f.attachments), get(f.drawBuffers); }
    void get(Buffer& b) { get(b.data); }
    void get(VertexArray& v) { get(v.attributes), get(v.indexBuffer); }
    void get(Program::Uniform& u) { get(u.name), get(u.type), get(u.count), get(u.bytes); }
    void get(Program& p) { get(p.stages), get(p.attributes), get(p.outputs), get(p.uniforms); }
    void get(Event& e) {
        get(e.kind), get(e.state), get(e.bits), get(e.mode), get(e.indexType), get(e.first), get(e.count);
        get(e.instances), get(e.offset), get(e.program), get(e.vertexArray), get(e.uniforms), get(e.textures);
        get(e.object), get(e.data);
    }
    void get(Frame& f) { get(f.events), get(f.viewProjection); }
};

constexpr uint64_t Magic = 0x31434552474c4654ull; // "TFLGREC1"

} // namespace

bool Recording::save(const std::string& path) const {
    // The whole recording is written to memory first, then to the file in one write.
    Writer w;
    w.put(Magic);
    w.put(textures), w.put(renderbuffers), w.put(framebuffers), w.put(buffers), w.put(vertexArrays);
    w.put(programs), w.put(states), w.put(uniformBlocks), w.put(frames);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(w.bytes.data(), 1, w.bytes.size(), file) == w.bytes.size();
    // Closing flushes what stdio buffered, so a failed close counts as a failed save.
    return std::fclose(file) == 0 && written;
}

// Replaces this recording's lists with the file's, read in the order save wrote them. A false
// result can leave the lists partly filled.
bool Recording::load(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    // Reads the whole file in 64 KiB chunks before parsing any of it.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    Reader r{bytes};
    uint64_t magic = 0;
    r.get(magic);
    // A file that does not start with Magic is rejected before any list is touched.
    if (magic != Magic) return false;
    r.get(textures), r.get(renderbuffers), r.get(framebuffers), r.get(buffers), r.get(vertexArrays);
    r.get(programs), r.get(states), r.get(uniformBlocks), r.get(frames);
    return !r.failed;
}

// ---- Replay ----------------------------------------------------------------------------------

struct FrameReplay::Impl {
    // The recording is referenced, not copied, so it must outlive the replay.
    const Recording& recording;
    std::string failure;
    // The GL names made for each recorded object, indexed by recorded id; the window's framebuffer
    // is held as 0.
    std::vector<GLuint> textures, renderbuffers, framebuffers, buffers, vertexArrays, programs;
    // One location per recorded uniform, in the program's order; -1 where the linked program has
    // none.
    std::vector<std::vector<GLint>> locations;         // of each program's uniforms
    // programUniforms mirrors the values last given to each program, laid out as the uniform
    // blocks are; uniformsSet flags which uniforms have been given one at all.
    std::vector<std::vector<uint8_t>> programUniforms; // what each program's uniforms hold
    std::vector<std::vector<uint8_t>> uniformsSet;     // which of them are set

    // What the replay has set, as a plain program keeps track of it.
    int32_t framebuffer = -2, state = -1, program = -1, vertexArray = -1;
    // No GL name is ~0u, so the first bind goes through even for name 0.
    GLuint arrayBuffer = ~0u;
    GLint activeUnit = -1;
    // The texture last bound on each unit; the cache assumes nothing but the replay changes GL's
    // bindings.
    std::map<GLint, GLuint> unitTextures;
    // The state last set in GL; stateKnown stays false until the first event has set everything.
    State applied;
    bool stateKnown = false;

    // Makes every GL object at once, so a GL context must be current when the replay is built.
    explicit Impl(const Recording& recording) : recording(recording) { make(); }

    bool fail(const std::string& reason) {
        // Only the first reason is kept; the result lets a caller return it directly.
        if (failure.empty()) failure = reason;
        return false;
    }

    void bindArrayBuffer(GLuint name) {
        if (arrayBuffer == name) return;
        glBindBuffer(GL_ARRAY_BUFFER, name);
        arrayBuffer = name;
    }

    // Binds to the 2D target only, switching the active unit only when it differs.
    void bindTexture(GLint unit, GLuint name) {
        if (unitTextures.count(unit) && unitTextures[unit] == name) return;
        if (activeUnit != unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            activeUnit = unit;
        }
        glBindTexture(GL_TEXTURE_2D, name);
        unitTextures[unit] = name;
    }

    // Walks data as the recorder concatenated it: level sizes halve with a minimum of 1, so a 5 by
    // 3 texture has levels 5x3, 2x1 and 1x1 of 15, 2 and 1 pixels. replace writes into the
    // existing storage instead of allocating it.
    void uploadLevels(const Texture& t, const uint8_t* data, bool replace) {
        GLenum format = 0, type = 0;
        int bytes = 0;
        pixelFormatOf(t.internalFormat, format, type, bytes);
        int w = t.width, h = t.height;
        for (size_t level = 0; level < t.levels.size(); ++level) {
            if (replace)
                glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, w, h, format, type, data);
            else
                glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(t.internalFormat), w, h, 0, format, type,
                             data);
            data += size_t(w) * size_t(h) * size_t(bytes);
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
    }

    void make() {
        // Unpack alignment 1 matches the tightly packed rows the recorder read.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Every texture is made as 2D; the recorder reports any other target.
        for (const Texture& t : recording.textures) {
            GLuint name = 0;
            glGenTextures(1, &name);
            bindTexture(0, name);
            // Base and max level tell GL which levels exist, so a texture with only the uploaded
            // levels, or only level 0, can be sampled.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t.maxLevel);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.minFilter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.magFilter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.wrapS);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.wrapT);
            if (t.levels.empty()) { // drawn into before it is read
                GLenum format = 0, type = 0;
                storageFormatOf(t.internalFormat, format, type);
                // No pixels: the storage is filled by the replay's own draws.
                glTexImage2D(GL_TEXTURE_2D, 0, GLint(t.internalFormat), t.width, t.height, 0, format, type,
                             nullptr);
            } else {
                std::vector<uint8_t> all;
                for (const auto& level : t.levels) all.insert(all.end(), level.begin(), level.end());
                uploadLevels(t, all.data(), false);
            }
            textures.push_back(name);
        }
        for (const Renderbuffer& r : recording.renderbuffers) {
            GLuint name = 0;
            glGenRenderbuffers(1, &name);
            glBindRenderbuffer(GL_RENDERBUFFER, name);
            glRenderbufferStorage(GL_RENDERBUFFER, r.internalFormat, r.width, r.height);
            renderbuffers.push_back(name);
        }
        // Attachments name recorded ids of textures and renderbuffers, which the recorder always
        // adds before the framebuffer that uses them and which are made above.
        for (const Framebuffer& f : recording.framebuffers) {
            GLuint name = 0;
            if (!f.window) {
                glGenFramebuffers(1, &name);
                glBindFramebuffer(GL_FRAMEBUFFER, name);
                for (const Framebuffer::Attachment& a : f.attachments) {
                    if (a.texture >= 0)
                        glFramebufferTexture2D(GL_FRAMEBUFFER, a.point, GL_TEXTURE_2D,
                                               textures[size_t(a.texture)], 0);
                    else
                        glFramebufferRenderbuffer(GL_FRAMEBUFFER, a.point, GL_RENDERBUFFER,
                                                  renderbuffers[size_t(a.renderbuffer)]);
                }
                glDrawBuffers(GLsizei(f.drawBuffers.size()), f.drawBuffers.data());
                // An incomplete framebuffer marks the replay as not ready, but building goes on.
                if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                    fail("a frame buffer of the recording is not complete");
            }
            framebuffers.push_back(name);
        }
        // The cached framebuffer stays unknown, so the first event binds its own.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // All buffers are filled through the array binding; GL buffers are not typed, so index
        // buffers work the same way.
        for (const Buffer& b : recording.buffers) {
            GLuint name = 0;
            glGenBuffers(1, &name);
            bindArrayBuffer(name);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.data.size()), b.data.data(), GL_STATIC_DRAW);
            buffers.push_back(name);
        }
        for (const VertexArray& v : recording.vertexArrays) {
            GLuint name = 0;
            glGenVertexArrays(1, &name);
            glBindVertexArray(name);
            for (const VertexArray::Attribute& a : v.attributes) {
                // glVertexAttribPointer takes the buffer bound to GL_ARRAY_BUFFER at the time of
                // the call, so the binding must come first.
                bindArrayBuffer(buffers[size_t(a.buffer)]);
                glEnableVertexAttribArray(GLuint(a.index));
                const auto* offset = reinterpret_cast<const void*>(uintptr_t(a.offset));
                if (a.integer)
                    glVertexAttribIPointer(GLuint(a.index), a.size, a.type, a.stride, offset);
                else
                    glVertexAttribPointer(GLuint(a.index), a.size, a.type, a.normalised, a.stride, offset);
                // The divisor defaults to 0, so only other values are set.
                if (a.divisor) glVertexAttribDivisor(GLuint(a.index), GLuint(a.divisor));
            }
            // The element binding is stored in the bound vertex array.
            if (v.indexBuffer >= 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[size_t(v.indexBuffer)]);
            vertexArrays.push_back(name);
        }
        // Leaves no vertex array bound, matching vertexArray = -1, so the first draw binds its
        // own.
        glBindVertexArray(0);
        for (const Program& p : recording.programs) {
            const GLuint name = glCreateProgram();
            for (const auto& [type, source] : p.stages) {
                const GLuint shader = glCreateShader(type);
                const char* text = source.c_str();
                glShaderSource(shader, 1, &text, nullptr);
                glCompileShader(shader);
                glAttachShader(name, shader);
                // A shader deleted while attached lives on until the program goes.
                glDeleteShader(shader);
            }
            // Locations are bound before linking so they match the recording; the vertex array
            // layouts refer to attributes by these locations.
            for (const auto& [attribute, location] : p.attributes)
                if (location >= 0) glBindAttribLocation(name, GLuint(location), attribute.c_str());
            for (const auto& [output, location] : p.outputs)
                if (location >= 0) glBindFragDataLocation(name, GLuint(location), output.c_str());
            glLinkProgram(name);
            GLint linked = 0;
            glGetProgramiv(name, GL_LINK_STATUS, &linked);
            if (!linked) fail("a program of the recording does not link");
            std::vector<GLint>& found = locations.emplace_back();
            size_t bytes = 0;
            for (const Program::Uniform& u : p.uniforms) {
                // Looked up by the reported name, which for arrays ends in "[0]" and lets one
                // glUniform call set every element.
                found.push_back(glGetUniformLocation(name, u.name.c_str()));
                // The sum matches the block layout: bytes per element times elements, in this
                // order.
                bytes += size_t(u.bytes) * size_t(u.count);
            }
            programUniforms.emplace_back(bytes);
            uniformsSet.emplace_back(p.uniforms.size(), 0);
            programs.push_back(name);
        }
        // Checks every draw event names a program, vertex array, uniform block and state, since
        // draw indexes with them unchecked.
        for (const Frame& frame : recording.frames)
            for (const Event& e : frame.events) {
                const bool drawn = e.kind == Event::DrawArrays || e.kind == Event::DrawElements;
                if (drawn && (e.program < 0 || e.vertexArray < 0 || e.uniforms < 0 || e.state < 0))
                    fail("a draw of the recording names nothing to draw with");
            }
    }

    void bindFramebuffer(int32_t id) {
        // Skipped when the recorded framebuffer is already bound.
        if (framebuffer == id) return;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[size_t(id)]);
        framebuffer = id;
    }

    static void enable(GLenum capability, bool on) {
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
    }

    // Sets what differs from what was set before; a clear needs only its target, scissor, masks
    // and clear values.
    void apply(const State& s, bool forDraw) {
        bindFramebuffer(s.framebuffer);
        const bool known = stateKnown;
        State& a = applied;
        // Compares raw bytes; before the first apply every field counts as different, so all of
        // them are set.
        auto differs = [&](const auto& x, const auto& y) {
            return !known || std::memcmp(&x, &y, sizeof x) != 0;
        };
        if (differs(a.scissorTest, s.scissorTest)) enable(GL_SCISSOR_TEST, s.scissorTest);
        // The box is set and remembered only while the test is on, since GL ignores it otherwise.
        if (s.scissorTest && differs(a.scissor, s.scissor))
            glScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
        if (differs(a.colourMask, s.colourMask))
            glColorMask(s.colourMask & 1, s.colourMask & 2, s.colourMask & 4, s.colourMask & 8);
        if (differs(a.depthMask, s.depthMask)) glDepthMask(s.depthMask);
        a.scissorTest = s.scissorTest;
        if (s.scissorTest) std::copy(std::begin(s.scissor), std::end(s.scissor), a.scissor);
        a.colourMask = s.colourMask;
        a.depthMask = s.depthMask;
        if (!forDraw) {
            // A clear sets only the clear values of the buffers it clears; clearBits is set by
            // draw before calling apply.
            if (clearBits & GL_COLOR_BUFFER_BIT) {
                if (!clearColourKnown || std::memcmp(a.clearColour, s.clearColour, sizeof s.clearColour) != 0)
                    glClearColor(s.clearColour[0], s.clearColour[1], s.clearColour[2], s.clearColour[3]);
                std::copy(std::begin(s.clearColour), std::end(s.clearColour), a.clearColour);
                clearColourKnown = true;
            }
            if (clearBits & GL_DEPTH_BUFFER_BIT) {
                if (!clearDepthKnown || a.clearDepth != s.clearDepth) glClearDepth(s.clearDepth);
                a.clearDepth = s.clearDepth;
                clearDepthKnown = true;
            }
            return;
        }
        // The first draw sets every draw field even after clears, because a clear sets stateKnown
        // without setting any draw state.
        if (!known || !drawnBefore) {
            drawnBefore = true;
            enable(GL_BLEND, s.blend), enable(GL_DEPTH_TEST, s.depthTest), enable(GL_CULL_FACE, s.cull);
            enable(GL_POLYGON_OFFSET_FILL, s.offsetFill), enable(GL_POLYGON_OFFSET_LINE, s.offsetLine);
            glBlendFuncSeparate(s.blendFactors[0], s.blendFactors[1], s.blendFactors[2], s.blendFactors[3]);
            glBlendColor(s.blendColour[0], s.blendColour[1], s.blendColour[2], s.blendColour[3]);
            glDepthFunc(s.depthFunc), glCullFace(s.cullFace), glPolygonMode(GL_FRONT_AND_BACK, s.polygonMode);
            glPolygonOffset(s.offset[0], s.offset[1]), glLineWidth(s.lineWidth);
            glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
        } else {
            // Later draws set only what differs, and skip values GL ignores while their switch is
            // off.
            if (a.viewport[0] != s.viewport[0] || a.viewport[1] != s.viewport[1] ||
                a.viewport[2] != s.viewport[2] || a.viewport[3] != s.viewport[3])
                glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
            if (a.blend != s.blend) enable(GL_BLEND, s.blend);
            if (a.depthTest != s.depthTest) enable(GL_DEPTH_TEST, s.depthTest);
            if (a.cull != s.cull) enable(GL_CULL_FACE, s.cull);
            if (a.offsetFill != s.offsetFill) enable(GL_POLYGON_OFFSET_FILL, s.offsetFill);
            if (a.offsetLine != s.offsetLine) enable(GL_POLYGON_OFFSET_LINE, s.offsetLine);
            if (s.blend && std::memcmp(a.blendFactors, s.blendFactors, sizeof s.blendFactors) != 0)
                glBlendFuncSeparate(s.blendFactors[0], s.blendFactors[1], s.blendFactors[2],
                                    s.blendFactors[3]);
            if (s.blend && std::memcmp(a.blendColour, s.blendColour, sizeof s.blendColour) != 0)
                glBlendColor(s.blendColour[0], s.blendColour[1], s.blendColour[2], s.blendColour[3]);
            if (s.depthTest && a.depthFunc != s.depthFunc) glDepthFunc(s.depthFunc);
            if (s.cull && a.cullFace != s.cullFace) glCullFace(s.cullFace);
            if (a.polygonMode != s.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, s.polygonMode);
            if ((s.offsetFill || s.offsetLine) && std::memcmp(a.offset, s.offset, sizeof s.offset) != 0)
                glPolygonOffset(s.offset[0], s.offset[1]);
            if (a.lineWidth != s.lineWidth) glLineWidth(s.lineWidth);
        }
        // What is left as it was (blend factors while blending is off ...) is kept as it is in GL.
        const bool keepFactors = !s.blend, keepDepth = !s.depthTest, keepCull = !s.cull;
        const State previous = a;
        a = s;
        if (keepFactors) {
            std::copy(std::begin(previous.blendFactors), std::end(previous.blendFactors), a.blendFactors);
            std::copy(std::begin(previous.blendColour), std::end(previous.blendColour), a.blendColour);
        }
        if (keepDepth) a.depthFunc = previous.depthFunc;
        if (keepCull) a.cullFace = previous.cullFace;
        if (!(s.offsetFill || s.offsetLine))
            std::copy(std::begin(previous.offset), std::end(previous.offset), a.offset);
        if (!s.scissorTest) std::copy(std::begin(previous.scissor), std::end(previous.scissor), a.scissor);
        // Draws never set clear values, so those last given by a clear are kept.
        std::copy(std::begin(previous.clearColour), std::end(previous.clearColour), a.clearColour);
        a.clearDepth = previous.clearDepth;
    }
    // Set by the first draw so later draws go through the comparison path.
    bool drawnBefore = false;
    // The bits of the clear being applied, read by apply.
    GLbitfield clearBits = 0;
    // Whether a clear colour or depth has been given yet, so the first is always set.
    bool clearColourKnown = false, clearDepthKnown = false;

    // Walks the recorded block in the program's uniform order and calls GL only for a uniform that
    // has a location and was never set or now differs. Values are held per program because
    // uniforms belong to a program. A vec4 followed by a mat4[2] puts the matrices at offset 16,
    // taking 128 bytes.
    void uploadUniforms(int32_t id, int32_t block) {
        const Program& p = recording.programs[size_t(id)];
        const std::vector<uint8_t>& values = recording.uniformBlocks[size_t(block)];
        std::vector<uint8_t>& held = programUniforms[size_t(id)];
        std::vector<uint8_t>& set = uniformsSet[size_t(id)];
        size_t at = 0;
        for (size_t i = 0; i < p.uniforms.size(); ++i) {
            const Program::Uniform& u = p.uniforms[i];
            const size_t size = size_t(u.bytes) * size_t(u.count);
            const uint8_t* value = values.data() + at;
            const GLint location = locations[size_t(id)][i];
            // A location of -1 means the linked program dropped the uniform; its bytes are still
            // skipped.
            if (location >= 0 && (!set[i] || std::memcmp(held.data() + at, value, size) != 0)) {
                std::memcpy(held.data() + at, value, size);
                set[i] = 1;
                setUniform(u.type, location, u.count, value);
            }
            at += size;
        }
    }

    // count is the element count of an array uniform. Matrices are not transposed, as the recorder
    // read them back from GL in GL's own order.
    static void setUniform(GLenum type, GLint location, GLsizei count, const uint8_t* value) {
        const auto* f = reinterpret_cast<const GLfloat*>(value);
        const auto* i = reinterpret_cast<const GLint*>(value);
        switch (type) {
        case GL_FLOAT:
            glUniform1fv(location, count, f);
            break;
        case GL_FLOAT_VEC2:
            glUniform2fv(location, count, f);
            break;
        case GL_FLOAT_VEC3:
            glUniform3fv(location, count, f);
            break;
        case GL_FLOAT_VEC4:
            glUniform4fv(location, count, f);
            break;
        case GL_FLOAT_MAT2:
            glUniformMatrix2fv(location, count, GL_FALSE, f);
            break;
        case GL_FLOAT_MAT3:
            glUniformMatrix3fv(location, count, GL_FALSE, f);
            break;
        case GL_FLOAT_MAT4:
            glUniformMatrix4fv(location, count, GL_FALSE, f);
            break;
        case GL_FLOAT_MAT3x4:
            glUniformMatrix3x4fv(location, count, GL_FALSE, f);
            break;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
            glUniform2iv(location, count, i);
            break;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
            glUniform3iv(location, count, i);
            break;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
            glUniform4iv(location, count, i);
            break;
        // Every single-integer type goes through glUniform1iv.
        default: // ints, bools and samplers
            glUniform1iv(location, count, i);
            break;
        }
    }

    // Plays one frame's events in order against the objects make built; frame must be a valid
    // index.
    void draw(int index) {
        const Frame& frame = recording.frames[size_t(index)];
        for (const Event& e : frame.events) {
            switch (e.kind) {
            case Event::BufferUpload:
                bindArrayBuffer(buffers[size_t(e.object)]);
                // glBufferData replaces the whole store, size included.
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(e.data.size()), e.data.data(), GL_STATIC_DRAW);
                break;
            case Event::TextureUpload:
                // The texture is bound on the current unit, or unit 0 before any unit was made
                // active; the cache records it, so a later draw rebinds what it samples.
                bindTexture(activeUnit < 0 ? 0 : activeUnit, textures[size_t(e.object)]);
                uploadLevels(recording.textures[size_t(e.object)], e.data.data(), true);
                break;
            case Event::Clear:
                clearBits = e.bits;
                apply(recording.states[size_t(e.state)], false);
                // Set after the first apply, so that apply sets every field it handles.
                stateKnown = true;
                glClear(e.bits);
                break;
            case Event::DrawArrays:
            case Event::DrawElements: {
                apply(recording.states[size_t(e.state)], true);
                stateKnown = true;
                if (program != e.program) {
                    // glUniform calls act on the program in use, so it is switched before the
                    // uniforms are uploaded.
                    glUseProgram(programs[size_t(e.program)]);
                    program = e.program;
                }
                uploadUniforms(e.program, e.uniforms);
                for (auto [unit, texture] : e.textures) bindTexture(unit, textures[size_t(texture)]);
                if (vertexArray != e.vertexArray) {
                    glBindVertexArray(vertexArrays[size_t(e.vertexArray)]);
                    vertexArray = e.vertexArray;
                }
                const auto* offset = reinterpret_cast<const void*>(uintptr_t(e.offset));
                // An instance count of 0 or 1 is played as a plain draw.
                if (e.kind == Event::DrawArrays && e.instances <= 1)
                    glDrawArrays(e.mode, e.first, e.count);
                else if (e.kind == Event::DrawArrays)
                    glDrawArraysInstanced(e.mode, e.first, e.count, e.instances);
                else if (e.instances <= 1)
                    glDrawElements(e.mode, e.count, e.indexType, offset);
                else
                    glDrawElementsInstanced(e.mode, e.count, e.indexType, offset, e.instances);
                break;
            }
            }
        }
    }
};

// Builds every GL object at once; isReady then tells whether that worked.
FrameReplay::FrameReplay(const Recording& recording) : impl(new Impl(recording)) {}

FrameReplay::~FrameReplay() { delete impl; }

bool FrameReplay::isReady(std::string* reason) const {
    // reason is optional; it gets the first failure, or an empty string when ready.
    if (reason) *reason = impl->failure;
    return impl->failure.empty();
}

// Forwards to Impl::draw, which does not check the frame index.
void FrameReplay::draw(int frame) { impl->draw(frame); }

} // namespace framerecording
