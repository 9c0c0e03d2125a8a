// The render state: targets, pass binding with overrides, and the reset after a frame.
#include "lumtar/render/renderstate.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/shader.h"

namespace lumtar {

RenderState::RenderState() : autoVariables(std::make_unique<AutoVariableSource>()) {}

RenderState::~RenderState() = default;

void RenderState::setCamera(Camera* newCamera) {
    camera = newCamera;
    if (camera) autoVariables->setCamera(*camera);
}

void RenderState::setTarget(FrameBuffer* target, const int32_t rectangle[4]) {
    FrameBuffer* frameBuffer = target ? target : &FrameBuffer::screen;
    // Binding makes only the GL calls that change what is bound (GLState), whoever bound last.
    frameBuffer->bind(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    // Drawing covers the viewport. Those who cut it down with a scissor box turn the test off
    // again when done, but after a GLState::forget() GL may have it on.
    GLState::enable(GL_SCISSOR_TEST, false);
    for (int i = 0; i < 4; ++i) viewport[i] = rectangle[i];
}

void RenderState::setTargetFull(FrameBuffer* target) {
    FrameBuffer* frameBuffer = target ? target : &FrameBuffer::screen;
    const int32_t full[4] = {0, 0, frameBuffer->getWidth(), frameBuffer->getHeight()};
    // A frame buffer bound with a smaller viewport is bound again: the whole of it is asked for.
    setTarget(frameBuffer, full);
}

void RenderState::setPass(Pass* newPass) {
    if (!newPass) {
        Shader::nullShader.bind();
        pass = nullptr;
        return;
    }
    Shader* shader = newPass->getShader();
    // GLState answers for the program GL has in use: after a GLState::forget() it may be another.
    if (newPass == pass &&
        (!shader || (shader == Shader::current && GLState::getProgram() == int64_t(shader->getProgram())))) {
        newPass->updateAutoVariables(autoVariables.get(), true);
        return;
    }
    (shader ? shader : &Shader::nullShader)->bind();
    newPass->updateAutoVariables(autoVariables.get(), false);
    newPass->bindTextures();
    (blendOverride ? *blendOverride : newPass->blend).applyChanges();
    (stateOverride ? *stateOverride : newPass->state).applyChanges();
    pass = newPass;
}

void RenderState::reapplyPassStates() {
    if (!pass) return;
    (blendOverride ? *blendOverride : pass->blend).applyChanges();
    (stateOverride ? *stateOverride : pass->state).applyChanges();
}

void RenderState::setMaterial(Material* material) {
    Material* drawn = materialOverride ? materialOverride : material;
    if (!drawn) {
        setPass(nullptr);
        return;
    }
    Pass* chosen = drawn->getPassBySchemeId(technique);
    setPass(chosen ? chosen : drawn->getPass(0));
}

void RenderState::setMaterialOverride(Material* material) {
    materialOverride = material;
    blendOverride.reset();
    stateOverride.reset();
    dropPass();
}

void RenderState::setBlendOverride(const BlendState& blend) {
    if (blendOverride)
        *blendOverride = blend;
    else
        blendOverride = std::make_unique<BlendState>(blend);
    dropPass();
}

void RenderState::setStateOverride(const PassState& state) {
    if (stateOverride)
        *stateOverride = state;
    else
        stateOverride = std::make_unique<PassState>(state);
    dropPass();
}

void RenderState::reset() {
    static const BlendState defaultBlend(BlendAlpha);
    technique = 0;
    setMaterial(nullptr);
    GLState::depthMask(true);
    defaultBlend.applyChanges();
    PassState().applyChanges();
    // The defaults replaced whatever a pass left bound (a material override may still hold one).
    dropPass();
    unbindBuffers();
    setTargetFull(nullptr);
}

void RenderState::unbindBuffers() {
    // A core context has no vertex array 0 to draw or record attributes with, so an empty one of
    // our own stands in for it, made again for each new context (names are a context's own).
    static GLuint emptyVertexArray = 0;
    static int context = 0;
    const bool made = !emptyVertexArray || context != getGLContextGeneration();
    if (made) {
        glGenVertexArrays(1, &emptyVertexArray);
        context = getGLContextGeneration();
    }
    GLState::bindVertexArray(emptyVertexArray, made);
    GLState::bindBuffer(GL_ARRAY_BUFFER, 0);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void clearColourDepth() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

} // namespace lumtar
