#pragma once
// Materials and their passes. A Material is a list of Passes, one per scheme: a scheme is a
// named rendering purpose (a compositor pass's "technique") and the renderer draws a material
// with its pass of the current scheme, else with pass 0.
//
// A pass holds what drawing with it needs: a shader, texture slots (slot i is bound to texture
// unit i) with the sampler variables that name them, its own shader variables and references to
// shared sets, a blend state and the depth, cull and colour-mask state. Compiling a pass links
// its shader when needed and resolves the uniform locations of every set; it must run again
// after the shader, the shared sets or the own variables change.
//
// Ownership: a material owns its passes. A pass owns its own variables; textures and shared
// sets belong to the resources. Its shader is either borrowed (setShader with a pointer: one of
// the resources' or the caller's) or shared with the pass's clones (setShader with a
// shared_ptr: a shader made for the pass alone, deleted with the last pass that uses it).
//
// Main thread only; compiling and binding need the GL context.
//
// Sections: schemes, blend and pass states, passes, materials.

#include "lumtar/render/shadervars.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumtar {

class AutoVariableSource;
class Material;
class Shader;
class Texture;

// ---- Schemes ----

// The id of a scheme name; a new name takes the next id, from 1 up. Ids are never reused.
int getSchemeId(const char* name);
// 0 (the unnamed scheme) for a null or empty name, else getSchemeId.
int getSchemeIdOrZero(const char* name);
// The name of an id: "" for 0 and for ids no name has.
const char* getSchemeName(int id);

// ---- Blend and pass states ----

enum BlendPreset : int { BlendNone = 0, BlendAlpha = 1, BlendAdd = 2, BlendMultiply = 3 };

// The GL source and destination factors of a preset: "none" and "alpha" blend by source alpha,
// "add" adds, "multiply" multiplies by the destination. Other values leave the outputs alone.
void getBlendPresetFactors(int preset, uint16_t& src, uint16_t& dst);

class BlendState {
public:
    enum Mode : uint8_t {
        Off = 0,       // blending disabled
        Single = 1,    // one function for colour and alpha (record 0)
        Separate = 2,  // separate colour and alpha functions (record 0)
        PerBuffer = 4, // a function per draw buffer (every record); 3 works the same
    };
    struct BufferBlend {
        int32_t buffer;
        uint16_t src, dst, srcAlpha, dstAlpha; // GL blend factors
        bool operator==(const BufferBlend&) const = default;
    };

    BlendState() = default;
    // A preset for colour and alpha; BlendNone gives blending off.
    explicit BlendState(int preset) : BlendState(preset, preset) {}
    // Colour and alpha presets; both BlendNone give blending off.
    BlendState(int colourPreset, int alphaPreset);
    // GL factors; Single when the alpha factors equal the colour ones, else Separate.
    BlendState(uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha);

    // The function of one draw buffer (its record added when missing): the mode becomes PerBuffer.
    void setBufferPreset(int buffer, int colourPreset, int alphaPreset);
    void setBufferPreset(int buffer, int preset) { setBufferPreset(buffer, preset, preset); }
    void setBufferFactors(int buffer, uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha);

    // Enables or disables GL blending and sets the functions. In the per-buffer mode a buffer
    // without a record keeps its previous function.
    void apply() const { apply(true); }
    // The same, making only the GL calls that change what GLState knows to be in place.
    void applyChanges() const { apply(false); }

    bool sameRecords(const BlendState& other) const { return records == other.records; }
    bool operator==(const BlendState& other) const { return mode == other.mode && sameRecords(other); }
    bool operator!=(const BlendState& other) const { return !(*this == other); }

    uint8_t mode = Off;
    std::vector<BufferBlend> records;

private:
    BufferBlend& recordOf(int buffer);
    void apply(bool force) const;
};

struct PassState {
    enum Cull : int32_t { CullNone = 0, CullBack = 1, CullFront = 2 };
    enum Depth : int32_t {
        DepthAlways = 0,
        DepthLess = 1,
        DepthLessEqual = 2,
        DepthGreater = 3,
        DepthGreaterEqual = 4,
        DepthEqual = 5,
        DepthDisabled = 6,
    };
    enum ColourBits : uint8_t { Red = 1, Green = 2, Blue = 4, Alpha = 8 };

    int32_t cull = CullBack;
    int32_t depth = DepthLessEqual;
    bool depthWrite = true;
    uint8_t colourMask = Red | Green | Blue | Alpha;
    bool wireframe = false;
    float offset = 0; // polygon offset factor; 0 for none

    // Sets culling, the depth test and mask, the colour mask, the polygon offset and the polygon
    // mode in GL.
    void apply() const { apply(true); }
    // The same, making only the GL calls that change what GLState knows to be in place.
    void applyChanges() const { apply(false); }
    bool operator==(const PassState& other) const;
    bool operator!=(const PassState& other) const { return !(*this == other); }

private:
    void apply(bool force) const;
};

// ---- Passes ----

class Pass {
public:
    struct TextureSlot {
        Texture* texture = nullptr; // not owned; null binds nothing
        int32_t users = 0;          // sampler names of the pass that name the slot
    };
    // A set of variables with its uniform locations in the pass's shader, empty until compiled.
    struct VariableSet {
        ShaderVars* set = nullptr;
        std::vector<int32_t> locations;
    };

