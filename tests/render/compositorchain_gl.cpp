// Compositor graphs compiled into chains and run on a real context: what compiling makes and
// prints, what the steps show through the shared compositor buffers, the pixels the passes leave
// in their targets, and recompiling and releasing without leaving deleted textures behind.
#include "lumtar/render/compositorchain.h"

#include "lumtar/animation/meshshapes.h"
#include "lumtar/core/gl.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositor.h"
#include "lumtar/render/compositorbuffers.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "support/compositorfolder.h"
#include "support/drawtarget.h"
#include "support/glcontext.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using test::CaptureStdout;
using test::Image;

namespace {

// Side in pixels of most draw targets. The chains below are often compiled at twice this size, so
// a half-size buffer matches it.
constexpr int Size = 32;

// Shared buffer indices of names.
int64_t shared(const char* name) { return CompositorBuffers::instance().getIndex(name); }

// Fixture that holds one chain at a time together with the render queue it executes against. The
// chain is rebuilt by compile() for each case.
struct Chains : ::testing::Test, test::CompositorFolder {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        // Every test starts with the same screen size.
        FrameBuffer::setScreenSize(64, 64);
    }
    void TearDown() override {
        // The chain is dropped first, before the queue state and the folder's index it was built
        // against are cleared.
        chain.reset();
        queue.getState().reset();
        index({});
    }

    // Reads the elements and compiles the graph "g" at the size; what compiling printed.
    std::string compile(const std::string& elements, int width, int height, bool* compiled = nullptr,
                        const Files& files = {}) {
        // No earlier chain is alive while the new elements are read.
        chain.reset();
        EXPECT_EQ(read(elements, files), "") << "reading the elements";
        chain = std::make_unique<CompositorChain>(graph("g"));
        // Only compile's output is captured. Errors from reading fail the check above instead of
        // leaking into the returned text.
        CaptureStdout capture;
        const bool result = chain->compile(width, height);
        if (compiled) *compiled = result;
        return capture.stop();
    }

    // Runs the chain into the target, cleared to the background first.
    Image run(test::DrawTarget& target, const Colour& background, const int32_t* viewport = nullptr,
              Scene* scene = nullptr) {
        // begin clears the target to the background, so any pixel the chain leaves untouched keeps
        // that colour.
        target.begin(queue.getState(), background);
        // With a viewport only that rectangle of the target is used; otherwise the whole target
        // is.
        if (viewport)
            chain->execute(&target.frameBuffer, viewport, scene, queue);
        else
            chain->execute(&target.frameBuffer, scene, queue);
        return target.read();
    }

    std::unique_ptr<CompositorChain> chain;
    RenderQueue queue;
};

// Flattens a step's exposures to their shared buffer indices so they can be compared with lists
// built from shared().
std::vector<int64_t> indicesOf(const std::vector<CompositorChain::Exposure>& exposures) {
    std::vector<int64_t> indices;
    for (const auto& exposure : exposures) indices.push_back(exposure.index);
    return indices;
}

// A producer that draws "scene" (half the chain's size) after a scratch buffer, and a consumer
// that shows "scene" on the final target.
const char* const producerAndConsumer =
    "<compositor name='p'><buffer name='tmp' size='4' format='R8'/>"
    "<buffer name='scene' size='0.5' format='RGBA8' depth='D24'/>"
    "<pass type='clear' target='tmp' colour='0'/><pass type='clear' target='scene' colour='#ff336699' "
    "depth='1'/>"
    "<output name='scene'/></compositor>"
    "<compositor name='q'><input name='scene'/>"
    "<pass type='quad' target='out' shader='show.frag'><texture name='image' buffer='scene'/>"
    "<state cull='none' depth='disabled'/></pass><output name='out'/></compositor>"
    "<graph name='g'><link a='p' b='q'/><link a='q' b='out'/></graph>";

} // namespace

