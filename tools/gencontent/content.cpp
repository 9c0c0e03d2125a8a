// The generator's building blocks: numbers, shapes, rigs, clips, the model-file writer, textures
// and the pack (see content.h).

#include "content.h"

#include "lumtar/core/file.h"
#include "lumtar/core/image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace gencontent {

// ---- Numbers ----

std::string number(float value, int decimals) {
    // Formats with a fixed number of decimals, then trims trailing zeros and a bare point. For
    // example, number(1.5f, 4) gives "1.5000" and then "1.5", and number(2.0f, 3) gives "2.000"
    // and then "2".
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, double(value));
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative value that rounds to zero prints as "-0". For example, -0.00004 at 4
    // decimals becomes "-0.0000" and trims to "-0", so it is written as "0".
    if (s == "-0") s = "0";
    return s;
}

Quaternion turn(const vec3& axis, float degrees) {
    // The axis is normalised here, so callers may pass any length, and degrees become radians. For
    // example, turn({0, 0, 2}, 90) is a turn of Pi/2 about unit z.
    return Quaternion::fromAxisAngle(lumtar::normalise(axis), degrees * Pi / 180);
}

Quaternion forwardIsMinusY() { return turn({1, 0, 0}, -90); }

std::string xmlText(const lumtar::XMLElement& root) {
    // The text from toString is copied into a std::string and then released with std::free. The
    // caller therefore owns only the returned string.
    char* text = root.toString();
    std::string result = text;
    std::free(text);
    return result;
}

std::string vectorText(const vec3& v, int decimals) {
    // The three components are joined by single spaces, each trimmed by number().
    return number(v.x, decimals) + " " + number(v.y, decimals) + " " + number(v.z, decimals);
}

std::string quaternionText(const Quaternion& q) {
    // Writes the components in w x y z order at 5 decimals, so the identity prints as "1 0 0 0".
    return number(q.w, 5) + " " + number(q.x, 5) + " " + number(q.y, 5) + " " + number(q.z, 5);
}

// ---- Meshes ----

vec3 Placement::normal(const vec3& unit) const {
    // Dividing the unit-shape normal by size before rotating keeps normals correct under uneven
    // scale. For example, with size (2, 1, 1) the direction (1, 1, 0) becomes (0.5, 1, 0) before
    // normalising, so it leans away from the stretched axis.
    return lumtar::normalise(lumtar::rotate(rotation, {unit.x / size.x, unit.y / size.y, unit.z / size.z}));
}

// Uses the builder's current uv. That value, like skin, is set by the caller before adding
// vertices and is stamped onto each one.
int MeshBuilder::vertex(const vec3& position, const vec3& normal) { return vertex(position, normal, uv); }

int MeshBuilder::vertex(const vec3& position, const vec3& normal, vec2 texcoord) {
    // The returned index is the vertex's position in vertices, which later triangle calls refer
    // to.
    vertices.push_back({position, normal, texcoord, skin});
    return int(vertices.size()) - 1;
}

void MeshBuilder::triangle(int a, int b, int c) {
    // Indices are stored as 16 bits, so each mesh must keep its vertex count within 65536.
    indices.push_back(uint16_t(a));
    indices.push_back(uint16_t(b));
    indices.push_back(uint16_t(c));
}

void MeshBuilder::quad(int a, int b, int c, int d) {
    // Splits the quad along the a-c diagonal, and both halves keep the winding a, b, c, d.
    triangle(a, b, c);
    triangle(a, c, d);
}

namespace {

// Adds a triangle of a curved shape wound so that it faces the way its vertex normals point.
void outward(MeshBuilder& mesh, int a, int b, int c) {
    const Vertex& va = mesh.vertices[size_t(a)];
    const Vertex& vb = mesh.vertices[size_t(b)];
    const Vertex& vc = mesh.vertices[size_t(c)];
    // The geometric facing from the cross product is compared with the sum of the three vertex
    // normals. If they disagree, b and c are swapped, so callers of curved shapes need not order
    // corners.
    vec3 facing = lumtar::cross(vb.position - va.position, vc.position - va.position);
    if (lumtar::dot(facing, va.normal + vb.normal + vc.normal) < 0)
        mesh.triangle(a, c, b);
    else
        mesh.triangle(a, b, c);
}

} // namespace

