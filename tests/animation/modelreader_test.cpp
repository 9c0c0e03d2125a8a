// The model reader on model files written by the tests: a complete skinned model, the reader's
// documented cases with their messages, and malformed files whose bad parts must be dropped.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/animation/skeleton.h"

#include "support/capture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace lumtar;

namespace {

// A skinned quad on a three-bone chain, one clip and a layout tree.
const char* const skinnedModel = R"(<?xml version="1.0"?>
<model version="2.0">
  <material name="skin"/>
  <mesh name="body" size="4">
    <material name="skin"/>
    <vertices>0 0 0  1 0 0  0 1 0  1 1 0</vertices>
    <normals>0 0 1 0 0 1 0 0 1 0 0 1</normals>
    <texcoords>0 0 1 0 0 1 1 1</texcoords>
    <polygons size="2">0 1 2 2 1 3</polygons>
    <skin size="2" weightspervertex="2">
      <group name="spine"/>
      <group name="neck"/>
      <weights>1 0 1 0 0.5 0.5 0.25 0.75</weights>
      <indices>0 0 0 0 0 1 1 0</indices>
    </skin>
  </mesh>
  <skeleton>
    <bone name="root" length="2">
      <matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>
      <bone name="spine">
        <matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 1 0 1</matrix>
        <bone name="neck">
          <matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 1 0 1</matrix>
        </bone>
      </bone>
    </bone>
  </skeleton>
  <animation name="Nod" rate="20">
    <keyset target="neck">
      <rotation><key frame="0" value="1 0 0 0"/><key frame="10" value="0.8775826 0.4794255 0 0"/></rotation>
      <position><key frame="4" value="0 0.5 0"/></position>
    </keyset>
  </animation>
  <layout>
    <node name="arena" position="1 2 3" rank="2">
      <node name="seat" mesh="body" bone="neck" scale="2 2 2"/>
    </node>
    <node light="0.5 0.25 1"/>
  </layout>
</model>
)";

// Returns an empty pointer when loadData yields null, so callers can check it with ASSERT_TRUE;
// otherwise the pointer owns the model and deletes it at the end of each test.
std::unique_ptr<Model> load(const std::string& text) {
    return std::unique_ptr<Model>(ModelReader::loadData(text.c_str()));
}

// Wraps a body in a model root carrying the version attribute, with no XML declaration; for
// example modelWith("<mesh/>", "1.5") gives <model version="1.5"><mesh/></model>.
std::string modelWith(const std::string& body, const char* version = "2.0") {
    return std::string("<model version=\"") + version + "\">" + body + "</model>";
}

} // namespace

