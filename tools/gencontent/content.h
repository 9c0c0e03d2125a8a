#pragma once
// The building blocks of the content generator: a mesh builder for simple solids, a rig of bones
// placed in model space, animation clips keyed in model space, the model-file writer and the
// pack that collects the files it writes.
//
// Every number that reaches a file is printed with a fixed number of decimals and every shape
// is made from fixed parameters, so two runs write the same bytes.
//
// Sections: numbers - meshes - rigs and clips - model files - materials - textures - the pack.

#include "lumtar/core/math.h"
#include "lumtar/core/xml.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumtar {
class Image;
}

namespace gencontent {

using lumtar::Matrix;
using lumtar::Quaternion;
using lumtar::vec2;
using lumtar::vec3;

constexpr float Pi = 3.14159265f;

// ---- Numbers ----

// The number with at most `decimals` decimals, without trailing zeros ("-0" prints as "0").
std::string number(float value, int decimals);
// The text of an XML document.
std::string xmlText(const lumtar::XMLElement& root);
// Rotation about a unit axis by an angle in degrees.
Quaternion turn(const vec3& axis, float degrees);
// The quarter turn about X that makes a bone's local -Y point along model +Z and its local +Z
// point up: the rest frame of root and head bones, whose forward axis is their local -Y.
Quaternion forwardIsMinusY();

// ---- Meshes ----

// Up to two bones per vertex; the second weight may be 0.
struct SkinBinding {
    int bones[2] = {0, 0};
    float weights[2] = {1, 0};
    static SkinBinding rigid(int bone) { return {{bone, 0}, {1, 0}}; }
    static SkinBinding blend(int a, int b, float towardsB) { return {{a, b}, {1 - towardsB, towardsB}}; }
};

struct Vertex {
    vec3 position;
    vec3 normal;
    vec2 uv;
    SkinBinding skin;
};

// A solid placed in model space: the unit shape scaled by size, turned by rotation, moved to centre.
struct Placement {
    Placement(const vec3& centre, const vec3& size, const Quaternion& rotation = Quaternion())
        : centre(centre), size(size), rotation(rotation) {}

    vec3 centre;
    vec3 size;
    Quaternion rotation;

    vec3 point(const vec3& unit) const { return centre + lumtar::rotate(rotation, unit * size); }
    // The normal of a unit-shape normal under the placement (inverse-transpose of the scaling).
    vec3 normal(const vec3& unit) const;
};

// Triangles with 16-bit indices. Shapes take the current uv and skin binding unless they map
// their own texture coordinates.
class MeshBuilder {
public:
    vec2 uv{0.5f, 0.5f};
    SkinBinding skin;

    int vertex(const vec3& position, const vec3& normal);
    int vertex(const vec3& position, const vec3& normal, vec2 texcoord);
    void triangle(int a, int b, int c);
    // Corners counter-clockwise seen from the side the face shows.
    void quad(int a, int b, int c, int d);
    // A flat quad with the normal of its corners' winding, texture-mapped by `uvScale` units
    // along its edges (0 keeps the current uv).
    void face(const vec3& a, const vec3& b, const vec3& c, const vec3& d, float uvScale);
    // An axis-aligned box; faces whose flag in `skip` (bits: -x, +x, -y, +y, -z, +z) is set
    // are left out.
    void box(const vec3& min, const vec3& max, float uvScale, int skip = 0);
    // The unit sphere, rings from pole to pole; `upperOnly` stops at the equator (a dome).
    void ellipsoid(const Placement& at, int rings, int segments, bool upperOnly = false);
    // A cone of unit radius from its base at y = 0 to its apex at y = 1, with a base cap.
    void cone(const Placement& at, int segments);
    // A capped cylinder of unit radius from y = 0 to y = 1.
    void cylinder(const Placement& at, int segments);
    // A flat polygon of unit radius facing +y, the first corner on +x.
    void disc(const Placement& at, int segments);

    // Moves every vertex by a rigid transform.
    void transform(const Matrix& m);

    bool empty() const { return indices.empty(); }
    // 2 when any vertex blends two bones, else 1.
    int weightsPerVertex() const;

    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

// ---- Rigs and clips ----

struct RigBone {
    std::string name;
    int parent;
    vec3 head;           // model space
    Quaternion rotation; // absolute rest rotation
    float length;
};

class Rig {
public:
    int add(const char* name, int parent, const vec3& head, const Quaternion& rotation = Quaternion(),
            float length = 0.1f);
    int find(const char* name) const;
    const RigBone& bone(int index) const { return bones[size_t(index)]; }
    int size() const { return int(bones.size()); }

private:
    std::vector<RigBone> bones;
};

// A pose change of one bone in model-space terms: a turn about the bone's head, an offset of
// the head and a scale along the bone's own axes.
struct BonePose {
    Quaternion turn;
    vec3 offset{0, 0, 0};
    vec3 scale{1, 1, 1};
};

// One clip: keys for some bones at integer frames.
class Clip {
public:
    // `marker` is the "properties" type ("idle", "move") or null.
    Clip(const char* name, float rate, int frames, const char* marker = nullptr)
        : name(name), rate(rate), frames(frames), marker(marker) {}

