// Shaders and the resource system: the inputs every shader of the resources binds, the "shader"
// element of material and compositor files, and the set-up step that asks for the shading
// language version before any shader is loaded.
#include "lumtar/core/file.h"
#include "lumtar/core/xml.h"
#include "lumtar/render/shader.h"
#include "lumtar/resource/resources.h"

#include <cstdio>
#include <string>

namespace lumtar {

namespace {

[[maybe_unused]] const bool shadingLanguageQueried =
    registerResourceSetup(ShadingLanguageSetup, [](Resources&) { getShadingLanguageVersion(); });

// An attribute's text; "" when it is absent or has no text.
const char* text(const XMLElement& element, const char* name, const char* fallback = "") {
    const char* value = element.attribute(name, fallback);
    return value ? value : "";
}

// The whole text of a file found through the index; no data, with the message, when it cannot
// be read.
File openShaderFile(Resources& resources, const char* file) {
    File opened = resources.openFile(file);
    if (!opened.data) std::printf("Error: Shader file not found: %s\n", file);
    return opened;
}

} // namespace

void bindEngineInputs(Shader& shader) {
    static constexpr const char* attributes[] = {"vertex", "normal",  "tangent", "texCoord",
                                                 "colour", "indices", "weights"};
    for (int i = 0; i < 7; ++i) shader.bindAttribute(attributes[i], i);
    shader.bindOutput("buf0", 0);
    shader.bindOutput("buf1", 1);
}

Shader* loadShaderElement(Resources& resources, const XMLElement& element) {
    const char* name = text(element, "name");
    if (*name)
        if (Shader* loaded = resources.shaders.find(name)) return loaded;

    // Made as the shader loader makes an unnamed shader, and not stored.
    Shader* shader = new Shader;
    bindEngineInputs(*shader);

    const char* defines = text(element, "defines");
    std::string label = name;
    const char* file = text(element, "file");
    if (*file) {
        // One text holds both stages; each part picks out its own.
        const File opened = openShaderFile(resources, file);
        if (opened.data) {
            shader->adopt(new ShaderPart(ShaderPart::Vertex, opened.data, defines));
            shader->adopt(new ShaderPart(ShaderPart::Fragment, opened.data, defines));
        }
        if (label.empty()) label = file;
    }

    static constexpr const char* stages[] = {"vertex", "fragment", "geometry"};
    for (const XMLElement& child : element.children) {
        if (child.type != XMLElement::Element || child != "source") continue;
        const char* type = text(child, "type");
        const int stage = findResourceEnum(type, stages, -1);
        if (stage < 0) {
            std::printf("Invalid shader attachment type %s\n", type);
            continue;
        }
        const File opened = openShaderFile(resources, text(child, "file"));
        if (opened.data) shader->adopt(new ShaderPart(stage, opened.data, text(child, "defines", defines)));
    }

    if (!shader->isLinked()) compileShader(*shader, label.c_str());
    return shader;
}

} // namespace lumtar