TEST(ModelReader, ReadsACompleteSkinnedModel) {
    // Output is captured before loading so that any warning or error the reader prints fails the
    // empty-string check below.
    test::CaptureStdout capture;
    auto model = load(skinnedModel);
    ASSERT_TRUE(model);
    EXPECT_EQ(capture.stop(), "");

    ASSERT_EQ(model->getMeshCount(), 1);
    EXPECT_STREQ(model->getMeshName(0), "body");
    EXPECT_STREQ(model->getMaterialName(0), "skin");
    Mesh* mesh = model->getMesh(0);
    EXPECT_EQ(mesh->getVertexCount(), 4);
    // Positions, normals and texcoords give 3 + 3 + 2 = 8 floats, which is 32 bytes per vertex.
    EXPECT_EQ(mesh->getVertexBuffer()->vertexSize, 32);
    // The Mesh offset getters count in floats, while format attribute offsets count in bytes:
    // normals sit 3 floats in, and texcoords (attribute 2) sit 6 floats, or 24 bytes, in.
    EXPECT_EQ(mesh->getPositionOffset(), 0u);
    EXPECT_EQ(mesh->getNormalOffset(), 3u);
    EXPECT_EQ(mesh->getVertexBuffer()->format.findAttribute(2).offset, 24u);
    EXPECT_EQ(mesh->getIndexCount(), 6);
    // Index 5 of "0 1 2 2 1 3" is vertex 3, which is (1 1 0), so its x is 1; vertex 2 is (0 1 0),
    // so its y is 1.
    EXPECT_EQ(mesh->getIndexedPosition(5)[0], 1);
    EXPECT_EQ(mesh->getVertexPosition(2)[1], 1);
    EXPECT_EQ(mesh->getBounds().max, vec3(0, 0, 0)) << "the reader computes no bounds";

    EXPECT_EQ(mesh->getWeightsPerVertex(), 2);
    EXPECT_STREQ(mesh->getSkinGroupName(1), "neck");
    HardwareVertexBuffer* skin = mesh->getSkinBuffer();
    ASSERT_NE(skin, nullptr);
    // Two weights per vertex take 2 floats (8 bytes), so attribute 5 starts at byte 8 and fills
    // the remaining 4 bytes of the 12-byte stride.
    EXPECT_EQ(skin->vertexSize, 12);
    EXPECT_EQ(skin->format.findAttribute(5).offset, 8u);
    EXPECT_EQ(skin->format.findAttribute(5).format, 6);
    // The skin map turns the skin groups spine and neck into skeleton bone indices; root takes
    // index 0, so they map to 1 and 2.
    EXPECT_EQ(model->getSkinMap(0), (std::vector<int32_t>{1, 2}));

    Skeleton* skeleton = model->getSkeleton();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->getBoneCount(), 3);
    // Bones are indexed in document order (root 0, spine 1, neck 2), and neck's parent is spine.
    EXPECT_EQ(skeleton->getBone(2)->getParentIndex(), 1);
    EXPECT_EQ(skeleton->getBone(0)->getLength(), 2);
    // Spine and neck each carry a translation of (0 1 0) in matrix elements 12 to 14, so the
    // neck's absolute translation is their sum, (0 2 0).
    EXPECT_EQ(skeleton->getBone(2)->getAbsoluteMatrix().getTranslation(), vec3(0, 2, 0));

    Animation* clip = model->getAnimation("Nod");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getRate(), 20);
    // The frame count is the last key frame, 10, taken from the rotation keys; the position key at
    // frame 4 does not extend it.
    EXPECT_EQ(clip->getFrameCount(), 10);
    Quaternion q;
    // Frame 2.5 lies a quarter of the way between the rotation keys at frames 0 and 10, hence the
    // slerp at 0.25; quaternions are compared with a dot product close to 1 rather than compared
    // exactly.
    clip->sampleRotation(0, 2.5f, 0, q);
    Quaternion expected = slerp(Quaternion(), Quaternion(0.8775826f, 0.4794255f, 0, 0), 0.25f);
    EXPECT_NEAR(dot(q, expected), 1, 1e-6f);
    // Posed on the model's skeleton, the neck turns a quarter of the way at frame 2.5.
    skeleton->applyAnimation(clip, 2.5f);
    skeleton->update();
    EXPECT_NEAR(dot(skeleton->getBone(2)->getOrientation(), expected), 1, 1e-6f);

    LayoutNode* layout = model->getLayout();
    ASSERT_NE(layout, nullptr);
    // The layout root holds the two top-level nodes: arena and the unnamed light node.
    ASSERT_EQ(layout->getChildCount(), 2);
    LayoutNode* arena = layout->getChild(0);
    EXPECT_STREQ(arena->getName(), "arena");
    EXPECT_EQ(arena->position, vec3(1, 2, 3));
    // An attribute the reader does not interpret, such as rank, is kept as a string property.
    EXPECT_STREQ(arena->getProperty("rank"), "2");
    LayoutNode* seat = arena->getChild(0);
    EXPECT_EQ(seat->kind, LayoutNode::MeshNode);
    EXPECT_STREQ(seat->getValue(), "body");
    EXPECT_STREQ(seat->getBone(), "neck");
    EXPECT_EQ(seat->scale, vec3(2, 2, 2));
    // A nested node records its enclosing node as its parent.
    EXPECT_EQ(seat->parent, arena);
    EXPECT_EQ(layout->getChild(1)->kind, LayoutNode::Light);
    // A light node's three light values are stored in its scale field.
    EXPECT_EQ(layout->getChild(1)->scale, vec3(0.5f, 0.25f, 1));
}

