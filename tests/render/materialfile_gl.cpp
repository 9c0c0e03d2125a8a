// Materials read from resource files on a real context: schemes, extension, blend and state
// elements, textures and shaders, shared variable sets, and the messages of what is missing.
#include "lumtar/render/materialfile.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/xml.h"
#include "lumtar/render/compositorbuffers.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"
#include "support/capture.h"
#include "support/glcontext.h"
#include "support/resourcefolder.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace lumtar;

namespace {

using Files = test::ResourceFolder::Files;
using Record = BlendState::BufferBlend;

const char* const litShader = "#version 330\n"
                              "#pragma vertex_shader\n"
                              "in vec3 vertex;\nuniform float f;\nuniform float time;\n"
                              "void main() { gl_Position = vec4(vertex * f * time, 1.0); }\n"
                              "#pragma fragment_shader\n"
                              "uniform sampler2D tex;\nout vec4 buf0;\n"
                              "void main() { buf0 = texture(tex, vec2(0.5)); }\n";

// Resources over a data folder of the files and the shader lit.glsl.
struct MaterialFiles : ::testing::Test, test::ResourceFolder {
    void SetUp() override { LUMTAR_REQUIRE_GL(); }
    // TearDown indexes an empty list, the one case in which index adds no lit.glsl.
    void TearDown() override { index({}); }

    void index(Files files) {
        // Any non-empty list gets lit.glsl added, so cases can name the shader without listing it.
        if (!files.empty()) files.emplace_back("lit.glsl", litShader);
        ResourceFolder::index(files);
    }

    // Indexes the files in new resources, reads main.xml and returns what that printed.
    std::string read(const Files& files) {
        index(files);
        test::CaptureStdout capture;
        // Only what loading prints is captured; indexing happens before the capture starts.
        resources->loadResourceFile("main.xml");
        return capture.stop();
    }

    // Each successful find is paired with a release, the same pattern used for the shared set
    // further down; a missing name gives null.
    Material* material(const char* name) {
        Material* found = resources->materials.find(name);
        if (found) resources->materials.release(found);
        return found;
    }
};

// Lists the scheme names of the passes in pass order; the first pass of each material read here
// shows as default.
std::vector<std::string> schemesOf(const Material& material) {
    std::vector<std::string> schemes;
    for (int i = 0; i < material.getPassCount(); ++i) schemes.push_back(material.getPass(i)->getScheme());
    return schemes;
}

} // namespace

