// The ".lm" model reader. Every list in a model file is checked against the count it claims
// before anything is sized by it: counts must be non-negative and fit the text that holds the
// list (each number takes at least one character), vertex and group numbers must lie inside the
// mesh, and numbers stored in 16 bits must fit them. A part that fails is dropped with a message.
//
// Sections: numbers, meshes, skeletons, clips, layouts, models.

#include "lumtar/animation/modelreader.h"

#include "lumtar/animation/animation.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/xml.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace lumtar::ModelReader {

namespace {

// Vertex data larger than this must be backed by a stream text long enough to hold it.
constexpr int64_t LargeVertexData = 1 << 20;
// No mesh data may exceed this, whatever its text.
constexpr int64_t MaxVertexData = int64_t(1) << 30;

// Text and other non-element nodes never match, whatever their name.
bool isElement(const XMLElement& e, const char* name) {
    return e.type == XMLElement::Element && e.getName() && std::strcmp(e.getName(), name) == 0;
}

const XMLElement* firstChild(const XMLElement& e, const char* name) {
    for (const XMLElement& child : e.children)
        if (isElement(child, name)) return &child;
    return nullptr;
}

// The last matching child wins; readSkin uses this for its weight and index lists.
const XMLElement* lastChild(const XMLElement& e, const char* name) {
    const XMLElement* found = nullptr;
    for (const XMLElement& child : e.children)
        if (isElement(child, name)) found = &child;
    return found;
}

const char* text(const XMLElement* e) { return e ? e->getText() : nullptr; }

// Never returns null, so callers can compare or store the result directly.
const char* attributeText(const XMLElement& e, const char* name) {
    const char* value = e.attribute(name, "");
    return value ? value : "";
}

// Whether a text could hold count numbers at all.
bool canHold(const char* t, int64_t count) { return count <= 0 || (t && int64_t(std::strlen(t)) >= count); }

// Only space, newline, carriage return and tab count as separators.
const char* skipSpace(const char* p) {
    while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') ++p;
    return p;
}

// Reads a list of count values of the element's text, or reports the list by name and fails.
template <class T, class Reader>
bool readList(const XMLElement* e, const char* name, int64_t count, std::vector<T>& out, Reader reader) {
    const char* t = text(e);
    // count is capped at INT32_MAX because the readers take int, and the text must have at least
    // count characters before out is sized. A claimed count of 1000000 over the text "1 2 3" fails
    // here without allocating.
    if (count < 0 || count > INT32_MAX || !canHold(t, count)) {
        std::printf("Error: mesh has incorrect number of '%s' values\n", name);
        return false;
    }
    // out is filled with zero values first; after a short read it still holds count entries, the
    // unread ones zero, and false is returned.
    out.assign(size_t(count), T());
    if (count > 0 && reader(t, int(count), out.data()) != count) {
        std::printf("Error: mesh has incorrect number of '%s' values\n", name);
        return false;
    }
    return true;
}

} // namespace

// ---- numbers ----

int readFloats(const char* t, int count, float* out) {
    // Returns how many values were read. Parsing stops at the first token from_chars rejects,
    // including one out of float range, and values already stored stay in out. Text after count
    // values is ignored.
    if (!t) return 0;
    const char* end = t + std::strlen(t);
    const char* p = skipSpace(t);
    for (int i = 0; i < count; ++i) {
        // from_chars accepts no leading plus sign, so one is skipped here.
        if (*p == '+') ++p;
        float value;
        auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc() || next == p) return i;
        out[i] = value;
        p = skipSpace(next);
    }
    return count;
}

// Works like readFloats, but reads integers and stops at any value outside 0 to 65535.
int readShorts(const char* t, int count, uint16_t* out) {
    if (!t) return 0;
    const char* end = t + std::strlen(t);
    const char* p = skipSpace(t);
    for (int i = 0; i < count; ++i) {
        if (*p == '+') ++p;
        long long value;
        auto [next, error] = std::from_chars(p, end, value);
        // Vertex and group numbers are stored in 16 bits: anything else would silently wrap.
        if (error != std::errc() || next == p || value < 0 || value > 65535) return i;
        out[i] = uint16_t(value);
        p = skipSpace(next);
    }
    return count;
}

// ---- meshes ----

