// Meshes: counts, attribute offsets, bounds, checked vertex access, reference counts, copies,
// and the CPU work on vertex data (clone, skinning against glm, morphing, copying).

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/skeleton.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace lumtar;

namespace {

// One interleaved stream as a semantic number plus its float component count. In the cases here
// semantic 0 is the position, 1 the normal and 4 the tangent. makeVertices lays the streams out in
// the order they are listed.
struct Stream {
    int semantic;
    int components;
};

// A vertex buffer of interleaved float streams; vertex v's component c of stream s holds
// 100 v + 10 s + c.
HardwareVertexBuffer* makeVertices(int count, std::initializer_list<Stream> streams) {
    auto* buffer = new HardwareVertexBuffer();
    for (const Stream& s : streams) buffer->format.addAttribute(s.semantic, s.components);
    // The stride is in bytes, so dividing by 4 gives floats per vertex. This holds only because
    // every stream written here is float.
    int floats = int(buffer->format.getStride() / 4);
    buffer->vertexCount = count;
    buffer->vertexSize = buffer->format.getStride();
    // The count is widened to 64 bits before the multiply, so a large count times the stride
    // cannot overflow int.
    float* data = static_cast<float*>(buffer->allocate(int64_t(count) * buffer->vertexSize));
    for (int v = 0; v < count; ++v) {
        int f = 0, si = 0;
        for (const Stream& s : streams) {
            // si is the stream's position in the list, not its semantic. With streams
            // {2,2},{0,3},{1,3}, vertex 3's position is stream 1, so its x is 300 + 10 + 0 = 310.
            for (int c = 0; c < s.components; ++c) data[v * floats + f++] = float(100 * v + 10 * si + c);
            ++si;
        }
    }
    return buffer;
}

// The index type is passed separately from T, so the byte width of T need not match the width the
// type selects.
template <class T> HardwareIndexBuffer* makeIndices(int type, std::vector<T> values) {
    auto* buffer = new HardwareIndexBuffer(type);
    void* data = buffer->allocate(int64_t(values.size() * sizeof(T)));
    std::memcpy(data, values.data(), values.size() * sizeof(T));
    return buffer;
}

// Two weights and two 16-bit group numbers; makeSkin copies the fields one by one into 12-byte
// records.
struct SkinRecord {
    float weights[2];
    uint16_t groups[2];
};

// A skin buffer of two weights then two 16-bit group numbers per vertex (12 bytes).
HardwareVertexBuffer* makeSkin(std::vector<SkinRecord> records) {
    auto* skin = new HardwareVertexBuffer();
    // Weights are two floats starting at byte 0; the group numbers follow at byte 8, after those 8
    // bytes.
    skin->format.addAttribute(VertexAttribute::BoneWeights, 2, 0u);
    skin->format.addAttribute(VertexAttribute::BoneIndices, 6, 8u);
    skin->vertexCount = int64_t(records.size());
    // The record size is set directly to 12 rather than taken from the format's stride.
    skin->vertexSize = 12;
    uint8_t* data = static_cast<uint8_t*>(skin->allocate(int64_t(12 * records.size())));
    for (size_t v = 0; v < records.size(); ++v) {
        std::memcpy(data + 12 * v, records[v].weights, 8);
        std::memcpy(data + 12 * v + 8, records[v].groups, 4);
    }
    return skin;
}

} // namespace

// Before any calculation the bounds are zero. Calculating over zero vertices leaves the starting
// box of min 1e37 and max -1e37, so an empty mesh ends with min above max.
TEST(Mesh, NewMeshIsEmpty) {
    Mesh mesh;
    EXPECT_EQ(mesh.getVertexCount(), 0);
    EXPECT_EQ(mesh.getIndexCount(), 0);
    EXPECT_EQ(mesh.getWeightsPerVertex(), 0);
    EXPECT_EQ(mesh.getSkinGroupCount(), 0);
    EXPECT_EQ(mesh.getBounds().min, vec3(0, 0, 0));
    EXPECT_EQ(mesh.getBounds().max, vec3(0, 0, 0));
    EXPECT_EQ(mesh.getVertexPosition(0), nullptr);
    mesh.calculateBounds();
    EXPECT_EQ(mesh.getBounds().min, vec3(1e37f, 1e37f, 1e37f));
    EXPECT_EQ(mesh.getBounds().max, vec3(-1e37f, -1e37f, -1e37f));
}