TEST(ModelReader, LoadsFilesAndRefusesOtherRoots) {
    // Both files are written into a temporary directory; "missing.lm" is only named and never
    // written.
    test::TempDir dir;
    std::string good = dir.write("good.lm", skinnedModel);
    std::string scene = dir.write("scene.lm", "<scene/>");
    test::CaptureStdout capture;
    std::unique_ptr<Model> model(ModelReader::loadFile(good.c_str()));
    EXPECT_NE(model, nullptr);
    EXPECT_EQ(ModelReader::loadFile(scene.c_str()), nullptr);
    EXPECT_EQ(ModelReader::loadFile(dir.file("missing.lm").c_str()), nullptr);
    EXPECT_EQ(ModelReader::loadData("<scene/>"), nullptr);
    EXPECT_EQ(ModelReader::loadData(""), nullptr);
    // Each failed load prints exactly one line, and the file variants name the path; loading the
    // good file adds nothing to the output.
    EXPECT_EQ(capture.stop(), "Invalid model file '" + scene + "'\nInvalid model file '" +
                                  dir.file("missing.lm") + "'\nInvalid model data\nInvalid model data\n");
}

// One reader scenario: a trace label, the XML placed inside the model root, the version attribute,
// the exact text expected on stdout, and checks run on the loaded model.
struct ReaderCase {
    const char* name;
    std::string body;
    const char* version;
    std::string message;
    std::function<void(Model&)> check;
};

// Output is captured and stopped before the assertions, so a failure message is never swallowed;
// because ASSERT_TRUE returns from this helper, a case that yields no model also skips every case
// after it.
void runReaderCases(const std::vector<ReaderCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CaptureStdout capture;
        auto model = load(modelWith(c.body, c.version));
        std::string printed = capture.stop();
        ASSERT_TRUE(model);
        EXPECT_EQ(printed, c.message);
        c.check(*model);
    }
}

