// What GLState knows of GL against what GL holds: setting a value again makes no call, objects
// deleted while bound leave 0 bound as in GL, an object made again under a deleted one's name
// still binds, and an index buffer binding belongs to its vertex array.
#include "lumtar/core/glstate.h"

#include "support/glcallaudit.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

using namespace lumtar;

TEST(GLStateGL, SettingAValueAgainMakesNoCall) {
    LUMTAR_REQUIRE_GL();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    test::GLCallAudit audit;
    ASSERT_TRUE(audit.isInstalled());
    auto settings = [] {
        GLState::enable(GL_BLEND, true);
        GLState::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        GLState::depthFunc(GL_GREATER);
        GLState::colourMask(true, false, true, false);
        GLState::viewport(1, 2, 30, 40);
        GLState::clearColour(0.25f, 0.5f, 0.75f, 1);
    };
    settings();
    audit.startChecking();
    settings();
    EXPECT_EQ(audit.getCallCount(), 0);
    // A forced setting is made whatever is known, and GL holds what was set.
    GLState::depthFunc(GL_GREATER, true);
    EXPECT_EQ(audit.getCallCount(), 1);
    EXPECT_EQ(test::glInteger(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_EQ(test::glInteger(GL_BLEND_SRC_ALPHA), GL_ONE);
    GLState::colourMask(true, true, true, true);
    GLState::depthFunc(GL_LEQUAL);
    GLState::enable(GL_BLEND, false);
    GLState::viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

TEST(GLStateGL, DeletedObjectsUnbindAndTheirNamesBindAgain) {
    LUMTAR_REQUIRE_GL();
    const GLint vertexArray = test::glInteger(GL_VERTEX_ARRAY_BINDING);
    GLuint first = 0, second = 0;
    glGenTextures(1, &first);
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, first);
    GLState::deleteTextures(1, &first);
    EXPECT_EQ(test::glInteger(GL_TEXTURE_BINDING_2D), 0);
    // Deleted behind GLState: a texture made under the name still binds, as creation forces it.
    glGenTextures(1, &second);
    GLState::bindTexture(GL_TEXTURE_2D, second);
    glDeleteTextures(1, &second);
    GLuint again = 0;
    glGenTextures(1, &again);
    GLState::bindTexture(GL_TEXTURE_2D, again, true);
    EXPECT_EQ(test::glInteger(GL_TEXTURE_BINDING_2D), int(again));
    GLState::deleteTextures(1, &again);

    GLuint arrays[2] = {0, 0}, buffers[2] = {0, 0};
    glGenVertexArrays(2, arrays);
    glGenBuffers(2, buffers);
    GLState::bindVertexArray(arrays[0], true);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
    GLState::bindVertexArray(arrays[1], true);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // Each vertex array keeps its own index buffer; binding it there again is known to be in place.
    GLState::bindVertexArray(arrays[0]);
    EXPECT_EQ(test::glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), int(buffers[0]));
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    EXPECT_EQ(test::glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), int(buffers[1]));
    GLState::deleteBuffers(1, &buffers[1]);
    EXPECT_EQ(test::glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
    EXPECT_EQ(test::glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), int(buffers[0]));
    GLState::deleteVertexArrays(2, arrays);
    EXPECT_EQ(test::glInteger(GL_VERTEX_ARRAY_BINDING), 0);
    GLState::deleteBuffers(1, &buffers[0]);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    GLState::bindFramebuffer(framebuffer);
    GLState::deleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(test::glInteger(GL_FRAMEBUFFER_BINDING), 0);
    GLState::bindFramebuffer(0);
    EXPECT_EQ(test::glInteger(GL_FRAMEBUFFER_BINDING), 0);
    glBindVertexArray(GLuint(vertexArray)); // what the other tests draw with
    GLState::forget();
}
