// Materials and passes: the scheme registry, blend and pass states with their GL calls, passes
// (textures, variable sets, compiling and binding) and materials.
//
// Sections: schemes, blend state, pass state, passes, materials.
#include "lumtar/render/material.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/core/hashmap.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"

#include <algorithm>
#include <cstdio>

namespace lumtar {

// ---- Schemes -----------------------------------------------------------------------------------

namespace {

// Ids start at 1, and 0 means no scheme; names lets getSchemeName go from an id back to its
// string.
struct SchemeRegistry {
    HashMap<int> ids;
    std::vector<const char*> names; // the map's own keys, entry id - 1
};

SchemeRegistry& schemes() {
    static SchemeRegistry registry;
    return registry;
}

} // namespace

// A new name's entry starts at 0 and gets the next id; the first name gets 1, the second 2, and a
// null name registers as the empty string.
int getSchemeId(const char* name) {
    SchemeRegistry& registry = schemes();
    int& id = registry.ids[name ? name : ""];
    if (id == 0) {
        // The slot is looked up again to store the key the map holds rather than the caller's
        // pointer.
        registry.names.push_back(registry.ids.slots[registry.ids.find(name ? name : "")]->key);
        id = int(registry.names.size());
    }
    return id;
}

// Null or empty names give 0 and register nothing.
int getSchemeIdOrZero(const char* name) { return name && *name ? getSchemeId(name) : 0; }

const char* getSchemeName(int id) {
    const SchemeRegistry& registry = schemes();
    // Id 0 and any id past the registered ones give the empty string.
    return id >= 1 && size_t(id) <= registry.names.size() ? registry.names[size_t(id - 1)] : "";
}

// ---- Blend state -------------------------------------------------------------------------------

void getBlendPresetFactors(int preset, uint16_t& src, uint16_t& dst) {
    // BlendNone gives the alpha factors; an unknown preset leaves src and dst as they were.
    switch (preset) {
    case BlendNone:
    case BlendAlpha:
        src = GL_SRC_ALPHA;
        dst = GL_ONE_MINUS_SRC_ALPHA;
        break;
    case BlendAdd:
        src = GL_ONE;
        dst = GL_ONE;
        break;
    case BlendMultiply:
        src = GL_DST_COLOR;
        dst = GL_ZERO;
        break;
    }
}

namespace {

// A record's factors from two presets; presets outside the table leave GL_ZERO.
void setPresets(BlendState::BufferBlend& record, int colourPreset, int alphaPreset) {
    record.src = record.dst = record.srcAlpha = record.dstAlpha = GL_ZERO;
    getBlendPresetFactors(colourPreset, record.src, record.dst);
    getBlendPresetFactors(alphaPreset, record.srcAlpha, record.dstAlpha);
}

} // namespace

BlendState::BlendState(int colourPreset, int alphaPreset) {
    // With both presets BlendNone there is no record and the mode stays at its default.
    if (colourPreset == BlendNone && alphaPreset == BlendNone) return;
    // Equal presets mean one set of factors; BlendAdd for colour with BlendAlpha for alpha gives
    // Separate, with colour ONE/ONE and alpha SRC_ALPHA/ONE_MINUS_SRC_ALPHA.
    mode = colourPreset == alphaPreset ? Single : Separate;
    setPresets(records.emplace_back(BufferBlend{0, 0, 0, 0, 0}), colourPreset, alphaPreset);
}

BlendState::BlendState(uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha)
    : mode(src == srcAlpha && dst == dstAlpha ? Single : Separate), records{
                                                                        {0, src, dst, srcAlpha, dstAlpha}} {}

BlendState::BufferBlend& BlendState::recordOf(int buffer) {
    // Any per-buffer setting switches the whole state to PerBuffer, so a record made by a
    // constructor is then applied to buffer 0 alone.
    mode = PerBuffer;
    for (BufferBlend& record : records)
        if (record.buffer == buffer) return record;
    return records.emplace_back(BufferBlend{buffer, 0, 0, 0, 0});
}

void BlendState::setBufferPreset(int buffer, int colourPreset, int alphaPreset) {
    setPresets(recordOf(buffer), colourPreset, alphaPreset);
}

void BlendState::setBufferFactors(int buffer, uint16_t src, uint16_t dst, uint16_t srcAlpha,
                                  uint16_t dstAlpha) {
    BufferBlend& record = recordOf(buffer);
    record = {buffer, src, dst, srcAlpha, dstAlpha};
}

void BlendState::apply(bool force) const {
    switch (mode) {
    case Off:
        GLState::enable(GL_BLEND, false, force);
        break;
    case Single:
    case Separate:
        GLState::enable(GL_BLEND, true, force);
        // Without a record blending is enabled but the factors GL already holds are kept.
        if (records.empty()) break;
        if (mode == Single)
            GLState::blendFunc(records[0].src, records[0].dst, records[0].src, records[0].dst, force);
        else
            GLState::blendFunc(records[0].src, records[0].dst, records[0].srcAlpha, records[0].dstAlpha,
                               force);
        break;
    case 3:
    case PerBuffer:
        GLState::enable(GL_BLEND, true, force);
        // Buffers without a record keep whatever factors they had.
        for (const BufferBlend& record : records)
            GLState::blendFuncForBuffer(GLuint(record.buffer), record.src, record.dst, record.srcAlpha,
                                        record.dstAlpha);
        break;
    }
}

// ---- Pass state --------------------------------------------------------------------------------

void PassState::apply(bool force) const {
    // A cull value outside the three cases leaves culling untouched.
    switch (cull) {
    case CullNone:
        GLState::enable(GL_CULL_FACE, false, force);
        break;
    case CullBack:
        GLState::enable(GL_CULL_FACE, true, force);
        GLState::cullFace(GL_BACK, force);
        break;
    case CullFront:
        GLState::enable(GL_CULL_FACE, true, force);
        GLState::cullFace(GL_FRONT, force);
        break;
    }

    static constexpr GLenum functions[] = {GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL};
    // A depth value outside the table that is not DepthDisabled leaves the depth test as it is,
    // though the masks below are always applied.
    if (depth >= DepthAlways && depth <= DepthEqual) {
        GLState::enable(GL_DEPTH_TEST, true, force);
        GLState::depthFunc(functions[depth], force);
    } else if (depth == DepthDisabled) {
        GLState::enable(GL_DEPTH_TEST, false, force);
    }
    GLState::depthMask(depthWrite, force);
    GLState::colourMask(colourMask & Red, colourMask & Green, colourMask & Blue, colourMask & Alpha, force);

    if (offset != 0) {
        // Only the offset mode matching wireframe is enabled; the other one is left as it was.
        GLState::enable(wireframe ? GL_POLYGON_OFFSET_LINE : GL_POLYGON_OFFSET_FILL, true, force);
        GLState::polygonOffset(offset, 1.0f, force);
    } else {
        GLState::enable(GL_POLYGON_OFFSET_LINE, false, force);
        GLState::enable(GL_POLYGON_OFFSET_FILL, false, force);
    }
    GLState::polygonMode(wireframe ? GL_LINE : GL_FILL, force);
    // Wireframe edges are one pixel wide, whatever width the GL was last left with.
    if (wireframe) GLState::lineWidth(1);
}

bool PassState::operator==(const PassState& other) const {
    // Blend is not part of PassState, so two passes can compare equal while blending differently.
    return cull == other.cull && depth == other.depth && depthWrite == other.depthWrite &&
           colourMask == other.colourMask && wireframe == other.wireframe && offset == other.offset;
}

// ---- Passes ------------------------------------------------------------------------------------

int getTextureUnitLimit() {
    // Without a context, the units every context offers a fragment shader.
    static constexpr int Fallback = FixedFunctionMaterial::TextureUnits;
    static int limit = 0;
    // The limit is cached only once GL answers with a positive count; until then the fallback is
    // returned and the query is tried again.
    if (limit == 0 && glGetIntegerv) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
        limit = std::max(int(units), 0);
    }
    return limit > 0 ? limit : Fallback;
}

