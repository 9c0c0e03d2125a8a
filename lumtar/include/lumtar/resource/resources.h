#pragma once
// The resource hub: the file index over the search paths and packages, one manager per resource
// type with the loaders that fill it, and the reader of resource files. One instance exists per
// program, made after the window (loading compiles shaders and uploads textures) and deleted
// after the game states and before the window; `Resources::instance` reaches it meanwhile.
//
// The resource types belong to higher layers, which plug themselves in by registration rather
// than being named here:
//   - set-up steps (registerResourceSetup) run in every constructor and install the managers'
//     default loaders, e.g. `resources.textures.setLoader(new TextureLoader(...))`, or the
//     deleters of managers without a loader;
//   - element readers (registerResourceElement) read the elements of resource files ("material",
//     "compositor", "graph", "shared") and store what they make in the managers.
// Register from a file-scope constant in the source that defines the loader or reader; the whole
// engine library is linked into every program, so the registration is always there:
//     static const bool registered = lumtar::registerResourceSetup(lumtar::TextureLoaderSetup, install);
//
// Resource files are XML: a root element of any name with at least one child; its elements are
// "include" (attribute "file") and the registered element names, each with a "name". Included
// names are found through the file index only, so a resource file never reaches outside the
// data folders; only the program's own loadResourceFile falls back to reading from disk.
//
// Resources load on the main thread. update() also runs a loader thread that decodes textures in
// the background for the texture loader; the game never calls it.

#include "lumtar/core/file.h"
#include "lumtar/core/thread.h"
#include "lumtar/resource/fileindex.h"
#include "lumtar/resource/resourcemanager.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace particle {
class System;
}

namespace lumtar {

class Compositor;
class CompositorGraph;
class Material;
class Model;
class Shader;
class ShaderPart;
class ShaderVars;
class Texture;
class XMLElement;

class Resources {
public:
    // Builds the managers and the file index (its root folder only), becomes the instance and
    // runs every registered set-up step.
    Resources();
    // Stops the loader thread, then destroys every resource, manager by manager in the reverse
    // of their order here, and the file index last.
    ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // FileIndex::addFolder and FileIndex::addArchive on the index.
    bool addPath(const char* path, bool recursive, const char* prefix);
    bool addArchive(const char* file, const char* prefix);
    // The whole file the index finds for the path; an empty File when there is none.
    File openFile(const char* path);
    FileIndex& getFileIndex() { return fileIndex; }

    // Reads a resource file found through the index, else read from disk (relative to the working
    // directory). False, with "Error: Failed to load resource file: <path>", when it cannot be
    // read, is not XML or its root has no children.
    bool loadResourceFile(const char* path);

    // One step of background loading: starts the loader thread when it is not running, lets the
    // texture loader upload what was decoded and moves `progress` on.
    void update();

    // The current resource hub; null when there is none.
    static Resources* instance;

    // Progress of background texture loading, 0 to 1.
    float progress = 1.0f;

private:
    FileIndex fileIndex;

public:
    ResourceManager<Model> models;
    ResourceManager<Texture> textures;
    ResourceManager<Material> materials;
    ResourceManager<Shader> shaders;
    ResourceManager<ShaderPart> shaderParts;
    ResourceManager<ShaderVars> sharedVariables; // no loader: filled by "shared" elements
    ResourceManager<Compositor> compositors;     // no loader: filled by "compositor" elements
    ResourceManager<CompositorGraph> graphs;     // no loader: filled by "graph" elements
    ResourceManager<particle::System> particleSystems;

private:
    friend void loadResourceElements(Resources& resources, const XMLElement& root, const char* path);
    // Reads a resource file; only with `fromDisk` may it come from outside the index.
    bool loadFile(const char* path, bool fromDisk);

    // The files being read, outermost first, to refuse a file that includes itself.
    std::vector<std::string> reading;
};

// Reads the elements of a resource file's root in document order: "include" elements and those
// with a registered reader; text and comments are skipped and other elements are reported with
// "Warning: Unknown resource type <element>". `path` is the file (null when there is none), which
// includes are looked for beside before they are looked for by their own names.
void loadResourceElements(Resources& resources, const XMLElement& root, const char* path);

// ---- Registration ----

// Reads one element of a resource file and stores what it makes: `name` is the element's "name"
// ("" when it has none: the element was already reported as unnamed), `path` the resource file or
// null. What the reader made is stored even when reading it failed in part.
using ResourceElementReader = void (*)(Resources& resources, const XMLElement& element, const char* name,
                                       const char* path);
// Gives the elements of that name to the reader and returns the reader they had (null for none);
// a null reader takes the name back.
ResourceElementReader registerResourceElement(const char* element, ResourceElementReader reader);

// A step of every Resources constructor, run once its managers and file index exist.
using ResourceSetup = void (*)(Resources& resources);

// The order of the engine's own set-up steps.
enum ResourceSetupOrder : int {
    ShadingLanguageSetup = 0, // the shading language version is asked for before any loader
    TextureLoaderSetup = 10,
    ShaderLoaderSetup = 20,
    ShaderPartLoaderSetup = 30,
    MaterialLoaderSetup = 40,
    ModelLoaderSetup = 50,
    ParticleLoaderSetup = 60,
    CompositorSetup = 70,
};

// Adds a set-up step: steps run by increasing order, steps of one order as they were registered.
// Returns true, to initialise the file-scope constant that registers it.
bool registerResourceSetup(int order, ResourceSetup setup);

// ---- Helpers of the element readers ----

// The index of the value among `count` names (exact, with case). An empty or null value answers
// the fallback silently; any other unknown value prints "Error: Invalid resource enum value
// '<value>'" and answers the fallback.
int findResourceEnum(const char* value, const char* const* names, int count, int fallback);
template <size_t N> int findResourceEnum(const char* value, const char* const (&names)[N], int fallback) {
    return findResourceEnum(value, names, int(N), fallback);
}

// Reads up to n numbers separated by blanks, tabs and line ends into values; returns how many
// were read. Reading stops at the end of the text and at anything that is not a number (a comma
// too). Numbers are read in the "C" locale.
int parseFloats(const char* text, float* values, int n);

// ---- Background loading ----

// The loader thread of update(); it runs while the Resources that started it lives.
extern Thread resourceLoaderThread;
// Guards the texture loader's queues between the loader thread and the main thread.
extern std::recursive_mutex resourceLock;

} // namespace lumtar
