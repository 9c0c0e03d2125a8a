#pragma once
// Compositor passes: the units of work of a compositor, each drawing into the target buffer it
// was added under. A compiled chain calls execute with the frame buffer and viewport it resolved
// for the pass, the render queue, the camera of the pass's camera slot and the scene. All GL work
// goes through the queue's render state, so bound state stays cached.
//
//   CompositorPassScene  collects the scene into the render queue and draws a range of its
//                        lists, optionally with a material, blend or pass state forced on every
//                        drawable and a scheme (technique) picking the materials' passes.
//   CompositorPassQuad   draws a full-screen quad with a material: one of the resources', or one
//                        made for the pass from a fragment shader run behind "quad.vert".
//   CompositorPassClear  clears colour (one colour per draw buffer), depth and stencil, only
//                        within the viewport when it covers part of the target.
//   CompositorPassCopy   draws one attachment of a compositor buffer, read through the shared
//                        compositor buffers, over the target.
//
// Names given to passes (materials, textures) stay names until resolve turns them into objects
// through a CompositorLookup; loading never does.
//
// Main thread only, with the GL context current.
//
// Sections: the lookup, the pass interface, scene, quad, clear and copy passes.

#include "lumtar/core/hashmap.h"
#include "lumtar/core/math.h"
#include "lumtar/core/string.h"
#include "lumtar/render/material.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumtar {

class Camera;
class FrameBuffer;
class RenderQueue;
class Scene;
class Texture;

// ---- The lookup ----

// Where resolve finds the materials and textures that passes name.
class CompositorLookup {
public:
    virtual ~CompositorLookup() = default;
    // Null when there is none of that name.
    virtual Material* getMaterial(const char* name) = 0;
    virtual Texture* getTexture(const char* name) = 0;
};

// ---- The pass interface ----

class CompositorPass {
public:
    virtual ~CompositorPass() = default;

    // Draws into the target (null: the window) within the viewport x, y, width, height.
    virtual void execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue, Camera* camera,
                         Scene* scene) = 0;
    // Turns the names the pass was given into objects; nothing for passes without names.
    virtual void resolve(CompositorLookup& lookup) { (void)lookup; }
    // The camera slot the pass draws with; null for the chain's first slot.
    virtual const char* getCamera() const { return nullptr; }

protected:
    CompositorPass() = default;
    CompositorPass(const CompositorPass&) = delete;
    CompositorPass& operator=(const CompositorPass&) = delete;
};

// ---- Scene pass ----

class CompositorPassScene : public CompositorPass {
public:
    // The render queue's sort modes, and SortByQueue: each list's own.
    CompositorPassScene(int first, int last, const char* materialName, const char* technique);
    CompositorPassScene(int queue, const char* technique);
    CompositorPassScene(int first, int last, const char* technique);
    // The material is kept as it is (not owned) and has no name.
    CompositorPassScene(int first, int last, Material* material, const char* technique);

    void execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue, Camera* camera,
                 Scene* scene) override;
    // Takes the lookup's material of the name when the pass has a name and no material yet.
    void resolve(CompositorLookup& lookup) override;
    const char* getCamera() const override { return cameraName.text(); }

    void setCamera(const char* name) { cameraName = String(name); }
    void setBlendOverride(const BlendState& blend);
    void setStateOverride(const PassState& state);
    // The scheme of the name, dropping the material name.
    void setTechnique(const char* name);
    // Drops the material name, the technique and both overrides; a material already resolved
    // stays.
    void clearMaterial();

    const char* getMaterialName() const { return materialName.text(); }
    Material* getMaterial() const { return material; }
    int getTechnique() const { return technique; }
    const BlendState* getBlendOverride() const { return hasBlendOverride ? &blendOverride : nullptr; }
    const PassState* getStateOverride() const { return hasStateOverride ? &stateOverride : nullptr; }

    uint8_t first = 0, last = 0;
    uint8_t sortMode = 3; // RenderQueue::SortMode

private:
    String materialName;
    Material* material = nullptr;
    int32_t technique = 0;
    String cameraName;
    BlendState blendOverride;
    PassState stateOverride;
    bool hasBlendOverride = false;
    bool hasStateOverride = false;
};

// ---- Quad pass ----

// A vertex stage for the full-screen quad: its clip-space corners in "vertex", and "uv" from
// (0, 0) at the bottom left to (1, 1) at the top right for the fragment stage.
extern const char* const quadVertexSource;

