// Frame buffers on a real context: attachments, completeness, clears, bindings and draw buffers.
#include "lumtar/render/framebuffer.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "support/capture.h"
#include "support/glcontext.h"

#include <array>
#include <functional>

using namespace lumtar;

namespace {
// Reads the viewport straight from GL rather than from any cached copy, as x, y, width, height, so
// the tests see what GL really holds.
std::array<GLint, 4> viewport() {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}
// Queries whatever frame buffer is bound to GL_FRAMEBUFFER; the -1 start is left in place if GL
// rejects the query, so a failed query never matches a real name or type.
GLint attachmentParameter(GLenum attachment, GLenum name) {
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, name, &value);
    return value;
}
// Reads one pixel as RGBA bytes from the given colour attachment of the frame buffer bound for
// reading, so callers bind GL_READ_FRAMEBUFFER to the buffer they mean to inspect first.
std::array<unsigned char, 4> readColour(int attachment, int x, int y) {
    std::array<unsigned char, 4> pixel{};
    glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}
// Every test starts and ends on the screen.
struct FrameBufferGL : ::testing::Test {
    // The 64 by 64 screen size is the full viewport that binding the screen is expected to restore
    // in the screen test below.
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        FrameBuffer::setScreenSize(64, 64);
        FrameBuffer::screen.bind();
    }
    // Binding the screen again means a test that fails midway does not leave its frame buffer
    // current for the next test.
    void TearDown() override { FrameBuffer::screen.bind(); }
};
} // namespace

TEST_F(FrameBufferGL, ThreeColourTexturesSelectThreeDrawBuffers) {
    FrameBuffer fb(640, 480);
    ASSERT_NE(fb.framebuffer, 0u);
    for (int i = 0; i < 3; ++i) fb.addTexture(Texture::RGBA8);
    EXPECT_EQ(fb.colourCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fb.colour[i].kind, FrameBuffer::Attachment::TextureAttachment);
        EXPECT_NE(fb.colour[i].name, 0u);
        EXPECT_EQ(fb.colour[i].texture.width, 640);
    }
    // Binding sets the viewport to the buffer's whole 640 by 480, and enables one draw buffer per
    // colour texture: slots 0 to 2, with slot 3 left at GL_NONE.
    EXPECT_TRUE(fb.bind());
    EXPECT_EQ(FrameBuffer::current, &fb);
    EXPECT_EQ(GLuint(test::glInteger(GL_FRAMEBUFFER_BINDING)), fb.framebuffer);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 640, 480}));
    EXPECT_EQ(test::glInteger(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(test::glInteger(GL_DRAW_BUFFER2), GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(test::glInteger(GL_DRAW_BUFFER3), GL_NONE);
    EXPECT_TRUE(fb.isComplete());
    // The loop destroys the texture of every slot, including slots that were never filled.
    for (auto& a : fb.colour) a.texture.destroy();
}

TEST_F(FrameBufferGL, ClearFillsEveryAttachmentAndRestoresTheBinding) {
    struct Case {
        const char* name;
        int depthFormat, depthKind;
    } cases[] = {{"depth texture", Texture::D24, 1},
                 {"depth render buffer", Texture::D32F, 2},
                 {"depth-stencil render buffer", Texture::D24S8, 2}};
    // Each case uses its own pair of buffers, so a depth format left by one case cannot affect the
    // next.
    for (const Case& c : cases) {
        FrameBuffer target(32, 16), other(8, 8);
        target.addColour(Texture::RGBA8);
        target.addColour(Texture::RGBA16F);
        EXPECT_NE(target.addDepth(c.depthFormat, c.depthKind), 0u) << c.name;
        other.addColour();
        // Binding the other buffer with a rectangle smaller than its size shows that clearing a
        // buffer that is not bound returns to the previously bound one. The viewport afterwards is
        // its full 8 by 8, not the 1, 2, 5, 6 rectangle.
        other.bind(1, 2, 5, 6);

        EXPECT_TRUE(target.isComplete()) << c.name;
        EXPECT_TRUE(other.isComplete()) << c.name;
        // Colour 0, 1, 0.2 becomes the bytes 0, 255 and about 51, since 0.2 times 255 is 51. The
        // read at 31, 15 is the top-right pixel of the 32 by 16 target, showing the clear covered
        // the whole target rather than the other buffer's smaller viewport.
        target.clear(Colour(0.0f, 1.0f, 0.2f, 1.0f), 0.25f);
        EXPECT_EQ(FrameBuffer::current, &other) << c.name;
        EXPECT_EQ(GLuint(test::glInteger(GL_FRAMEBUFFER_BINDING)), other.framebuffer) << c.name;
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 8, 8})) << c.name; // full size again

        // Only the read binding moves to the target, so the draw binding checked above stays on
        // the other buffer.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        for (int i = 0; i < 2; ++i) {
            std::array<unsigned char, 4> pixel = readColour(i, 31, 15);
            EXPECT_EQ(pixel[0], 0) << c.name << " attachment " << i;
            EXPECT_EQ(pixel[1], 255) << c.name << " attachment " << i;
            EXPECT_NEAR(pixel[2], 51, 1) << c.name << " attachment " << i;
        }
        float depth = 0;
        glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, 0.25f, 1e-5f) << c.name;
        // The read binding is moved back so the read after this clear samples the other buffer.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, other.framebuffer);

        // Clearing the bound one clears in place.
        other.clear(Colour(1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(readColour(0, 0, 0)[0], 255) << c.name;
        for (auto* fb : {&target, &other})
            for (auto& a : fb->colour) a.texture.destroy();
        // Only the texture-backed depth case has a depth texture to destroy.
        if (target.depth.kind == 1) target.depth.texture.destroy();
        FrameBuffer::screen.bind();
    }
}