TEST_F(Chains, CompileResults) {
    // One compile scenario. messages is the exact text compile prints, and check, when set,
    // inspects the chain afterwards. Failing cases leave check null.
    struct Case {
        const char* name;
        std::string elements;
        int width, height;
        bool compiles;
        const char* messages;
        std::function<void(CompositorChain&)> check;
    } cases[] = {
        {"linked compositors share a buffer, sized against the chain", producerAndConsumer, 1280, 1024, true,
         "",
         [](CompositorChain& chain) {
             ASSERT_EQ(chain.getFrameBuffers().size(), 2u);
             const FrameBuffer* scene = chain.getTarget("p", "scene");
             ASSERT_NE(scene, nullptr);
             // size 0.5 against 1280 x 1024 gives 640 x 512.
             EXPECT_EQ(scene->width, 640);
             EXPECT_EQ(scene->height, 512);
             EXPECT_EQ(scene->colourCount, 1);
             EXPECT_EQ(scene->depth.texture.format, Texture::D24);
             EXPECT_EQ(chain.getTarget("q", "out"), nullptr);
             EXPECT_EQ(chain.getTarget("p", "nothing"), nullptr);
             // Each step shows what its compositor has but what it draws into, which it empties.
             const auto& steps = chain.getSteps();
             // Three steps: p's two clears, then q's quad.
             ASSERT_EQ(steps.size(), 3u);
             const FrameBuffer* tmp = chain.getTarget("p", "tmp");
             // Step 0 draws "tmp" and shows "scene". Nothing was shown before, so it resets
             // nothing.
             EXPECT_EQ(steps[0].target, tmp);
             EXPECT_EQ(indicesOf(steps[0].exposures), std::vector<int64_t>{shared("scene")});
             EXPECT_TRUE(steps[0].resets.empty());
             EXPECT_EQ(steps[1].target, scene);
             EXPECT_EQ(indicesOf(steps[1].exposures), std::vector<int64_t>{shared("tmp")});
             // Drawing into "scene", step 1 takes it out of the shared buffers and shows "tmp"
             // instead.
             EXPECT_EQ(steps[1].resets, std::vector<int64_t>{shared("scene")});
             // A null target means the frame buffer passed to execute. "scene" is shown again as
             // p's frame buffer, and only p's "tmp" is reset, since q owns no buffer.
             EXPECT_EQ(steps[2].target, nullptr);
             ASSERT_EQ(indicesOf(steps[2].exposures), std::vector<int64_t>{shared("scene")});
             EXPECT_EQ(steps[2].exposures[0].frameBuffer, scene);
             EXPECT_EQ(steps[2].resets, std::vector<int64_t>{shared("tmp")}); // p's alone

             // Recompiling resizes in place: 0.5 of 1000 x 700 is 500 x 350.
             ASSERT_TRUE(chain.compile(1000, 700));
             EXPECT_EQ(chain.getTarget("p", "scene")->width, 500);
             EXPECT_EQ(chain.getTarget("p", "scene")->height, 350);
             // Minimised: buffers never shrink to nothing.
             ASSERT_TRUE(chain.compile(0, 0));
             EXPECT_EQ(chain.getTarget("p", "scene")->width, 1);
             EXPECT_EQ(chain.getTarget("p", "scene")->height, 1);
         }},
        {"a fraction too large for a frame buffer gives the largest side",
         "<compositor name='p'><buffer name='wide' size='2000000.0 0.001' format='R8'/>"
         "<pass type='clear' target='wide' colour='0'/><pass type='clear' target='out' colour='0'/>"
         "<output name='out'/></compositor><graph name='g'><link a='p' b='out'/></graph>",
         1280, 1024, true, "",
         [](CompositorChain& chain) {
             const FrameBuffer* wide = chain.getTarget("p", "wide");
             ASSERT_NE(wide, nullptr);
             // 1280 x 2000000 is far above the limit, so the width is clamped to
             // Compositor::MaxBufferSize. 1024 x 0.001 is about 1, giving a height of 1.
             EXPECT_EQ(wide->width, Compositor::MaxBufferSize);
             EXPECT_EQ(wide->height, 1);
         }},
        {"a buffer drawn into again shows the other",
         "<compositor name='p'><buffer name='a' size='4' format='R8'/><buffer name='b' size='4' format='R8'/>"
         "<pass type='clear' target='a' colour='0'/><pass type='clear' target='b' colour='0'/>"
         "<pass type='clear' target='a' colour='0'/><pass type='clear' target='out' colour='0'/>"
         "<output name='out'/></compositor><graph name='g'><link a='p' b='out'/></graph>",
         64, 64, true, "",
         [](CompositorChain& chain) {
             const auto& steps = chain.getSteps();
             ASSERT_EQ(steps.size(), 4u);
             const int64_t a = shared("a"), b = shared("b");
             // Exposures and resets are changes from the previous step. Step 0 draws a and shows
             // b. Step 1 draws b, so it resets b and shows a. Step 2 draws a again, so it resets a
             // and shows b. Step 3 draws out: b is still shown, so only a comes back.
             const std::vector<std::vector<int64_t>> exposed = {{b}, {a}, {b}, {a}},
                                                     reset = {{}, {b}, {a}, {}};
             for (size_t i = 0; i < 4; ++i) {
                 EXPECT_EQ(indicesOf(steps[i].exposures), exposed[i]) << i;
                 EXPECT_EQ(steps[i].resets, reset[i]) << i;
             }
         }},
        {"the output is reached only through a single output or one named like its input",
         "<compositor name='p'><buffer name='a' size='4' format='R8'/><pass type='clear' target='a' "
         "colour='0'/>"
         "<output name='a'/><output name='b'/></compositor><graph name='g'><link a='p' b='out'/></graph>",
         64, 64, false, "Error: Compositor chain not linked to output\n", nullptr},
        {"a compositor linked to nothing still runs, first",
         "<compositor name='p'><pass type='clear' target='out' colour='0'/><output name='out'/></compositor>"
         "<compositor name='lone'><buffer name='x' size='4' format='R8'/>"
         "<pass type='clear' target='x' colour='0'/></compositor>"
         "<graph name='g'><alias name='lone' compositor='lone'/><link a='p' b='out'/></graph>",
         64, 64, true, "",
         [](CompositorChain& chain) {
             // Node 1 is the unlinked "lone" alias. Its clear into its own buffer "x" runs before
             // p's clear of the final target.
             ASSERT_EQ(chain.getSteps().size(), 2u);
             EXPECT_EQ(chain.getSteps()[0].node, 1u);
             EXPECT_NE(chain.getSteps()[0].target, nullptr);
             EXPECT_EQ(chain.getSteps()[1].target, nullptr);
         }},
        {"a producer's own buffer named like what goes to the output must be the output's",
         "<compositor name='p'><buffer name='out' size='4' format='RGBA8'/>"
         "<pass type='clear' target='out' colour='0'/><output name='out'/></compositor>"
         "<graph name='g'><link a='p' b='out'/></graph>",
         64, 64, false, "Error: Buffer mismatch for p:out\n", nullptr},
        {"two consumers describing one buffer differently",
         "<compositor name='p'><pass type='clear' target='scene' colour='0'/><output "
         "name='scene'/></compositor>"
         "<compositor name='q1'><input name='scene'/><buffer name='scene' size='4' format='RGBA8'/>"
         "<pass type='clear' target='out' colour='0'/><output name='out'/></compositor>"
         "<compositor name='q2'><input name='scene'/><buffer name='scene' size='4' format='R8'/>"
         "<pass type='clear' target='scene' colour='0'/></compositor>"
         "<graph name='g'><link a='p' b='q1'/><link a='p' b='q2'/><link a='q1' b='out'/></graph>",
         64, 64, false, "Error: Buffer mismatch within links from p : scene\n", nullptr},
        {"an output nobody gives a buffer",
         "<compositor name='p'><pass type='clear' target='out' colour='0'/><output name='x'/></compositor>"
         "<compositor name='q'><input name='x'/><pass type='clear' target='out' colour='0'/><output "
         "name='out'/>"
         "</compositor><graph name='g'><link a='p' b='q'/><link a='q' b='out'/></graph>",
         64, 64, false, "Error: Compositor output p:x has no data\n", nullptr},
        {"an attachment that arrives is read only",
         "<compositor name='p'><buffer name='scene' size='4' format='RGBA8' depth='D24'/>"
         "<pass type='clear' target='scene' colour='0' depth='1'/><output name='scene' buffer='scene:depth'/>"
         "</compositor><compositor name='q'><input name='scene'/><pass type='clear' target='scene' "
         "depth='1'/>"
         "<pass type='clear' target='out' colour='0'/><output name='out'/></compositor>"
         "<graph name='g'><link a='p' b='q'/><link a='q' b='out'/></graph>",
         64, 64, true, "Error: Compositor target scene is read only in q\n",
         [](CompositorChain& chain) {
             // q's clear of "scene" was refused, so only q's clear of out remains as its step.
             const auto& steps = chain.getSteps();
             ASSERT_EQ(steps.size(), 2u);
             ASSERT_EQ(steps[1].exposures.size(), 1u);
             // The output named "scene:depth", so the exposure is p's depth texture alone rather
             // than a whole frame buffer.
             EXPECT_EQ(steps[1].exposures[0].frameBuffer, nullptr);
             EXPECT_EQ(steps[1].exposures[0].texture, &chain.getFrameBuffers()[0]->depth.texture);
         }},
        {"what compiling reports and carries on after",
         "<compositor name='p'><buffer name='a' size='4' format='R8'/><pass type='clear' target='a' "
         "colour='0'/>"
         "<output name='a' buffer='a:1'/><output name='' buffer='out'/><pass type='clear' target='out' "
         "colour='0'/>"
         "</compositor><compositor name='q'><input name='a' buffer='a:depth'/><input name='spare'/>"
         "<pass type='clear' target='nowhere' colour='0'/></compositor>"
         "<graph name='g'><link a='p' b='q'/><link a='p' b='out'/></graph>",
         64, 64, true,
         "Error: Invalid compositor input q:a\n"
         "Warning: Compositior q input 'spare' not connected\n"
         "Error: Compositor has no target buffer nowhere\n"
         "Compositor q has no valid passes\n",
         [](CompositorChain& chain) { EXPECT_EQ(chain.getSteps().size(), 2u); }},
        {"passes name camera slots, the first made being the one of passes that name none",
         "<compositor name='p'><pass type='scene' target='out' queue='0' camera='left'/>"
         "<pass type='scene' target='out' queue='1'/><pass type='scene' target='out' queue='2' "
         "camera='default'/>"
         "<output name='out'/></compositor><graph name='g'><link a='p' b='out'/></graph>",
         64, 64, true, "",
         [](CompositorChain& chain) {
             const auto& steps = chain.getSteps();
             ASSERT_EQ(steps.size(), 3u);
             // The first slot is made for "left". The pass naming no camera reuses that slot 0,
             // and only the pass naming "default" gets a second slot.
             EXPECT_EQ(steps[0].cameraSlot, 0u);
             EXPECT_EQ(steps[1].cameraSlot, 0u);
             EXPECT_EQ(steps[2].cameraSlot, 1u);
             ASSERT_EQ(chain.getCameraSlots().size(), 2u);
             EXPECT_EQ(chain.getCameraSlots()[0].name, "left");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool compiled = false;
        EXPECT_EQ(compile(c.elements, c.width, c.height, &compiled), c.messages);
        EXPECT_EQ(compiled, c.compiles);
        // isCompiled agrees with compile's return value.
        EXPECT_EQ(chain->isCompiled(), c.compiles);
        if (!c.compiles) {
            // A failed compile leaves no steps and no frame buffers behind.
            EXPECT_TRUE(chain->getSteps().empty());
            EXPECT_TRUE(chain->getFrameBuffers().empty());
        }
        // The check runs after the shared assertions, so it sees the chain as compile left it.
        if (c.check) c.check(*chain);
    }
}

TEST_F(Chains, TheDefaultChainDrawsStraightIntoTheTarget) {
    std::unique_ptr<CompositorChain> fallback(CompositorChain::createDefault());
    ASSERT_TRUE(fallback->isCompiled());
    ASSERT_EQ(fallback->getSteps().size(), 2u);
    // Both default steps draw into the target passed to execute.
    for (const auto& step : fallback->getSteps()) EXPECT_EQ(step.target, nullptr);
    EXPECT_TRUE(fallback->getCameraSlots().empty());

    // No camera slot yet: the scene pass draws with none.
    test::DrawTarget target(Size, Size);
    target.begin(queue.getState(), Colour(1, 1, 1, 1));
    fallback->execute(&target.frameBuffer, nullptr, queue);
    // Every pixel ends up the same value, so none of the white background survives.
    EXPECT_EQ(target.read().count(0x00002000u), Size * Size);
    EXPECT_EQ(queue.getState().getCamera(), nullptr);

    // A chain built from a null graph fails to compile and says why.
    CompositorChain none(nullptr);
    CaptureStdout capture;
    EXPECT_FALSE(none.compile(8, 8));
    EXPECT_EQ(capture.stop(), "Error: No compositor data\n");
}

TEST_F(Chains, CamerasKeepTheirSlotsAcrossCompilesAndCopies) {
    compile(producerAndConsumer, 64, 64);
    Camera left, right;
    // A camera set without a name is found again under "default".
    chain->setCamera(&left);
    chain->setCamera("right", &right);
    EXPECT_EQ(chain->getCamera("default"), &left);
    EXPECT_EQ(chain->getCamera("missing"), nullptr);
    // Recompiling keeps the cameras that were set.
    ASSERT_TRUE(chain->compile(32, 32));
    EXPECT_EQ(chain->getCamera("right"), &right);

    CompositorChain other(CompositorGraph::getDefault());
    // Cameras are copied across by slot name, even though the other chain was built from a
    // different graph.
    other.copyCameras(*chain);
    EXPECT_EQ(other.getCamera("default"), &left);
    EXPECT_EQ(other.getCamera("right"), &right);
    const std::string longName(80, 'x');
    other.setCamera(longName.c_str(), &right);
    // An 80-character name is stored cut to 63 characters, yet lookup by the full name still finds
    // it.
    EXPECT_EQ(other.getCameraSlots().back().name, std::string(63, 'x'));
    EXPECT_EQ(other.getCamera(longName.c_str()), &right);
}

TEST_F(Chains, TheClearColourArrivesThroughTheBufferAndTheQuad) {
    // Compiled at 64 x 64, the 0.5 "scene" buffer is 32 x 32, matching the target.
    compile(producerAndConsumer, Size * 2, Size * 2); // "scene" is Size x Size
    test::DrawTarget target(Size, Size);
    const Image image = run(target, Colour(1, 1, 1, 1));
    // The clear colour '#ff336699' comes back as 0x336699ff, with alpha moved from first to last.
    EXPECT_EQ(image.count(0x336699ffu), Size * Size);
    // While the chain lives the shared buffer shows its texture; released, nothing.
    const Texture* shown = CompositorBuffers::instance().getTexture("scene", 0);
    EXPECT_EQ(shown->name, chain->getTarget("p", "scene")->colour[0].texture.name);
    chain->release();
    EXPECT_EQ(shown->name, 0u);
}

TEST_F(Chains, RecompilingDeletesTheTexturesItMade) {
    compile(producerAndConsumer, 64, 64);
    std::vector<GLuint> made;
    for (const FrameBuffer* frameBuffer : chain->getFrameBuffers()) {
        for (int i = 0; i < frameBuffer->colourCount; ++i)
            made.push_back(frameBuffer->colour[i].texture.name);
        if (frameBuffer->depth.texture.name) made.push_back(frameBuffer->depth.texture.name);
    }
    // "tmp" colour, "scene" colour and "scene" depth make three textures.
    ASSERT_EQ(made.size(), 3u);
    test::DrawTarget target(Size, Size);
    // Running once ensures the textures were actually used before the recompile.
    run(target, Colour());
    ASSERT_TRUE(chain->compile(128, 128));
    for (GLuint name : made) EXPECT_FALSE(glIsTexture(name)) << name;
    // Recompiling also empties the shared slot until the chain runs again.
    EXPECT_EQ(CompositorBuffers::instance().getTexture("scene", 0)->name, 0u);
}

TEST_F(Chains, ClearsFillEachAttachmentWithItsColour) {
    compile("<compositor name='p'><buffer name='mrt' size='4' slot0='RGBA8' slot1='RGBA8' slot2='RGBA8'/>"
            "<buffer name='one' size='4' format='RGBA8'/>"
            "<pass type='clear' target='mrt' colour='#ffff0000' buffer1='#ff00ff00' buffer2='#ff0000ff'/>"
            "<pass type='clear' target='one' colour='#ffff0000' buffer1='#ff00ff00'/>"
            "<pass type='clear' target='out' colour='0'/><output name='out'/></compositor>"
            "<graph name='g'><link a='p' b='out'/></graph>",
            64, 64);
    test::DrawTarget target(Size, Size);
    run(target, Colour());
    const FrameBuffer* mrt = chain->getTarget("p", "mrt");
    // Three slotN formats give three colour attachments. colour, buffer1 and buffer2 clear
    // attachments 0, 1 and 2.
    ASSERT_EQ(mrt->colourCount, 3);
    const uint32_t expected[] = {0xff0000ffu, 0x00ff00ffu, 0x0000ffffu};
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> pixels = mrt->colour[i].texture.readPixels();
        Image image{4, 4, pixels};
        // A 4 x 4 buffer holds 16 pixels, all in the clear colour of its own attachment.
        EXPECT_EQ(image.count(expected[i]), 16) << i;
    }
    Image one{4, 4, chain->getTarget("p", "one")->colour[0].texture.readPixels()};
    // "one" has a single attachment, so its buffer1 colour has nowhere to go and colour 0 stays
    // red.
    EXPECT_EQ(one.count(0xff0000ffu), 16);
}

TEST_F(Chains, APartialViewportIsAllThatIsCleared) {
    compile("<compositor name='p'><pass type='clear' target='out' colour='#ff00ff00'/><output name='out'/>"
            "</compositor><graph name='g'><link a='p' b='out'/></graph>",
            64, 64);
    test::DrawTarget target(Size, Size);
    // Read as x, y, width, height, this covers x 8 to 23 and y 4 to 15, which is the rectangle
    // tested below.
    const int32_t viewport[4] = {8, 4, 16, 12};
    const Image image = run(target, Colour(0, 0, 0, 1), viewport);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 16;
            ASSERT_EQ(image.rgba(x, y), inside ? 0x00ff00ffu : 0x000000ffu) << x << "," << y;
        }
    // The scissor used to confine the clear is switched off again afterwards.
    EXPECT_EQ(test::glInteger(GL_SCISSOR_TEST), 0);
}

