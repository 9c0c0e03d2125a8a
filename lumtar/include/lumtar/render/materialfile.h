#pragma once
// Materials written as XML, and the materials manager's loader.
//
// A "material" element (the root of a material file, or an element of a resource file or of a
// model file) describes pass 0 with its children; each "scheme" child adds a further pass. A
// material may "extend" another, starting from a copy of all its passes. Pass children:
//   "texture"  "name" (the sampler) and "file", or "buffer" and "index" for a compositor buffer
//              ("index" beginning with 'd' for its depth attachment)
//   "shader"   a shader element (see loadShaderElement)
//   "variable" a shader variable (see ShaderVars::readVariable)
//   "shared"   "name" of a shared variable set of the resources
//   "state"    "cull" (none, back, front), "depth" (always, less, lequal, greater, gequal, equal,
//              disabled), "depthWrite", "wireframe", "offset", "colour" (the letters r, g, b, a
//              of the channels written)
//   "blend"    "mode" and "alpha" presets (none, alpha, add, multiply), or the GL factor names
//              "src", "dst", "srcAlpha", "dstAlpha"; with "buffer", the function of that draw
//              buffer only
// A pass reads its children in order; its blend comes from its own "blend" children alone, so a
// pass without one does not blend, even when the pass it copies did.
//
// Resource files hold "material" elements and "shared" sets of variables; registering those
// readers and the loader is done here.

#include "lumtar/render/material.h"
#include "lumtar/resource/resourcemanager.h"

namespace lumtar {

class Resources;
class XMLElement;

// A new material from a "material" element; `name` (else the element's "name") names it in
// messages. Null only when the material it extends cannot be had: "Error: Failed to find base
// material '<extended>' for material '<name>'".
Material* loadMaterial(Resources& resources, const XMLElement& element, const char* name);
// Applies the pass children of the element to the pass, then its blend.
void loadPass(Resources& resources, const XMLElement& element, Pass& pass);
PassState readPassState(const XMLElement& element);
// The blend of the "blend" children of the element; blending off when it has none.
BlendState readBlendState(const XMLElement& element);
// The preset of a name ("none", "alpha", "add", "multiply"); `fallback` for an empty text and,
// after "Error: Invalid resource enum value '<text>'", for any other.
int findBlendMode(const char* text, int fallback);

// Loads material files: a file whose root is "material" is one material; any other root is a
// resource file, read whole, whose first "material" element is the material the name stands
// for (stored under both names). Prints "MaterialLoader: File not found <name>" when the index
// has no such file.
class MaterialLoader : public ResourceLoader<Material> {
public:
    explicit MaterialLoader(Resources* resources) : resources(resources) {}
    Material* load(const char* name, ResourceManager<Material>* manager) override;
    void destroy(Material* material) override { delete material; }

private:
    Resources* resources;
};

} // namespace lumtar
