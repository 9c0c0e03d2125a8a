// Compositors and compositor graphs read from resource files: buffers, slots, connectors, the four
// kinds of pass, graph links and aliases, and the messages of what is wrong in them.
#include "lumtar/render/compositor.h"

#include "lumtar/render/compositorbuffers.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/material.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "support/compositorfolder.h"
#include "support/glcontext.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>

using namespace lumtar;
using ::testing::HasSubstr;

namespace {

// Tests read compositor and graph text through the folder helper; read returns the messages
// printed while reading, and compositor or graph finds the result by name.
struct CompositorFiles : ::testing::Test, test::CompositorFolder {
    void SetUp() override { LUMTAR_REQUIRE_GL(); }
    void TearDown() override { index({}); }
};

// at() throws on an index past the end rather than reading beyond the list; the stored buffer is
// held by pointer and dereferenced here.
const Compositor::Buffer& bufferOf(const Compositor& compositor, size_t index) {
    return *compositor.getBuffers().at(index);
}

// dynamic_cast gives nullptr when the pass at that index is of another kind, so checks assert
// non-null where the kind matters.
template <typename T> T* passOf(const Compositor& compositor, size_t index) {
    return dynamic_cast<T*>(compositor.getPasses().at(index).pass.get());
}

} // namespace