namespace {

// One vertex stream: the element whose text holds its values, its number of floats per vertex, and
// its byte offset within each vertex.
struct Stream {
    const XMLElement* element;
    int components;
    uint32_t offset;
};

void readSkin(const XMLElement& skin, Mesh& mesh, int64_t vertexCount) {
    int groups = skin.attribute("size", 0);
    int weights = skin.attribute("weightspervertex", 0);
    // Accepts 0 to 65536 groups and 1 to 4 weights. A failure after setSkinGroups leaves the mesh
    // with groups but no skin buffer.
    if (groups < 0 || groups > 65536 || weights < 1 || weights > 4) {
        std::printf("Error: invalid skin size %d or weights per vertex %d\n", groups, weights);
        return;
    }
    mesh.setSkinGroups(groups, weights);
    int next = 0;
    for (const XMLElement& child : skin.children)
        if (isElement(child, "group") && next < groups)
            mesh.setSkinGroupName(next++, attributeText(child, "name"));

    const XMLElement* weightList = lastChild(skin, "weights");
    const XMLElement* indexList = lastChild(skin, "indices");
    if (!weightList || !indexList) {
        std::printf("Error: Skin data missing\n");
        return;
    }
    // Formed in 64 bits; this is the number of weights, and also of group numbers, the two lists
    // must hold.
    int64_t count = vertexCount * weights;
    std::vector<float> w;
    std::vector<uint16_t> g;
    if (!readList(weightList, "weights", count, w, readFloats) ||
        !readList(indexList, "indices", count, g, readShorts))
        return;
    for (uint16_t group : g) {
        // Every group number must be below the group count declared by size.
        if (group >= groups) {
            std::printf("Error: skin group %d out of range\n", int(group));
            return;
        }
    }
    auto* buffer = new HardwareVertexBuffer();
    buffer->format.addAttribute(VertexAttribute::BoneWeights, weights, 0u);
    buffer->format.addAttribute(VertexAttribute::BoneIndices, weights + 4, uint32_t(4 * weights));
    // Each vertex holds its weights as floats, then its group numbers as 16-bit values, 6 bytes
    // per weight. With two weights the floats fill bytes 0 to 7 and the numbers bytes 8 to 11, a
    // 12-byte stride.
    buffer->vertexSize = 6 * weights;
    buffer->vertexCount = vertexCount;
    if (count > 0) {
        uint8_t* data = static_cast<uint8_t*>(buffer->allocate(vertexCount * buffer->vertexSize));
        for (int64_t v = 0; v < vertexCount; ++v) {
            std::memcpy(data + v * buffer->vertexSize, &w[size_t(v * weights)], size_t(4 * weights));
            std::memcpy(data + v * buffer->vertexSize + 4 * weights, &g[size_t(v * weights)],
                        size_t(2 * weights));
        }
    }
    mesh.setSkinBuffer(buffer);
}

// A morph needs size indices and size * 3 floats each of positions and normals; a negative size
// fails readList. Its indices are checked against the vertex count later, in readMesh.
bool readMorph(const XMLElement& e, MorphTarget& target) {
    target.name = attributeText(e, "name");
    target.size = e.attribute("size", 0);
    std::vector<float> positions, normals;
    return readList(firstChild(e, "indices"), "indices", target.size, target.indices, readShorts) &&
           readList(firstChild(e, "vertices"), "vertices", int64_t(target.size) * 3, target.positions,
                    readFloats) &&
           readList(firstChild(e, "normals"), "normals", int64_t(target.size) * 3, target.normals,
                    readFloats);
}

} // namespace