TEST_F(Chains, AClearAfterAPassThatMaskedColourStillClears) {
    compile("<compositor name='p'><pass type='clear' target='out' colour='#ffff0000' depth='1'/>"
            "<output name='out'/></compositor><graph name='g'><link a='p' b='out'/></graph>",
            64, 64);
    test::DrawTarget target(Size, Size);
    target.begin(queue.getState(), Colour(0, 0, 0, 1));
    PassState masked;
    masked.colourMask = 0;
    masked.depthWrite = false;
    // Colour and depth writes are masked off before the chain runs.
    masked.apply();
    chain->execute(&target.frameBuffer, nullptr, queue);
    // The clear still fills the target, so the clear pass restores the masks it needs.
    EXPECT_EQ(target.read().count(0xff0000ffu), Size * Size);
}

TEST_F(Chains, QuadsDrawTheirMaterialOrLeaveTheTargetAlone) {
    // read is called directly so that two graphs can be compiled in turn.
    read(
        "<compositor name='fill'><pass type='quad' target='out' shader='fill.frag'>"
        "<variable name='colour' type='vec4' value='0 0 1 1'/><state cull='none'/></pass><output name='out'/>"
        "</compositor><graph name='fill'><link a='fill' b='out'/></graph>"
        "<compositor name='broken'><pass type='quad' target='out' shader='broken.frag'/><output name='out'/>"
        "</compositor><graph name='broken'><link a='broken' b='out'/></graph>");
    test::DrawTarget target(Size, Size);
    for (const char* name : {"fill", "broken"}) {
        SCOPED_TRACE(name);
        chain = std::make_unique<CompositorChain>(graph(name));
        ASSERT_TRUE(chain->compile(Size, Size));
        const Image image = run(target, Colour(1, 0, 0, 1));
        // "fill" covers the red background with its blue variable. The quad of "broken" leaves the
        // red background as it was.
        EXPECT_EQ(image.count(name[0] == 'f' ? 0x0000ffffu : 0xff0000ffu), Size * Size);
    }
}