    enum CompileResult : int { CompileFailed = 0, Compiled = 1, CompiledWithWarnings = 2 };

    // A pass with blending off, back faces culled, depth test lequal with writes, every colour
    // channel, no shader and the unnamed scheme; it needs compiling.
    explicit Pass(Material* material);
    ~Pass() = default;
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // A copy for another material: the same shader, states, scheme, texture slots and shared
    // sets, and a copy of the own variables. It needs compiling.
    Pass* clone(Material* owner) const;

    // Borrows the shader; the pass needs compiling.
    void setShader(Shader* shader);
    // Shares the shader with the pass's clones; it is deleted with the last of them.
    void setShader(std::shared_ptr<Shader> shader);
    Shader* getShader() const { return shader; }
    bool isShaderLinked() const;

    // Shared sets are bound in the order they are added; adding one twice changes nothing.
    void addShared(ShaderVars* set);
    void removeShared(ShaderVars* set);
    bool hasShared(const ShaderVars* set) const;

    // "" for the unnamed scheme.
    const char* getScheme() const { return getSchemeName(scheme); }
    void setScheme(const char* name) { scheme = getSchemeIdOrZero(name); }
    int getSchemeId() const { return scheme; }
    void setSchemeId(int id) { scheme = id; }

    // The slot a sampler name reads: its sampler variable among the own variables, else among
    // the shared sets from the last added back; the slot count when none has it.
    int getTextureSlot(const char* sampler) const;
    // Whether the own variables or a shared set have a sampler of that name.
    bool hasSampler(const char* sampler) const;
    // The texture of the slot of the first set (own variables first) with the sampler; null when
    // none has it or the slot does not exist.
    Texture* getTexture(const char* sampler) const;
    // Puts the texture in the slot (growing the list) and, with a sampler name, points the
    // name's own sampler variable at it. Slots past the context's texture units are refused
    // with "Error: Texture slot <slot> is past the <n> texture units". False when refused.
    bool setTextureSlot(int slot, const char* sampler, Texture* texture);
    // The texture for the sampler: in the name's slot when only that name uses it, else in a
    // new slot.
    bool setTexture(const char* sampler, Texture* texture);
    const std::vector<TextureSlot>& getTextureSlots() const { return slots; }

    // Links the shader when it changed and resolves the locations of every set; a pass without
    // a shader compiles. Own variables the shader lacks are listed ("Missing shader variable")
    // and give CompiledWithWarnings.
    int compile();
    bool needsCompiling() const { return needsCompile; }

    // Binds the texture of every slot on its unit; unit 0 is active afterwards.
    void bindTextures() const;
    // Uploads every compiled set into the pass's shader (automatic variables only with
    // `autoOnly`).
    void uploadVariables(AutoVariableSource* source, bool autoOnly) const;
    // uploadVariables, only while the pass's shader is the current one.
    void updateAutoVariables(AutoVariableSource* source, bool autoOnly) const;
    // Binds the shader (no program without one), uploads the variables when it is current, then
    // binds the textures and applies the blend and pass states.
    void bind(AutoVariableSource* source) const;

    ShaderVars& getVariables() { return variables; }
    const ShaderVars& getVariables() const { return variables; }
    // Entry 0 is the own variables, the others the shared sets in order.
    const std::vector<VariableSet>& getVariableSets() const { return sets; }
    Material* getMaterial() const { return material; }

    BlendState blend;
    PassState state;

private:
    ShaderVars variables;
    std::vector<TextureSlot> slots;
    std::vector<VariableSet> sets;
    Material* material;
    Shader* shader = nullptr;
    std::shared_ptr<Shader> sharedShader; // set when the pass owns `shader` with its clones
    bool needsCompile = true;
    int32_t scheme = 0;
};

// The number of texture units a pass may use: the context's combined texture image units.
int getTextureUnitLimit();

// ---- Materials ----

class Material {
public:
    Material() = default;
    ~Material() = default;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    int getPassCount() const { return int(passes.size()); }
    // Null outside 0 to count - 1.
    Pass* getPass(int index) const;
    // The first pass of the scheme; null when none.
    Pass* getPassBySchemeId(int id) const;
    // By name, through getSchemeIdOrZero (so asking registers the name).
    Pass* getPassByScheme(const char* name) const { return getPassBySchemeId(getSchemeIdOrZero(name)); }

    // A new pass of the scheme (null or "" for the unnamed one).
    Pass* addPass(const char* scheme);
    // A clone of the pass (of any material) for this one: a null scheme keeps the pass's, "" sets
    // the unnamed one.
    Pass* addPassCopy(const Pass* pass, const char* scheme);
    // A new material with a clone of every pass, in order.
    Material* clone() const;
    // Deletes a pass of this material.
    void removePass(Pass* pass);
    // setTexture on every pass that has the sampler; true when any had.
    bool setTexture(const char* sampler, Texture* texture);

private:
    std::vector<std::unique_ptr<Pass>> passes;
};

// Compiles the pass, printing "Failed to compile material <name>" on failure (false) and
// "Warnings compiling material <name>" on warnings.
bool compilePass(Pass& pass, const char* materialName);

} // namespace lumtar