// A clear fills the whole of its target with colour and depth whatever the drawing before it left
// on: a pass without depth writes or with some colour channels masked, a scissor box. What was
// left on is on again after it, for the drawing that goes on.
TEST_F(FrameBufferGL, AClearFillsItsWholeTargetWhateverWritesWereLeftMasked) {
    const struct {
        const char* name;
        std::function<void()> leave;
        std::function<bool()> leftOn; // read back from GL
    } cases[] = {
        {"depth writes off", [] { GLState::depthMask(false); },
         [] {
             GLboolean writes = GL_TRUE;
             glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
             return writes == GL_FALSE;
         }},
        {"red alone written", [] { GLState::colourMask(true, false, false, false); },
         [] {
             GLboolean mask[4] = {};
             glGetBooleanv(GL_COLOR_WRITEMASK, mask);
             return mask[0] && !mask[1] && !mask[2] && !mask[3];
         }},
        {"a scissor box of one pixel",
         [] {
             GLState::enable(GL_SCISSOR_TEST, true);
             GLState::scissor(0, 0, 1, 1);
         },
         [] { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }},
    };
    // SCOPED_TRACE labels each failure with the name of the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBuffer target(32, 16);
        target.addColour(Texture::RGBA8);
        target.addDepth(Texture::D24, 2);
        // The state is left through GLState, so the engine's record of it matches GL before the
        // clear runs.
        c.leave();
        target.clear(Colour(0.0f, 1.0f, 0.2f, 1.0f), 0.25f);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        // Pixel 31, 15 lies outside the one-pixel scissor box at 0, 0, so it only has the cleared
        // colour if the clear lifted the scissor.
        const std::array<unsigned char, 4> pixel = readColour(0, 31, 15);
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[1], 255);
        EXPECT_NEAR(pixel[2], 51, 1);
        float depth = 0;
        glReadPixels(31, 15, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, 0.25f, 1e-5f);
        // The masked or scissored state is set again after the clear, as the drawing that follows
        // expects.
        EXPECT_TRUE(c.leftOn());
        target.colour[0].texture.destroy();
        // Every setting is reset through GLState after each case, whichever one that case changed,
        // so the next case starts from full writes and no scissor.
        GLState::depthMask(true);
        GLState::colourMask(true, true, true, true);
        GLState::enable(GL_SCISSOR_TEST, false);
    }
}