// sets[0] always holds the pass's own variables; shared sets start at 1, which is why the
// shared-set loops skip the first.
Pass::Pass(Material* material) : material(material) { sets.push_back({&variables, {}}); }

Pass* Pass::clone(Material* owner) const {
    Pass* copy = new Pass(owner);
    copy->shader = shader;
    copy->sharedShader = sharedShader;
    copy->blend = blend;
    copy->state = state;
    copy->scheme = scheme;
    copy->slots = slots;
    // Shared sets are copied without their locations, which stay empty until the copy is compiled,
    // so uploadVariables skips them meanwhile.
    for (size_t i = 1; i < sets.size(); ++i) copy->sets.push_back({sets[i].set, {}});
    copy->variables.copyFrom(variables);
    return copy;
}

void Pass::setShader(Shader* newShader) {
    // A raw shader drops shared ownership, unless it is the shader already shared.
    if (newShader != sharedShader.get()) sharedShader.reset();
    shader = newShader;
    needsCompile = true;
}

void Pass::setShader(std::shared_ptr<Shader> newShader) {
    sharedShader = std::move(newShader);
    shader = sharedShader.get();
    needsCompile = true;
}

bool Pass::isShaderLinked() const { return shader && shader->isLinked(); }

void Pass::addShared(ShaderVars* set) {
    // Null and already added sets are ignored.
    if (!set || hasShared(set)) return;
    sets.push_back({set, {}});
    needsCompile = true;
}

