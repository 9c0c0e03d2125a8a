// The shader part, shader, material and model loaders on a real context, through the managers of
// resources over a data folder: names and what they load, reloading, long names and every
// loader message.
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/hardwarebuffer.h"
#include "lumtar/render/material.h"
#include "lumtar/render/shader.h"
#include "lumtar/resource/resources.h"
#include "support/capture.h"
#include "support/glcontext.h"
#include "support/resourcefolder.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace lumtar;

namespace {

using Files = test::ResourceFolder::Files;

const char* const quadVert =
    "#version 330\nin vec3 vertex;\nvoid main() { gl_Position = vec4(vertex, 1.0); }\n";
// With BLUR defined the fragment writes BLUR, and without it 1.0. This lets a part's defines
// change what it compiles to.
const char* const postFrag = "#version 330\nout vec4 buf0;\n"
                             "#ifdef BLUR\nvoid main() { buf0 = vec4(BLUR); }\n"
                             "#else\nvoid main() { buf0 = vec4(1.0); }\n#endif\n";
const char* const objectGlsl =
    "#version 330\n"
    "#pragma vertex_shader\n"
    "in vec3 vertex;\nvoid main() { gl_Position = vec4(vertex * float(SKINNED), 1.0); }\n"
    "#pragma fragment_shader\n"
    "out vec4 buf0;\nvoid main() { buf0 = vec4(1.0); }\n";

// The folder helper supplies index, resources and folder. Teardown indexes an empty set of files.
struct Loaders : ::testing::Test, test::ResourceFolder {
    void SetUp() override { LUMTAR_REQUIRE_GL(); }
    void TearDown() override { index({}); }