Mesh* readMesh(const XMLElement& e) {
    auto* buffer = new HardwareVertexBuffer();
    std::vector<Stream> streams;
    std::vector<MorphTarget> morphs;
    uint32_t offset = 0;
    // Streams are laid out in document order, each at the running offset: vertices, normals and
    // texcoords give offsets 0, 12 and 24 and a 32-byte stride. Unknown elements, and colours or
    // tangents with a bad format, add no stream.
    for (const XMLElement& child : e.children) {
        if (child.type != XMLElement::Element || !child.getName()) continue;
        const char* name = child.getName();
        int semantic = -1, components = 0;
        if (std::strcmp(name, "vertices") == 0) {
            semantic = VertexAttribute::Position, components = 3;
        } else if (std::strcmp(name, "normals") == 0) {
            semantic = VertexAttribute::Normal, components = 3;
        } else if (std::strcmp(name, "texcoords") == 0) {
            semantic = VertexAttribute::TexCoord, components = 2;
        } else if (std::strcmp(name, "colours") == 0) {
            const char* type = attributeText(child, "type");
            // Colours without a type attribute are read as rgba.
            if (!child.hasAttribute("type") || std::strcmp(type, "rgba") == 0) {
                semantic = VertexAttribute::Colour, components = 4;
            } else if (std::strcmp(type, "rgb") == 0) {
                semantic = VertexAttribute::Colour, components = 3;
            } else {
                std::printf("Error: invalid vertex colour format\n");
            }
        } else if (std::strcmp(name, "tangents") == 0) {
            // An elements value of 0 is accepted and adds no stream.
            components = child.attribute("elements", 3);
            if (components < 0 || components > 4) {
                std::printf("Error: invalid tangent element count %d\n", components);
                components = 0;
            }
            if (components > 0) semantic = VertexAttribute::Tangent;
        } else if (std::strcmp(name, "morph") == 0) {
            MorphTarget target;
            if (readMorph(child, target)) morphs.push_back(std::move(target));
        }
        if (semantic < 0) continue;
        buffer->format.addAttribute(semantic, components, offset);
        streams.push_back({&child, components, offset});
        offset += uint32_t(4 * components);
    }

    int64_t stride = offset;
    int64_t count = e.attribute("size", 0);
    // Vertex data may not exceed 1 GiB, and above 1 MiB at least one stream's text must be long
    // enough for its values. With a 32-byte stride, 40000 vertices need 1280000 bytes, so some
    // stream must reach count * components characters, 120000 for positions.
    bool plausible = count >= 0 && count * stride <= MaxVertexData;
    if (plausible && count * stride > LargeVertexData) {
        plausible = false;
        for (const Stream& s : streams)
            plausible = plausible || canHold(text(s.element), count * s.components);
    }
    if (!plausible) {
        std::printf("Error: mesh has invalid size %lld\n", static_cast<long long>(count));
        // An implausible size gives a mesh with no vertices, and the polygon, skin and morph
        // checks below then use count 0.
        count = 0;
    }

    Mesh* mesh = new Mesh();
    if (count * stride > 0) {
        uint8_t* data = static_cast<uint8_t*>(buffer->allocate(count * stride));
        // Zeroing lets a stream whose list is short keep its attribute in the format with zero
        // values while the other streams still fill theirs.
        std::memset(data, 0, size_t(count * stride));
        std::vector<float> values;
        for (const Stream& s : streams) {
            int64_t n = count * s.components;
            values.resize(size_t(n));
            // Each stream reads count * components floats and copies them vertex by vertex into
            // its slot of the interleaved buffer.
            if (readFloats(text(s.element), int(n), values.data()) != n) {
                std::printf("Error: mesh has incorrect number of '%s' values\n", s.element->getName());
                continue;
            }
            for (int64_t v = 0; v < count; ++v)
                std::memcpy(data + v * stride + s.offset, &values[size_t(v * s.components)],
                            size_t(4 * s.components));
        }
    }
    buffer->vertexSize = stride;
    buffer->vertexCount = count;
    mesh->setVertexBuffer(buffer);

    // Only the first polygons element is read, as size * 3 triangle corners. One index at or past
    // the vertex count discards the whole list, leaving the mesh without an index buffer.
    if (const XMLElement* polygons = firstChild(e, "polygons")) {
        std::vector<uint16_t> indices;
        if (readList(polygons, "polygons", int64_t(polygons->attribute("size", 0)) * 3, indices,
                     readShorts)) {
            bool inside = true;
            for (uint16_t index : indices) {
                if (index >= count) {
                    std::printf("Error: polygon index %d out of range\n", int(index));
                    inside = false;
                    break;
                }
            }
            if (inside) {
                auto* indexBuffer = new HardwareIndexBuffer(1);
                if (!indices.empty()) {
                    void* data = indexBuffer->allocate(int64_t(indices.size() * 2));
                    std::memcpy(data, indices.data(), indices.size() * 2);
                }
                mesh->setIndexBuffer(indexBuffer);
                mesh->setPrimitiveType(Mesh::Triangles);
            }
        }
    }

    const XMLElement* skin = firstChild(e, "skin");
    // A skin with no child elements is ignored; count here is the vertex count after the
    // plausibility check.
    if (skin && !skin->children.empty()) readSkin(*skin, *mesh, count);

    for (MorphTarget& target : morphs) {
        for (uint16_t index : target.indices) {
            if (index >= count) {
                std::printf("Error: morph index %d out of range\n", int(index));
                // A size of -1 marks the target for removal just below.
                target.size = -1;
                break;
            }
        }
    }
    std::erase_if(morphs, [](const MorphTarget& t) { return t.size < 0; });
    mesh->setMorphTargets(std::move(morphs));
    return mesh;
}

