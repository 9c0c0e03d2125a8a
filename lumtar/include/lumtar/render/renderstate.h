#pragma once
// The render state: what drawing goes through, and the cache of what is bound in GL. It knows the
// target frame buffer and viewport, the pass whose shader, textures, blend and depth state are
// bound, the technique (scheme) that picks a material's pass, the camera, and the overrides a
// compositor scene pass forces on every draw: a material drawn in place of every drawable's own,
// and a blend or pass state applied in place of every pass's own. It owns the automatic shader
// variables that every pass uploads.
//
// Redundant work is skipped: a target is rebound only when the frame buffer or the viewport
// changes, binding the pass that is already bound only uploads its automatic variables again, and
// binding another pass makes only the GL calls that change what GLState knows to be in place
// (program, uniform values, textures, blend and pass states). Changing an override unbinds the
// current pass, so the next draw applies what is now in force.
//
// The current pass is a plain pointer: drop it (setPass(nullptr), as reset does) before deleting
// the material that owns it.
//
// Main thread only, with the GL context current.

#include "lumtar/render/material.h"

#include <cstdint>
#include <memory>

namespace lumtar {

class AutoVariableSource;
class Camera;
class FrameBuffer;

class RenderState {
public:
    RenderState();
    ~RenderState();
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    // The camera drawing looks through; a camera (not null) also goes to the automatic variables.
    void setCamera(Camera* camera);
    Camera* getCamera() const { return camera; }

    // Binds the frame buffer (null for the screen) with the viewport x, y, width, height, unless
    // both are bound already, and turns the scissor test off.
    void setTarget(FrameBuffer* target, const int32_t viewport[4]);
    // Binds the frame buffer (null for the screen) over its whole size, unless it is bound so.
    void setTargetFull(FrameBuffer* target);
    // The viewport bound last through this state.
    const int32_t* getViewport() const { return viewport; }

    // Binds a pass: its shader, all of its variables, its textures, and the blend and pass states
    // (the overrides where set). The pass already bound only uploads its automatic variables
    // again, unless another program was made current since or GLState no longer knows its
    // program to be in use. Null binds no program.
    void setPass(Pass* pass);
    Pass* getPass() const { return pass; }
    // Applies the bound pass's blend and pass states (or the overrides) again, after drawing
    // changed them in GL behind the state's back.
    void reapplyPassStates();
    // Binds the pass of the current technique of the material override, else of the material
    // (its pass 0 when it has none for the technique); with neither, setPass(nullptr).
    void setMaterial(Material* material);

    // The scheme whose pass setMaterial picks (0, the unnamed scheme, by default).
    void setTechnique(int schemeId) { technique = schemeId; }
    void setTechnique(const char* name) { technique = getSchemeIdOrZero(name); }
    int getTechnique() const { return technique; }

    // A material drawn in place of every drawable's own (null for none). Always drops the blend
    // and pass state overrides.
    void setMaterialOverride(Material* material);
    Material* getMaterialOverride() const { return materialOverride; }
    // Blend and pass states applied in place of each pass's own until the material override is
    // next set.
    void setBlendOverride(const BlendState& blend);
    void setStateOverride(const PassState& state);
    const BlendState* getBlendOverride() const { return blendOverride.get(); }
    const PassState* getStateOverride() const { return stateOverride.get(); }

    // After a frame: technique 0, no material and no pass bound, the default blend (alpha preset)
    // and pass states, no buffers bound, and the screen bound over its whole size.
    void reset();
    // Binds an empty vertex array and no vertex or index buffer, so that later buffer binds cannot
    // change a drawable's vertex array.
    static void unbindBuffers();

    AutoVariableSource* getAutoVariables() const { return autoVariables.get(); }

    // Makes the next setPass bind in full, so that changed overrides reach the next draw.
    void dropPass() { pass = nullptr; }

private:
    std::unique_ptr<AutoVariableSource> autoVariables;
    Camera* camera = nullptr;
    Pass* pass = nullptr;
    Material* materialOverride = nullptr;
    int32_t technique = 0;
    std::unique_ptr<BlendState> blendOverride;
    std::unique_ptr<PassState> stateOverride;
    int32_t viewport[4] = {};
};

// Clears colour and depth of the bound frame buffer.
void clearColourDepth();

} // namespace lumtar
