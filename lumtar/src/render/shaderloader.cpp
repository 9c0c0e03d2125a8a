// The shader part and shader loaders, and the set-up steps that install them.
#include "lumtar/render/shaderloader.h"

#include "lumtar/core/file.h"
#include "lumtar/resource/resources.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace lumtar {

namespace {

// Without a file index the result is an empty File, which callers treat the same as a file that
// could not be read.
File openFile(const FileIndex* index, const std::string& name) {
    return index ? index->open(index->find(name.c_str())) : File();
}

// Calls `each` with every ','-separated item of the list, empty ones too.
template <typename Each> void forEachItem(const char* list, Each each) {
    // Empty items are passed on too: "a,,b" calls each with "a", "", "b", a trailing comma adds
    // one last empty item, and a list with no comma calls it once with the whole text.
    for (const char* start = list;;) {
        const char* comma = std::strchr(start, ',');
        each(std::string(start, comma ? size_t(comma - start) : std::strlen(start)));
        if (!comma) break;
        start = comma + 1;
    }
}

// The names of the stored vertex and fragment parts of a shader name; false when they would be
// longer than a part name may be.
bool stagePartNames(const char* name, std::string& vertex, std::string& fragment) {
    // The 3 counts the "VS:" or "FS:" prefix, so MaxPartName - 3 characters is the longest shader
    // name that still gets stage part names.
    if (std::strlen(name) + 3 > ShaderLoader::MaxPartName) return false;
    vertex = std::string("VS:") + name;
    fragment = std::string("FS:") + name;
    return true;
}

} // namespace

// ---- Shader parts ------------------------------------------------------------------------------

ShaderPart* ShaderPartLoader::load(const char* name, ResourceManager<ShaderPart>* manager) {
    if (!name) return nullptr;
    int stage = ShaderPart::Fragment;
    const char* rest = name;
    // A name such as "VS:sky.glsl" gives its stage by the first letter, taken as that letter's
    // position in "VFG". Another letter, as in "XS:sky", keeps the Fragment stage and keeps the
    // whole name, prefix included, as the file. The name[0] test stops the read of name[1] on an
    // empty name.
    if (name[0] && name[1] == 'S' && name[2] == ':') {
        static constexpr std::string_view letters = "VFG";
        if (const size_t found = letters.find(name[0]); found != std::string_view::npos) {
            stage = int(found);
            rest = name + 3;
        }
    } else if (std::strstr(name, ".vert") || std::strstr(name, ".vs")) {
        stage = ShaderPart::Vertex;
    } else if (std::strstr(name, ".frag") || std::strstr(name, ".fs")) {
        stage = ShaderPart::Fragment;
    } else if (std::strstr(name, ".geom") || std::strstr(name, ".gs")) {
        stage = ShaderPart::Geometry;
    } else {
        std::printf("Error: Could not determine type of shader part '%s'\n", name);
        return nullptr;
    }

    // Text after the first '|' is the defines: "sky.glsl|FOG" reads sky.glsl with defines "FOG";
    // with no '|' the defines are null.
    const char* bar = std::strchr(rest, '|');
    const std::string file = bar ? std::string(rest, size_t(bar - rest)) : std::string(rest);
    const char* defines = bar ? bar + 1 : nullptr;
    // A file name longer than MaxFileName is reported as missing without being looked up.
    if (file.size() <= MaxFileName) {
        // A stored part of the file lends its stage and source to a copy with these defines.
        ShaderPart* stored = bar && !file.empty() && manager ? manager->find(file.c_str()) : nullptr;
        // A stored part is looked for only when the name has a '|', under the bare file name. It
        // is released straight after copying, which pairs the find, and the copy takes the new
        // defines.
        if (stored) {
            auto* copy = new ShaderPart(*stored);
            copy->setDefines(defines);
            manager->release(stored);
            return copy;
        }
        if (const File opened = openFile(fileIndex, file); opened.data)
            return new ShaderPart(stage, opened.data, defines);
    }
    std::printf("Error: Missing shader file: '%s'\n", file.c_str());
    return nullptr;
}