// Each case indexes a fresh main.xml holding its text inside a resources root. It compares
// everything printed with its messages exactly, an empty string meaning no message, and then runs
// its checks.
TEST_F(MaterialFiles, ReadsMaterialTexts) {
    struct Case {
        const char* name;
        const char* main; // the children of main.xml's root
        const char* messages;
        std::function<void(MaterialFiles&)> check;
    } cases[] = {
        {"two schemes copy pass 0 as filled so far",
         "<material name='m'><shader file='lit.glsl'/><texture name='tex' file='#ff0000'/><state "
         "cull='none'/>"
         "<scheme name='shadow'><state cull='front'/></scheme><scheme name='glow'><blend "
         "mode='add'/></scheme>"
         "<variable name='f' type='float' value='2'/><variable name='time' type='auto' "
         "value='time'/></material>",
         "",
         [](MaterialFiles& t) {
             // All three passes share pass 0's shader and carry tex and f, although f is declared
             // after the schemes. Each scheme's own state and blend reach only its pass: shadow
             // culls front and does not blend, while glow keeps cull none and adds.
             Material& m = *t.material("m");
             EXPECT_EQ(schemesOf(m), (std::vector<std::string>{"default", "shadow", "glow"}));
             for (int i = 0; i < 3; ++i) {
                 const Pass& pass = *m.getPass(i);
                 EXPECT_EQ(pass.getShader(), m.getPass(0)->getShader());
                 EXPECT_TRUE(pass.isShaderLinked());
                 EXPECT_FALSE(pass.needsCompiling());
                 EXPECT_NE(pass.getTexture("tex"), nullptr);
                 EXPECT_EQ(pass.getVariables().getElementCount("f"), 1);
             }
             EXPECT_EQ(m.getPass(0)->state.cull, PassState::CullNone);
             EXPECT_EQ(m.getPass(1)->state.cull, PassState::CullFront);
             EXPECT_EQ(m.getPass(2)->state.cull, PassState::CullNone);
             EXPECT_EQ(m.getPass(1)->blend.mode, BlendState::Off);
             EXPECT_EQ(m.getPass(2)->blend, BlendState(BlendAdd));
         }},
        {"a scheme of an empty material or of another material's pass",
         "<material name='base'><state cull='front' depth='equal'/></material>"
         "<material name='m'><state cull='none'/><scheme name='plain' material=''/>"
         "<scheme name='borrowed' material='base'><state depth='less'/></scheme></material>",
         "",
         [](MaterialFiles& t) {
             // material='' starts the scheme from a default pass, and material='base' starts it
             // from base's pass. Its own state element then replaces the whole state, so cull
             // returns to back instead of base's front.
             Material& m = *t.material("m");
             EXPECT_EQ(schemesOf(m), (std::vector<std::string>{"default", "plain", "borrowed"}));
             EXPECT_EQ(m.getPass(1)->state, PassState());
             EXPECT_EQ(m.getPass(2)->state.depth, PassState::DepthLess);
             EXPECT_EQ(m.getPass(2)->state.cull, PassState::CullBack); // replaced by its own state
         }},
        {"an empty material", "<material name='e'/>", "",
         [](MaterialFiles& t) {
             // Even an empty element yields one default pass with no shader and default states.
             Material& m = *t.material("e");
             EXPECT_EQ(schemesOf(m), (std::vector<std::string>{"default"}));
             EXPECT_EQ(m.getPass(0)->getShader(), nullptr);
             EXPECT_EQ(m.getPass(0)->state, PassState());
             EXPECT_EQ(m.getPass(0)->blend, BlendState());
         }},
        {"extending a blending material without a blend",
         "<material name='glass'><shader file='lit.glsl'/><blend mode='alpha'/><state cull='none'/>"
         "<scheme name='shadow'/></material>"
         "<material name='frosted' extend='glass'><variable name='f' type='float' value='2'/></material>",
         "",
         [](MaterialFiles& t) {
             // Extending copies glass's shader, state and schemes but not its blend, and the
             // variable frosted declares stays out of glass.
             Material& glass = *t.material("glass");
             Material& frosted = *t.material("frosted");
             EXPECT_EQ(glass.getPass(0)->blend, BlendState(BlendAlpha));
             EXPECT_EQ(frosted.getPass(0)->blend, BlendState());
             EXPECT_EQ(frosted.getPass(0)->state.cull, PassState::CullNone);
             EXPECT_EQ(frosted.getPass(0)->getShader(), glass.getPass(0)->getShader());
             EXPECT_EQ(schemesOf(frosted), (std::vector<std::string>{"default", "shadow"}));
             // A scheme reads its own blend too: copied from a blending pass without one, it does not blend.
             EXPECT_EQ(glass.getPass(1)->blend, BlendState());
             EXPECT_EQ(frosted.getPass(0)->getVariables().getElementCount("f"), 1);
             EXPECT_EQ(glass.getPass(0)->getVariables().getElementCount("f"), 0);
         }},
        {"blend per buffer",
         "<material name='m'><blend buffer='0' mode='alpha'/><blend buffer='1' src='ONE' dst='ZERO'/>"
         "<blend buffer='0' mode='add' alpha='multiply'/></material>",
         "",
         [](MaterialFiles& t) {
             // The second buffer 0 element replaces that record in place, keeping the order 0, 1.
             // Add gives ONE, ONE for colour and multiply gives DST_COLOR, ZERO for alpha.
             const BlendState& blend = t.material("m")->getPass(0)->blend;
             EXPECT_EQ(blend.mode, BlendState::PerBuffer);
             EXPECT_EQ(blend.records, (std::vector<Record>{{0, GL_ONE, GL_ONE, GL_DST_COLOR, GL_ZERO},
                                                           {1, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}}));
         }},
        {"a blend for every buffer replaces the per-buffer ones",
         "<material name='m'><blend buffer='0' mode='alpha'/><blend buffer='1' mode='add'/>"
         "<blend src='SRC_ALPHA'/><blend mode='add'/></material>",
         "",
         [](MaterialFiles& t) {
             // Only "src": the destination is ONE, and alpha takes the colour factors.
             EXPECT_EQ(t.material("m")->getPass(0)->blend,
                       BlendState(uint16_t(GL_SRC_ALPHA), GL_ONE, GL_SRC_ALPHA, GL_ONE));
             // Once the per-buffer records are replaced, the mode drops from PerBuffer to Single.
             EXPECT_EQ(t.material("m")->getPass(0)->blend.mode, BlendState::Single);
         }},
        {"blend presets for colour and alpha",
         "<material name='m'><blend mode='alpha' alpha='add'/></material>", "",
         [](MaterialFiles& t) {
             // Different colour and alpha presets make the mode Separate.
             EXPECT_EQ(t.material("m")->getPass(0)->blend, BlendState(BlendAlpha, BlendAdd));
             EXPECT_EQ(t.material("m")->getPass(0)->blend.mode, BlendState::Separate);
         }},
        {"colour masks",
         "<material name='m'><state colour='rg'/><scheme name='none'><state colour=''/></scheme>"
         "<scheme name='all'><state colour='a-b-g-r'/></scheme></material>",
         "",
         [](MaterialFiles& t) {
             // Letters pick channels in any order, with separators allowed: 'rg' gives Red |
             // Green, an empty value gives 0 and 'a-b-g-r' gives all four bits, 15.
             Material& m = *t.material("m");
             EXPECT_EQ(m.getPass(0)->state.colourMask, PassState::Red | PassState::Green);
             EXPECT_EQ(m.getPass(1)->state.colourMask, 0);
             EXPECT_EQ(m.getPass(2)->state.colourMask, 15);
         }},
        {"state values",
         "<material name='m'><state depth='disabled' depthWrite='0' wireframe='1' offset='-1.5'/></material>",
         "",
         [](MaterialFiles& t) {
             // Numbers and flags are read as given, a negative offset included.
             const PassState& state = t.material("m")->getPass(0)->state;
             EXPECT_EQ(state.depth, PassState::DepthDisabled);
             EXPECT_FALSE(state.depthWrite);
             EXPECT_TRUE(state.wireframe);
             EXPECT_EQ(state.offset, -1.5f);
         }},
        {"values outside their lists",
         "<material name='m'><state cull='sideways' depth='Less'/><blend src='one' mode2='x'/></material>",
         "Error: Invalid resource enum value 'sideways'\nError: Invalid resource enum value 'Less'\n"
         "Error: Invalid resource enum value 'one'\n",
         [](MaterialFiles& t) {
             // Each value outside its list prints one error and is not taken, so cull and depth
             // keep their defaults; the unknown attribute mode2 prints nothing. The lower-case
             // 'one' is refused too, and the blend ends with ONE for all four factors.
             const Pass& pass = *t.material("m")->getPass(0);
             EXPECT_EQ(pass.state.cull, PassState::CullBack);
             EXPECT_EQ(pass.state.depth, PassState::DepthLessEqual);
             EXPECT_EQ(pass.blend, BlendState(uint16_t(GL_ONE), GL_ONE, GL_ONE, GL_ONE));
         }},
        {"compositor buffer textures",
         "<material name='m'><texture name='depth' buffer='gbuffer' index='depth'/>"
         "<texture name='normal' buffer='gbuffer' index='1'/><texture name='colour' "
         "buffer='gbuffer'/></material>",
         "",
         [](MaterialFiles& t) {
             // index='depth' picks the buffer's depth texture, a number picks that colour texture,
             // and no index picks texture 0.
             const Pass& pass = *t.material("m")->getPass(0);
             CompositorBuffers& buffers = CompositorBuffers::instance();
             EXPECT_EQ(pass.getTexture("depth"), buffers.getTexture("gbuffer", CompositorBuffers::DepthKey));
             EXPECT_EQ(pass.getTexture("normal"), buffers.getTexture("gbuffer", 1));
             EXPECT_EQ(pass.getTexture("colour"), buffers.getTexture("gbuffer", 0));
         }},
        {"what is missing is reported and the rest is read",
         "<material name='m'><texture name='tex' file='nope.png'/><shared name='nope'/>"
         "<scheme name='s' material='ghost'/><texture name='tex' file='#00ff00'/>"
         "<shader file='lit.glsl'/><variable name='nowhere' type='float'/></material>"
         "<material name='n' extend='ghost'/><material name='after'/>",
         "Error: Texture 'nope.png' not found\nError: Missing shared shadervars nope\n"
         "Missing shader variable nowhere\nWarnings compiling material m\n"
         "MaterialLoader: File not found ghost\nCould not locate material ghost referenced by material m\n"
         "Error: Failed to find base material 'ghost' for material 'n'\n",
         [](MaterialFiles& t) {
             // The errors come in document order and reading goes on. The failed texture takes no
             // slot and the scheme naming a missing material adds no pass. The material extending
             // a missing base is not created, and the one after it is still read.
             Material& m = *t.material("m");
             EXPECT_EQ(m.getPassCount(), 1);
             EXPECT_NE(m.getPass(0)->getTexture("tex"), nullptr);
             EXPECT_EQ(m.getPass(0)->getTextureSlots().size(), 1u);
             EXPECT_EQ(t.material("n"), nullptr);
             EXPECT_NE(t.material("after"), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read({{"main.xml", (std::string("<resources>") + c.main + "</resources>").c_str()}}),
                  c.messages);
        c.check(*this);
    }
}

// Every self-reference, direct or through another file, ends in a missing base, and a material
// asked for by file name gives null.
TEST_F(MaterialFiles, MaterialsThatExtendThemselvesFail) {
    struct Case {
        const char* name;
        Files files;
        const char* asked; // a material file asked for; null to read main.xml
        const char* messages;
    } cases[] = {
        {"an element extending its own name",
         {{"main.xml", "<r><material name='a' extend='a'/></r>"}},
         nullptr,
         "MaterialLoader: File not found a\nError: Failed to find base material 'a' for material 'a'\n"},
        {"a file extending itself",
         {{"a.mat", "<material extend='a.mat'/>"}},
         "a.mat",
         "Error: Failed to find base material 'a.mat' for material 'a.mat'\n"},
        {"two files extending each other",
         {{"a.mat", "<material extend='b.mat'/>"}, {"b.mat", "<material extend='a.mat'/>"}},
         "a.mat",
         "Error: Failed to find base material 'a.mat' for material 'b.mat'\n"
         "Error: Failed to find base material 'b.mat' for material 'a.mat'\n"},
        {"a resource file whose material extends the file",
         {{"r.mat", "<r><material name='m' extend='r.mat'/></r>"}},
         "r.mat",
         "Error: Failed to find base material 'r.mat' for material 'm'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        index(c.files);
        test::CaptureStdout capture;
        // Asking by file name loads that file; otherwise main.xml is read as a resource file.
        if (c.asked)
            EXPECT_EQ(resources->materials.get(c.asked), nullptr);
        else
            resources->loadResourceFile("main.xml");
        EXPECT_EQ(capture.take(), c.messages);
        // Failed names stay failed without a second attempt.
        if (c.asked) {
            // The second request returns null again and prints nothing, so a failed name is not
            // loaded twice.
            EXPECT_EQ(resources->materials.get(c.asked), nullptr);
        }
        EXPECT_EQ(capture.stop(), "");
    }
}

// Two elements with the same name fill one set: the second adds f to the time the first declared.
// The one message expected has an empty type and name, and both variables still end up in the set.
TEST_F(MaterialFiles, SharedSetsReachTheirPasses) {
    EXPECT_EQ(read({{"main.xml",
                     "<r><shared name='light'><variable name='time' type='auto' value='time'/></shared>"
                     "<material name='m'><shader file='lit.glsl'/><shared name='light'/></material>"
                     "<shared name='light'><variable name='f' type='float' value='3'/><!-- c --></shared>"
                     "</r>"}}),
              "Error: Invalid shader variable type  for \n");
    ShaderVars* light = resources->sharedVariables.find("light");
    ASSERT_NE(light, nullptr);
    // Released at once, as material() does for materials.
    resources->sharedVariables.release(light);
    EXPECT_EQ(light->getVariableCount(), 2);

    // The second element recompiled the pass: the variable it added has a location.
    const Pass& pass = *material("m")->getPass(0);
    // Set 0 is the pass's own variables and set 1 the shared light set.
    ASSERT_EQ(pass.getVariableSets().size(), 2u);
    EXPECT_EQ(pass.getVariableSets()[1].set, light);
    const std::vector<int32_t>& locations = pass.getVariableSets()[1].locations;
    ASSERT_EQ(locations.size(), 2u);
    // Locations are indexed by each variable's index in the set. Both are at least 0, so f, added
    // after the material, was found by a recompile.
    EXPECT_GE(locations[size_t(light->getVariable("f")->index)], 0);
    EXPECT_GE(locations[size_t(light->getVariable("time")->index)], 0);
}

TEST_F(MaterialFiles, ShadersMadeForAPassAreFreedWithTheLastOfItsCopies) {
    read({{"main.xml", "<r><material name='m'><shader file='lit.glsl'/><scheme name='shadow'/></material>"
                       "<material name='named'><shader name='quad.vert,post.frag'/></material></r>"}});
    // The element's shader belongs to the passes that use it: a copy outlives the resources.
    std::unique_ptr<Material> copy(material("m")->clone());
    // The shader made for the element is shared by the copied passes and has no name among the
    // resource shaders, so the passes hold it themselves.
    Shader* shader = copy->getPass(1)->getShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader, copy->getPass(0)->getShader());
    EXPECT_EQ(resources->shaders.getName(shader), nullptr);
    // After indexing nothing, the shader still reports linked because the copy keeps it.
    index({});
    EXPECT_TRUE(shader->isLinked());
    copy.reset(); // frees the shader once (ASan and the leak check watch)

    // A shader the resources hold is only borrowed.
    index({{"quad.vert", "#version 330\nin vec3 vertex;\nvoid main() { gl_Position = vec4(vertex, 1.0); }\n"},
           {"post.frag", "#version 330\nout vec4 buf0;\nvoid main() { buf0 = vec4(1.0); }\n"},
           {"main.xml", "<r><material name='named'><shader name='quad.vert,post.frag'/></material></r>"}});
    // Fetched from the resources before the material is read, so the material's pass is expected
    // to borrow this same pointer.
    Shader* held = resources->shaders.get("quad.vert,post.frag");
    ASSERT_NE(held, nullptr);
    resources->loadResourceFile("main.xml");
    EXPECT_EQ(material("named")->getPass(0)->getShader(), held);
    EXPECT_TRUE(held->isLinked());
    // Clearing every material leaves the held shader linked.
    resources->materials.clear();
    EXPECT_TRUE(held->isLinked()); // still the resources'
    EXPECT_EQ(resources->shaders.getEntry("quad.vert,post.frag")->count, 3);
}
