// Materials written as XML: the material, pass, state and blend readers, the material file
// loader, and the "material" and "shared" elements of resource files.
//
// Sections: enumerations, materials, passes, states, the loader, resource file elements.
#include "lumtar/render/materialfile.h"

#include "lumtar/core/file.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/xml.h"
#include "lumtar/render/compositorbuffers.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace lumtar {

// ---- Enumerations ------------------------------------------------------------------------------

namespace {

constexpr const char* cullNames[] = {"none", "back", "front"};
constexpr const char* depthNames[] = {"always", "less", "lequal", "greater", "gequal", "equal", "disabled"};
constexpr const char* blendModeNames[] = {"none", "alpha", "add", "multiply"};
constexpr const char* blendFactorNames[] = {"ZERO",
                                            "ONE",
                                            "SRC_COLOR",
                                            "ONE_MINUS_SRC_COLOR",
                                            "DST_COLOR",
                                            "ONE_MINUS_DST_COLOR",
                                            "SRC_ALPHA",
                                            "ONE_MINUS_SRC_ALPHA",
                                            "DST_ALPHA",
                                            "ONE_MINUS_DST_ALPHA",
                                            "SRC_ALPHA_SATURATE"};
constexpr uint16_t blendFactors[] = {GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_SRC_ALPHA_SATURATE};
// Only the counts are checked; the two tables must also list their entries in the same order,
// because a name's index is used directly as the index of its GL constant.
static_assert(std::size(blendFactorNames) == std::size(blendFactors));

// An attribute's text; "" when it is absent or has no text.
const char* text(const XMLElement& element, const char* name) {
    const char* value = element.attribute(name, "");
    return value ? value : "";
}

// True only for element nodes with that tag, so text and other node kinds never match.
bool isElement(const XMLElement& node, const char* name) {
    return node.type == XMLElement::Element && node == name;
}

// The GL factor of the attribute's name, `fallback` (a GL factor) when it is empty or unknown.
uint16_t readFactor(const XMLElement& element, const char* attribute, uint16_t fallback) {
    // -1 marks an unknown or empty name so that the caller's GL fallback is used instead of an
    // index. For example, src="SRC_ALPHA" finds index 6 and gives GL_SRC_ALPHA, while src="" or
    // src="foo" gives the fallback.
    const int index = findResourceEnum(text(element, attribute), blendFactorNames, -1);
    return index < 0 ? fallback : blendFactors[index];
}

} // namespace

// Returns the position in blendModeNames ("none" 0, "alpha" 1, "add" 2, "multiply" 3), or the
// fallback for an empty or unknown name.
int findBlendMode(const char* value, int fallback) {
    return findResourceEnum(value, blendModeNames, fallback);
}

// ---- Materials ---------------------------------------------------------------------------------

Material* loadMaterial(Resources& resources, const XMLElement& element, const char* name) {
    // A non-empty name from the caller wins over the element's own "name". The label is used only
    // for messages and as the name given to compilePass.
    const char* label = name && *name ? name : text(element, "name");

    Material* material = nullptr;
    Pass* pass = nullptr;
    // With "extend", the material starts as a copy of the named base, and this element's settings
    // are read over the copy's first pass instead of over a fresh pass.
    const char* extend = text(element, "extend");
    if (*extend) {
        Material* base = resources.materials.get(extend);
        if (!base) {
            std::printf("Error: Failed to find base material '%s' for material '%s'\n", extend, label);
            return nullptr;
        }
        material = base->clone();
        // The reference taken by get is given back at once, so the new material holds no reference
        // to its base.
        resources.materials.release(base);
        pass = material->getPass(0);
    } else {
        material = new Material;
    }
    // Reached for a new material, or for a copy of a base that has no passes.
    if (!pass) pass = material->addPass("default");
    // The pass is loaded before it is compiled, so compilation sees the final shader, textures and
    // variables.
    loadPass(resources, element, *pass);
    compilePass(*pass, label);

    // Each "scheme" child adds one pass named after the scheme. It copies pass 0 (already loaded
    // and compiled) when there is no "material" attribute, copies the first pass of another
    // material when the attribute is non-empty, and starts blank when the attribute is empty. The
    // child's own settings are then read over that pass.
    for (const XMLElement& child : element.children) {
        if (!isElement(child, "scheme")) continue;
        const char* scheme = text(child, "name");
        Pass* added = nullptr;
        if (!child.hasAttribute("material")) {
            added = material->addPassCopy(material->getPass(0), scheme);
        } else if (const char* other = text(child, "material"); *other) {
            Material* source = resources.materials.get(other);
            if (!source) {
                std::printf("Could not locate material %s referenced by material %s\n", other, label);
                // An unknown material skips only this scheme; the material is still returned with
                // its other passes.
                continue;
            }
            const Pass* first = source->getPass(0);
            added = first ? material->addPassCopy(first, scheme) : material->addPass(scheme);
            // The source's reference from get is given back once its first pass has been copied.
            resources.materials.release(source);
        } else {
            added = material->addPass(scheme);
        }
        loadPass(resources, child, *added);
        compilePass(*added, label);
    }
    return material;
}