// The index count is the buffer's bytes divided by the width the type selects. The same 36 bytes
// read as 1-, 2- and 4-byte entries give 36, 18 and 9.
TEST(Mesh, IndexCountFollowsTheIndexType) {
    const struct {
        int type;
        int count;
    } cases[] = {{0, 36}, {1, 18}, {2, 9}};
    for (const auto& c : cases) {
        Mesh mesh;
        mesh.setIndexBuffer(makeIndices(c.type, std::vector<uint8_t>(36, 0)));
        EXPECT_EQ(mesh.getIndexCount(), c.count) << "type " << c.type;
    }
}

// Offsets are counted in floats, not bytes. Position 3 plus uv 2 puts the normal at 5; normal 3
// plus tangent 4 puts the position at 7. A semantic that is absent gives NoAttribute.
TEST(Mesh, AttributeOffsetsComeFromTheFormat) {
    const uint32_t none = Mesh::NoAttribute;
    const struct {
        const char* name;
        std::initializer_list<Stream> streams;
        uint32_t position, normal, tangent;
    } cases[] = {
        {"position, normal", {{0, 3}, {1, 3}}, 0, 3, none},
        {"position, uv, normal", {{0, 3}, {2, 2}, {1, 3}}, 0, 5, none},
        {"normal, tangent, position", {{1, 3}, {4, 4}, {0, 3}}, 7, 0, 3},
        {"uv only", {{2, 2}}, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        mesh.setVertexBuffer(makeVertices(2, c.streams));
        EXPECT_EQ(mesh.getPositionOffset(), c.position);
        EXPECT_EQ(mesh.getNormalOffset(), c.normal);
        EXPECT_EQ(mesh.getTangentOffset(), c.tangent);
        Mesh copy(mesh);
        EXPECT_EQ(copy.getPositionOffset(), c.position) << "copies keep the offsets";
        EXPECT_EQ(copy.getNormalOffset(), c.normal);
        Mesh moved(std::move(copy));
        EXPECT_EQ(moved.getNormalOffset(), c.normal) << "so do moves";
        EXPECT_EQ(moved.getTangentOffset(), c.tangent);
    }
}

TEST(Mesh, VertexAccessIsCheckedAgainstTheBuffers) {
    Mesh mesh;
    mesh.setVertexBuffer(makeVertices(4, {{2, 2}, {0, 3}, {1, 3}}));
    // Type 1 reads 16-bit entries. Entries 4 and 65535 name vertices past the 4 that exist.
    mesh.setIndexBuffer(makeIndices<uint16_t>(1, {3, 0, 4, 65535}));
    ASSERT_NE(mesh.getVertexPosition(3), nullptr);
    // The position is the second stream, after uv, so vertex 3's x is 300 + 10·1 + 0 = 310. Vertex
    // 1's normal z is 100 + 10·2 + 2 = 122.
    EXPECT_EQ(mesh.getVertexPosition(3)[0], 310);
    EXPECT_EQ(mesh.getVertexNormal(1)[2], 122);
    // Index entry 0 is vertex 3, so y is 311. Entry 1 is vertex 0, whose normal x is 0 + 20 + 0 =
    // 20.
    EXPECT_EQ(mesh.getIndexedPosition(0)[1], 311);
    EXPECT_EQ(mesh.getIndexedNormal(1)[0], 20);

    const struct {
        const char* name;
        float* pointer;
    } misses[] = {
        {"vertex -1", mesh.getVertexPosition(-1)},
        {"vertex count", mesh.getVertexNormal(4)},
        {"index entry past the vertices", mesh.getIndexedPosition(2)},
        {"index entry 65535", mesh.getIndexedNormal(3)},
        {"index past the index count", mesh.getIndexedPosition(4)},
        {"negative index", mesh.getIndexedPosition(-1)},
    };
    // Each miss gives null rather than a pointer outside the buffers: a negative vertex, a vertex
    // at the count, an entry naming a missing vertex, and an entry position outside the 4 entries.
    for (const auto& m : misses) EXPECT_EQ(m.pointer, nullptr) << m.name;

    // Without a position stream, position lookups give null. Without an index buffer, so do the
    // indexed lookups.
    Mesh noPosition;
    noPosition.setVertexBuffer(makeVertices(4, {{1, 3}}));
    EXPECT_EQ(noPosition.getVertexPosition(0), nullptr);
    EXPECT_EQ(noPosition.getIndexedPosition(0), nullptr) << "no index buffer";
}

TEST(Mesh, ThirtyTwoBitIndicesReachHighVertices) {
    Mesh mesh;
    // Vertex 70000 cannot be named by a 16-bit entry. Type 2 reads 32-bit entries, and the indexed
    // lookup must land on the same pointer as the direct one.
    mesh.setVertexBuffer(makeVertices(70001, {{0, 3}}));
    mesh.setIndexBuffer(makeIndices<uint32_t>(2, {70000}));
    ASSERT_NE(mesh.getIndexedPosition(0), nullptr);
    EXPECT_EQ(mesh.getIndexedPosition(0), mesh.getVertexPosition(70000));
}

TEST(Mesh, BoundsCoverEveryVertex) {
    Mesh mesh;
    auto* buffer = makeVertices(3, {{0, 3}, {2, 2}});
    float* d = static_cast<float*>(buffer->data);
    const float positions[3][3] = {{-1, 5, 2}, {3, -2, 0}, {0, 0, -7}};
    // The stride is 5 floats (position 3 plus uv 2), so each position starts at d + 5v. The 12
    // bytes are its three floats.
    for (int v = 0; v < 3; ++v) std::memcpy(d + 5 * v, positions[v], 12);
    mesh.setVertexBuffer(buffer);
    // setVertexBuffer does not compute bounds; only calculateBounds fills them in.
    EXPECT_EQ(mesh.getBounds().max, vec3(0, 0, 0)) << "not computed until asked";
    const BoundingBox& box = mesh.calculateBounds();
    // Each axis is taken over all three vertices: x ranges from -1 to 3, y from -2 to 5, z from -7
    // to 2.
    EXPECT_EQ(box.min, vec3(-1, -2, -7));
    EXPECT_EQ(box.max, vec3(3, 5, 2));
}

TEST(Mesh, ReferenceCounts) {
    Mesh* mesh = new Mesh();
    // addReference returns the mesh, so calls chain. A new mesh starts with no references, and
    // release returns the count that remains: 2, 1, 0.
    mesh->addReference()->addReference()->addReference();
    EXPECT_EQ(mesh->release(), 2);
    EXPECT_EQ(mesh->release(), 1);
    EXPECT_EQ(mesh->release(), 0);

    auto* buffer = makeVertices(1, {{0, 3}});
    {
        Mesh a, b;
        a.setVertexBuffer(buffer);
        b.setVertexBuffer(buffer);
        // Each setVertexBuffer adds one reference to the shared buffer.
        EXPECT_EQ(buffer->references, 2);
        Mesh c(a);
        // Copying a mesh adds a reference to its buffer.
        EXPECT_EQ(buffer->references, 3);
        Mesh d(std::move(c));
        // A move hands the reference over without adding one, and the moved-from mesh is left with
        // a null buffer.
        EXPECT_EQ(buffer->references, 3);
        EXPECT_EQ(c.getVertexBuffer(), nullptr);
    } // the last mesh deletes the buffer; ASan reports a leak or a double free otherwise
}

TEST(Mesh, SkinGroupsAndMorphTargetsSurviveCopies) {
    Mesh mesh;
    mesh.setSkinGroups(3, 2);
    mesh.setSkinGroupName(0, "hip");
    mesh.setSkinGroupName(2, "knee");
    mesh.setSkinGroupName(5, "ignored");
    MorphTarget smile;
    // size counts the listed vertices; positions and normals hold three floats for each one.
    smile.size = 1;
    smile.name = "smile";
    smile.indices = {0};
    smile.positions = {1, 2, 3};
    smile.normals = {0, 1, 0};
    std::vector<MorphTarget> targets;
    targets.push_back(smile);
    mesh.setMorphTargets(std::move(targets));

    EXPECT_EQ(mesh.getSkinGroupName(-1), nullptr);
    EXPECT_EQ(mesh.getSkinGroupName(3), nullptr);
    // Group 1 was never named, so its name is null.
    EXPECT_EQ(mesh.getSkinGroupName(1), nullptr);
    Mesh copy(mesh);
    EXPECT_EQ(copy.getSkinGroupCount(), 3);
    EXPECT_EQ(copy.getWeightsPerVertex(), 2);
    EXPECT_STREQ(copy.getSkinGroupName(2), "knee");
    ASSERT_EQ(copy.getMorphTargetCount(), 1);
    EXPECT_EQ(copy.getMorphTarget(0).name, "smile");
    Mesh moved(std::move(copy));
    EXPECT_STREQ(moved.getSkinGroupName(0), "hip");
    EXPECT_EQ(moved.getMorphTargetCount(), 1);
}

// Two bones along y; vertices weighted to one, the other, both, or with a first weight of 0.
TEST(Mesh, SkinningMatchesGlm) {
    Skeleton skeleton;
    // The upper bone's rest transform sits one unit up the y axis from the lower bone.
    Matrix up = Matrix::translation({0, 1, 0});
    Bone* lower = skeleton.addBone(nullptr, "lower");
    Bone* upper = skeleton.addBone(lower, "upper", &up);
    // The rest pose is captured before the bones move. The expected matrices below are each bone's
    // current transform times the inverse of its rest transform.
    skeleton.createRestPose();
    lower->setPosition({0.5f, 0, 0});
    upper->setOrientation(Quaternion::fromAxisAngle({0, 0, 1}, 1.0f));
    skeleton.update();

    Mesh mesh;
    mesh.setVertexBuffer(makeVertices(4, {{0, 3}, {1, 3}}));
    // Vertex 0 is fully on group 0, vertex 1 fully on group 1, and vertex 2 is split 0.25/0.75.
    // Vertex 3 has a first weight of 0.
    const SkinRecord skinning[4] = {
        {{1, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0.25f, 0.75f}, {0, 1}}, {{0, 1}, {1, 1}}};
    mesh.setSkinBuffer(makeSkin({skinning, skinning + 4}));
    mesh.setSkinGroups(2, 2);
    // Group k maps to bone k.
    const int32_t skinMap[2] = {0, 1};
    // The clone is the skinning target. It has the source's four vertices and no index buffer.
    Mesh* target = mesh.clone();
    ASSERT_EQ(target->getVertexCount(), 4);
    EXPECT_EQ(target->getIndexBuffer(), nullptr);
    // applySkin reads the source mesh and writes the skinned positions into the target.
    mesh.applySkin(skeleton, skinMap, *target);

    glm::mat4 lowerSkin = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, 0));
    glm::mat4 upperSkin = lowerSkin * glm::translate(glm::mat4(1), glm::vec3(0, 1, 0)) *
                          glm::rotate(glm::mat4(1), 1.0f, glm::vec3(0, 0, 1)) *
                          glm::translate(glm::mat4(1), glm::vec3(0, -1, 0));
    for (int v = 0; v < 4; ++v) {
        // w is 1, so the translations in the skin matrices move the point. The coordinates are the
        // source position that makeVertices wrote.
        glm::vec4 p(100 * v, 100 * v + 1, 100 * v + 2, 1);
        glm::vec4 expected(0);
        // The sum stops at the first zero weight. Vertex 3, whose first weight is 0, therefore
        // expects the origin despite its second weight of 1.
        if (skinning[v].weights[0] > 0) {
            const glm::mat4* matrices[2] = {&lowerSkin, &upperSkin};
            for (int k = 0; k < 2 && skinning[v].weights[k] > 0; ++k)
                expected += skinning[v].weights[k] * (*matrices[skinning[v].groups[k]] * p);
        }
        const float* got = target->getVertexPosition(v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-3f) << "vertex " << v << " axis " << i;
        // Normal x is 100v + 10 (stream 1, component 0). The target keeps it as it was.
        EXPECT_EQ(target->getVertexNormal(v)[0], 100 * v + 10) << "normals are not skinned";
    }
    target->release();
}