TEST_F(FrameBufferGL, AttachColourSetsCountAndSize) {
    FrameBuffer fb(100, 50);
    Texture small = Texture::create2D(256, 128, Texture::RGBA8, nullptr, false);
    // Attaching at slot 2 raises the count to 3 even though slots 0 and 1 are empty, and the
    // buffer keeps its 100 by 50 size.
    fb.attachColour(2, small);
    EXPECT_EQ(fb.colourCount, 3);
    EXPECT_EQ(fb.width, 100);
    EXPECT_EQ(fb.height, 50);
    // Attaching at slot 0 makes the buffer take that texture's 256 by 128 size.
    fb.attachColour(0, small);
    EXPECT_EQ(fb.colourCount, 3);
    EXPECT_EQ(fb.width, 256);
    EXPECT_EQ(fb.height, 128);
    // A texture without a GL name is ignored.
    fb.attachColour(1, Texture());
    EXPECT_EQ(fb.colour[1].kind, FrameBuffer::Attachment::Empty);
    fb.bind();
    // After binding, slot 2 is checked in GL itself to hold the texture's name.
    EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              GLint(small.name));
    small.destroy();
}

// Only four colour slots exist: a fifth attachment is refused instead of written past them.
TEST_F(FrameBufferGL, FifthColourAttachmentIsRefused) {
    FrameBuffer fb(4, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NE(fb.addColour(), 0u);
    Texture extra = Texture::create2D(4, 4, Texture::RGBA8, nullptr, false);
    test::CaptureStdout capture;
    // With all four slots used, addColour tries slot 4 and returns 0. This gives the first of the
    // two "attachment 4" lines.
    EXPECT_EQ(fb.addColour(), 0u);
    fb.attachColour(4, extra);
    fb.attachColour(-1, extra);
    EXPECT_EQ(capture.text(),
              "Invalid colour attachment 4\nInvalid colour attachment 4\nInvalid colour attachment -1\n");
    EXPECT_EQ(fb.colourCount, 4);
    // The refused attachments leave the depth slot untouched.
    EXPECT_EQ(fb.depth.kind, FrameBuffer::Attachment::Empty);
    extra.destroy();
    for (auto& a : fb.colour) a.texture.destroy();
}

TEST_F(FrameBufferGL, DepthRenderBuffers) {
    FrameBuffer fb(16, 16);
    fb.addColour();
    GLuint first = fb.addDepth(Texture::D24S8, 2);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(fb.depth.kind, FrameBuffer::Attachment::Renderbuffer);
    fb.bind();
    // A D24S8 render buffer goes on the combined depth-stencil attachment point, not the
    // depth-only one.
    EXPECT_EQ(attachmentParameter(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
              GL_RENDERBUFFER);
    EXPECT_EQ(attachmentParameter(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              GLint(first));
    GLint format = 0;
    // Binding the render buffer directly is needed because its format can only be queried on the
    // bound render buffer.
    glBindRenderbuffer(GL_RENDERBUFFER, first);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_DEPTH24_STENCIL8);
    EXPECT_TRUE(fb.isComplete());

    // A replaced render buffer is deleted, not leaked.
    GLuint second = fb.addDepth(Texture::D16, 2);
    ASSERT_NE(second, 0u);
    EXPECT_FALSE(glIsRenderbuffer(first));
    // The D16 replacement sits on the depth-only attachment point.
    EXPECT_EQ(attachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), GLint(second));
    Texture depthTexture = Texture::create2D(16, 16, Texture::D32, nullptr, false);
    // Attaching a depth texture also deletes the render buffer it replaces.
    fb.attachDepth(depthTexture);
    EXPECT_FALSE(glIsRenderbuffer(second));
    EXPECT_EQ(attachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    depthTexture.destroy();
    for (auto& a : fb.colour) a.texture.destroy();
}

TEST_F(FrameBufferGL, FailuresAndNoOps) {
    FrameBuffer fb(8, 8);
    Texture colourTexture = Texture::create2D(8, 8, Texture::RGBA8, nullptr, false);
    test::CaptureStdout capture;
    fb.attachDepth(colourTexture);
    EXPECT_EQ(fb.addDepth(Texture::RGBA8, 1), 0u);
    EXPECT_EQ(fb.addDepth(Texture::D16, 3), 0u);
    // take() returns and clears the captured text, so the next check sees only later output. These
    // three failing calls print two lines between them.
    EXPECT_EQ(capture.take(), "Texture is not a depth format\nError attaching depth renderbuffer\n");

    // A zero format, and a buffer of size 0 by 0, both add no colour slot.
    fb.addTexture(0);
    FrameBuffer empty(0, 0);
    empty.addTexture(Texture::RGBA8);
    EXPECT_EQ(fb.colourCount, 0);
    EXPECT_EQ(empty.colourCount, 0);

    // Depth formats given to addTexture go to the depth slot. A second one replaces the first
    // after a warning, so the D24 format is the one kept.
    fb.addTexture(Texture::D16);
    fb.addTexture(Texture::D24);
    EXPECT_EQ(capture.take(), "Warning: Framebuffer already has a depth attachment\n");
    EXPECT_EQ(fb.depth.texture.format, Texture::D24);
    colourTexture.destroy();
    fb.depth.texture.destroy();
}

TEST_F(FrameBufferGL, ScreenAfterDepthOnlySelectsTheBackBuffer) {
    FrameBuffer depthOnly(8, 8);
    depthOnly.addDepth(Texture::D24, 2);
    depthOnly.bind();
    // A buffer with only depth draws to no colour buffer.
    EXPECT_EQ(test::glInteger(GL_DRAW_BUFFER0), GL_NONE);
    EXPECT_TRUE(FrameBuffer::screen.bind());
    EXPECT_EQ(test::glInteger(GL_FRAMEBUFFER_BINDING), 0);
    // Binding the screen again selects the back buffer instead of keeping GL_NONE from the
    // depth-only buffer.
    EXPECT_EQ(test::glInteger(GL_DRAW_BUFFER0), GL_BACK);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 64, 64}));
    EXPECT_EQ(FrameBuffer::current, &FrameBuffer::screen);
}

