// The engine's record of the GL state it set: each value is either known to be in place or
// unknown, and a setter calls GL only for a value that is not known to be in place.
#include "lumtar/core/glstate.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace lumtar {

namespace {

constexpr int64_t Unknown = -1;

// Capabilities known by value: -1 unknown, 0 off, 1 on.
constexpr GLenum knownCapabilities[] = {
    GL_BLEND,        GL_DEPTH_TEST,  GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
    GL_SCISSOR_TEST, GL_STENCIL_TEST};
constexpr int CapabilityCount = int(std::size(knownCapabilities));

constexpr GLenum textureTargets[] = {GL_TEXTURE_2D,       GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D,
                                     GL_TEXTURE_2D_ARRAY, GL_TEXTURE_1D,       GL_TEXTURE_1D_ARRAY};
constexpr int TargetCount = int(std::size(textureTargets));
constexpr int KnownUnits = 32;

// Locations at or past this are uploaded without being known.
constexpr int KnownLocations = 4096;

struct UniformValue {
    GLState::UniformKind kind = GLState::Int1;
    std::vector<uint8_t> bytes; // the values from the location on, as far as uploaded
};

// Bytes per element of a kind.
size_t elementSize(GLState::UniformKind kind) {
    static constexpr uint8_t sizes[] = {4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64, 48};
    return sizes[kind];
}

// The uploads to one program, each recorded at the location it was made to. The elements of a
// uniform array take consecutive locations (as GL has them for arrays given a location in the
// shader, and drivers give them for the others), so an upload of `count` elements at L writes
// locations L to L + count - 1, and records at different locations may overlap.
struct ProgramUniforms {
    std::vector<UniformValue> values; // by location; empty bytes for nothing known
    int64_t longest = 1;              // elements of the longest upload recorded

    // Whether the record at the location holds these values already (an upload of more elements
    // from there covers a shorter one).
    bool holds(GLState::UniformKind kind, int location, size_t size, const void* data) const {
        if (size_t(location) >= values.size()) return false;
        const UniformValue& known = values[size_t(location)];
        return known.kind == kind && known.bytes.size() >= size &&
               std::memcmp(known.bytes.data(), data, size) == 0;
    }

    // Brings every record that overlaps an upload in line with it. A record from an earlier
    // location takes the values where it reaches into the upload (the same array's elements; past
    // its array's end a record's values never matter), or ends before it when of another kind. A
    // record starting inside the upload is dropped: the upload may have stopped at its array's end
    // before that location. The upload's own location records it.
    void record(GLState::UniformKind kind, int location, int count, const void* data) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        const size_t element = elementSize(kind);
        const int64_t end = int64_t(location) + count;
        for (int64_t at = std::max<int64_t>(0, location - longest + 1); at < location; ++at) {
            if (size_t(at) >= values.size()) break;
            UniformValue& earlier = values[size_t(at)];
            const size_t offset = size_t(location - at), earlierElement = elementSize(earlier.kind);
            const size_t elements = earlier.bytes.size() / earlierElement;
            if (elements <= offset) continue;
            if (earlier.kind != kind) {
                earlier.bytes.resize(offset * earlierElement);
                continue;
            }
            const size_t overlap = std::min(elements - offset, size_t(count));
            std::memcpy(earlier.bytes.data() + offset * element, bytes, overlap * element);
        }
        for (int64_t at = int64_t(location) + 1; at < end && size_t(at) < values.size(); ++at)
            values[size_t(at)].bytes.clear();
        if (location >= KnownLocations) return;
        if (values.size() <= size_t(location)) values.resize(size_t(location) + 1);
        UniformValue& own = values[size_t(location)];
        const size_t size = element * size_t(count);
        // A shorter upload leaves the elements past it as they were.
        if (own.kind != kind) own.bytes.clear();
        if (own.bytes.size() < size) own.bytes.resize(size);
        own.kind = kind;
        std::memcpy(own.bytes.data(), bytes, size);
        longest = std::max<int64_t>(longest, count);
    }
};