TEST(ModelReader, DocumentedCases) {
    // NoAttribute is the offset reported for a stream the mesh does not have.
    const uint32_t none = Mesh::NoAttribute;
    runReaderCases({
        {"streams in document order",
         R"(<mesh size="1"><vertices>1 2 3</vertices><texcoords>4 5</texcoords><normals>6 7 8</normals></mesh>)",
         "2.0", "",
         [&](Model& m) {
             Mesh* mesh = m.getMesh(0);
             // Vertices, texcoords and normals are laid out in the order they appear: 3 floats,
             // then 2 at byte 12, then 3 at byte 20; 8 floats make 32 bytes.
             EXPECT_EQ(mesh->getVertexBuffer()->vertexSize, 32);
             EXPECT_EQ(mesh->getVertexBuffer()->format.findAttribute(2).offset, 12u);
             EXPECT_EQ(mesh->getVertexBuffer()->format.findAttribute(1).offset, 20u);
             // Byte offset 20 is float offset 5; the normal read back is the third value of "6 7
             // 8".
             EXPECT_EQ(mesh->getNormalOffset(), 5u);
             EXPECT_EQ(mesh->getTangentOffset(), none);
             EXPECT_EQ(mesh->getVertexNormal(0)[2], 8);
         }},
        {"colours default to four components", R"(<mesh size="1"><colours>1 0 0 1</colours></mesh>)", "2.0",
         "", [](Model& m) { EXPECT_EQ(m.getMesh(0)->getVertexBuffer()->vertexSize, 16); }},
        {"rgb colours", R"(<mesh size="1"><colours type="rgb">1 0 0</colours></mesh>)", "2.0", "",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getVertexBuffer()->format.findAttribute(3).format, 3); }},
        {"colour type compared exactly", R"(<mesh size="1"><colours type="RGB">1 0 0</colours></mesh>)",
         "2.0", "Error: invalid vertex colour format\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getVertexBuffer()->format.getAttributeCount(), 0); }},
        {"tangents of 0 elements",
         R"(<mesh size="1"><vertices>0 0 0</vertices><tangents elements="0"/></mesh>)", "2.0", "",
         [&](Model& m) { EXPECT_EQ(m.getMesh(0)->getTangentOffset(), none); }},
        {"tangents of 4 elements",
         R"(<mesh size="1"><vertices>0 0 0</vertices><tangents elements="4">1 2 3 4</tangents></mesh>)",
         "2.0", "", [](Model& m) { EXPECT_EQ(m.getMesh(0)->getTangentOffset(), 3u); }},
        {"a short stream", R"(<mesh size="2"><vertices>1 2 3 4 5</vertices></mesh>)", "2.0",
         "Error: mesh has incorrect number of 'vertices' values\n",
         [](Model& m) {
             // Five values for a two-vertex mesh are one short; the vertex count stays at 2, but
             // the partial values are not kept, so both positions read as zero, including x of
             // vertex 0, which the text gave as 1.
             EXPECT_EQ(m.getMesh(0)->getVertexCount(), 2);
             EXPECT_EQ(m.getMesh(0)->getVertexPosition(0)[0], 0);
             EXPECT_EQ(m.getMesh(0)->getVertexPosition(1)[2], 0);
         }},
        {"two layouts keep the second",
         R"(<layout><a name="first"/></layout><layout><b name="second"/></layout>)", "2.0", "",
         [](Model& m) { EXPECT_STREQ(m.getLayout()->getChild(0)->getName(), "second"); }},
        {"mesh wins over light", R"(<layout><n mesh="body" light="1 2 3" colour="red"/></layout>)", "2.0", "",
         [](Model& m) {
             // When a node has both mesh and light attributes, it becomes a mesh node; the light
             // attribute is consumed without setting scale and without being stored as a property,
             // while colour still becomes a property.
             LayoutNode* n = m.getLayout()->getChild(0);
             EXPECT_EQ(n->kind, LayoutNode::MeshNode);
             EXPECT_EQ(n->scale, vec3(1, 1, 1));
             EXPECT_EQ(n->getProperty("light"), nullptr);
             EXPECT_STREQ(n->getProperty("colour"), "red");
         }},
        {"a partial transform keeps defaults", R"(<layout><n position="5 6" orientation="0.5"/></layout>)",
         "2.0", "",
         [](Model& m) {
             // Missing components keep their defaults: position z stays 0, and a single
             // orientation value fills only the first component, leaving the other three at zero.
             LayoutNode* n = m.getLayout()->getChild(0);
             EXPECT_EQ(n->position, vec3(5, 6, 0));
             EXPECT_EQ(n->orientation, Quaternion(0.5f, 0, 0, 0));
         }},
        {"a bone without matrix drops its subtree",
         R"(<skeleton><bone name="a"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></bone>
            <bone name="b"><bone name="c"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></bone></bone></skeleton>)",
         "2.0", "LM Error: bone has no matrix\n",
         [](Model& m) {
             // Bone b has no matrix, so it is dropped together with its child c, even though c has
             // a matrix; only a remains.
             EXPECT_EQ(m.getSkeleton()->getBoneCount(), 1);
             EXPECT_EQ(m.getSkeleton()->getBoneIndex("c"), -1);
         }},
        {"old version without animations", R"(<mesh size="0"/>)", "1.5", "", [](Model&) {}},
        {"old version with animations", R"(<animation name="a"/><animation name="b"/>)", "1.5",
         "Warning: Old model version. Animations will be broken\n",
         [](Model& m) {
             // Version 1.5 prints its warning once even though there are two clips, and both clips
             // are still read; a clip with no rate attribute reads back a rate of 10 here.
             EXPECT_EQ(m.getAnimationCount(), 2);
             EXPECT_EQ(m.getAnimation(0)->getRate(), 10);
         }},
        {"skin without indices",
         R"(<mesh size="1"><skin size="1" weightspervertex="1"><group name="a"/><weights>1</weights></skin></mesh>)",
         "2.0", "Error: Skin data missing\n",
         [](Model& m) {
             // Without indices, no skin buffer is built, but the group read before that failure is
             // still counted.
             EXPECT_EQ(m.getMesh(0)->getSkinBuffer(), nullptr);
             // The next case shows that the group count comes from group elements, not from the
             // size attribute: size 3 with no children gives zero groups and no message.
             EXPECT_EQ(m.getMesh(0)->getSkinGroupCount(), 1);
         }},
        {"skin without children", R"(<mesh size="1"><skin size="3" weightspervertex="2"/></mesh>)", "2.0", "",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getSkinGroupCount(), 0); }},
        {"a skin group without bone",
         R"(<skeleton><bone name="root"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></bone></skeleton>
            <mesh size="1"><skin size="1" weightspervertex="1"><group name="tail"/><weights>1</weights>
            <indices>0</indices></skin></mesh>)",
         "2.0", "Error: No bone for skin tail\n",
         [](Model& m) { EXPECT_EQ(m.getSkinMap(0), std::vector<int32_t>{0}); }},
        {"morph targets",
         R"(<mesh size="2"><vertices>0 0 0 1 1 1</vertices><morph name="up" size="1"><indices>1</indices>
            <vertices>1 2 1</vertices><normals>0 1 0</normals></morph></mesh>)",
         "2.0", "",
         [](Model& m) {
             // Morph positions hold only the listed vertices, in order, so positions[1] is the y
             // of "1 2 1".
             ASSERT_EQ(m.getMesh(0)->getMorphTargetCount(), 1);
             EXPECT_EQ(m.getMesh(0)->getMorphTarget(0).name, "up");
             EXPECT_EQ(m.getMesh(0)->getMorphTarget(0).positions[1], 2);
         }},
    });
}

