// Compositor passes: scene, quad, clear and copy.
//
// Sections: scene pass, the full-screen quad, quad pass, clear pass, copy pass.
#include "lumtar/render/compositorpass.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/compositorbuffers.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"

namespace lumtar {

// ---- Scene pass --------------------------------------------------------------------------------

CompositorPassScene::CompositorPassScene(int first, int last, const char* materialName, const char* technique)
    : first(uint8_t(first)), last(uint8_t(last)), materialName(materialName),
      technique(getSchemeIdOrZero(technique)) {}

// Forwards to the (first, last, technique) constructor with the same queue at both ends, so
// exactly one render queue is drawn.
CompositorPassScene::CompositorPassScene(int queue, const char* technique)
    : CompositorPassScene(queue, queue, technique) {}

// Passes a null material name, so resolve() will not look up a material for this pass.
CompositorPassScene::CompositorPassScene(int first, int last, const char* technique)
    : CompositorPassScene(first, last, static_cast<const char*>(nullptr), technique) {}

// Sets the pointer after delegation, so resolve() leaves this material in place.
CompositorPassScene::CompositorPassScene(int first, int last, Material* material, const char* technique)
    : CompositorPassScene(first, last, technique) {
    this->material = material;
}

// The flag decides whether execute() applies the override; setting a value without the flag would
// have no effect.
void CompositorPassScene::setBlendOverride(const BlendState& blend) {
    blendOverride = blend;
    hasBlendOverride = true;
}

void CompositorPassScene::setStateOverride(const PassState& state) {
    stateOverride = state;
    hasStateOverride = true;
}

// Clearing the name stops resolve() from later looking up a material by that name.
void CompositorPassScene::setTechnique(const char* name) {
    technique = getSchemeIdOrZero(name);
    materialName = String();
}

// Resets the name, technique and both overrides, and leaves the material pointer as it is.
void CompositorPassScene::clearMaterial() {
    materialName = String();
    technique = 0;
    hasBlendOverride = false;
    hasStateOverride = false;
}

// First and last were stored as uint8_t, so queue numbers run from 0 to 255; a value of 256 given
// to the constructor would wrap to 0.
void CompositorPassScene::execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue,
                                  Camera* camera, Scene* scene) {
    RenderState& state = queue.getState();
    state.setTarget(target, viewport);
    state.setTechnique(technique);
    state.setCamera(camera);
    if (material) state.setMaterialOverride(material);
    if (hasBlendOverride) state.setBlendOverride(blendOverride);
    if (hasStateOverride) state.setStateOverride(stateOverride);
    // Without a scene the lists keep what an earlier pass collected.
    if (scene) {
        // The queue is emptied before collecting, so only this scene's drawables are flushed.
        queue.clear();
        scene->collect(queue);
    }
    queue.flush(first, last, sortMode);
    // The material override and technique are reset after the flush so that passes executed later
    // do not inherit them.
    state.setMaterialOverride(nullptr);
    state.setTechnique(0);
}

void CompositorPassScene::resolve(CompositorLookup& lookup) {
    // The name is looked up once, and only when no material pointer is set yet.
    if (!materialName.empty() && !material) material = lookup.getMaterial(materialName.text());
}

// ---- The full-screen quad ----------------------------------------------------------------------

const char* const quadVertexSource = R"(#version 330
in vec2 vertex;
in vec2 texCoord;
out vec2 uv;
void main() {
    uv = texCoord;
    gl_Position = vec4(vertex, 0.0, 1.0);
}
)";