struct State {
    int8_t capabilities[CapabilityCount];
    int64_t depthFunction, depthWrite, cullFace, colourMask, polygonMode;
    bool polygonOffsetKnown, blendKnown, blendColourKnown, lineWidthKnown, clearColourKnown, clearDepthKnown;
    float polygonOffset[2];
    GLenum blend[4];
    float blendColour[4];
    float lineWidth;
    float clearColour[4];
    double clearDepth;
    int64_t program, activeUnit, vertexArray, arrayBuffer, framebuffer;
    int64_t textures[KnownUnits][TargetCount];
    bool viewportKnown, scissorKnown;
    int viewport[4], scissor[4];
    std::unordered_map<GLuint, ProgramUniforms> uniforms;
    std::unordered_map<int64_t, int64_t> indexBuffers; // of each vertex array

    State() { reset(); }
    void reset() {
        std::fill(std::begin(capabilities), std::end(capabilities), int8_t(-1));
        depthFunction = depthWrite = cullFace = colourMask = polygonMode = Unknown;
        polygonOffsetKnown = blendKnown = blendColourKnown = lineWidthKnown = false;
        clearColourKnown = clearDepthKnown = viewportKnown = scissorKnown = false;
        program = activeUnit = vertexArray = arrayBuffer = framebuffer = Unknown;
        for (auto& unit : textures) std::fill(std::begin(unit), std::end(unit), Unknown);
        uniforms.clear();
        indexBuffers.clear();
    }
};

State& state() {
    static State known;
    return known;
}

int capabilityIndex(GLenum capability) {
    for (int i = 0; i < CapabilityCount; ++i)
        if (knownCapabilities[i] == capability) return i;
    return -1;
}

int targetIndex(GLenum target) {
    for (int i = 0; i < TargetCount; ++i)
        if (textureTargets[i] == target) return i;
    return -1;
}

// The known texture of a unit and target; null when such bindings are not kept.
int64_t* textureSlot(int64_t unit, GLenum target) {
    const int index = targetIndex(target);
    if (unit < 0 || unit >= KnownUnits || index < 0) return nullptr;
    return &state().textures[unit][index];
}

template <size_t N, typename T> bool same(const T (&known)[N], const T (&value)[N]) {
    return std::equal(std::begin(known), std::end(known), std::begin(value));
}

// Sets `known` to the value and answers whether it changed (or the value was unknown).
bool change(int64_t& known, int64_t value, bool force = false) {
    if (!force && known == value) return false;
    known = value;
    return true;
}

void upload(GLState::UniformKind kind, int location, int count, const void* data) {
    const auto* i = static_cast<const GLint*>(data);
    const auto* f = static_cast<const GLfloat*>(data);
    switch (kind) {
    case GLState::Int1:
        glUniform1iv(location, count, i);
        break;
    case GLState::Int2:
        glUniform2iv(location, count, i);
        break;
    case GLState::Int3:
        glUniform3iv(location, count, i);
        break;
    case GLState::Int4:
        glUniform4iv(location, count, i);
        break;
    case GLState::Float1:
        glUniform1fv(location, count, f);
        break;
    case GLState::Float2:
        glUniform2fv(location, count, f);
        break;
    case GLState::Float3:
        glUniform3fv(location, count, f);
        break;
    case GLState::Float4:
        glUniform4fv(location, count, f);
        break;
    case GLState::Matrix2:
        glUniformMatrix2fv(location, count, GL_FALSE, f);
        break;
    case GLState::Matrix3:
        glUniformMatrix3fv(location, count, GL_FALSE, f);
        break;
    case GLState::Matrix4:
        glUniformMatrix4fv(location, count, GL_FALSE, f);
        break;
    case GLState::Matrix3x4:
        glUniformMatrix3x4fv(location, count, GL_FALSE, f);
        break;
    }
}

// Sets every name of the list that a known binding holds to 0, as deleting it does.
void unbindDeleted(int64_t& known, int count, const GLuint* names) {
    for (int i = 0; i < count; ++i)
        if (known == int64_t(names[i])) known = 0;
}

} // namespace

void GLState::forget() { state().reset(); }