// The part is loaded anew and copied over the existing object, so pointers to it stay valid; when
// that load fails the part is left as it was.
bool ShaderPartLoader::reload(const char* name, ShaderPart* part, ResourceManager<ShaderPart>* manager) {
    std::unique_ptr<ShaderPart> fresh(load(name, manager));
    if (!fresh || !part) return false;
    *part = *fresh;
    return true;
}

// ---- Shaders -----------------------------------------------------------------------------------

Shader* ShaderLoader::load(const char* name, ResourceManager<Shader>*) {
    // Held by unique_ptr so each early return through fail frees the half-built shader.
    auto shader = std::make_unique<Shader>();
    auto fail = [](const char* shown) -> Shader* {
        std::printf("Failed to create shader %s\n", shown);
        return nullptr;
    };

    if (!name) {
        // No parts: the caller attaches its own.
    } else if (std::strchr(name, ',')) {
        // Items for which the part manager's get gives null are skipped, so a list never fails as
        // a whole.
        forEachItem(name, [&](const std::string& item) {
            if (ShaderPart* part = parts->get(item.c_str())) shader->attach(part);
        });
    } else {
        std::string vertexName, fragmentName;
        ShaderPart* vertex = nullptr;
        ShaderPart* fragment = nullptr;
        // A single name first looks for the stored parts "VS:name" and "FS:name".
        if (stagePartNames(name, vertexName, fragmentName)) {
            vertex = parts->find(vertexName.c_str());
            fragment = parts->find(fragmentName.c_str());
        }
        if (vertex && fragment) {
            shader->attach(vertex);
            shader->attach(fragment);
        } else if (vertex || fragment) {
            parts->release(vertex ? vertex : fragment);
            return fail(name);
        } else {
            // One file holds both stages; each part picks out its own when it compiles.
            const char* bar = std::strchr(name, '|');
            // With neither stored part present, the name is read as a file with optional
            // "|defines", as in the part loader. Both stages are made from that one text and
            // adopted rather than attached.
            const std::string file = bar ? std::string(name, size_t(bar - name)) : std::string(name);
            const File opened =
                file.size() <= ShaderPartLoader::MaxFileName ? openFile(fileIndex, file) : File();
            if (!opened.data) return fail(file.c_str());
            const char* defines = bar ? bar + 1 : nullptr;
            shader->adopt(new ShaderPart(ShaderPart::Vertex, opened.data, defines));
            shader->adopt(new ShaderPart(ShaderPart::Fragment, opened.data, defines));
        }
    }
    // Inputs are bound on every successful path, including the one with no name; linking is left
    // to the caller, as reload does.
    bindEngineInputs(*shader);
    return shader.release();
}

// The shader is rebuilt only when at least one of its parts reloaded. A name too long for stage
// part names reloads nothing and returns false.
bool ShaderLoader::reload(const char* name, Shader* shader, ResourceManager<Shader>* manager) {
    if (!name || !shader) return false;
    bool changed = false;
    if (std::strchr(name, ',')) {
        forEachItem(name, [&](const std::string& item) { changed |= parts->reload(item.c_str()); });
    } else if (std::string vertexName, fragmentName; stagePartNames(name, vertexName, fragmentName)) {
        changed |= parts->reload(vertexName.c_str());
        changed |= parts->reload(fragmentName.c_str());
    }
    if (!changed) return false;
    // The fresh shader is moved into the existing object so holders of the pointer keep it, and
    // then it is linked again.
    std::unique_ptr<Shader> fresh(load(name, manager));
    if (!fresh) return false;
    *shader = std::move(*fresh);
    shader->link();
    return true;
}

// ---- Set-up ------------------------------------------------------------------------------------

namespace {

// Runs in the ShaderLoaderSetup step; the loader keeps pointers to the resources' part manager and
// file index.
[[maybe_unused]] const bool shaderLoaderInstalled =
    registerResourceSetup(ShaderLoaderSetup, [](Resources& resources) {
        resources.shaders.setLoader(new ShaderLoader(&resources.shaderParts, &resources.getFileIndex()));
    });

[[maybe_unused]] const bool partLoaderInstalled =
    registerResourceSetup(ShaderPartLoaderSetup, [](Resources& resources) {
        resources.shaderParts.setLoader(new ShaderPartLoader(&resources.getFileIndex()));
    });

} // namespace

} // namespace lumtar