void MeshBuilder::face(const vec3& a, const vec3& b, const vec3& c, const vec3& d, float uvScale) {
    // The normal comes from cross(b - a, d - a), so corners given counter-clockwise seen from
    // outside give an outward normal. Here u and v are the edge directions from a.
    vec3 n = lumtar::normalise(lumtar::cross(b - a, d - a));
    vec3 u = lumtar::normalise(b - a), v = lumtar::normalise(d - a);
    auto at = [&](const vec3& p) {
        // A uvScale of 0 keeps the builder's current uv. Otherwise uv is a planar projection of
        // the absolute position, so the texture repeats every uvScale units and lines up across
        // neighbouring faces. For example, with uvScale 2 and dot(p, u) = 3, the texcoord is 1.5.
        if (uvScale == 0) return vertex(p, n);
        return vertex(p, n, {lumtar::dot(p, u) / uvScale, lumtar::dot(p, v) / uvScale});
    };
    // Each face gets its own four vertices, so normals stay flat and edges between faces are hard.
    int ia = at(a), ib = at(b), ic = at(c), id = at(d);
    quad(ia, ib, ic, id);
}

void MeshBuilder::box(const vec3& lo, const vec3& hi, float uvScale, int skip) {
    // c is the centre and h the half extent on each axis.
    vec3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
    struct Side {
        vec3 n, u, v;
    };
    // u x v = n, so the corners -u-v, +u-v, +u+v, -u+v run counter-clockwise seen from outside.
    const Side sides[6] = {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
                           {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
    for (int i = 0; i < 6; ++i) {
        // The bits of skip follow the sides array: bit 0 is -x, 1 is +x, 2 is -y, 3 is +y, 4 is -z
        // and 5 is +z. For example, skip = 8 leaves out the top face.
        if (skip & (1 << i)) continue;
        const Side& s = sides[i];
        // Moves from the centre to the side's face by the half extent along its axis, then scales
        // u and v to that face's half size.
        vec3 centre = c + s.n * h, u = s.u * h, v = s.v * h;
        face(centre - u - v, centre + u - v, centre + u + v, centre - u + v, uvScale);
    }
}

void MeshBuilder::ellipsoid(const Placement& at, int rings, int segments, bool upperOnly) {
    auto unit = [](float theta, float phi) {
        // theta is measured from the +y pole and phi runs around the y axis.
        return vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    };
    // upperOnly stops at ring rings / 2. For example, rings = 8 stops at ring 4 with theta 90
    // degrees, the equator. Rings = 7 stops at ring 3, about 77 degrees, because of integer
    // division. The dome is left open with no cap.
    int lastRing = upperOnly ? rings / 2 : rings - 1;
    // A single pole vertex is shared by the whole first fan of triangles.
    int top = vertex(at.point({0, 1, 0}), at.normal({0, 1, 0}));
    std::vector<int> previous(static_cast<size_t>(segments), top);
    for (int r = 1; r <= lastRing; ++r) {
        std::vector<int> ring(static_cast<size_t>(segments));
        for (int s = 0; s < segments; ++s) {
            // Ring r sits at theta = Pi r / rings. For example, rings = 4 places rings at 45, 90
            // and 135 degrees between the two poles.
            vec3 p = unit(Pi * float(r) / float(rings), 2 * Pi * float(s) / float(segments));
            ring[size_t(s)] = vertex(at.point(p), at.normal(p));
        }
        for (int s = 0; s < segments; ++s) {
            int n = (s + 1) % segments;
            if (r == 1) {
                outward(*this, top, ring[size_t(s)], ring[size_t(n)]);
            } else {
                // Two triangles fill each quad between the previous ring and this one.
                outward(*this, previous[size_t(s)], ring[size_t(s)], ring[size_t(n)]);
                outward(*this, previous[size_t(s)], ring[size_t(n)], previous[size_t(n)]);
            }
        }
        previous = ring;
    }
    if (upperOnly) return;
    // The bottom pole closes the last ring with a fan; this is reached only for full ellipsoids.
    int bottom = vertex(at.point({0, -1, 0}), at.normal({0, -1, 0}));
    for (int s = 0; s < segments; ++s)
        outward(*this, previous[size_t(s)], bottom, previous[size_t((s + 1) % segments)]);
}

void MeshBuilder::cone(const Placement& at, int segments) {
    // In unit space the base cap lies at y = 0 and the apex at y = 1. Rim points are made twice so
    // the cap keeps a flat downward normal while the side stays smooth.
    int centre = vertex(at.point({0, 0, 0}), at.normal({0, -1, 0}));
    std::vector<int> base(static_cast<size_t>(segments)), side(static_cast<size_t>(segments)),
        apex(static_cast<size_t>(segments));
    for (int s = 0; s < segments; ++s) {
        float phi = 2 * Pi * float(s) / float(segments), mid = 2 * Pi * (float(s) + 0.5f) / float(segments);
        vec3 rim(std::cos(phi), 0, std::sin(phi));
        base[size_t(s)] = vertex(at.point(rim), at.normal({0, -1, 0}));
        // For a unit cone of radius 1 and height 1, the surface slopes at 45 degrees, so the
        // outward normal is proportional to (x, 1, z).
        side[size_t(s)] = vertex(at.point(rim), at.normal({rim.x, 1, rim.z}));
        // The apex is repeated for each segment, with a normal at the segment's middle angle. A
        // single shared apex could only point straight up.
        apex[size_t(s)] = vertex(at.point({0, 1, 0}), at.normal({std::cos(mid), 1, std::sin(mid)}));
    }
    for (int s = 0; s < segments; ++s) {
        int n = (s + 1) % segments;
        // The cap corners are listed in reverse order, but outward() settles the final winding
        // anyway.
        outward(*this, centre, base[size_t(n)], base[size_t(s)]);
        outward(*this, side[size_t(s)], side[size_t(n)], apex[size_t(s)]);
    }
}

void MeshBuilder::cylinder(const Placement& at, int segments) {
    // Makes four rings of the same rim positions: the bottom cap, the side bottom, the side top
    // and the top cap. The caps thus get flat normals while the side is smooth. The unit cylinder
    // spans y from 0 to 1.
    int bottom = vertex(at.point({0, 0, 0}), at.normal({0, -1, 0}));
    int top = vertex(at.point({0, 1, 0}), at.normal({0, 1, 0}));
    std::vector<int> ring[4];
    for (int s = 0; s < segments; ++s) {
        float phi = 2 * Pi * float(s) / float(segments);
        vec3 rim(std::cos(phi), 0, std::sin(phi));
        ring[0].push_back(vertex(at.point(rim), at.normal({0, -1, 0})));
        ring[1].push_back(vertex(at.point(rim), at.normal(rim)));
        ring[2].push_back(vertex(at.point(rim + vec3(0, 1, 0)), at.normal(rim)));
        ring[3].push_back(vertex(at.point(rim + vec3(0, 1, 0)), at.normal({0, 1, 0})));
    }
    for (int s = 0; s < segments; ++s) {
        size_t i = size_t(s), n = size_t((s + 1) % segments);
        outward(*this, bottom, ring[0][n], ring[0][i]);
        outward(*this, ring[1][i], ring[1][n], ring[2][n]);
        outward(*this, ring[1][i], ring[2][n], ring[2][i]);
        outward(*this, top, ring[3][i], ring[3][n]);
    }
}

void MeshBuilder::disc(const Placement& at, int segments) {
    // The disc lies in the y = 0 plane and faces +y in unit space. Every vertex shares that one
    // normal.
    int centre = vertex(at.point({0, 0, 0}), at.normal({0, 1, 0}));
    std::vector<int> rim(static_cast<size_t>(segments));
    for (int s = 0; s < segments; ++s) {
        float phi = 2 * Pi * float(s) / float(segments);
        rim[size_t(s)] = vertex(at.point({std::cos(phi), 0, std::sin(phi)}), at.normal({0, 1, 0}));
    }
    for (int s = 0; s < segments; ++s)
        outward(*this, centre, rim[size_t(s)], rim[size_t((s + 1) % segments)]);
}

int MeshBuilder::weightsPerVertex() const {
    // Returns 2 as soon as any vertex uses a second weight, and 1 otherwise, including for an
    // empty mesh.
    for (const Vertex& v : vertices)
        if (v.skin.weights[1] > 0) return 2;
    return 1;
}

void MeshBuilder::transform(const Matrix& m) {
    for (Vertex& v : vertices) {
        v.position = m.transformPoint(v.position);
        // Normals are normalised again because the matrix may scale.
        v.normal = lumtar::normalise(m.transformDirection(v.normal));
    }
}

// ---- Rigs and clips ----

int Rig::add(const char* name, int parent, const vec3& head, const Quaternion& rotation, float length) {
    // A bone's index is its order of addition. addSkeleton looks up the parent's element by that
    // index, so each parent must be added before its children.
    bones.push_back({name, parent, head, rotation, length});
    return int(bones.size()) - 1;
}

int Rig::find(const char* name) const {
    // A linear search that returns the first match, or -1 when the name is absent.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return int(i);
    return -1;
}

void Clip::keyBone(int bone, int step, const std::function<BonePose(float t)>& pose) {
    Track track{bone, {}};
    // Samples the pose at frames 0, step, 2 step and so on, and always ends exactly at frames. For
    // example, frames = 10 and step = 4 give keys at 0, 4, 8 and 10, with t = frame / frames. Step
    // must be positive, or the loop never reaches frames.
    for (int frame = 0;; frame = std::min(frame + step, frames)) {
        track.keys.push_back({frame, pose(float(frame) / float(frames))});
        if (frame == frames) break;
    }
    tracks.push_back(std::move(track));
}

float bump(float t, float a, float b) {
    if (t <= a || t >= b) return 0;
    // A raised cosine that is 0 outside (a, b) and peaks at 1 in the middle. For example, with a =
    // 0.2 and b = 0.6, t = 0.4 gives 1 and t = 0.3 gives 0.5.
    return 0.5f - 0.5f * std::cos(2 * Pi * (t - a) / (b - a));
}

// ---- Model files ----

ModelFile::ModelFile() : root("model") { root.setAttribute("version", "2"); }

namespace {

std::string numbers(const std::vector<float>& values, int decimals) {
    std::string text;
    text.reserve(values.size() * 7);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) text += ' ';
        text += number(values[i], decimals);
    }
    return text;
}

void addList(lumtar::XMLElement& parent, const char* name, const std::vector<float>& values, int decimals) {
    parent.add(name).addText(numbers(values, decimals).c_str());
}

} // namespace