TEST(Mesh, SkinGroupNumbersPastTheGroupsAreIgnored) {
    Skeleton skeleton;
    skeleton.addBone(nullptr, "only");
    skeleton.createRestPose();
    skeleton.update();
    Mesh mesh;
    mesh.setVertexBuffer(makeVertices(1, {{0, 3}}));
    // Group 9000 is past the single group, so its half weight adds nothing. The at-rest bone moves
    // vertex 0's y of 1 to 0.5 · 1 = 0.5.
    mesh.setSkinBuffer(makeSkin({{{0.5f, 0.5f}, {0, 9000}}}));
    mesh.setSkinGroups(1, 2);
    const int32_t skinMap[1] = {0};
    Mesh* target = mesh.clone();
    mesh.applySkin(skeleton, skinMap, *target);
    EXPECT_EQ(target->getVertexPosition(0)[1], 0.5f);
    target->release();
}

// A vertex of two floats cannot hold the three a position is read as: nothing is skinned.
TEST(Mesh, SkinningNeverReadsPastShortVertices) {
    Skeleton skeleton;
    skeleton.addBone(nullptr, "only");
    skeleton.createRestPose();
    skeleton.update();
    Mesh mesh;
    // The only stream is a 2-float uv, so there is no position to read.
    mesh.setVertexBuffer(makeVertices(1, {{2, 2}}));
    mesh.setSkinBuffer(makeSkin({{{1, 0}, {0, 0}}}));
    mesh.setSkinGroups(1, 2);
    const int32_t skinMap[1] = {0};
    Mesh* target = mesh.clone();
    mesh.applySkin(skeleton, skinMap, *target);
    // Float 1 of vertex 0 is still its uv value of 1.
    EXPECT_EQ(static_cast<float*>(target->getVertexBuffer()->data)[1], 1);
    target->release();
}