// Hostile files: each bad part is dropped with a message; nothing is read or written outside its
// buffer (AddressSanitizer watches).
TEST(ModelReader, MalformedPartsAreDropped) {
    // The identity matrix is reused by the deep-skeleton and short-matrix cases.
    const std::string identity = "<matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>";
    // As deep as the XML reader nests (512 levels).
    std::string deep = "<skeleton>";
    // Each of the 250 bones is nested inside the previous one and carries its own matrix, so none
    // is dropped for lacking one.
    for (int i = 0; i < 250; ++i) deep += "<bone name=\"b" + std::to_string(i) + "\">" + identity;
    for (int i = 0; i < 250; ++i) deep += "</bone>";
    deep += "</skeleton>";
    std::string deepLayout = "<layout>";
    // Only the outermost of the 500 nested nodes is a direct child of the layout.
    for (int i = 0; i < 500; ++i) deepLayout += "<n>";
    for (int i = 0; i < 500; ++i) deepLayout += "</n>";
    deepLayout += "</layout>";

    // In every case below, loading still succeeds: the bad part is left out and one line is
    // printed, and the check confirms what was discarded.
    runReaderCases({
        {"polygon index past the vertices", R"(<mesh size="3"><polygons size="1">0 1 3</polygons></mesh>)",
         "2.0", "Error: polygon index 3 out of range\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getIndexBuffer(), nullptr); }},
        {"polygon number past 16 bits", R"(<mesh size="3"><polygons size="1">0 1 65538</polygons></mesh>)",
         "2.0", "Error: mesh has incorrect number of 'polygons' values\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getIndexBuffer(), nullptr); }},
        {"negative polygon number", R"(<mesh size="3"><polygons size="1">0 -1 2</polygons></mesh>)", "2.0",
         "Error: mesh has incorrect number of 'polygons' values\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getIndexBuffer(), nullptr); }},
        {"short polygon list", R"(<mesh size="3"><polygons size="2">0 1 2 0 1</polygons></mesh>)", "2.0",
         "Error: mesh has incorrect number of 'polygons' values\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getIndexCount(), 0); }},
        {"enormous polygon count", R"(<mesh size="3"><polygons size="2000000000">0 1 2</polygons></mesh>)",
         "2.0", "Error: mesh has incorrect number of 'polygons' values\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getIndexCount(), 0); }},
        {"skin group past the groups",
         R"(<mesh size="2"><skin size="2" weightspervertex="1"><weights>1 1</weights><indices>1 2</indices></skin></mesh>)",
         "2.0", "Error: skin group 2 out of range\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getSkinBuffer(), nullptr); }},
        {"no weights per vertex",
         R"(<mesh size="1"><skin size="1" weightspervertex="0"><weights/><indices/></skin></mesh>)", "2.0",
         "Error: invalid skin size 1 or weights per vertex 0\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getSkinGroupCount(), 0); }},
        {"five weights per vertex",
         R"(<mesh size="1"><skin size="1" weightspervertex="5"><weights>1 0 0 0 0</weights><indices>0 0 0 0 0</indices></skin></mesh>)",
         "2.0", "Error: invalid skin size 1 or weights per vertex 5\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getSkinBuffer(), nullptr); }},
        {"enormous skin group count",
         R"(<mesh size="1"><skin size="2000000000" weightspervertex="1"><weights>1</weights><indices>0</indices></skin></mesh>)",
         "2.0", "Error: invalid skin size 2000000000 or weights per vertex 1\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getSkinGroupCount(), 0); }},
        {"short weights",
         R"(<mesh size="2"><skin size="1" weightspervertex="2"><weights>1 0 1</weights><indices>0 0 0 0</indices></skin></mesh>)",
         "2.0", "Error: mesh has incorrect number of 'weights' values\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getSkinBuffer(), nullptr); }},
        {"negative vertex count", R"(<mesh size="-5"><vertices>1 2 3</vertices></mesh>)", "2.0",
         "Error: mesh has invalid size -5\n", [](Model& m) { EXPECT_EQ(m.getMesh(0)->getVertexCount(), 0); }},
        {"enormous vertex count", R"(<mesh size="2000000000"><vertices>1 2 3</vertices><normals/></mesh>)",
         "2.0", "Error: mesh has invalid size 2000000000\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getVertexCount(), 0); }},
        {"large count without the text to back it",
         R"(<mesh size="200000"><vertices>1 2 3</vertices></mesh>)", "2.0",
         "Error: mesh has invalid size 200000\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getVertexCount(), 0); }},
        {"morph index past the vertices",
         R"(<mesh size="1"><vertices>0 0 0</vertices><morph size="1"><indices>4</indices><vertices>1 1 1</vertices>
            <normals>0 1 0</normals></morph></mesh>)",
         "2.0", "Error: morph index 4 out of range\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getMorphTargetCount(), 0); }},
        {"negative morph size", R"(<mesh size="1"><morph size="-2"><indices/></morph></mesh>)", "2.0",
         "Error: mesh has incorrect number of 'indices' values\n",
         [](Model& m) { EXPECT_EQ(m.getMesh(0)->getMorphTargetCount(), 0); }},
        {"short matrix",
         R"(<skeleton><bone name="a"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0</matrix><bone name="b">)" +
             identity + "</bone></bone></skeleton>",
         "2.0", "LM Error: bone matrix is incomplete\n",
         [](Model& m) { EXPECT_EQ(m.getSkeleton()->getBoneCount(), 0); }},
        {"deep bone nesting", deep, "2.0", "",
         [](Model& m) {
             // All 250 nested bones are kept; since indices follow document order, each bone's
             // parent is the index just before it.
             ASSERT_EQ(m.getSkeleton()->getBoneCount(), 250);
             EXPECT_EQ(m.getSkeleton()->getBone(249)->getParentIndex(), 248);
         }},
        {"deep layout nesting", deepLayout, "2.0", "",
         [](Model& m) { EXPECT_EQ(m.getLayout()->getChildCount(), 1); }},
        {"keys with short values keep neutral components",
         R"(<animation><keyset target="a"><rotation><k frame="-3" value="0.5"/></rotation><scale><k value="2"/></scale>
            </keyset></animation>)",
         "2.0", "",
         [](Model& m) {
             // The key elements here are named "k" and the scale key has no frame, yet both keys
             // are still read.
             const Keyset& k = m.getAnimation(0)->getKeyset(0);
             // A negative frame is kept as given.
             EXPECT_EQ(k.rotations[0].frame, -3);
             EXPECT_EQ(k.rotations[0].value, Quaternion(0.5f, 0, 0, 0));
             // Missing scale components default to 1, while missing rotation components default to
             // 0, so "2" becomes (2 1 1).
             EXPECT_EQ(k.scales[0].value, vec3(2, 1, 1));
         }},
    });
}

// Each row gives the text, the number of values asked for, and how many of them readFloats and
// readShorts parse; parsing stops at the first token that fails, and never goes past the count
// asked for.
TEST(ModelReader, NumberLists) {
    const struct {
        const char* text;
        int count;
        int floats;
        int shorts;
    } cases[] = {{"1 2 3", 3, 3, 3}, {"  1\n2\r\n3 ", 3, 3, 3}, {"1 2 x 4", 4, 2, 2},
                 {"1.5 2", 2, 2, 1}, {"65535 65536", 2, 2, 1},  {"+7 -1", 2, 2, 1},
                 {"", 3, 0, 0},      {"1 2 3", 2, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float f[8];
        uint16_t s[8];
        EXPECT_EQ(ModelReader::readFloats(c.text, c.count, f), c.floats);
        EXPECT_EQ(ModelReader::readShorts(c.text, c.count, s), c.shorts);
    }
    // Null text returns 0, and the null output buffer is never written to.
    EXPECT_EQ(ModelReader::readFloats(nullptr, 3, nullptr), 0);
    float f[2];
    // Exponents and a leading decimal point are accepted: "-2.5e1" is -25.
    ModelReader::readFloats("-2.5e1 .25", 2, f);
    EXPECT_EQ(f[0], -25);
    EXPECT_EQ(f[1], 0.25f);
}