void ModelFile::addMesh(const char* name, const char* material, const MeshBuilder& mesh, const Rig* rig,
                        bool texcoords, bool normals) {
    lumtar::XMLElement& element = root.add("mesh");
    element.setAttribute("name", name);
    // size is the vertex count. The material element is left out when its name is null or empty.
    element.setAttribute("size", int(mesh.vertices.size()));
    if (material && *material) element.add("material").setAttribute("name", material);

    // All three lists are gathered, but normals and texcoords are written only when their flags
    // ask. Positions and texcoords use 4 decimals and normals use 3.
    std::vector<float> positions, normalValues, uvs;
    for (const Vertex& v : mesh.vertices) {
        positions.insert(positions.end(), {v.position.x, v.position.y, v.position.z});
        normalValues.insert(normalValues.end(), {v.normal.x, v.normal.y, v.normal.z});
        uvs.insert(uvs.end(), {v.uv.x, v.uv.y});
    }
    addList(element, "vertices", positions, 4);
    if (normals) addList(element, "normals", normalValues, 3);
    if (texcoords) addList(element, "texcoords", uvs, 4);

    lumtar::XMLElement& polygons = element.add("polygons");
    // size is the triangle count, so three indices make one polygon.
    polygons.setAttribute("size", int(mesh.indices.size() / 3));
    std::string indexText;
    for (size_t i = 0; i < mesh.indices.size(); ++i) {
        if (i) indexText += ' ';
        indexText += std::to_string(mesh.indices[i]);
    }
    polygons.addText(indexText.c_str());

    // Without a rig the mesh gets no skin.
    if (!rig) return;
    // Skin groups: the bones this mesh uses, in rig order.
    std::vector<int> group(size_t(rig->size()), -1);
    int weightsPerVertex = mesh.weightsPerVertex();
    for (const Vertex& v : mesh.vertices) {
        // The first bone of a vertex is always marked as used. The second is marked only when its
        // weight is positive.
        group[size_t(v.skin.bones[0])] = 0;
        if (v.skin.weights[1] > 0) group[size_t(v.skin.bones[1])] = 0;
    }
    lumtar::XMLElement& skin = element.add("skin");
    int groups = 0;
    for (int b = 0; b < rig->size(); ++b) {
        if (group[size_t(b)] < 0) continue;
        // Used bones are renumbered in rig order. For example, if only bones 1 and 3 are used,
        // they become groups 0 and 1.
        group[size_t(b)] = groups++;
        skin.add("group").setAttribute("name", rig->bone(b).name.c_str());
    }
    skin.setAttribute("size", groups);
    skin.setAttribute("weightspervertex", weightsPerVertex);
    std::vector<float> weights;
    std::string indices;
    for (const Vertex& v : mesh.vertices)
        for (int k = 0; k < weightsPerVertex; ++k) {
            // Each vertex writes weightsPerVertex slots. A slot with no weight writes its weight
            // and group index 0.
            bool used = v.skin.weights[k] > 0;
            weights.push_back(v.skin.weights[k]);
            if (!indices.empty()) indices += ' ';
            indices += std::to_string(used ? group[size_t(v.skin.bones[k])] : 0);
        }
    addList(skin, "weights", weights, 3);
    skin.add("indices").addText(indices.c_str());
}