TEST(Mesh, MorphBlendsListedVerticesAndSkipsUnknownOnes) {
    Mesh mesh, morph;
    mesh.setVertexBuffer(makeVertices(3, {{0, 3}, {1, 3}}));
    MorphTarget t;
    t.size = 2;
    // Vertex 500 is outside the 3 vertices and is skipped. Only vertex 1 is listed, with position
    // (1,2,3) and normal (0,0,1).
    t.indices = {1, 500};
    t.positions = {1, 2, 3, 9, 9, 9};
    t.normals = {0, 0, 1, 9, 9, 9};
    std::vector<MorphTarget> targets;
    targets.push_back(t);
    morph.setMorphTargets(std::move(targets));

    // The second argument picks the target and the third is the weight. A weight of 0 leaves x at
    // 100.
    mesh.applyMorph(morph, 0, 0);
    EXPECT_EQ(mesh.getVertexPosition(1)[0], 100);
    mesh.applyMorph(morph, 1, 1);
    // Targets 1 and -1 do not exist in the single-target list, so these calls change nothing.
    mesh.applyMorph(morph, -1, 1);
    EXPECT_EQ(mesh.getVertexPosition(1)[0], 100);
    // Full weight sets the listed vertex to the target's position and normal.
    mesh.applyMorph(morph, 0, 1);
    EXPECT_EQ(mesh.getVertexPosition(1)[0], 1);
    EXPECT_EQ(mesh.getVertexPosition(1)[2], 3);
    EXPECT_EQ(mesh.getVertexNormal(1)[2], 1);
    EXPECT_EQ(mesh.getVertexPosition(2)[0], 200) << "unlisted vertices stay";
}

TEST(Mesh, CopyVertexDataStopsAtTheSmallerBuffer) {
    Mesh small, large;
    small.setVertexBuffer(makeVertices(2, {{0, 3}}));
    large.setVertexBuffer(makeVertices(5, {{0, 3}}));
    // Only the smaller count of vertices is copied, here 2 from the 5-vertex mesh. Both meshes
    // start from identical data.
    small.copyVertexData(large);
    EXPECT_EQ(small.getVertexPosition(1)[0], 100);
    large.getVertexPosition(0)[0] = -5;
    for (int v = 0; v < 2; ++v) small.getVertexPosition(v)[1] = 42;
    // Copies small's 2 vertices into large. Large's y of 42 at vertex 1 shows the copy; vertex 2
    // keeps 200 + 1 = 201.
    large.copyVertexData(small);
    EXPECT_EQ(large.getVertexPosition(1)[1], 42);
    EXPECT_EQ(large.getVertexPosition(2)[1], 201) << "beyond the source's data";
}