// ---- skeletons ----

void readBone(const XMLElement& element, Skeleton& skeleton, Bone* parent) {
    // Depth first without recursion: any depth of nesting is safe.
    std::vector<std::pair<const XMLElement*, Bone*>> pending{{&element, parent}};
    // pending is a stack. A bone's children are pushed, then reversed so the first child is popped
    // first, giving addBone calls in document order with each parent added before its children. A
    // bone with a missing or incomplete matrix is skipped together with everything nested in it,
    // since its children are never pushed.
    while (!pending.empty()) {
        auto [e, up] = pending.back();
        pending.pop_back();
        const XMLElement* matrix = firstChild(*e, "matrix");
        if (!matrix) {
            std::printf("LM Error: bone has no matrix\n");
            continue;
        }
        Matrix m;
        if (readFloats(text(matrix), 16, m.data()) != 16) {
            std::printf("LM Error: bone matrix is incomplete\n");
            continue;
        }
        // The bone length defaults to 1.
        Bone* bone = skeleton.addBone(up, attributeText(*e, "name"), &m, e->attribute("length", 1.0f));
        size_t first = pending.size();
        for (const XMLElement& child : e->children)
            if (isElement(child, "bone")) pending.push_back({&child, bone});
        std::reverse(pending.begin() + std::ptrdiff_t(first), pending.end());
    }
}

Skeleton* readSkeleton(const XMLElement& e) {
    auto* skeleton = new Skeleton();
    for (const XMLElement& child : e.children)
        if (isElement(child, "bone")) readBone(child, *skeleton, nullptr);
    // Each top-level bone starts its own root; the rest pose is built once, after every bone
    // exists.
    skeleton->createRestPose();
    return skeleton;
}

// ---- clips ----

Animation* readAnimation(const XMLElement& e) {
    auto* clip = new Animation();
    clip->setName(attributeText(e, "name"));
    clip->setRate(e.attribute("rate", 10.0f));
    for (const XMLElement& keyset : e.children) {
        if (!isElement(keyset, "keyset")) continue;
        int k = clip->addKeyset(attributeText(keyset, "target"));
        for (const XMLElement& channel : keyset.children) {
            if (channel.type != XMLElement::Element || !channel.getName()) continue;
            const char* name = channel.getName();
            // 0 is rotation, 1 position and 2 scale; other channel names are skipped.
            int kind = std::strcmp(name, "rotation") == 0   ? 0
                       : std::strcmp(name, "position") == 0 ? 1
                       : std::strcmp(name, "scale") == 0    ? 2
                                                            : -1;
            if (kind < 0) continue;
            for (const XMLElement& key : channel.children) {
                if (key.type != XMLElement::Element) continue;
                // A key without a frame attribute goes to frame 0.
                int frame = key.attribute("frame", 0);
                const char* value = key.attribute("value", "");
                // Components the value does not give keep the channel's neutral value.
                if (kind == 0) {
                    // Components are passed to Quaternion in the order read, so the default is (1,
                    // 0, 0, 0).
                    float q[4] = {1, 0, 0, 0};
                    readFloats(value, 4, q);
                    clip->addRotationKey(k, frame, Quaternion(q[0], q[1], q[2], q[3]));
                } else {
                    // The defaults come from kind - 1: 0 for position and 1 for scale, so a scale
                    // value of "2" gives (2, 1, 1).
                    float v[3] = {float(kind - 1), float(kind - 1), float(kind - 1)};
                    readFloats(value, 3, v);
                    if (kind == 1)
                        clip->addPositionKey(k, frame, vec3(v[0], v[1], v[2]));
                    else
                        clip->addScaleKey(k, frame, vec3(v[0], v[1], v[2]));
                }
            }
        }
    }
    return clip;
}

// ---- layouts ----