// Code working on the context behind the engine's back leaves a frame buffer of its own bound and
// calls GLState::forget(): attaching to and clearing the current frame buffer still reach it, and
// leave it bound, while the other keeps its attachments and pixels.
TEST_F(FrameBufferGL, TheCurrentOneIsBoundAgainAfterGLStateForgets) {
    const struct {
        const char* name;
        bool attach; // else clear
    } cases[] = {{"attach", true}, {"clear", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBuffer current(4, 4), foreign(4, 4);
        current.addColour();
        foreign.addColour();
        current.clear(Colour(1, 0, 0, 1));
        foreign.clear(Colour(0, 0, 1, 1));
        Texture second = Texture::create2D(4, 4, Texture::RGBA8, nullptr, false);
        current.bind();
        // The foreign buffer is bound directly, so GLState's record of the binding is now stale
        // until forget() clears it.
        glBindFramebuffer(GL_FRAMEBUFFER, foreign.framebuffer);
        GLState::forget();

        if (c.attach)
            current.attachColour(1, second);
        else
            current.clear(Colour(0, 1, 0, 1));
        // Both attaching and clearing leave the current buffer bound in GL, not the foreign one.
        EXPECT_EQ(GLuint(test::glInteger(GL_FRAMEBUFFER_BINDING)), current.framebuffer);
        EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                  c.attach ? GLint(second.name) : 0);
        // The green channel tells the cases apart: a clear turns it to 255, while the attach case
        // still holds red from the first clear.
        EXPECT_EQ(readColour(0, 1, 1)[1], c.attach ? 0 : 255);
        glBindFramebuffer(GL_FRAMEBUFFER, foreign.framebuffer);
        EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), 0);
        // The foreign buffer still holds opaque blue, so neither operation reached it.
        EXPECT_EQ(readColour(0, 1, 1), (std::array<unsigned char, 4>{0, 0, 255, 255}));
        // forget() runs again because the test bound the foreign buffer behind GLState.
        GLState::forget();
        second.destroy();
        for (FrameBuffer* fb : {&current, &foreign}) fb->colour[0].texture.destroy();
    }
}

// A frame buffer deleted while bound leaves the window current, not a dangling pointer.
TEST_F(FrameBufferGL, DeletingTheCurrentFallsBackToTheScreen) {
    {
        FrameBuffer temporary(4, 4);
        temporary.addColour();
        temporary.bind();
        // The texture is destroyed by the test itself before the buffer leaves scope while it is
        // still current.
        temporary.colour[0].texture.destroy();
    }
    EXPECT_EQ(FrameBuffer::current, &FrameBuffer::screen);
}
