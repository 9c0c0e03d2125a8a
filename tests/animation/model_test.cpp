// Models: mesh records, materials, skin maps, clips, the skinned copy, and model extensions.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationstate.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/animation/skeleton.h"
#include "lumtar/core/xml.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace lumtar;

namespace {

// Each mesh gets one weight per vertex and its groups named in order. A null name is passed
// through as given.
Mesh* skinnedMesh(std::initializer_list<const char*> groups) {
    Mesh* mesh = new Mesh();
    mesh->setSkinGroups(int(groups.size()), 1);
    int g = 0;
    for (const char* name : groups) mesh->setSkinGroupName(g++, name);
    return mesh;
}

Skeleton* chain(std::initializer_list<const char*> names) {
    auto* skeleton = new Skeleton();
    Bone* parent = nullptr;
    // Each bone is the child of the one before, so bone indices follow the order of the names.
    for (const char* name : names) parent = skeleton->addBone(parent, name);
    skeleton->createRestPose();
    return skeleton;
}

} // namespace

TEST(Model, MeshRecordsByNameAndIndex) {
    Model model;
    Mesh* a = new Mesh();
    Mesh* b = new Mesh();
    Mesh* c = new Mesh();
    // An empty name is stored as no name, so index 0 reports a null name and lookups by "" or null
    // find nothing.
    EXPECT_EQ(model.addMesh("", a, ""), 0);
    EXPECT_EQ(model.addMesh("b", b, "stone"), 1);
    EXPECT_EQ(model.addMesh("c", c), 2);
    EXPECT_EQ(model.getMeshName(0), nullptr);
    EXPECT_EQ(model.getMeshIndex(""), -1);
    EXPECT_EQ(model.getMeshIndex(nullptr), -1);
    EXPECT_EQ(model.findMesh("c"), c);
    EXPECT_STREQ(model.getMeshName(b), "b");
    // Missing materials, missing meshes and addMesh without a material all report "".
    EXPECT_STREQ(model.getMaterialName(0), "");
    EXPECT_STREQ(model.getMaterialName("b"), "stone");
    EXPECT_STREQ(model.getMaterialName("nothing"), "");
    EXPECT_STREQ(model.getMaterialName(c), "");
    model.setMaterial("metal");
    EXPECT_STREQ(model.getMaterialName(a), "metal");

    // Removing index 0 moves the later meshes down one place. Removing an unknown name leaves the
    // count as it was.
    model.removeMesh(0);
    ASSERT_EQ(model.getMeshCount(), 2);
    EXPECT_EQ(model.getMesh(0), b);
    EXPECT_EQ(model.getMesh(1), c);
    model.removeMesh("nothing");
    model.removeMesh(c);
    EXPECT_EQ(model.getMeshCount(), 1);
}

// A mesh a drawable still holds outlives the model that loaded it.
TEST(Model, MeshesHeldElsewhereOutliveTheModel) {
    Mesh* kept = new Mesh();
    {
        Model model;
        model.addMesh("kept", kept);
        // The model holds one reference, and this extra one keeps the mesh alive once the model is
        // gone.
        kept->addReference();
    }
    EXPECT_EQ(kept->getReferenceCount(), 1);
    EXPECT_EQ(kept->release(), 0);
}

TEST(Model, SkinMapsDoNotDependOnTheOrderOfSkeletonAndMeshes) {
    Model before, after;
    before.setSkeleton(chain({"hip", "knee", "foot"}));
    test::CaptureStdout capture;
    // Groups foot, hip, tail and null map to bones 2, 0, 0, 0. Names without a bone print an error
    // and take bone 0, and a null name prints as empty.
    before.addMesh("leg", skinnedMesh({"foot", "hip", "tail", nullptr}));
    after.addMesh("leg", skinnedMesh({"foot", "hip", "tail", nullptr}));
    after.addMesh("plain", new Mesh());
    EXPECT_TRUE(after.getSkinMap(0).empty()) << "no skeleton yet";
    after.setSkeleton(chain({"hip", "knee", "foot"}));
    // The same two errors come once from before when the mesh is added and once from after when
    // the skeleton arrives.
    EXPECT_EQ(capture.stop(), "Error: No bone for skin tail\nError: No bone for skin \n"
                              "Error: No bone for skin tail\nError: No bone for skin \n");
    EXPECT_EQ(before.getSkinMap(0), (std::vector<int32_t>{2, 0, 0, 0}));
    EXPECT_EQ(after.getSkinMap(0), before.getSkinMap(0));
    EXPECT_TRUE(after.getSkinMap(1).empty()) << "a mesh without skin groups";
}