void ModelFile::addSkeleton(const Rig& rig) {
    lumtar::XMLElement& skeleton = root.add("skeleton");
    std::vector<lumtar::XMLElement*> elements;
    for (int b = 0; b < rig.size(); ++b) {
        const RigBone& bone = rig.bone(b);
        // Each bone nests under its parent's element, found in elements by the parent's index.
        lumtar::XMLElement& parent = bone.parent < 0 ? skeleton : *elements[size_t(bone.parent)];
        lumtar::XMLElement& element = parent.add("bone");
        element.setAttribute("name", bone.name.c_str());
        element.setAttribute("length", number(bone.length, 4).c_str());
        Quaternion parentRotation = bone.parent < 0 ? Quaternion() : rig.bone(bone.parent).rotation;
        vec3 parentHead = bone.parent < 0 ? vec3(0, 0, 0) : rig.bone(bone.parent).head;
        // Turns the model-space rest frame into a parent-relative one. For example, if the parent
        // is turned 90 degrees about z and the child head lies 1 unit along model +y from it, the
        // offset becomes (1, 0, 0).
        Quaternion local = lumtar::normalise(parentRotation.conjugate() * bone.rotation);
        vec3 offset = lumtar::rotate(parentRotation.conjugate(), bone.head - parentHead);
        Matrix m = Matrix::fromTransform(offset, local, {1, 1, 1});
        // The 16 matrix values are written in the order Matrix stores them, at 5 decimals.
        std::vector<float> values(m.m, m.m + 16);
        addList(element, "matrix", values, 5);
        elements.push_back(&element);
    }
}