// ---- Passes ------------------------------------------------------------------------------------

namespace {

void readTexture(Resources& resources, const XMLElement& element, Pass& pass) {
    Texture* texture = nullptr;
    if (element.hasAttribute("buffer")) {
        int key = element.attribute("index", 0);
        // An index such as "depth" reads as 0; a text starting with 'd' therefore selects the
        // compositor's depth texture instead of colour buffer 0.
        if (key == 0 && text(element, "index")[0] == 'd') key = CompositorBuffers::DepthKey;
        texture = CompositorBuffers::instance().getTexture(text(element, "buffer"), key);
    } else {
        const char* file = text(element, "file");
        texture = resources.textures.get(file);
        // A missing file leaves the sampler with whatever a copied pass had already bound to it.
        if (!texture) {
            std::printf("Error: Texture '%s' not found\n", file);
            return;
        }
    }
    pass.setTexture(text(element, "name"), texture);
}

void readShader(Resources& resources, const XMLElement& element, Pass& pass) {
    Shader* shader = loadShaderElement(resources, element);
    if (!shader) {
        // The message names the shader by its "name" attribute when there is one, and by its file
        // otherwise.
        const char* name = element.hasAttribute("name") ? text(element, "name") : text(element, "file");
        std::printf("Material Error: Shader '%s' not found\n", name);
        return;
    }
    // A shader of the resources stays theirs; one made for this element belongs to the pass and
    // the passes cloned from it.
    if (resources.shaders.getName(shader))
        pass.setShader(shader);
    else
        pass.setShader(std::shared_ptr<Shader>(shader));
}

} // namespace

void loadPass(Resources& resources, const XMLElement& element, Pass& pass) {
    // Children are applied in document order, so a later texture, shader or state of the same kind
    // is applied after an earlier one.
    for (const XMLElement& child : element.children) {
        if (child.type != XMLElement::Element) continue;
        if (child == "texture") {
            readTexture(resources, child, pass);
        } else if (child == "shader") {
            readShader(resources, child, pass);
        } else if (child == "variable") {
            pass.getVariables().readVariable(child);
        } else if (child == "shared") {
            const char* name = text(child, "name");
            if (ShaderVars* set = resources.sharedVariables.get(name))
                pass.addShared(set);
            else
                std::printf("Error: Missing shared shadervars %s\n", name);
        } else if (child == "state") {
            // The whole state is replaced: any attribute missing from this element takes the
            // readPassState default, not the value of a pass this one was copied from.
            pass.state = readPassState(child);
        }
    }
    // Always assigned, so a pass with no "blend" children ends with a default BlendState even when
    // it was copied from a blended one.
    pass.blend = readBlendState(element);
}

// ---- States ------------------------------------------------------------------------------------

PassState readPassState(const XMLElement& element) {
    // Defaults when an attribute is missing: cull back, depth less-or-equal, depth writes on, no
    // wireframe, offset 0.
    PassState state;
    state.cull = findResourceEnum(text(element, "cull"), cullNames, PassState::CullBack);
    state.depth = findResourceEnum(text(element, "depth"), depthNames, PassState::DepthLessEqual);
    state.depthWrite = element.attribute("depthWrite", 1) != 0;
    state.wireframe = element.attribute("wireframe", 0) != 0;
    state.offset = element.attribute("offset", 0.0f);
    // The mask is replaced only when "colour" is present, and then only the listed channels are
    // enabled. For example, "rb" gives Red|Blue, "" gives 0 (no channel written), and characters
    // other than r, g, b and a are ignored.
    if (element.hasAttribute("colour")) {
        state.colourMask = 0;
        for (const char* c = text(element, "colour"); *c; ++c) {
            switch (*c) {
            case 'r':
                state.colourMask |= PassState::Red;
                break;
            case 'g':
                state.colourMask |= PassState::Green;
                break;
            case 'b':
                state.colourMask |= PassState::Blue;
                break;
            case 'a':
                state.colourMask |= PassState::Alpha;
                break;
            }
        }
    }
    return state;
}