TEST_F(Chains, ACopyPassDrawsTheBufferItNames) {
    compile("<compositor name='p'><buffer name='picture' size='1.0' format='RGBA8'/>"
            "<pass type='clear' target='picture' colour='#ff804020'/><output name='picture'/></compositor>"
            "<compositor name='q'><input name='picture'/><pass type='copy' target='out' source='picture'/>"
            "<pass type='copy' target='out' source='elsewhere'/><output name='out'/></compositor>"
            "<graph name='g'><link a='p' b='q'/><link a='q' b='out'/></graph>",
            Size, Size);
    test::DrawTarget target(Size, Size);
    EXPECT_EQ(run(target, Colour()).count(0x804020ffu), Size * Size);
}

TEST_F(Chains, ScenePassesDrawTheirQueuesWithTheirMaterial) {
    compile(
        "<material name='blue'><shader file='flat.glsl'/><variable name='tint' type='vec4' value='0 0 1 1'/>"
        "<variable name='modelviewprojection_matrix' type='auto' value='modelviewprojection_matrix'/>"
        "</material>"
        "<compositor name='p'><pass type='scene' target='out' queue='3'/>"
        "<pass type='scene' target='out' queue='4' material='blue'/><output name='out'/></compositor>"
        "<graph name='g'><link a='p' b='out'/></graph>",
        Size, Size, nullptr, {{"flat.glsl", test::flatShaderSource}});
    auto flat = test::buildShader(test::flatShaderSource);
    auto red = test::flatMaterial(*flat, Colour(1, 0, 0, 1));
    test::MeshPointer box = test::holdMesh(MeshShapes::createBox({8, 8, 8}));
    // Three red boxes sit in queues 3, 4 and 5. The chain's passes draw only queues 3 and 4.
    DrawableMesh inQueue3(box.get(), nullptr, red.get(), 3), inQueue4(box.get(), nullptr, red.get(), 4),
        inQueue5(box.get(), nullptr, red.get(), 5);
    Scene scene;
    scene.getRoot()->createChild("3", {4, 16, -20})->attachDrawable(&inQueue3);
    scene.getRoot()->createChild("4", {16, 16, -20})->attachDrawable(&inQueue4);
    scene.getRoot()->createChild("5", {28, 16, -20})->attachDrawable(&inQueue5);
    scene.update();
    Camera camera;
    // Scene units map to target pixels, so the box centres at x 4, 16 and 28 (y 16) are the pixels
    // sampled below.
    camera.setProjection(Camera::Orthographic, 0, Size, Size, 0, -100, 100, 0, 0);
    chain->setCamera(&camera);
    test::DrawTarget target(Size, Size);

    // The material is a name until the graph's passes are resolved.
    Image image = run(target, Colour(0, 0, 0, 1), nullptr, &scene);
    EXPECT_EQ(image.rgba(4, 16), 0xff0000ffu);
    EXPECT_EQ(image.rgba(16, 16), 0xff0000ffu);
    // Queue 5 has no pass, so the background shows through.
    EXPECT_EQ(image.rgba(28, 16), 0x000000ffu);
    ResourceLookup lookup(*resources);
    graph("g")->resolvePasses(lookup);
    image = run(target, Colour(0, 0, 0, 1), nullptr, &scene);
    EXPECT_EQ(image.rgba(4, 16), 0xff0000ffu);
    // Once resolved, the queue 4 pass draws with "blue" instead of each drawable's own red
    // material.
    EXPECT_EQ(image.rgba(16, 16), 0x0000ffffu);
    EXPECT_EQ(image.rgba(28, 16), 0x000000ffu);
    // After execute the queue state carries no material override and technique 0.
    EXPECT_EQ(queue.getState().getMaterialOverride(), nullptr);
    EXPECT_EQ(queue.getState().getTechnique(), 0);
    scene.getRoot()->deleteChildren(false);
}