TEST(Model, AnimationsByIndexAndName) {
    Model model;
    auto* walk = new Animation();
    walk->setName("Walk");
    model.addAnimation(walk);
    EXPECT_EQ(model.getAnimation(0), walk);
    EXPECT_EQ(model.getAnimation(1), nullptr);
    EXPECT_EQ(model.getAnimation(-1), nullptr);
    EXPECT_EQ(model.getAnimation("Walk"), walk);
    // Name lookup is case-sensitive.
    EXPECT_EQ(model.getAnimation("walk"), nullptr);
}

// The skinned copy is the model's own mesh "skinned", also when the file had a second mesh.
TEST(Model, SkinnedCopyNeverOverwritesAFileMesh) {
    const char* file = R"(<model>
      <mesh name="body" size="2"><vertices>0 0 0 0 1 0</vertices>
        <skin size="1" weightspervertex="1"><group name="root"/><weights>1 1</weights><indices>0 0</indices></skin>
      </mesh>
      <mesh name="hat" size="2"><vertices>7 7 7 7 7 7</vertices></mesh>
      <skeleton><bone name="root"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></bone></skeleton>
    </model>)";
    std::unique_ptr<Model> model(ModelReader::loadData(file));
    ASSERT_TRUE(model);
    // Without an animation state nothing is skinned and no mesh is added.
    model->updateSkinnedMesh();
    EXPECT_EQ(model->getMeshCount(), 2) << "nothing to do without an animation state";
    model->setAnimationState(new AnimationState(model->getSkeleton()));
    model->getSkeleton()->getBone(0)->setPosition({5, 0, 0});
    model->getSkeleton()->update();
    model->updateSkinnedMesh();
    // The second update reuses the skinned mesh instead of adding a fourth.
    model->updateSkinnedMesh();
    ASSERT_EQ(model->getMeshCount(), 3);
    EXPECT_EQ(model->getMesh(1)->getVertexPosition(0)[0], 7) << "the file's second mesh is untouched";
    Mesh* skinned = model->findMesh("skinned");
    ASSERT_NE(skinned, nullptr);
    // The root moved 5 along x, so vertex (0,1,0) becomes (5,1,0).
    EXPECT_EQ(skinned->getVertexPosition(1)[0], 5);
    EXPECT_EQ(skinned->getVertexPosition(1)[1], 1);
    EXPECT_EQ(model->getMesh(0)->getVertexPosition(1)[0], 0) << "the source mesh keeps its rest shape";
}

namespace {

struct TestExtension : ModelExtension {
    static constexpr int32_t Type = 77;
    int32_t getType() const override { return Type; }
    std::string text;
};

// Returning null for a missing or empty text attribute means that element adds no extension.
ModelExtension* makeTestExtension(const XMLElement& e) {
    const char* text = e.attribute("text", "");
    if (!text || !*text) return nullptr;
    auto* extension = new TestExtension();
    extension->text = text;
    return extension;
}

} // namespace

TEST(Model, RegisteredElementsBecomeExtensions) {
    registerModelExtension("testextension", makeTestExtension);
    std::unique_ptr<Model> model(
        ModelReader::loadData("<model><testextension text='a'/><testextension/><testextension "
                              "text='b'/><other text='c'/></model>"));
    // Elements without text and unregistered elements such as "other" add nothing, which leaves
    // two.
    ASSERT_EQ(model->getExtensionCount(), 2);
    // findExtension returns the first extension of the type, the one with text "a".
    auto* first = static_cast<TestExtension*>(model->findExtension(TestExtension::Type));
    EXPECT_EQ(first->text, "a");
    EXPECT_EQ(static_cast<TestExtension*>(model->getExtension(1))->text, "b");
    EXPECT_EQ(model->findExtension(AnimationBankExtension::Type), nullptr);
}

TEST(Model, AnimationPropertiesFromTheAnimationElement) {
    const std::string longName(70, 'n');
    const struct {
        std::string xml;
        std::string name;
        int32_t type;
    } cases[] = {
        {"<animation name='Walk'><properties type='move'/></animation>", "Walk",
         AnimationPropertyExtension::Move},
        {"<animation name='Stand'><properties type='idle'/></animation>", "Stand",
         AnimationPropertyExtension::Idle},
        {"<animation name='Run'><properties type='Move'/></animation>", "Run",
         AnimationPropertyExtension::None},
        {"<animation><properties/></animation>", "", AnimationPropertyExtension::None},
        {"<animation name='" + longName + "'/>", longName.substr(0, 63), AnimationPropertyExtension::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        XMLElement element = XMLElement::parse(c.xml.c_str());
        std::unique_ptr<ModelExtension> made(AnimationPropertyExtension::create(element));
        ASSERT_EQ(made->getType(), AnimationPropertyExtension::Type);
        auto* property = static_cast<AnimationPropertyExtension*>(made.get());
        EXPECT_EQ(std::string(property->name), c.name);
        EXPECT_EQ(property->type, c.type);
    }
}