    // New resources over a folder of the shader files and these.
    void indexShaders(const Files& more = {}) {
        // common.glsl has the same content as object.glsl under another name. This lets a case
        // read the file under a name that no part is stored for.
        Files files = {{"quad.vert", quadVert},
                       {"post.frag", postFrag},
                       {"object.glsl", objectGlsl},
                       {"common.glsl", objectGlsl}};
        // Extra files go after the four shader files, in the order given.
        files.insert(files.end(), more.begin(), more.end());
        index(files);
    }
};

std::vector<int> stagesOf(const Shader& shader) {
    std::vector<int> stages;
    for (const ShaderPart* part : shader.getParts()) stages.push_back(part->getStage());
    return stages;
}

std::vector<std::vector<std::string>> definesOf(const Shader& shader) {
    std::vector<std::vector<std::string>> defines;
    for (const ShaderPart* part : shader.getParts()) defines.push_back(part->getDefines());
    return defines;
}

// Only entries whose resource is live are counted, and the names are sorted, so the comparison
// does not depend on the manager's order.
std::vector<std::string> namesOf(const ResourceManager<ShaderPart>& parts) {
    std::vector<std::string> names;
    for (const auto& pair : parts)
        if (pair.value->resource) names.emplace_back(pair.key);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(Loaders, ShaderNames) {
    struct Case {
        const char* name;
        // These are fetched from the parts manager before the shader, so the shader can find them
        // stored.
        std::vector<const char*> stored; // parts got before the shader
        bool made;
        std::vector<int> stages;
        std::vector<std::vector<std::string>> defines;
        std::vector<std::string> parts; // the parts manager's live names afterwards
        int held;                       // the shader's parts that the manager holds
        const char* messages;
    } cases[] = {
        {"quad.vert,post.frag", {}, true, {0, 1}, {{}, {}}, {"post.frag", "quad.vert"}, 2, ""},
        {"quad.vert,post.frag|BLUR 1",
         {},
         true,
         {0, 1},
         {{}, {"BLUR 1"}},
         {"post.frag|BLUR 1", "quad.vert"},
         2,
         ""},
        {"quad.vert,post.frag|BLUR 1",
         {"post.frag"},
         true,
         {0, 1},
         {{}, {"BLUR 1"}},
         {"post.frag", "post.frag|BLUR 1", "quad.vert"},
         2,
         ""},
        {"VS:common.glsl|SKINNED 1,FS:common.glsl",
         {},
         true,
         {0, 1},
         {{"SKINNED 1"}, {}},
         {"FS:common.glsl", "VS:common.glsl|SKINNED 1"},
         2,
         ""},
        // One file read once for both stages; the parts belong to the shader, not the manager.
        {"object.glsl|SKINNED 2", {}, true, {0, 1}, {{"SKINNED 2"}, {"SKINNED 2"}}, {}, 0, ""},
        {"object.glsl|SKINNED=3",
         {"VS:object.glsl|SKINNED=3", "FS:object.glsl|SKINNED=3"},
         true,
         {0, 1},
         {{"SKINNED=3"}, {"SKINNED=3"}},
         {"FS:object.glsl|SKINNED=3", "VS:object.glsl|SKINNED=3"},
         2,
         ""},
        {"quad.vert,common.glsl,,XS:post.frag",
         {},
         true,
         {0},
         {{}},
         {"quad.vert"},
         1,
         "Error: Could not determine type of shader part 'common.glsl'\n"
         "Error: Missing shader file: 'XS:post.frag'\n"},
        {"quad.vert,gone.frag",
         {},
         true,
         {0},
         {{}},
         {"quad.vert"},
         1,
         "Error: Missing shader file: 'gone.frag'\n"},
        {"gone.glsl|SKINNED 1", {}, false, {}, {}, {}, 0, "Failed to create shader gone.glsl\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(c.stored.empty() ? "" : " with stored parts"));
        // Each case re-indexes the folder, so parts stored by one case are not seen by the next.
        indexShaders();
        for (const char* part : c.stored) ASSERT_NE(resources->shaderParts.get(part), nullptr);
        test::CaptureStdout capture;
        Shader* shader = resources->shaders.get(c.name);
        // Only two-stage shaders are linked, and inside the capture, so any link messages would
        // land in the compared output.
        if (shader && c.stages.size() == 2) shader->link();
        EXPECT_EQ(capture.stop(), c.messages);
        ASSERT_EQ(shader != nullptr, c.made);
        EXPECT_EQ(namesOf(resources->shaderParts), c.parts);
        if (!shader) continue;
        EXPECT_EQ(stagesOf(*shader), c.stages);
        EXPECT_EQ(definesOf(*shader), c.defines);
        int held = 0;
        // This counts the parts the manager names. Parts made directly from a file for the shader
        // have no name there.
        for (const ShaderPart* part : shader->getParts())
            held += resources->shaderParts.getName(part) != nullptr;
        EXPECT_EQ(held, c.held);
        // Linked only by its first user (here, above), with the engine's attributes bound.
        if (c.stages.size() == 2) {
            EXPECT_TRUE(shader->isLinked());
            EXPECT_EQ(shader->getAttributeLocation("vertex"), 0);
        } else {
            EXPECT_FALSE(shader->isLinked());
        }
    }
}

TEST_F(Loaders, ShaderPartsFromStoredFilesShareTheirSource) {
    indexShaders();
    ShaderPart* stored = resources->shaderParts.get("post.frag");
    // The define variant is a separate entry, yet it is expected to take its source from the
    // stored "post.frag".
    ShaderPart* blurred = resources->shaderParts.get("post.frag|BLUR 0.5");
    ASSERT_NE(blurred, nullptr);
    EXPECT_EQ(blurred->getSource(), stored->getSource());
    EXPECT_EQ(blurred->getDefines(), (std::vector<std::string>{"BLUR 0.5"}));
    // The stored part's stage wins over the name's.
    ShaderPart* asVertex = resources->shaderParts.get("VS:post.frag|BLUR 1");
    EXPECT_EQ(asVertex->getStage(), ShaderPart::Fragment);
    EXPECT_EQ(resources->shaderParts.getEntry("post.frag")->count, 2);

    // A part with defines and no stored part reads the file.
    ShaderPart* read = resources->shaderParts.get("VS:common.glsl|SKINNED 1");
    EXPECT_EQ(read->getStage(), ShaderPart::Vertex);
    EXPECT_STREQ(read->getSource(), objectGlsl);
}

TEST_F(Loaders, ShadersReloadWhatTheirStoredPartsRead) {
    indexShaders();
    Shader* shader = resources->shaders.get("quad.vert,post.frag");
    ASSERT_TRUE(shader->link());
    shader->bind();
    const GLuint program = shader->getProgram();
    const std::string blurred = std::string("#define BLUR 0.25\n") + postFrag;
    // The file now starts with a define, so the reloaded source can be told apart from the first.
    folder->write("post.frag", blurred);
    EXPECT_TRUE(resources->shaders.reload("quad.vert,post.frag"));
    EXPECT_EQ(resources->shaders.find("quad.vert,post.frag"), shader);
    EXPECT_STREQ(shader->getParts()[1]->getSource(), blurred.c_str());
    EXPECT_TRUE(shader->isLinked());
    // Reloading relinks into a new program. The test expects no shader to be current afterwards
    // and "vertex" to keep location 0.
    EXPECT_NE(shader->getProgram(), program);
    EXPECT_EQ(Shader::current, nullptr); // the next bind makes the new program current
    EXPECT_EQ(shader->getAttributeLocation("vertex"), 0);

    // Parts made from a file are not stored, so nothing reloads.
    Shader* object = resources->shaders.get("object.glsl|SKINNED 2");
    EXPECT_FALSE(resources->shaders.reload("object.glsl|SKINNED 2"));
    EXPECT_EQ(object->getParts().size(), 2u);

    // A part whose file went stays as it was.
    std::filesystem::remove(folder->file("post.frag"));
    test::CaptureStdout capture;
    EXPECT_FALSE(resources->shaderParts.reload("post.frag"));
    EXPECT_EQ(capture.stop(), "Error: Missing shader file: 'post.frag'\n");
    EXPECT_STREQ(shader->getParts()[1]->getSource(), blurred.c_str());
}

TEST_F(Loaders, LongNamesAreNeverCut) {
    // A file whose name is what a part name longer than a file name may be would be cut to.
    const std::string file = std::string(250, 'a') + ".frag";
    // 250 'a' characters plus ".frag" is 255. longFile adds 45 more characters, making 300, and
    // its first 255 characters are exactly this existing file's name.
    ASSERT_EQ(file.size(), 255u);
    indexShaders({{file, postFrag}});
    const std::string longFile = file + std::string(45, 'b');
    test::CaptureStdout capture;
    EXPECT_EQ(resources->shaderParts.get((longFile + "|BLUR 1").c_str()), nullptr);
    // Each take returns only the output since the previous one, so each message is checked against
    // the call that printed it.
    EXPECT_EQ(capture.take(), "Error: Missing shader file: '" + longFile + "'\n");
    EXPECT_NE(resources->shaderParts.get((file + "|BLUR 1").c_str()), nullptr);

    EXPECT_EQ(resources->shaders.get((longFile + "|A 1").c_str()), nullptr);
    EXPECT_EQ(capture.take(), "Failed to create shader " + longFile + "\n");

    // A shader name too long for its "VS:" and "FS:" parts reads its file, never the parts
    // stored under the names the long one would be cut to.
    const std::string longName = "object.glsl|SKINNED 1;" + std::string(250, 'X');
    // Parts are stored under "VS:" and "FS:" followed by the first 252 characters of the long
    // name, 255 characters in all. These are the names the long name would be cut to, and they
    // hold the vertex-only source.
    for (const char* stage : {"VS:", "FS:"})
        resources->shaderParts.add((stage + longName.substr(0, 252)).c_str(), new ShaderPart(0, quadVert),
                                   nullptr, 1);
    Shader* shader = resources->shaders.get(longName.c_str());
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(definesOf(*shader)[0].size(), 2u);
    EXPECT_STREQ(shader->getParts()[0]->getSource(), objectGlsl);
    EXPECT_EQ(capture.stop(), "");
}

TEST_F(Loaders, ShaderMessages) {
    indexShaders({{"lonely.glsl", quadVert}});
    struct Case {
        const char* part; // a shader part name, or null
        const char* shader;
        const char* messages;
    } cases[] = {
        {"lonely", nullptr, "Error: Could not determine type of shader part 'lonely'\n"},
        {"gone.vs", nullptr, "Error: Missing shader file: 'gone.vs'\n"},
        {"VS:lonely.glsl", "lonely.glsl", "Failed to create shader lonely.glsl\n"},
        {nullptr, "gone", "Failed to create shader gone\n"},
    };
    for (const Case& c : cases) {
        test::CaptureStdout capture;
        if (c.part) resources->shaderParts.get(c.part);
        if (c.shader) {
            EXPECT_EQ(resources->shaders.get(c.shader), nullptr);
        }
        EXPECT_EQ(capture.stop(), c.messages) << (c.part ? c.part : c.shader);
    }
}

TEST_F(Loaders, ModelsAndTheirMaterials) {
    // The material's full name, "m.lm:" plus 123 characters, is 128 characters long. The test
    // expects it to fail with a message rather than be stored under a shortened name, which is why
    // only two materials exist.
    const std::string longMaterial(123, 'w');
    index(
        {{"m.lm",
          "<model version='2.0'><material name='wall'><state cull='none'/></material><material name='roof'/>"
          "<material name='" +
              longMaterial +
              "'/><mesh name='box' size='3'><material name='wall'/><vertices>0 0 0 1 0 0 0 2 3</vertices>"
              "<polygons size='1'>0 1 2</polygons></mesh></model>"},
         {"bad.lm", "<scene><material name='a'/><material name='b'/></scene>"}});
    test::CaptureStdout capture;
    Model* model = resources->models.get("m.lm");
    EXPECT_EQ(capture.take(), "Failed to load m.lm:" + longMaterial + "\nLoaded m.lm\n");
    ASSERT_NE(model, nullptr);
    Material* wall = resources->materials.find("m.lm:wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->getPass(0)->state.cull, PassState::CullNone);
    EXPECT_NE(resources->materials.find("m.lm:roof"), nullptr);
    EXPECT_EQ(resources->materials.size(), 2u); // nothing under a shortened name
    Mesh* mesh = model->getMesh(0);
    EXPECT_TRUE(mesh->getVertexBuffer()->isCreated());
    EXPECT_TRUE(mesh->getIndexBuffer()->isCreated());
    // The three vertices are (0,0,0), (1,0,0) and (0,2,3), so the bounds' maximum is the
    // component-wise maximum (1,2,3).
    EXPECT_EQ(mesh->getBounds().max, vec3(1, 2, 3));

    // A file that is no model fails, and its materials stay stored.
    EXPECT_EQ(resources->models.get("bad.lm"), nullptr);
    // The second request for bad.lm prints nothing more, since the expected output has one failure
    // line for it.
    EXPECT_EQ(resources->models.get("bad.lm"), nullptr);
    EXPECT_EQ(resources->models.get("nope.lm"), nullptr);
    EXPECT_EQ(capture.stop(), "Failed to load bad.lm\nModelLoader: File not found nope.lm\n");
    EXPECT_NE(resources->materials.find("bad.lm:a"), nullptr);
    EXPECT_NE(resources->materials.find("bad.lm:b"), nullptr);
}

TEST_F(Loaders, MaterialFiles) {
    index({{"stone.mat", "<material><state cull='front'/></material>"},
           {"set.mat", "<r><shared name='light'/><material name='brick'/><material name='tile'/></r>"},
           {"nomaterial.mat", "<r><shared name='fog'/><material/></r>"},
           {"shared.mat", "<r><shared name='mist'/></r>"}});
    test::CaptureStdout capture;
    Material* stone = resources->materials.get("stone.mat");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->getPass(0)->state.cull, PassState::CullFront);

    // A resource file stands for its first material, one entry under both names.
    Material* brick = resources->materials.get("set.mat");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(resources->materials.find("brick"), brick);
    EXPECT_EQ(resources->materials.getEntry("brick"), resources->materials.getEntry("set.mat"));
    EXPECT_NE(resources->materials.find("tile"), nullptr);
    EXPECT_NE(resources->sharedVariables.find("light"), nullptr);
    EXPECT_EQ(capture.take(), "");

    // One without a named first material gives none, but its other elements are stored.
    EXPECT_EQ(resources->materials.get("nomaterial.mat"), nullptr);
    EXPECT_EQ(resources->materials.get("shared.mat"), nullptr);
    EXPECT_EQ(resources->materials.get("nope.mat"), nullptr);
    EXPECT_EQ(capture.stop(), "Warning: Unnamed material in \nMaterialLoader: File not found nope.mat\n");
    EXPECT_NE(resources->sharedVariables.find("fog"), nullptr);
    EXPECT_NE(resources->sharedVariables.find("mist"), nullptr);
}