class CompositorPassQuad : public CompositorPass {
public:
    // The material stays a name until resolve.
    CompositorPassQuad(const char* materialName, const char* technique);
    // The material is kept as it is (not owned).
    CompositorPassQuad(Material* material, const char* technique);
    // Deletes the material when the pass owns it.
    ~CompositorPassQuad() override;

    // Binds the material's pass of the technique (else its pass 0) and, when its shader is
    // linked, draws the quad over the viewport; otherwise the target stays as it was.
    void execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue, Camera* camera,
                 Scene* scene) override;
    // Takes the named material, makes it the pass's own copy when textures were given, sets the
    // named textures the lookup has and compiles the pass drawn with.
    void resolve(CompositorLookup& lookup) override;

    // The technique's scheme (none for null); with `owned` the pass deletes the material.
    void setMaterial(Material* material, const char* technique, bool owned);
    // Replaces a material the pass does not own by a copy that it owns.
    void makeMaterialUnique();
    // The material's pass of the technique, else its pass 0; null without a material.
    Pass* getPass() const;
    // Sets the texture on the pass drawn with (after making the material the pass's own), and
    // compiles that pass when asked; a null texture is ignored.
    void setTexture(const char* sampler, Texture* texture, bool recompile);
    // Records a texture file for the sampler, set by resolve.
    void addTexture(const char* sampler, const char* file);

    Material* getMaterial() const { return material; }
    const char* getMaterialName() const { return materialName.text(); }
    int getTechnique() const { return technique; }
    bool ownsMaterial() const { return owned; }

    // The quad every quad and copy pass draws: corners in clip space, texture coordinates 0 to 1
    // in "texCoord". Made on first use; binds its vertex array.
    static void drawQuad();

private:
    struct TextureRecord {
        String file;                // set by addTexture until resolve
        Texture* texture = nullptr; // not owned
    };

    String materialName;
    int32_t technique = 0;
    Material* material = nullptr;
    bool owned = false;
    HashMap<TextureRecord> textures;
};

// ---- Clear pass ----

class CompositorPassClear : public CompositorPass {
public:
    // What to clear: the bits of setClearFlags.
    enum Flags : int { ClearColour = 1, ClearDepth = 2, ClearStencil = 4 };

    // The colour as 0xAARRGGBB.
    CompositorPassClear(int flags, uint32_t colour, float depth);
    // The colour as r, g, b, a; null for transparent black.
    CompositorPassClear(int flags, const float* colour, float depth);

    void execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue, Camera* camera,
                 Scene* scene) override;

    void setClearFlags(int flags);
    int getClearFlags() const;
    uint32_t getGLBits() const { return glBits; }

    // The colour of a draw buffer; draw buffer 0's when out of range.
    const Colour& getColour(int buffer) const;
    int getColourCount() const { return int(colours.size()); }
    // Draw buffer 0's colour.
    void setColour(uint32_t colour) { setBufferColour(0, colour); }
    // A draw buffer's colour. Buffers up to it take draw buffer 0's first, unless it is above 0
    // and equals the one colour every buffer shares.
    void setBufferColour(int buffer, uint32_t colour);
    void setBufferColour(int buffer, float r, float g, float b, float a);
    // One colour for every draw buffer.
    void setColourValues(float r, float g, float b, float a);
    // Draw buffer 0's colour with its alpha replaced.
    void setColourWithAlpha(uint32_t colour, float alpha);

    float depth = 1.0f;

private:
    uint32_t glBits = 0;
    std::vector<Colour> colours; // one per draw buffer; never empty
};

// ---- Copy pass ----

class CompositorPassCopy : public CompositorPass {
public:
    // The buffer's attachment: 0 to 3 colour, CompositorBuffers::DepthKey depth.
    CompositorPassCopy(const char* source, int attachment);
    ~CompositorPassCopy() override;

    // Draws the attachment as the chain last exposed it over the viewport, unblended and without
    // depth; nothing while the buffer exposes none (the pass's own target is never exposed to
    // it). Depth attachments are not copied.
    void execute(FrameBuffer* target, const int32_t viewport[4], RenderQueue& queue, Camera* camera,
                 Scene* scene) override;

    const char* getSource() const { return source.text(); }
    int64_t getSharedIndex() const { return sharedIndex; }
    int getAttachment() const { return attachment; }

private:
    String source;
    int64_t sharedIndex;
    int32_t attachment;
    std::unique_ptr<Material> material; // made at the first draw
};

} // namespace lumtar
