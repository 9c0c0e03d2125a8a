#pragma once
// The loaders of the shader parts and shaders managers.
//
// Shader part names: "VS:", "FS:" or "GS:" and a file name give the stage (any other letter
// before "S:" gives a fragment part of the whole name); otherwise the stage comes from the name's
// ".vert"/".vs", ".frag"/".fs" or ".geom"/".gs". Defines may follow a '|': "post.frag|BLUR 1".
// A part with defines whose file is itself a stored part is a copy of that part (same stage,
// shared source) with the new defines; otherwise the file is read.
//
// Shader names: a ','-separated list of part names ("quad.vert,post.frag"), each got from the
// shader parts manager; or one name, for which the parts "VS:<name>" and "FS:<name>" are used
// when both are stored, and otherwise the file before the first '|' is read once and gives a
// vertex and a fragment part with the defines after it ("object.glsl|SKINNED 2"), which the
// shader owns. Shaders come with the engine's attributes and outputs bound and are linked by
// whoever uses them first.
//
// Names are never cut: a part's file name has at most MaxFileName characters, and a longer one
// fails with the loader's message; a shader name too long for "VS:" and "FS:" part names within
// MaxPartName is read from its file.

#include "lumtar/render/shader.h"
#include "lumtar/resource/fileindex.h"
#include "lumtar/resource/resourcemanager.h"

#include <cstddef>

namespace lumtar {

class ShaderPartLoader : public ResourceLoader<ShaderPart> {
public:
    static constexpr size_t MaxFileName = 255;

    // The index is not owned.
    explicit ShaderPartLoader(FileIndex* fileIndex) : fileIndex(fileIndex) {}
    // "Error: Could not determine type of shader part '<name>'" for a name without a stage, and
    // "Error: Missing shader file: '<file>'" for a file that cannot be read.
    ShaderPart* load(const char* name, ResourceManager<ShaderPart>* manager) override;
    // Loads the name again into the part (which keeps its GL object); false when that fails.
    bool reload(const char* name, ShaderPart* part, ResourceManager<ShaderPart>* manager) override;
    void destroy(ShaderPart* part) override { delete part; }

private:
    FileIndex* fileIndex;
};

class ShaderLoader : public ResourceLoader<Shader> {
public:
    static constexpr size_t MaxPartName = 255;

    // Neither is owned.
    ShaderLoader(ResourceManager<ShaderPart>* parts, FileIndex* fileIndex)
        : parts(parts), fileIndex(fileIndex) {}
    // A null name gives a shader without parts. "Failed to create shader <name>" when only one of
    // "VS:<name>" and "FS:<name>" is stored or the file cannot be read (then with the file).
    Shader* load(const char* name, ResourceManager<Shader>* manager) override;
    // Reloads the stored parts of the name; when any changed, the shader takes over a new build
    // of the name and is linked again. False when nothing changed.
    bool reload(const char* name, Shader* shader, ResourceManager<Shader>* manager) override;
    void destroy(Shader* shader) override { delete shader; }

private:
    ResourceManager<ShaderPart>* parts;
    FileIndex* fileIndex;
};

} // namespace lumtar