void Pass::removeShared(ShaderVars* set) {
    auto found = std::find_if(sets.begin() + 1, sets.end(),
                              [set](const VariableSet& entry) { return entry.set == set; });
    // The own set at index 0 can never be removed.
    if (found != sets.end()) sets.erase(found);
}

bool Pass::hasShared(const ShaderVars* set) const {
    return std::any_of(sets.begin() + 1, sets.end(),
                       [set](const VariableSet& entry) { return entry.set == set; });
}

int Pass::getTextureSlot(const char* sampler) const {
    if (const int32_t* slot = variables.getSamplerPointer(sampler)) return *slot;
    // Shared sets are searched from the last added, so a later set's sampler wins; an unknown
    // sampler gives slots.size(), the next free slot.
    for (size_t i = sets.size(); i-- > 1;)
        if (const int32_t* slot = sets[i].set->getSamplerPointer(sampler)) return *slot;
    return int(slots.size());
}

bool Pass::hasSampler(const char* sampler) const {
    return std::any_of(sets.begin(), sets.end(),
                       [sampler](const VariableSet& entry) { return entry.set->getSamplerPointer(sampler); });
}

Texture* Pass::getTexture(const char* sampler) const {
    // The own set is searched first; the first set naming the sampler decides, and a slot out of
    // range gives null.
    for (const VariableSet& entry : sets) {
        if (const int32_t* slot = entry.set->getSamplerPointer(sampler))
            return *slot >= 0 && size_t(*slot) < slots.size() ? slots[size_t(*slot)].texture : nullptr;
    }
    return nullptr;
}

bool Pass::setTextureSlot(int slot, const char* sampler, Texture* texture) {
    const int limit = getTextureUnitLimit();
    if (slot < 0 || slot >= limit) {
        std::printf("Error: Texture slot %d is past the %d texture units\n", slot, limit);
        return false;
    }
    const int previous = sampler ? getTextureSlot(sampler) : -1;
    // Setting slot 5 on a pass with two slots grows the list to six, with empty slots in between.
    if (size_t(slot) >= slots.size()) slots.resize(size_t(slot) + 1);
    slots[size_t(slot)].texture = texture;
    if (sampler) {
        // users counts the samplers on a slot; moving a sampler takes one off its old slot before
        // adding one to the new slot.
        if (previous >= 0 && size_t(previous) < slots.size() && slots[size_t(previous)].users > 0)
            --slots[size_t(previous)].users;
        ++slots[size_t(slot)].users;
        variables.setSampler(sampler, slot);
    }
    return true;
}

bool Pass::setTexture(const char* sampler, Texture* texture) {
    int slot = getTextureSlot(sampler);
    // A slot shared by two samplers is left to the others: with A and B both on slot 0, setting
    // A's texture puts it in slot 1 and moves A there, leaving slot 0 with one user.
    if (slot < 0 || size_t(slot) >= slots.size() || slots[size_t(slot)].users >= 2) slot = int(slots.size());
    return setTextureSlot(slot, sampler, texture);
}

