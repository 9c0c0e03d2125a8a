// The shared compositor buffers, exposed from real frame buffers.
#include "lumtar/render/compositorbuffers.h"

#include "support/capture.h"
#include "support/glcontext.h"

using namespace lumtar;
using test::CaptureStdout;

TEST(CompositorBuffers, ANameAndAnAttachmentGiveOneObject) {
    CompositorBuffers buffers;
    Texture* colour = buffers.getTexture("scene", 0);
    Texture* depth = buffers.getTexture("scene", CompositorBuffers::DepthKey);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(buffers.getTexture("scene", 0), colour);
    EXPECT_NE(depth, colour);
    EXPECT_NE(buffers.getTexture("scene", 1), colour);
    EXPECT_NE(buffers.getTexture("bloom", 0), colour);
    EXPECT_EQ(buffers.getIndex("scene"), 0);
    EXPECT_EQ(buffers.getIndex("bloom"), 1);
    EXPECT_STREQ(buffers.getName(1), "bloom");
    // Only two names exist so far, so index 2 has no name.
    EXPECT_EQ(buffers.getName(2), nullptr);
    EXPECT_EQ(colour->name, 0u); // empty until a chain exposes something

    // Slots never move, however many come after them.
    for (int i = 0; i < 100; ++i) buffers.getSlot(i, i % 5 - 1);
    // The loop added slots for indices 0 to 99 with keys -1 to 3, yet the pointers taken earlier
    // still match, so callers may keep slot pointers while more slots are made.
    EXPECT_EQ(buffers.getTexture("scene", 0), colour);
    EXPECT_EQ(buffers.getTexture("scene", CompositorBuffers::DepthKey), depth);
    // A negative index yields no slot.
    EXPECT_EQ(buffers.getSlot(-1, 0), nullptr);

    // The tests build their own CompositorBuffers, so they are separate from this shared instance.
    EXPECT_EQ(&CompositorBuffers::instance(), &CompositorBuffers::instance());
}

TEST(CompositorBuffers, ExposingAFrameBufferCopiesItsAttachments) {
    LUMTAR_REQUIRE_GL();
    CompositorBuffers buffers;
    // Slots are fetched before exposing, so the same pointers can be watched as their contents
    // change.
    Texture* colour0 = buffers.getTexture("scene", 0);
    Texture* colour1 = buffers.getTexture("scene", 1);
    Texture* depth = buffers.getTexture("scene", CompositorBuffers::DepthKey);
    Texture* other = buffers.getTexture("other", 0);
    FrameBuffer frameBuffer(8, 4);
    frameBuffer.addColour(Texture::RGBA8);
    frameBuffer.addColour(Texture::R32F);
    frameBuffer.addDepth(Texture::D24S8, FrameBuffer::Attachment::TextureAttachment);

    CaptureStdout capture;
    buffers.exposeFrameBuffer(buffers.getIndex("scene"), frameBuffer);
    // Every slot asked for has a matching attachment here, so nothing is printed.
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(colour0->name, frameBuffer.colour[0].texture.name);
    EXPECT_EQ(colour1->name, frameBuffer.colour[1].texture.name);
    // Format and size are copied along with the GL name.
    EXPECT_EQ(colour1->format, Texture::R32F);
    EXPECT_EQ(colour1->width, 8);
    EXPECT_EQ(depth->name, frameBuffer.depth.texture.name);
    EXPECT_EQ(depth->format, Texture::D24S8);
    EXPECT_EQ(other->name, 0u);

    // A texture stands in for colour 0 alone; depth keeps what it had.
    Texture outside = Texture::create2D(2, 2, Texture::RGB8, nullptr, false);
    buffers.exposeTexture(buffers.getIndex("scene"), outside);
    EXPECT_EQ(colour0->name, outside.name);
    EXPECT_EQ(colour1->name, frameBuffer.colour[1].texture.name);
    EXPECT_EQ(depth->name, frameBuffer.depth.texture.name);
    // "depthOnly" gets a fresh index with no slots; exposeTexture writes only slot 0 and creates
    // none, so even after a depth slot exists the depth stays at 0.
    buffers.exposeTexture(buffers.getIndex("depthOnly"), outside); // no slot 0: none is made
    buffers.getSlot(buffers.getIndex("depthOnly"), CompositorBuffers::DepthKey);
    buffers.exposeTexture(buffers.getIndex("depthOnly"), outside);
    EXPECT_EQ(buffers.getSlot(buffers.getIndex("depthOnly"), CompositorBuffers::DepthKey)->name, 0u);

    // reset empties every slot of one buffer; resetAll every buffer.
    buffers.exposeTexture(buffers.getIndex("other"), outside);
    // "other" was filled just before, so the next checks show reset touching one index while
    // resetAll clears them all.
    buffers.reset(buffers.getIndex("scene"));
    for (Texture* slot : {colour0, colour1, depth}) EXPECT_EQ(slot->name, 0u);
    EXPECT_EQ(other->name, outside.name);
    buffers.resetAll();
    EXPECT_EQ(other->name, 0u);
    // Resetting an index that has no slots is tolerated.
    buffers.reset(99); // an index without slots
    outside.destroy();
    for (Texture* t :
         {&frameBuffer.colour[0].texture, &frameBuffer.colour[1].texture, &frameBuffer.depth.texture})
        t->destroy();
}

TEST(CompositorBuffers, AttachmentsAFrameBufferLacksAreReported) {
    LUMTAR_REQUIRE_GL();
    CompositorBuffers buffers;
    const int index = buffers.getIndex("glow");
    // Slots are made in the order depth, 2, 0, 7, which is the reverse of the order the messages
    // print.
    Texture* depth = buffers.getSlot(index, CompositorBuffers::DepthKey);
    Texture* colour2 = buffers.getSlot(index, 2);
    Texture* colour0 = buffers.getSlot(index, 0);
    Texture* beyond = buffers.getSlot(index, 7);
    FrameBuffer frameBuffer(4, 4);
    frameBuffer.addColour(Texture::RGBA8);
    frameBuffer.addDepth(Texture::D24, FrameBuffer::Attachment::Renderbuffer); // not a texture
    *colour2 = *beyond = frameBuffer.colour[0].texture;                        // stale descriptions

    CaptureStdout capture;
    // The frame buffer has colour 0 only, and its depth is a renderbuffer, so slots 7, 2 and the
    // depth slot have nothing to copy.
    buffers.exposeFrameBuffer(index, frameBuffer);
    // Newest slot first.
    EXPECT_EQ(capture.take(), "Error: Compositor exposed texture not part of framebuffer glow:7\n"
                              "Error: Compositor exposed texture not part of framebuffer glow:2\n"
                              "Error: Compositor exposed texture not part of framebuffer glow:d\n");
    EXPECT_EQ(colour0->name, frameBuffer.colour[0].texture.name);
    // Slots without a match are emptied, which also drops the stale copies written into them
    // above.
    for (Texture* slot : {depth, colour2, beyond}) EXPECT_EQ(slot->name, 0u);

    // An index that was never named; an index beyond every slot does nothing.
    buffers.getSlot(5, 1);
    // Index 5 was never given a name, so its message shows "(null)". It asks for colour 1, which
    // the frame buffer lacks.
    buffers.exposeFrameBuffer(5, frameBuffer);
    // Index 6 has no slots, so nothing is reported.
    buffers.exposeFrameBuffer(6, frameBuffer);
    EXPECT_EQ(capture.take(), "Error: Compositor exposed texture not part of framebuffer (null):1\n");
    frameBuffer.colour[0].texture.destroy();
}