    // Keys every `step` frames from 0 to the last frame (which is always keyed), the pose at
    // phase t (0 at frame 0, 1 at the last frame) given by `pose`.
    void keyBone(int bone, int step, const std::function<BonePose(float t)>& pose);

    struct Key {
        int frame;
        BonePose pose;
    };
    struct Track {
        int bone;
        std::vector<Key> keys;
    };

    std::string name;
    float rate;
    int frames;
    const char* marker;
    std::vector<Track> tracks;
};

// A smooth 0 -> 1 -> 0 bump over t in [a, b], 0 elsewhere.
float bump(float t, float a, float b);

// ---- Model files ----

class ModelFile {
public:
    ModelFile();

    // A mesh element; with a rig, its skin names the bones by their rig indices.
    void addMesh(const char* name, const char* material, const MeshBuilder& mesh, const Rig* rig,
                 bool texcoords = true, bool normals = true);
    void addSkeleton(const Rig& rig);
    void addClip(const Clip& clip, const Rig& rig);
    // The layout element, made on first use.
    lumtar::XMLElement& layout();
    // A layout node under `parent` with a name and, unless they are the defaults, a position
    // and an orientation.
    static lumtar::XMLElement& addNode(lumtar::XMLElement& parent, const char* name, const vec3& position,
                                       const Quaternion& orientation = Quaternion());

    std::string text() const;

    lumtar::XMLElement root;

private:
    lumtar::XMLElement* layoutElement = nullptr;
};

std::string vectorText(const vec3& v, int decimals = 4);
std::string quaternionText(const Quaternion& q);

// ---- Materials ----

// The material file of meshes drawn with a texture of the pack: "object.mat" with the texture as
// its diffuse map. Meshes skinned with `weightsPerVertex` weights (above 0) need the skinned
// form of the shader, with the bones' matrices: the engine hands material files to skinned
// meshes as they are.
std::string textureMaterial(const std::string& texture, int weightsPerVertex);
// The material file of an unskinned curved surface in one colour ("#rrggbb"): "curved.mat",
// lit per pixel, with the colour as its diffuse map.
std::string curvedColourMaterial(const std::string& colour);

// ---- Textures ----

// An RGB image being painted.
struct Picture {
    int width, height;
    std::vector<uint8_t> pixels;

    Picture(int width, int height) : width(width), height(height), pixels(size_t(width * height * 3)) {}
    void set(int x, int y, uint32_t rgb);
    void fill(int x0, int y0, int x1, int y1, uint32_t rgb);
};

// A palette texture: 8 x 2 swatches of 8 x 8 pixels. Swatch i (row-major) is sampled at uv(i),
// its centre, where bilinear filtering reads the swatch's colour alone. Being wider than high,
// the image loads with one level and no mipmaps: a swatch keeps its colour at any distance (a
// small mip level would blend it with its neighbours), and no mip level is chosen per pixel.
class Palette {
public:
    static constexpr int Columns = 8, Rows = 2, SwatchSize = 8;
    static constexpr int Swatches = Columns * Rows;
    explicit Palette(std::vector<uint32_t> colours) : colours(std::move(colours)) {}
    static vec2 uv(int swatch);
    Picture picture() const;

private:
    std::vector<uint32_t> colours;
};

// Lattice noise in [0, 1], the same for every run: `seed` picks the lattice, `cell` its size
// in pixels; it tiles over `period` cells.
float noise(int x, int y, int cell, int period, uint32_t seed);

// ---- The pack ----

// The files of one run, written below a folder only where their bytes changed.
class Pack {
public:
    explicit Pack(std::filesystem::path folder) : folder(std::move(folder)) {}
    bool write(const std::string& name, const void* bytes, size_t size);
    bool write(const std::string& name, const std::string& text) {
        return write(name, text.data(), text.size());
    }
    bool write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return write(name, bytes.data(), bytes.size());
    }
    // Written through the engine's PNG writer (one level of format 1 to 4).
    bool write(const std::string& name, const Picture& picture);
    bool write(const std::string& name, const lumtar::Image& image);
    // The texture <stem>.png and its material <stem>.mat (textureMaterial); false when either
    // could not be written.
    bool writeTextured(const std::string& stem, const Picture& picture, int weightsPerVertex);
    // Copies every file below `source` to the same place in the pack.
    bool copyTree(const std::filesystem::path& source);

    size_t totalBytes = 0;
    bool failed = false;

private:
    std::filesystem::path folder;
};

// ---- The content ----

void writeCourtyard(Pack& pack);
void writeCreatures(Pack& pack);
void writeHuman(Pack& pack);
void writeHands(Pack& pack);
void writeInventory(Pack& pack);
void writeMusic(Pack& pack);
void writeGuiImages(Pack& pack);

} // namespace gencontent