LayoutNode* readLayout(const XMLElement& e) {
    auto* root = new LayoutNode();
    // The queue makes the walk breadth first: every child of one element is added under its node
    // before any grandchild, and siblings keep document order.
    std::deque<std::pair<const XMLElement*, LayoutNode*>> queue;
    for (const XMLElement& child : e.children)
        if (child.type == XMLElement::Element) queue.push_back({&child, root});
    static const char* const reserved[] = {"name", "bone",     "position", "orientation", "scale",
                                           "mesh", "instance", "light",    "shape"};
    static const struct {
        const char* attribute;
        int32_t kind;
    } kinds[] = {{"mesh", LayoutNode::MeshNode},
                 {"shape", LayoutNode::Shape},
                 {"instance", LayoutNode::Instance},
                 {"light", LayoutNode::Light}};
    while (!queue.empty()) {
        auto [element, parent] = queue.front();
        queue.pop_front();
        LayoutNode* node = parent->addChild();
        node->name = attributeText(*element, "name");
        node->bone = attributeText(*element, "bone");
        // Position and scale are read in place, so components the attribute does not give keep the
        // values the new node already held.
        readFloats(element->attribute("position", ""), 3, &node->position.x);
        float q[4] = {1, 0, 0, 0};
        readFloats(element->attribute("orientation", ""), 4, q);
        node->orientation = Quaternion(q[0], q[1], q[2], q[3]);
        readFloats(element->attribute("scale", ""), 3, &node->scale.x);
        // The first of mesh, shape, instance and light found on the element decides the node's
        // kind. For light, three numbers from that attribute are read into scale; for the others
        // the attribute text is kept as value.
        for (const auto& k : kinds) {
            if (!element->hasAttribute(k.attribute)) continue;
            node->kind = k.kind;
            if (k.kind == LayoutNode::Light)
                readFloats(element->attribute("light", ""), 3, &node->scale.x);
            else
                node->value = attributeText(*element, k.attribute);
            break;
        }
        for (const auto& pair : element->attributes) {
            bool isReserved = false;
            for (const char* r : reserved) isReserved = isReserved || std::strcmp(pair.key, r) == 0;
            // Every attribute not in the reserved list is copied into properties, with a missing
            // text stored as empty.
            if (!isReserved) node->properties[pair.key] = pair.value.text ? pair.value.text : "";
        }
        for (const XMLElement& child : element->children)
            if (child.type == XMLElement::Element) queue.push_back({&child, node});
    }
    return root;
}

// ---- models ----

Model* readModel(const XMLElement& e) {
    auto* model = new Model();
    bool animated = false;
    for (const XMLElement& child : e.children) animated = animated || isElement(child, "animation");
    // The version defaults to 1 when absent, and the warning appears only when the model also has
    // an animation element.
    if (e.attribute("version", 1.0f) < 2.0f && animated)
        std::printf("Warning: Old model version. Animations will be broken\n");

    std::vector<std::unique_ptr<ModelExtension>> extensions;
    for (const XMLElement& child : e.children) {
        if (child.type != XMLElement::Element || !child.getName()) continue;
        if (isElement(child, "mesh")) {
            Mesh* mesh = readMesh(child);
            // Each mesh gets its name attribute and the name of its first material child, or an
            // empty material.
            int index = model->addMesh(attributeText(child, "name"), mesh);
            const XMLElement* material = firstChild(child, "material");
            model->setMaterial(index, material ? attributeText(*material, "name") : "");
        } else if (isElement(child, "skeleton")) {
            // A later skeleton replaces an earlier one, and setSkeleton remaps the meshes already
            // read.
            model->setSkeleton(readSkeleton(child));
        } else if (isElement(child, "animation")) {
            model->addAnimation(readAnimation(child));
        } else if (isElement(child, "layout")) {
            model->setLayout(readLayout(child));
        }
        // Every child element, meshes and the rest included, is also offered to the registered
        // extension factories, and each extension made is handed to the model in document order.
        createModelExtensions(child, extensions);
        for (auto& extension : extensions) model->addExtension(extension.release());
        extensions.clear();
    }
    return model;
}

Model* loadFile(const char* path) {
    XMLElement root = XMLElement::load(path);
    // Both loaders need the root to be an element named model; otherwise they print a message and
    // return null.
    if (!isElement(root, "model")) {
        std::printf("Invalid model file '%s'\n", path ? path : "");
        return nullptr;
    }
    return readModel(root);
}

Model* loadData(const char* data) {
    XMLElement root = XMLElement::parse(data);
    if (!isElement(root, "model")) {
        std::printf("Invalid model data\n");
        return nullptr;
    }
    return readModel(root);
}

} // namespace lumtar::ModelReader