int Pass::compile() {
    // Cleared before any early return, so a failed link is not retried until the shader is set
    // again or a set is added.
    needsCompile = false;
    if (!shader) return Compiled;
    if (shader->needsRelink()) shader->link();
    if (!shader->isLinked()) return CompileFailed;

    int result = Compiled;
    for (size_t i = 0; i < sets.size(); ++i) {
        VariableSet& entry = sets[i];
        const int count = entry.set->getIndexCount();
        if (count > 0)
            entry.locations.assign(size_t(count), -1);
        else
            entry.locations.clear();
        const int size = int(entry.locations.size());
        const int found = entry.set->findLocations(*shader, entry.locations.data(), size, i == 0);
        // Only the pass's own variables going unfound count as warnings; shared sets may name
        // variables this shader lacks.
        if (i == 0 && found < size) result = CompiledWithWarnings;
    }
    return result;
}

void Pass::bindTextures() const {
    // Each unit is made active only when its texture changes; unit 0 is the active one after.
    for (size_t i = 0; i < slots.size(); ++i)
        if (const Texture* texture = slots[i].texture)
            GLState::bindTextureToUnit(int(i), Texture::getTarget(texture->type), texture->name);
    if (!slots.empty()) GLState::activeTexture(GL_TEXTURE0);
}

void Pass::uploadVariables(AutoVariableSource* source, bool autoOnly) const {
    if (!shader) return;
    // Sets with no locations, not yet compiled, upload nothing.
    for (const VariableSet& entry : sets)
        if (!entry.locations.empty())
            entry.set->upload(*shader, entry.locations.data(), int(entry.locations.size()), source, autoOnly);
}

void Pass::updateAutoVariables(AutoVariableSource* source, bool autoOnly) const {
    // Uploads only while this pass's shader is the bound one, so another pass's program is never
    // written to.
    if (shader && shader == Shader::current) uploadVariables(source, autoOnly);
}

void Pass::bind(AutoVariableSource* source) const {
    (shader ? shader : &Shader::nullShader)->bind();
    // Variables go up only if binding made this shader current, before textures, blend and state
    // are applied.
    if (shader && Shader::current == shader) uploadVariables(source, false);
    bindTextures();
    blend.apply();
    state.apply();
}

// ---- Materials ---------------------------------------------------------------------------------

Pass* Material::getPass(int index) const {
    // An index out of range gives null.
    return index >= 0 && size_t(index) < passes.size() ? passes[size_t(index)].get() : nullptr;
}

Pass* Material::getPassBySchemeId(int id) const {
    // The first pass with the scheme id wins.
    for (const auto& pass : passes)
        if (pass->getSchemeId() == id) return pass.get();
    return nullptr;
}

Pass* Material::addPass(const char* scheme) {
    Pass* pass = passes.emplace_back(new Pass(this)).get();
    pass->setScheme(scheme);
    return pass;
}

Pass* Material::addPassCopy(const Pass* pass, const char* scheme) {
    if (!pass) return nullptr;
    Pass* copy = passes.emplace_back(pass->clone(this)).get();
    // A null scheme keeps the scheme the source pass had.
    if (scheme) copy->setScheme(scheme);
    return copy;
}

Material* Material::clone() const {
    Material* copy = new Material;
    // Each pass is cloned with the copy as its owner.
    for (const auto& pass : passes) copy->passes.emplace_back(pass->clone(copy));
    return copy;
}

void Material::removePass(Pass* pass) {
    auto found =
        std::find_if(passes.begin(), passes.end(), [pass](const auto& owned) { return owned.get() == pass; });
    if (found != passes.end()) passes.erase(found);
}

bool Material::setTexture(const char* sampler, Texture* texture) {
    bool any = false;
    for (const auto& pass : passes) {
        // Passes without the sampler are skipped; the result is true if any pass had it.
        if (!pass->hasSampler(sampler)) continue;
        pass->setTexture(sampler, texture);
        any = true;
    }
    return any;
}

bool compilePass(Pass& pass, const char* materialName) {
    const char* name = materialName ? materialName : "";
    switch (pass.compile()) {
    // Warnings still count as compiled; only a failed link gives false.
    case Pass::CompileFailed:
        std::printf("Failed to compile material %s\n", name);
        return false;
    case Pass::CompiledWithWarnings:
        std::printf("Warnings compiling material %s\n", name);
        return true;
    default:
        return true;
    }
}

} // namespace lumtar