void GLState::enable(GLenum capability, bool on, bool force) {
    const int index = capabilityIndex(capability);
    if (index >= 0) {
        int8_t& known = state().capabilities[index];
        if (!force && known == int8_t(on)) return;
        known = int8_t(on);
    }
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void GLState::depthFunc(GLenum function, bool force) {
    if (change(state().depthFunction, function, force)) glDepthFunc(function);
}

void GLState::depthMask(bool write, bool force) {
    if (change(state().depthWrite, write, force)) glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void GLState::cullFace(GLenum face, bool force) {
    if (change(state().cullFace, face, force)) glCullFace(face);
}

void GLState::colourMask(bool red, bool green, bool blue, bool alpha, bool force) {
    const int64_t bits = int64_t(red) | int64_t(green) << 1 | int64_t(blue) << 2 | int64_t(alpha) << 3;
    if (change(state().colourMask, bits, force)) glColorMask(red, green, blue, alpha);
}

GLState::WholeWrites::WholeWrites() {
    const State& s = state();
    scissorTest = s.capabilities[capabilityIndex(GL_SCISSOR_TEST)];
    colourMask = s.colourMask;
    depthWrite = s.depthWrite;
    enable(GL_SCISSOR_TEST, false);
    GLState::colourMask(true, true, true, true);
    depthMask(true);
}

GLState::WholeWrites::~WholeWrites() {
    if (scissorTest >= 0) enable(GL_SCISSOR_TEST, scissorTest != 0);
    if (colourMask != Unknown)
        GLState::colourMask(colourMask & 1, colourMask & 2, colourMask & 4, colourMask & 8);
    if (depthWrite != Unknown) depthMask(depthWrite != 0);
}

void GLState::polygonOffset(float factor, float units, bool force) {
    State& s = state();
    const float value[2] = {factor, units};
    if (!force && s.polygonOffsetKnown && same(s.polygonOffset, value)) return;
    s.polygonOffset[0] = factor;
    s.polygonOffset[1] = units;
    s.polygonOffsetKnown = true;
    glPolygonOffset(factor, units);
}

void GLState::polygonMode(GLenum mode, bool force) {
    if (change(state().polygonMode, mode, force)) glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void GLState::blendFunc(GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha, bool force) {
    State& s = state();
    const GLenum value[4] = {src, dst, srcAlpha, dstAlpha};
    if (!force && s.blendKnown && same(s.blend, value)) return;
    std::copy(std::begin(value), std::end(value), s.blend);
    s.blendKnown = true;
    if (src == srcAlpha && dst == dstAlpha)
        glBlendFunc(src, dst);
    else
        glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
}

void GLState::blendFuncForBuffer(GLuint buffer, GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha) {
    state().blendKnown = false;
    glBlendFuncSeparatei(buffer, src, dst, srcAlpha, dstAlpha);
}

void GLState::blendColour(float red, float green, float blue, float alpha) {
    State& s = state();
    const float value[4] = {red, green, blue, alpha};
    if (s.blendColourKnown && same(s.blendColour, value)) return;
    std::copy(std::begin(value), std::end(value), s.blendColour);
    s.blendColourKnown = true;
    glBlendColor(red, green, blue, alpha);
}

void GLState::lineWidth(float width) {
    State& s = state();
    if (s.lineWidthKnown && s.lineWidth == width) return;
    s.lineWidth = width;
    s.lineWidthKnown = true;
    glLineWidth(width);
}

void GLState::clearColour(float red, float green, float blue, float alpha) {
    State& s = state();
    const float value[4] = {red, green, blue, alpha};
    if (s.clearColourKnown && same(s.clearColour, value)) return;
    std::copy(std::begin(value), std::end(value), s.clearColour);
    s.clearColourKnown = true;
    glClearColor(red, green, blue, alpha);
}

void GLState::clearDepth(double depth) {
    State& s = state();
    if (s.clearDepthKnown && s.clearDepth == depth) return;
    s.clearDepth = depth;
    s.clearDepthKnown = true;
    glClearDepth(depth);
}

void GLState::useProgram(GLuint program) {
    if (change(state().program, program)) glUseProgram(program);
}

int64_t GLState::getProgram() { return state().program; }

void GLState::activeTexture(GLenum unit) {
    if (change(state().activeUnit, int64_t(unit) - GL_TEXTURE0)) glActiveTexture(unit);
}

void GLState::bindTexture(GLenum target, GLuint texture, bool force) {
    int64_t* known = textureSlot(state().activeUnit, target);
    if (!force && known && *known == texture) return;
    if (known) *known = texture;
    glBindTexture(target, texture);
}

void GLState::bindTextureToUnit(int unit, GLenum target, GLuint texture) {
    const int64_t* known = textureSlot(unit, target);
    if (known && *known == texture) return;
    activeTexture(GLenum(GL_TEXTURE0 + unit));
    bindTexture(target, texture);
}

void GLState::bindVertexArray(GLuint vertexArray, bool force) {
    State& s = state();
    // A forced bind is of an array that may be new under an old name: its index buffer is not known.
    if (force) s.indexBuffers.erase(vertexArray);
    if (change(s.vertexArray, vertexArray, force)) glBindVertexArray(vertexArray);
}

void GLState::bindBuffer(GLenum target, GLuint buffer, bool force) {
    State& s = state();
    if (target == GL_ARRAY_BUFFER && !change(s.arrayBuffer, buffer, force)) return;
    if (target == GL_ELEMENT_ARRAY_BUFFER && s.vertexArray != Unknown) {
        auto [known, added] = s.indexBuffers.try_emplace(s.vertexArray, Unknown);
        if (!change(known->second, buffer, force)) return;
    }
    glBindBuffer(target, buffer);
}

void GLState::bindFramebuffer(GLuint framebuffer, bool force) {
    if (change(state().framebuffer, framebuffer, force)) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

bool GLState::getViewport(int viewport[4]) {
    const State& s = state();
    if (s.viewportKnown) std::copy(std::begin(s.viewport), std::end(s.viewport), viewport);
    return s.viewportKnown;
}

void GLState::viewport(int x, int y, int width, int height) {
    State& s = state();
    const int value[4] = {x, y, width, height};
    if (s.viewportKnown && same(s.viewport, value)) return;
    std::copy(std::begin(value), std::end(value), s.viewport);
    s.viewportKnown = true;
    glViewport(x, y, width, height);
}

void GLState::scissor(int x, int y, int width, int height) {
    State& s = state();
    const int value[4] = {x, y, width, height};
    if (s.scissorKnown && same(s.scissor, value)) return;
    std::copy(std::begin(value), std::end(value), s.scissor);
    s.scissorKnown = true;
    glScissor(x, y, width, height);
}

void GLState::uniform(UniformKind kind, int location, int count, const void* data) {
    State& s = state();
    if (location < 0 || count <= 0 || !data || s.program <= 0) {
        upload(kind, location, count, data);
        return;
    }
    ProgramUniforms& known = s.uniforms[GLuint(s.program)];
    if (location < KnownLocations && known.holds(kind, location, elementSize(kind) * size_t(count), data))
        return;
    known.record(kind, location, count, data);
    upload(kind, location, count, data);
}

void GLState::forgetUniforms(GLuint program) { state().uniforms.erase(program); }

void GLState::deleteTextures(int count, const GLuint* textures) {
    if (count <= 0 || !textures) return;
    for (auto& unit : state().textures)
        for (int64_t& known : unit) unbindDeleted(known, count, textures);
    glDeleteTextures(count, textures);
}

void GLState::deleteBuffers(int count, const GLuint* buffers) {
    if (count <= 0 || !buffers) return;
    State& s = state();
    unbindDeleted(s.arrayBuffer, count, buffers);
    for (auto& [vertexArray, known] : s.indexBuffers) unbindDeleted(known, count, buffers);
    glDeleteBuffers(count, buffers);
}

void GLState::deleteVertexArrays(int count, const GLuint* vertexArrays) {
    if (count <= 0 || !vertexArrays) return;
    State& s = state();
    unbindDeleted(s.vertexArray, count, vertexArrays);
    for (int i = 0; i < count; ++i) s.indexBuffers.erase(vertexArrays[i]);
    glDeleteVertexArrays(count, vertexArrays);
}

void GLState::deleteFramebuffers(int count, const GLuint* framebuffers) {
    if (count <= 0 || !framebuffers) return;
    unbindDeleted(state().framebuffer, count, framebuffers);
    glDeleteFramebuffers(count, framebuffers);
}

void GLState::deleteProgram(GLuint program) {
    State& s = state();
    s.uniforms.erase(program);
    // A deleted program stays in use until another is; its name may come back for a new one.
    if (s.program == int64_t(program)) s.program = Unknown;
    glDeleteProgram(program);
}

} // namespace lumtar