void ModelFile::addClip(const Clip& clip, const Rig& rig) {
    lumtar::XMLElement& element = root.add("animation");
    element.setAttribute("name", clip.name.c_str());
    element.setAttribute("rate", number(clip.rate, 3).c_str());
    // The properties element appears only when the clip has a marker.
    if (clip.marker) element.add("properties").setAttribute("type", clip.marker);
    for (const Clip::Track& track : clip.tracks) {
        const RigBone& bone = rig.bone(track.bone);
        lumtar::XMLElement& keyset = element.add("keyset");
        keyset.setAttribute("target", bone.name.c_str());
        // Keys hold the bone's own rest frame: a model-space turn R' about the head is
        // conj(R) R' R, a model-space offset is conj(R) applied to it.
        Quaternion toLocal = bone.rotation.conjugate();
        bool turns = false, moves = false, scales = false;
        for (const Clip::Key& key : track.keys) {
            // A channel is written only if some key differs exactly from the identity. A track
            // that never moves produces a keyset holding only its target.
            turns |= !(key.pose.turn == Quaternion());
            moves |= !(key.pose.offset == vec3(0, 0, 0));
            scales |= !(key.pose.scale == vec3(1, 1, 1));
        }
        auto channel = [&](bool used, const char* name, auto&& value) {
            if (!used) return;
            lumtar::XMLElement& list = keyset.add(name);
            for (const Clip::Key& key : track.keys) {
                lumtar::XMLElement& k = list.add("key");
                k.setAttribute("frame", key.frame);
                k.setAttribute("value", value(key.pose).c_str());
            }
        };
        channel(turns, "rotation", [&](const BonePose& p) {
            // A key with no turn gives conj(R) R, the identity, which prints as "1 0 0 0".
            return quaternionText(lumtar::normalise(toLocal * p.turn * bone.rotation));
        });
        channel(moves, "position",
                [&](const BonePose& p) { return vectorText(lumtar::rotate(toLocal, p.offset)); });
        // Scale is written as given, without turning it into the bone's frame.
        channel(scales, "scale", [&](const BonePose& p) { return vectorText(p.scale); });
    }
}