BlendState readBlendState(const XMLElement& element) {
    BlendState blend;
    for (const XMLElement& child : element.children) {
        if (!isElement(child, "blend")) continue;
        // -1 means the blend child has no "buffer" attribute and so applies to every buffer.
        const int buffer = child.attribute("buffer", -1);
        if (child.hasAttribute("mode")) {
            // The alpha mode defaults to the colour mode; mode="add" with no "alpha" gives mode 2
            // for both.
            const int colour = findBlendMode(text(child, "mode"), BlendNone);
            const int alpha = findBlendMode(text(child, "alpha"), colour);
            // A child without a buffer returns at once. This drops any per-buffer settings read
            // before it and ignores the "blend" children after it.
            if (buffer < 0) return BlendState(colour, alpha);
            blend.setBufferPreset(buffer, colour, alpha);
        } else {
            // Factors default to ONE/ONE, and the alpha factors default to the colour ones. For
            // example, src="SRC_ALPHA" dst="ONE_MINUS_SRC_ALPHA" sets the same pair for alpha.
            const uint16_t src = readFactor(child, "src", GL_ONE);
            const uint16_t dst = readFactor(child, "dst", GL_ONE);
            const uint16_t srcAlpha = readFactor(child, "srcAlpha", src);
            const uint16_t dstAlpha = readFactor(child, "dstAlpha", dst);
            if (buffer < 0) return BlendState(src, dst, srcAlpha, dstAlpha);
            blend.setBufferFactors(buffer, src, dst, srcAlpha, dstAlpha);
        }
    }
    return blend;
}

// ---- The loader --------------------------------------------------------------------------------

Material* MaterialLoader::load(const char* name, ResourceManager<Material>* manager) {
    const File file = resources->openFile(name);
    if (!file.data) {
        std::printf("MaterialLoader: File not found %s\n", name);
        return nullptr;
    }
    const XMLElement root = XMLElement::parse(file.data);
    // A file whose root is "material" is a single material, labelled with the requested file name.
    if (isElement(root, "material")) return loadMaterial(*resources, root, name);

    // A resource file: the material the name stands for is its first one.
    loadResourceElements(*resources, root, nullptr);
    for (const XMLElement& child : root.children) {
        if (!isElement(child, "material")) continue;
        const char* material = text(child, "name");
        // Only the first "material" child is considered; if it has no name the result is null,
        // even when later materials are named.
        return *material ? manager->find(material) : nullptr;
    }
    return nullptr;
}

// ---- Resource file elements --------------------------------------------------------------------

namespace {

void readMaterialElement(Resources& resources, const XMLElement& element, const char* name,
                         const char* path) {
    // A material element without a name is labelled with the file path for messages and
    // compilation.
    Material* material = loadMaterial(resources, element, *name ? name : path ? path : "");
    resources.materials.add(name, material, nullptr, 1);
}

// Fills the set of that name, made when the resources have none, and compiles again every pass
// that uses it, so that materials read before see its new variables.
void readSharedElement(Resources& resources, const XMLElement& element, const char* name, const char*) {
    ResourceManager<ShaderVars>& sets = resources.sharedVariables;
    // An existing set is filled in place, so passes that already point to it through addShared see
    // the same object.
    ShaderVars* set = sets.find(name);
    const bool held = set != nullptr;
    if (!held) {
        set = new ShaderVars;
        sets.add(name, set, nullptr, 1);
    }
    for (const XMLElement& child : element.children) set->readVariable(child);

    std::vector<const Material*> compiled; // a material bound to several names compiles once
    for (const auto& pair : resources.materials) {
        const Material* material = pair.value->resource;
        // Materials are compared by pointer, so a material held under several keys is visited
        // once.
        if (!material || std::find(compiled.begin(), compiled.end(), material) != compiled.end()) continue;
        compiled.push_back(material);
        for (int i = 0; i < material->getPassCount(); ++i)
            if (Pass* pass = material->getPass(i); pass->hasShared(set)) compilePass(*pass, pair.key);
    }
    // Only a set returned by find is released here, balancing that lookup; a set made above keeps
    // the count that add gave it.
    if (held) sets.release(set);
}

// The comma expression registers both readers during static initialisation; the bool exists only
// to give the calls a place to run.
[[maybe_unused]] const bool readersRegistered = (registerResourceElement("material", readMaterialElement),
                                                 registerResourceElement("shared", readSharedElement), true);

[[maybe_unused]] const bool loaderRegistered =
    registerResourceSetup(MaterialLoaderSetup, [](Resources& resources) {
        resources.materials.setLoader(new MaterialLoader(&resources));
        resources.sharedVariables.setDeleter([](ShaderVars* set) { delete set; });
    });

} // namespace

} // namespace lumtar