// Each case reads one compositor named c, expects the printed messages in exactly this order, then
// checks what was built.
TEST_F(CompositorFiles, ReadsCompositorTexts) {
    struct Case {
        const char* name;
        const char* elements;
        const char* messages;
        std::function<void(const Compositor&)> check;
    } cases[] = {
        {"buffer sizes: fractions with a '.', pixels without, refused when they cannot be",
         "<compositor name='c'><buffer name='half' size='0.5' format='RGBA8'/>"
         "<buffer name='square' size='512' format='RGBA8'/>"
         "<buffer name='wide' size='320 200' format='RGB8' depth='D24S8'/>"
         "<buffer name='window' format='R16F'/>"
         "<buffer name='zero' size='0 0' format='RGBA8'/>"
         "<buffer name='huge' size='100000 100000' format='RGBA8'/>"
         "<buffer name='backwards' size='-0.5' format='RGBA8'/>"
         "<buffer name='words' size='large' format='RGBA8'/></compositor>",
         "Error: Invalid resolution for buffer zero of c\n"
         "Error: Invalid resolution for buffer huge of c\n"
         "Error: Invalid resolution for buffer backwards of c\n"
         "Error: Invalid compositor buffer size for words in c\n"
         "Error: Invalid resolution for buffer words of c\n",
         [](const Compositor& c) {
             // All eight buffer elements give a buffer, the refused sizes included.
             ASSERT_EQ(c.getBuffers().size(), 8u);
             const auto& half = bufferOf(c, 0);
             // A size with a '.' is a fraction of the window, so 0.5 sets both relative sides and
             // leaves the pixel width 0. A single number serves both sides, as 512 gives 512 by
             // 512 with no relative part.
             EXPECT_EQ(half.relativeWidth, 0.5f);
             EXPECT_EQ(half.relativeHeight, 0.5f);
             EXPECT_EQ(half.width, 0);
             EXPECT_EQ(half.colour[0].format, Texture::RGBA8);
             EXPECT_EQ(bufferOf(c, 1).width, 512);
             EXPECT_EQ(bufferOf(c, 1).height, 512);
             EXPECT_EQ(bufferOf(c, 1).relativeWidth, 0.0f);
             const auto& wide = bufferOf(c, 2);
             EXPECT_EQ(wide.width, 320);
             EXPECT_EQ(wide.height, 200);
             EXPECT_EQ(wide.colour[0].format, Texture::RGB8);
             EXPECT_EQ(wide.depth.format, 24);
             // No size at all means relative 1, the whole window.
             EXPECT_EQ(bufferOf(c, 3).relativeWidth, 1.0f);
             EXPECT_EQ(bufferOf(c, 3).colour[0].format, Texture::R16F);
             // Refused sizes still give a buffer, without formats.
             for (size_t i = 4; i < 8; ++i) {
                 EXPECT_TRUE(bufferOf(c, i).colour[0].isEmpty()) << i;
                 EXPECT_FALSE(bufferOf(c, i).unique) << i;
             }
         }},
        {"slots: formats, references to attachments of inputs, and the old style",
         "<compositor name='c'><input name='scene'/>"
         "<buffer name='a' slot0='scene:depth' slot1='scene:4' slot2='RG8' depth='scene:d'/>"
         "<buffer name='b' format='RGBA8' slot0='R8' slot1=':1' unique='1'/>"
         "<buffer name='d' size='8'/>"
         "<buffer name='e' size='8' format='RGBA8' format1='RGBA8'/>"
         "<buffer name='a' size='8' format='D24S8'/></compositor>",
         "Error: Invalid resource enum value 'scene:d'\n"
         "Error: Invalid resource enum value 'scene:depth'\n"
         "Error: Invalid resource enum value 'scene:4'\n"
         "Error: Invalid resource enum value ':1'\n"
         "Error: Invalid format for buffer d of c\n"
         "Error: Old style compositor buffer format no longer supported!\n"
         "Error: Compositor c already has a buffer named a\n",
         [](const Compositor& c) {
             // Each reference value is first tried as a format, printing the enum message, then
             // read as buffer:attachment, depth before the slots. 'scene:d' and 'scene:depth' both
             // become depth references to scene; an empty buffer name leaves the slot empty. d
             // without a format and e with format1 each print a message.
             ASSERT_EQ(c.getBuffers().size(), 5u);
             const auto& a = bufferOf(c, 0);
             EXPECT_EQ(a.depth.reference, "scene");
             EXPECT_EQ(a.depth.subscript, Compositor::DepthReference);
             EXPECT_EQ(a.colour[0].reference, "scene");
             EXPECT_EQ(a.colour[0].subscript, Compositor::DepthReference);
             // A slot that refers to another buffer has format 0.
             EXPECT_EQ(a.colour[0].format, 0);
             EXPECT_TRUE(a.colour[1].isEmpty()); // attachment 4 does not exist
             EXPECT_EQ(a.colour[2].format, Texture::RG8);
             const auto& b = bufferOf(c, 1);
             EXPECT_EQ(b.colour[0].format, Texture::R8); // "slot0" before "format"
             EXPECT_TRUE(b.colour[1].isEmpty());
             EXPECT_TRUE(b.unique);
             // The second buffer named a is reported yet still stored, at index 4 with its D24S8
             // format; findBuffer returns the first of the two.
             EXPECT_EQ(bufferOf(c, 4).colour[0].format, Texture::D24S8);
             EXPECT_EQ(c.findBuffer("a"), &a);
         }},
        {"connectors name a buffer and one of its attachments",
         "<compositor name='c'><input name='a'/><input buffer='scene:depth'/>"
         "<input name='normals' buffer='gbuffer:1'/><output name='o' buffer='out:2'/>"
         "<output name='nine' buffer='out:9'/><output name='word' buffer='out:colour'/>"
         "<input name='a' buffer='other'/><output/></compositor>",
         "Error: Invalid connector subscript '9'\n"
         "Error: Invalid connector subscript 'colour'\n"
         "Warning: Compositor 'c' already has connector 'a'\n"
         "Compositor c output has no buffer\n",
         [](const Compositor& c) {
             using Connector = Compositor::Connector;
             auto same = [](const Connector& connector, const char* name, const char* reference,
                            int subscript) {
                 EXPECT_EQ(connector.name, name);
                 EXPECT_EQ(connector.reference, reference);
                 EXPECT_EQ(connector.subscript, subscript) << name;
             };
             // Four input elements give three inputs, with the second a warned of and dropped. A
             // connector without a name takes its buffer text, as scene:depth. The subscript is 0
             // with no ':', DepthOf for depth, ColourOf + n for a number n, and 0 after an error,
             // as for 9 and colour.
             ASSERT_EQ(c.getInputs().size(), 3u);
             same(c.getInputs()[0], "a", "a", 0);
             same(c.getInputs()[1], "scene:depth", "scene", Compositor::DepthOf);
             same(c.getInputs()[2], "normals", "gbuffer", Compositor::ColourOf + 1);
             // An output without a buffer is reported but kept, with empty name and reference.
             ASSERT_EQ(c.getOutputs().size(), 4u);
             same(c.getOutputs()[0], "o", "out", Compositor::ColourOf + 2);
             same(c.getOutputs()[1], "nine", "out", 0);
             same(c.getOutputs()[2], "word", "out", 0);
             same(c.getOutputs()[3], "", "", 0);
             EXPECT_EQ(c.findInput("normals"), 2);
             // Outputs are searched apart from inputs, so the input a is not found as an output.
             EXPECT_EQ(c.findOutput("a"), -1);
         }},
        {"scene, clear and copy passes",
         "<compositor name='c'>"
         "<pass type='scene' target='t' queue='3' camera='eye' technique='shadow' sort='front-to-back'/>"
         "<pass type='scene' target='u' first='1' last='9' material='m' sort='sideways'>"
         "<blend mode='add'/><state cull='none' depthWrite='0'/></pass>"
         "<pass type='clear' target='t' colour='#80ff0000' depth='0.5' stencil='0' buffer2='#ff0000ff'/>"
         "<pass type='clear' target='t'/><pass type='copy' target='t' source='scene'/>"
         "<pass type='blur' target='t'/></compositor>",
         "Error: Invalid resource enum value 'sideways'\nInvalid compositor pass type 'blur' in c\n",
         [](const Compositor& c) {
             // Six pass elements give five passes; the unknown type blur is reported and not
             // added.
             ASSERT_EQ(c.getPassCount(), 5);
             EXPECT_EQ(c.getPasses()[1].target, "u");
             const auto* eye = passOf<CompositorPassScene>(c, 0);
             ASSERT_NE(eye, nullptr);
             // queue='3' sets first and last both to 3.
             EXPECT_EQ(eye->first, 3);
             EXPECT_EQ(eye->last, 3);
             EXPECT_STREQ(eye->getCamera(), "eye");
             EXPECT_EQ(eye->getTechnique(), getSchemeId("shadow"));
             // front-to-back gives sort mode 1; the unknown 'sideways' in pass 1 leaves 3, the
             // same value the default graph's scene pass has.
             EXPECT_EQ(eye->sortMode, 1);
             EXPECT_EQ(eye->getMaterialName(), nullptr);
             EXPECT_EQ(eye->getBlendOverride(), nullptr);
             EXPECT_EQ(eye->getStateOverride(), nullptr);
             const auto* forced = passOf<CompositorPassScene>(c, 1);
             EXPECT_EQ(forced->first, 1);
             EXPECT_EQ(forced->last, 9);
             EXPECT_STREQ(forced->getMaterialName(), "m");
             // A material named in the pass stays a name, with no material, until something
             // resolves it.
             EXPECT_EQ(forced->getMaterial(), nullptr); // a name until resolved
             EXPECT_EQ(forced->sortMode, 3);
             ASSERT_NE(forced->getBlendOverride(), nullptr);
             EXPECT_EQ(*forced->getBlendOverride(), BlendState(BlendAdd));
             ASSERT_NE(forced->getStateOverride(), nullptr);
             EXPECT_EQ(forced->getStateOverride()->cull, PassState::CullNone);
             EXPECT_FALSE(forced->getStateOverride()->depthWrite);
             const auto* clear = passOf<CompositorPassClear>(c, 2);
             // Colour, depth and stencil attributes make flags 7; the clear with none of them has
             // flags 0 and one colour.
             EXPECT_EQ(clear->getClearFlags(), 7);
             EXPECT_EQ(clear->depth, 0.5f);
             const Colour red(1, 0, 0, 128 / 255.0f), blue(0, 0, 1, 1);
             // Buffers 1 and 3 equal buffer 0's: only buffer 2 needed more of the list.
             ASSERT_EQ(clear->getColourCount(), 4);
             EXPECT_EQ(clear->getColour(0), red);
             EXPECT_EQ(clear->getColour(1), red);
             EXPECT_EQ(clear->getColour(2), blue);
             EXPECT_EQ(clear->getColour(3), red);
             // Asking past the four colours gives colour 0, red.
             EXPECT_EQ(clear->getColour(7), red);
             EXPECT_EQ(passOf<CompositorPassClear>(c, 3)->getClearFlags(), 0);
             EXPECT_EQ(passOf<CompositorPassClear>(c, 3)->getColourCount(), 1);
             const auto* copy = passOf<CompositorPassCopy>(c, 4);
             ASSERT_NE(copy, nullptr);
             EXPECT_STREQ(copy->getSource(), "scene");
             // The copy source resolves to an index among the shared buffers.
             EXPECT_EQ(copy->getSharedIndex(), CompositorBuffers::instance().getIndex("scene"));
         }},
        {"textures stand as buffers that are never drawn into",
         "<compositor name='c'><texture name='red' source='#ff0000'/><texture name='gone' "
         "source='#'/></compositor>",
         "Error: Failed to load texture '#' for compositor 'c'\n",
         [](const Compositor& c) {
             // A texture element becomes a unique buffer holding the loaded texture, with no
             // colour slots. The one that fails to load is reported and leaves no buffer.
             ASSERT_EQ(c.getBuffers().size(), 1u);
             const auto& red = bufferOf(c, 0);
             EXPECT_EQ(red.name, "red");
             ASSERT_NE(red.texture, nullptr);
             EXPECT_EQ(red.width, 1);
             EXPECT_TRUE(red.unique);
             EXPECT_TRUE(red.colour[0].isEmpty());
         }},
        {"names longer than a buffer name can be are cut",
         "<compositor name='c'><buffer name='"
         "a123456789b123456789c123456789d123456789e123456789f123456789g1234' size='8' "
         "format='R8'/></compositor>",
         "",
         [](const Compositor& c) {
             // The name has 65 characters and is cut to its first 63.
             EXPECT_EQ(bufferOf(c, 0).name,
                       "a123456789b123456789c123456789d123456789e123456789f123456789g12");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages are compared whole, order included.
        EXPECT_EQ(read(c.elements), c.messages);
        Compositor* compositor = this->compositor("c");
        ASSERT_NE(compositor, nullptr);
        EXPECT_STREQ(compositor->getName(), "c");
        c.check(*compositor);
    }
}

TEST_F(CompositorFiles, QuadPassesDrawWithAMaterialOrAShaderOfTheirOwn) {
    // Only the missing material 'later' is reported; its pass is kept all the same.
    EXPECT_EQ(
        read("<material name='flat'><shader><source type='vertex' file='quad.vert'/>"
             "<source type='fragment' file='show.frag'/></shader></material>"
             "<compositor name='c'>"
             "<pass type='quad' target='t' shader='fill.frag'>"
             "<variable name='colour' type='vec4' value='1 0 0 1'/></pass>"
             "<pass type='quad' target='t' shader='fill.frag' defines='HALF'/>"
             "<pass type='quad' target='t' material='flat'/>"
             "<pass type='quad' target='t' material='flat'>"
             "<texture name='image' buffer='scene'/></pass>"
             "<pass type='quad' target='t' material='flat'><texture name='image' file='#00ff00'/></pass>"
             "<pass type='quad' target='t' material='later' technique='glow'/></compositor>"),
        "MaterialLoader: File not found later\n");
    const Compositor& c = *compositor("c");
    ASSERT_EQ(c.getPassCount(), 6);

    const auto* own = passOf<CompositorPassQuad>(c, 0);
    // A pass with a shader attribute gets a one-pass material of its own in the default scheme,
    // linked while reading. The fragment file is paired with quad.vert, and the shader is found
    // under the two names joined by a comma.
    ASSERT_TRUE(own->ownsMaterial());
    ASSERT_EQ(own->getMaterial()->getPassCount(), 1);
    const Pass* pass = own->getPass();
    EXPECT_STREQ(pass->getScheme(), "default");
    EXPECT_TRUE(pass->isShaderLinked());
    EXPECT_FALSE(pass->needsCompiling());
    EXPECT_EQ(pass->getShader(), resources->shaders.find("quad.vert,fill.frag"));
    EXPECT_EQ(pass->getVariables().getElementCount("colour"), 4);
    // defines give a separate shader, keyed with '|HALF' after the file names.
    Shader* halved = resources->shaders.find("quad.vert,fill.frag|HALF");
    ASSERT_NE(halved, nullptr);
    EXPECT_EQ(passOf<CompositorPassQuad>(c, 1)->getPass()->getShader(), halved);

    const Material* flat = resources->materials.find("flat");
    const auto* shared = passOf<CompositorPassQuad>(c, 2);
    EXPECT_EQ(shared->getMaterial(), flat);
    EXPECT_FALSE(shared->ownsMaterial());
    // Textures make the material the pass's own copy, ready to draw with them.
    const auto* textured = passOf<CompositorPassQuad>(c, 3);
    // The shared material flat keeps no image texture, while the copy's image is texture 0 of the
    // shared buffer scene.
    EXPECT_TRUE(textured->ownsMaterial());
    EXPECT_NE(textured->getMaterial(), flat);
    EXPECT_EQ(textured->getPass()->getTexture("image"), CompositorBuffers::instance().getTexture("scene", 0));
    EXPECT_FALSE(textured->getPass()->needsCompiling());
    const auto* filed = passOf<CompositorPassQuad>(c, 4);
    EXPECT_TRUE(filed->ownsMaterial());
    // A file texture is looked up among the loaded textures by the same text.
    EXPECT_EQ(filed->getPass()->getTexture("image"), resources->textures.find("#00ff00"));
    EXPECT_EQ(flat->getPass(0)->getTexture("image"), nullptr);

    // With the material missing, the pass keeps its name and the glow technique id to resolve
    // later.
    const auto* later = passOf<CompositorPassQuad>(c, 5);
    EXPECT_EQ(later->getMaterial(), nullptr);
    EXPECT_STREQ(later->getMaterialName(), "later");
    EXPECT_EQ(later->getTechnique(), getSchemeId("glow"));
}

// A shader that fails to compile prints the compiler's errors first, then fails the pass's own
// material, which takes the compositor's name c. The pass stays, unlinked.
TEST_F(CompositorFiles, AQuadShaderThatDoesNotCompileIsReported) {
    const std::string messages =
        read("<compositor name='c'><pass type='quad' target='t' shader='broken.frag'/>"
             "</compositor>");
    EXPECT_THAT(messages, ::testing::StartsWith("Errors compiling broken.frag:\n"));
    EXPECT_THAT(messages, HasSubstr("Failed to compile material c\n"));
    EXPECT_FALSE(passOf<CompositorPassQuad>(*compositor("c"), 0)->getPass()->isShaderLinked());
}

// Each case reads compositor a (output o) and b (input i, output out), then one graph g. Node 0 is
// the output compositor, reached by the name out or the name given in output=. Links are {source,
// destination, output, input}, with -1 for a connector left to compilation. A connector not found
// is reported once when read and again by the link.
TEST_F(CompositorFiles, ReadsGraphTexts) {
    const std::string compositors = "<compositor name='a'><output name='o'/></compositor>"
                                    "<compositor name='b'><input name='i'/><output name='out'/></compositor>";
    using Link = CompositorGraph::Link;
    struct Case {
        const char* name;
        const char* graph; // the graph element
        const char* messages;
        std::vector<const char*> nodes; // the compositors of nodes 1 on (node 0 is the output)
        std::vector<Link> links;
    } cases[] = {
        {"the output compositor by another name",
         "<graph name='g' output='final'><link a='a' b='final'/></graph>",
         "",
         {"a"},
         {{1, 0, -1, -1}}},
        {"connectors named on both sides",
         "<graph name='g'><link a='a' b='b' sa='o' sb='i'/></graph>",
         "",
         {"a", "b"},
         {{1, 2, 0, 0}}},
        {"a connector named on one side only is chosen at compilation",
         "<graph name='g'><link a='a' b='b' sa='o'/></graph>",
         "",
         {"a", "b"},
         {{1, 2, -1, -1}}},
        {"connectors that are not there",
         "<graph name='g'><link a='a' b='b' sa='x' sb='y'/><link a='a' b='b' key='k'/></graph>",
         "Error: Compositor a has no output x\nError: Compositor b has no input y\n"
         "Link: No compositor output 'x'\nLink: No compositor input 'y'\n"
         "Error: Compositor a has no output k\nError: Compositor b has no input k\n"
         "Link: No compositor output 'k'\nLink: No compositor input 'k'\n",
         {"a", "b"},
         {{1, 2, -1, -1}, {1, 2, -1, -1}}},
        {"aliases give a compositor nodes of its own",
         "<graph name='g'><alias name='x' compositor='a'/><alias name='y' compositor='a'/>"
         "<alias name='z' compositor='none'/><link a='x' b='y'/><link a='y' b='out'/></graph>",
         "",
         {"a", "a"},
         {{1, 2, -1, -1}, {2, 0, -1, -1}}},
        {"links to compositors the resources do not have",
         "<graph name='g'><link a='nope' b='b'/><link a='a' b='gone'/><link a='' b='out'/></graph>",
         "Error: Missing compositor nope\nError: Missing compositor gone\nError: Missing compositor \n",
         {"b", "a"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(compositors + c.graph), c.messages);
        const CompositorGraph* graph = this->graph("g");
        ASSERT_NE(graph, nullptr);
        // Aliases give each name its own node of the same compositor; an alias to an unknown
        // compositor adds neither node nor message. A link naming a missing compositor is reported
        // and dropped, but the other side's node is still added, in the order met.
        ASSERT_EQ(graph->getCompositorCount(), c.nodes.size() + 1);
        EXPECT_EQ(graph->getCompositor(0), CompositorGraph::getOutputCompositor());
        for (size_t i = 0; i < c.nodes.size(); ++i)
            EXPECT_STREQ(graph->getCompositor(i + 1)->getName(), c.nodes[i]);
        ASSERT_EQ(graph->getLinks().size(), c.links.size());
        for (size_t i = 0; i < c.links.size(); ++i) {
            const Link& link = graph->getLinks()[i];
            EXPECT_EQ(link.source, c.links[i].source) << i;
            EXPECT_EQ(link.destination, c.links[i].destination) << i;
            EXPECT_EQ(link.output, c.links[i].output) << i;
            EXPECT_EQ(link.input, c.links[i].input) << i;
        }
    }
}

// getDefault gives the same graph on each call. Unlike graphs read from text, its output
// compositor is node 1, and node 0 clears colour and depth, then draws queues 0 to 255.
TEST(CompositorGraph, TheDefaultGraphClearsAndDrawsEveryQueueIntoTheOutput) {
    CompositorGraph* graph = CompositorGraph::getDefault();
    EXPECT_EQ(CompositorGraph::getDefault(), graph);
    ASSERT_EQ(graph->getCompositorCount(), 2u);
    EXPECT_EQ(graph->getCompositor(1), CompositorGraph::getOutputCompositor());
    ASSERT_EQ(graph->getLinks().size(), 1u);
    EXPECT_EQ(graph->getLinks()[0].output, -1);
    const Compositor& compositor = *graph->getCompositor(0);
    ASSERT_EQ(compositor.getPassCount(), 2);
    const auto* clear = passOf<CompositorPassClear>(compositor, 0);
    EXPECT_EQ(clear->getClearFlags(), CompositorPassClear::ClearColour | CompositorPassClear::ClearDepth);
    EXPECT_EQ(clear->getColour(0), Colour(0, 0, 32 / 255.0f, 0));
    const auto* scene = passOf<CompositorPassScene>(compositor, 1);
    EXPECT_EQ(scene->first, 0);
    EXPECT_EQ(scene->last, 255);
    EXPECT_EQ(scene->sortMode, 3);
    EXPECT_FALSE(graph->hasRelativeBuffers());
}

// Linking by pointer adds each compositor as a node the first time it is met, so the second link
// reuses them and its source is node 1, b. A connector name not found is reported and left -1,
// while the found one keeps index 0.
TEST(Compositor, LinksByCompositorAddTheirNodesAndReportUnknownConnectors) {
    Compositor a("a"), b("b");
    a.addOutput("o", nullptr);
    b.addInput("i", nullptr);
    CompositorGraph graph;
    test::CaptureStdout capture;
    graph.link(&a, &b, "o", "missing");
    graph.link(&b, &a);
    EXPECT_EQ(capture.stop(), "Link: No compositor input 'missing'\n");
    ASSERT_EQ(graph.getCompositorCount(), 2u);
    EXPECT_EQ(graph.findCompositor(&b), 1);
    EXPECT_EQ(graph.findCompositor(&b, 1), -1);
    ASSERT_EQ(graph.getLinks().size(), 2u);
    EXPECT_EQ(graph.getLinks()[0].output, 0);
    EXPECT_EQ(graph.getLinks()[0].input, -1);
    EXPECT_EQ(graph.getLinks()[1].source, 1u);

    // Passes and connectors can be edited after reading.
    auto* pass = new CompositorPassClear(0, 0u, 1.0f);
    a.addPass("x", new CompositorPassClear(0, 0u, 1.0f));
    a.addPass("y", pass);
    a.setPassTarget(pass, "z");
    EXPECT_EQ(a.getPasses()[1].target, "z");
    a.removePass(0);
    // Index 5 is past the end and removes nothing, leaving one pass.
    a.removePass(5);
    EXPECT_EQ(a.getPassCount(), 1);
    a.removeOutput("o");
    // The second removal finds no o and changes nothing.
    a.removeOutput("o");
    EXPECT_TRUE(a.getOutputs().empty());
}