lumtar::XMLElement& ModelFile::layout() {
    // The layout element is created on first use, and every later call returns that same element.
    if (!layoutElement) layoutElement = &root.add("layout");
    return *layoutElement;
}

lumtar::XMLElement& ModelFile::addNode(lumtar::XMLElement& parent, const char* name, const vec3& position,
                                       const Quaternion& orientation) {
    lumtar::XMLElement& node = parent.add("node");
    // Attributes at their defaults are left out: an empty name, a zero position and an identity
    // orientation.
    if (name && *name) node.setAttribute("name", name);
    if (!(position == vec3(0, 0, 0))) node.setAttribute("position", vectorText(position).c_str());
    if (!(orientation == Quaternion())) node.setAttribute("orientation", quaternionText(orientation).c_str());
    return node;
}

std::string ModelFile::text() const { return xmlText(root); }

// ---- Materials ----

std::string textureMaterial(const std::string& texture, int weightsPerVertex) {
    lumtar::XMLElement material("material");
    material.setAttribute("extend", "object.mat");
    // A positive weight count adds a skinned shader, so two weights give defines "SKINNED 2" and
    // the name "object.glsl|SKINNED 2". A count of zero or less gives the plain material.
    if (weightsPerVertex > 0) {
        std::string defines = "SKINNED " + std::to_string(weightsPerVertex);
        // Named as the engine names its own skinned shaders, so that one program serves both.
        lumtar::XMLElement& shader = material.add("shader");
        shader.setAttribute("name", ("object.glsl|" + defines).c_str());
        shader.setAttribute("file", "object.glsl");
        shader.setAttribute("defines", defines.c_str());
        lumtar::XMLElement& bones = material.add("variable");
        bones.setAttribute("name", "boneMatrices");
        bones.setAttribute("type", "auto");
        bones.setAttribute("value", "skin_matrices");
    }
    lumtar::XMLElement& diffuse = material.add("texture");
    diffuse.setAttribute("name", "diffuseMap");
    diffuse.setAttribute("file", texture.c_str());
    return xmlText(material);
}

std::string curvedColourMaterial(const std::string& colour) {
    lumtar::XMLElement material("material");
    material.setAttribute("extend", "curved.mat");
    lumtar::XMLElement& diffuse = material.add("texture");
    diffuse.setAttribute("name", "diffuseMap");
    diffuse.setAttribute("file", colour.c_str());
    return xmlText(material);
}

// ---- Textures ----

void Picture::set(int x, int y, uint32_t rgb) {
    // Packs colour as 0xRRGGBB into three bytes. There is no bounds check, so callers keep x and y
    // inside the picture.
    uint8_t* p = &pixels[size_t((y * width + x) * 3)];
    p[0] = uint8_t(rgb >> 16);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb);
}

// The range is half-open: x1 and y1 are excluded.
void Picture::fill(int x0, int y0, int x1, int y1, uint32_t rgb) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set(x, y, rgb);
}