// Draws four vertices as a triangle strip covering clip space from -1 to 1 in x and y.
void CompositorPassQuad::drawQuad() {
    // Made once for the process's one context, which takes it along when it goes.
    static GLuint vertexArray = [] {
        // Four vertices of x, y, u, v floats, 16 bytes each; texture coordinates start at byte 8,
        // and the (0, 0) to (1, 1) range maps the whole texture across the quad.
        static const float corners[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        GLuint array = 0, buffer = 0;
        glGenVertexArrays(1, &array);
        GLState::bindVertexArray(array, true);
        glGenBuffers(1, &buffer);
        GLState::bindBuffer(GL_ARRAY_BUFFER, buffer, true);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0); // "vertex"
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glEnableVertexAttribArray(3); // "texCoord"
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        return array;
    }();
    // A zero vertex array name means the array could not be made, and nothing is drawn.
    if (!vertexArray) return;
    GLState::bindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// ---- Quad pass ---------------------------------------------------------------------------------

CompositorPassQuad::CompositorPassQuad(const char* materialName, const char* technique)
    : materialName(materialName), technique(getSchemeIdOrZero(technique)) {}

CompositorPassQuad::CompositorPassQuad(Material* material, const char* technique)
    : technique(getSchemeIdOrZero(technique)), material(material) {}

// Only a material this pass owns is deleted, such as one made by makeMaterialUnique() or handed
// over with own set.
CompositorPassQuad::~CompositorPassQuad() {
    if (owned) delete material;
}

void CompositorPassQuad::setMaterial(Material* newMaterial, const char* newTechnique, bool own) {
    // Comparing pointers first keeps a material that is passed again from being deleted and then
    // used.
    if (owned && material != newMaterial) delete material;
    material = newMaterial;
    owned = own;
    technique = getSchemeIdOrZero(newTechnique);
}

// Clones a shared material before textures are changed on it, so the change stays with this pass;
// a material that is already owned is used as it is.
void CompositorPassQuad::makeMaterialUnique() {
    if (!material || owned) return;
    material = material->clone();
    owned = true;
}

// Uses the pass for this technique, falling back to the material's first pass when there is none.
Pass* CompositorPassQuad::getPass() const {
    if (!material) return nullptr;
    Pass* pass = material->getPassBySchemeId(technique);
    return pass ? pass : material->getPass(0);
}

// A null texture is ignored, and a null sampler is keyed as the empty name, as addTexture() does.
void CompositorPassQuad::setTexture(const char* sampler, Texture* texture, bool recompile) {
    if (!texture) return;
    if (!sampler) sampler = "";
    TextureRecord& record = textures[sampler];
    // Clearing the file marks the record as set directly, so resolve() will not replace it with a
    // looked-up texture.
    record.file = String();
    record.texture = texture;
    // This must come before getPass(), so that the texture goes to the clone and not to the shared
    // material.
    makeMaterialUnique();
    if (Pass* pass = getPass()) {
        pass->setTexture(sampler, texture);
        if (recompile) pass->compile();
    }
}

// Only records the file name; the texture is looked up and bound later in resolve().
void CompositorPassQuad::addTexture(const char* sampler, const char* file) {
    TextureRecord& record = textures[sampler ? sampler : ""];
    record.file = String(file);
    record.texture = nullptr;
}

// A named material is resolved first, because textures can only be set on the pass of a material
// that is present.
void CompositorPassQuad::resolve(CompositorLookup& lookup) {
    if (!materialName.empty() && !material) material = lookup.getMaterial(materialName.text());
    // Returning here when there are no textures avoids cloning the material needlessly.
    if (textures.count == 0) return;
    makeMaterialUnique();
    for (auto& pair : textures) {
        TextureRecord& record = pair.value;
        // Records that already hold a texture, or have no file to look up, are skipped.
        if (record.texture || record.file.empty()) continue;
        Texture* texture = lookup.getTexture(record.file.text());
        Pass* pass = getPass();
        // A file that is not found is left unresolved, with a null texture, and the other records
        // are still handled.
        if (!texture || !pass) continue;
        pass->setTexture(pair.key, texture);
        record.texture = texture;
    }
    // Compiled once after all textures are set, not once per texture.
    if (Pass* pass = getPass()) pass->compile();
}

void CompositorPassQuad::execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue, Camera*,
                                 Scene*) {
    RenderState& state = queue.getState();
    state.setTechnique(technique);
    // The pass is then taken from the render state, which picks it from the material by the
    // technique set just before.
    state.setMaterial(material);
    Pass* pass = state.getPass();
    // A pass whose shader did not link draws nothing.
    if (!pass || !pass->isShaderLinked()) return;
    // The shared buffers a material reads may hold other textures than when its pass was bound
    // last, which binding the same pass again would not notice.
    pass->bindTextures();
    state.setTarget(target, viewport);
    drawQuad();
}

// ---- Clear pass --------------------------------------------------------------------------------

CompositorPassClear::CompositorPassClear(int flags, uint32_t colour, float depth)
    : depth(depth), colours{Colour::fromPacked(colour)} {
    setClearFlags(flags);
}

// A null colour array gives transparent black; otherwise four floats are read.
CompositorPassClear::CompositorPassClear(int flags, const float* colour, float depth)
    : depth(depth), colours{colour ? Colour(colour[0], colour[1], colour[2], colour[3])
                                   : Colour(0, 0, 0, 0)} {
    setClearFlags(flags);
}

// Stores the flags as GL clear bits so execute() can hand them to glClear directly;
// getClearFlags() converts them back.
void CompositorPassClear::setClearFlags(int flags) {
    glBits = (flags & ClearColour ? GL_COLOR_BUFFER_BIT : 0u) |
             (flags & ClearDepth ? GL_DEPTH_BUFFER_BIT : 0u) |
             (flags & ClearStencil ? GL_STENCIL_BUFFER_BIT : 0u);
}

int CompositorPassClear::getClearFlags() const {
    return (glBits & GL_COLOR_BUFFER_BIT ? ClearColour : 0) |
           (glBits & GL_DEPTH_BUFFER_BIT ? ClearDepth : 0) |
           (glBits & GL_STENCIL_BUFFER_BIT ? ClearStencil : 0);
}

// A buffer index out of range falls back to the first colour.
const Colour& CompositorPassClear::getColour(int buffer) const {
    return buffer >= 0 && size_t(buffer) < colours.size() ? colours[size_t(buffer)] : colours[0];
}

void CompositorPassClear::setBufferColour(int buffer, uint32_t colour) {
    const Colour c = Colour::fromPacked(colour);
    setBufferColour(buffer, c.r, c.g, c.b, c.a);
}

// Colours for buffers after 0 are only stored when they differ from the single shared colour. With
// colours {red}, setBufferColour(2, red) changes nothing, while setBufferColour(2, blue) gives
// {red, red, blue}.
void CompositorPassClear::setBufferColour(int buffer, float r, float g, float b, float a) {
    const Colour colour(r, g, b, a);
    if (buffer < 0) return;
    if (buffer > 0 && colours.size() == 1 && colours[0] == colour) return;
    while (colours.size() <= size_t(buffer)) colours.push_back(colours[0]);
    colours[size_t(buffer)] = colour;
}

// Resets to one colour, dropping any per-buffer colours.
void CompositorPassClear::setColourValues(float r, float g, float b, float a) {
    colours.assign(1, Colour(r, g, b, a));
}

// Only buffer 0 is changed; any other per-buffer colours stay.
void CompositorPassClear::setColourWithAlpha(uint32_t colour, float alpha) {
    Colour c = Colour::fromPacked(colour);
    setBufferColour(0, c.r, c.g, c.b, alpha);
}

void CompositorPassClear::execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue, Camera*,
                                  Scene*) {
    // Maps a buffer index to its colour attachment, both for selecting one buffer at a time and
    // for restoring them all after the clear.
    static constexpr GLenum attachments[FrameBuffer::MaxColourAttachments] = {
        GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
    // A null target means the screen, whose size decides whether the viewport covers all of it.
    const FrameBuffer& frameBuffer = target ? *target : FrameBuffer::screen;
    // On an 800 by 600 target, a viewport of {0, 0, 800, 600} is whole; any other origin or size
    // needs the scissor so that the clear stays inside the viewport.
    const bool partial = viewport[0] != 0 || viewport[1] != 0 || viewport[2] != frameBuffer.width ||
                         viewport[3] != frameBuffer.height;
    queue.getState().setTarget(target, viewport);
    // A clear writes only what the masks let through, and the last pass drawn may have masked
    // colour or depth: they are opened for the clear and that pass's come back after it.
    const GLState::WholeWrites whole;
    if (partial) {
        GLState::enable(GL_SCISSOR_TEST, true);
        GLState::scissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    const bool colour = glBits & GL_COLOR_BUFFER_BIT;
    if (glBits & GL_DEPTH_BUFFER_BIT) GLState::clearDepth(depth);
    const int count = frameBuffer.colourCount;
    // One glClear is enough when there is one colour, at most one attachment, or no colour bit.
    if (colours.size() == 1 || count <= 1 || !colour) {
        if (colour) GLState::clearColour(colours[0].r, colours[0].g, colours[0].b, colours[0].a);
        glClear(glBits);
    } else {
        // Each attachment is selected alone and cleared with its own colour; any depth or stencil
        // bits are cleared again on every round.
        for (int i = 0; i < count; ++i) {
            const Colour& c = getColour(i);
            glDrawBuffer(attachments[i]);
            GLState::clearColour(c.r, c.g, c.b, c.a);
            glClear(glBits);
        }
        // All attachments are made drawable again, because later passes write to all of them.
        glDrawBuffers(count, attachments);
    }
}

// ---- Copy pass ---------------------------------------------------------------------------------

namespace {

const char* const copyFragmentSource = R"(#version 330
uniform sampler2D image;
in vec2 uv;
out vec4 buf0;
void main() { buf0 = texture(image, uv); }
)";

} // namespace

// The shared buffers hand out an index for the source name, which execute() uses to fetch the
// texture from its slot.
CompositorPassCopy::CompositorPassCopy(const char* source, int attachment)
    : source(source), sharedIndex(CompositorBuffers::instance().getIndex(source)), attachment(attachment) {
    // The slot must exist before a chain is executed, or nothing is ever exposed into it.
    CompositorBuffers::instance().getSlot(int(sharedIndex), attachment);
}

CompositorPassCopy::~CompositorPassCopy() = default;

void CompositorPassCopy::execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue, Camera*,
                                 Scene*) {
    Texture* texture = CompositorBuffers::instance().getSlot(int(sharedIndex), attachment);
    // Nothing is copied when the slot holds no texture, the texture has no GL name, or the
    // attachment is negative.
    if (!texture || !texture->name || attachment < 0) return;
    // The material is built on the first execute that finds a texture, and is kept for later
    // frames.
    if (!material) {
        // One program for every copy pass of the process.
        static Shader* shader = createInternalShader(quadVertexSource, copyFragmentSource);
        material = std::make_unique<Material>();
        Pass* pass = material->addPass(nullptr);
        pass->setShader(shader);
        pass->setTexture("image", texture);
        // Depth testing, depth writes and culling are off, so the full-screen quad is never
        // discarded or rejected.
        pass->state.depth = PassState::DepthDisabled;
        pass->state.depthWrite = false;
        pass->state.cull = PassState::CullNone;
        pass->compile();
    }
    Pass* pass = material->getPass(0);
    if (!pass->isShaderLinked()) return;
    RenderState& state = queue.getState();
    // The pass is set on the render state before its textures are bound and the target is set.
    state.setPass(pass);
    pass->bindTextures();
    state.setTarget(target, viewport);
    CompositorPassQuad::drawQuad();
}

} // namespace lumtar