vec2 Palette::uv(int swatch) {
    // Points at the centre of a swatch: column swatch % Columns and row swatch / Columns, each
    // plus 0.5, divided by the grid size.
    return {(float(swatch % Columns) + 0.5f) / Columns, (float(swatch / Columns) + 0.5f) / Rows};
}

Picture Palette::picture() const {
    Picture picture(Columns * SwatchSize, Rows * SwatchSize);
    for (int i = 0; i < Swatches; ++i) {
        // Swatches beyond the listed colours are filled grey.
        uint32_t colour = i < int(colours.size()) ? colours[size_t(i)] : 0x808080;
        const int x = i % Columns * SwatchSize, y = i / Columns * SwatchSize;
        picture.fill(x, y, x + SwatchSize, y + SwatchSize, colour);
    }
    return picture;
}

namespace {

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Mixes the coordinates and seed by multiplication and xor-shifts, so the same inputs always
    // give the same value.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

} // namespace

float noise(int x, int y, int cell, int period, uint32_t seed) {
    // Value noise on a lattice one cell apart, blended with smoothstep. Corners wrap modulo
    // period, so the pattern tiles every cell times period pixels. For example, with cell 8 and
    // period 4, x = 31 blends toward lattice 4 % 4 = 0, matching x = 0. x and y must not be
    // negative.
    int cx = x / cell, cy = y / cell;
    float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    auto corner = [&](int i, int j) {
        // The low 16 bits are scaled into [0, 1], so the result stays in [0, 1].
        return float(hash(uint32_t((cx + i) % period), uint32_t((cy + j) % period), seed) & 0xffff) /
               65535.0f;
    };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// ---- The pack ----

bool Pack::write(const std::string& name, const void* bytes, size_t size) {
    std::filesystem::path path = folder / name;
    std::error_code error;
    // A failure to create folders is not checked here, since replaceFile then fails and is
    // reported. An empty payload also counts as a failure. failed stays set for the whole pack,
    // and totalBytes grows only on success.
    std::filesystem::create_directories(path.parent_path(), error);
    if (size == 0 || !lumtar::replaceFile(path.string().c_str(), bytes, size)) {
        std::printf("Error: could not write %s\n", path.string().c_str());
        failed = true;
        return false;
    }
    totalBytes += size;
    return true;
}

bool Pack::write(const std::string& name, const Picture& picture) {
    // Copies the RGB bytes into a fresh buffer, which is moved into a three-channel image.
    lumtar::LevelBuffer data(new uint8_t[picture.pixels.size()]);
    std::copy(picture.pixels.begin(), picture.pixels.end(), data.get());
    return write(name, lumtar::Image::create2D(3, picture.width, picture.height, std::move(data)));
}

bool Pack::write(const std::string& name, const lumtar::Image& image) {
    std::filesystem::path path = folder / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    uintmax_t size = 0;
    // The byte count is read back from disk after saving. A size of zero or a filesystem error
    // marks the write as failed.
    if (image.savePNG(path.string().c_str())) size = std::filesystem::file_size(path, error);
    if (size == 0 || error) {
        std::printf("Error: could not write %s\n", path.string().c_str());
        failed = true;
        return false;
    }
    totalBytes += size_t(size);
    return true;
}

bool Pack::writeTextured(const std::string& stem, const Picture& picture, int weightsPerVertex) {
    // The texture is written first and its result kept, so the material is still written when the
    // texture fails. The call returns true only if both succeed.
    bool texture = write(stem + ".png", picture);
    return write(stem + ".mat", textureMaterial(stem + ".png", weightsPerVertex)) && texture;
}

bool Pack::copyTree(const std::filesystem::path& source) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // Collects only regular files, and stops at the first iteration error.
    for (auto it = std::filesystem::recursive_directory_iterator(source, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file()) files.push_back(it->path());
    if (error) {
        std::printf("Error: could not read %s\n", source.string().c_str());
        failed = true;
        return false;
    }
    // Sorting fixes the write order regardless of directory listing order.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each file keeps its path relative to source, with forward slashes. The copy stops at the
        // first failed write.
        if (!write(std::filesystem::relative(file, source).generic_string(), bytes)) return false;
    }
    return true;
}

} // namespace gencontent
