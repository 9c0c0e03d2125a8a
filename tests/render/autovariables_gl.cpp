// Automatic shader variables on a real context: the viewport they read, and every value uploaded
// through the shader's setters into the uniform of its name, as GLSL sees it.
#include "lumtar/core/gl.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/shader.h"
#include "support/glcontext.h"

#include <memory>
#include <string>
#include <vector>

using namespace lumtar;

// Each case sets a viewport and reads the size back. The value is width, height and their
// reciprocals, so 64 by 32 gives 64, 32, 1/64 and 1/32. A zero-sized viewport gives four zeros,
// not reciprocals of zero.
TEST(AutoVariablesGL, ViewportComesFromGL) {
    LUMTAR_REQUIRE_GL();
    // The viewport in use before the test is put back at the end, so later tests on the same
    // context start from it.
    GLint saved[4];
    glGetIntegerv(GL_VIEWPORT, saved);
    Camera camera(60, 2, 1, 10);
    AutoVariableSource source;
    struct Case {
        int width, height;
        std::vector<float> size;
    } cases[] = {{64, 32, {64, 32, 1.0f / 64, 1.0f / 32}}, {0, 0, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        // The origin 3, 4 never shows in the value; only the width and height do.
        glViewport(3, 4, c.width, c.height);
        // The camera is set again after each viewport change because setCamera clears every cached
        // value, as the caching test checks, so nothing from the previous case is reused.
        source.setCamera(camera);
        int elements = 0, count = 0;
        const void* data = nullptr;
        // getValue returns the value's type and fills in the element count, array count and data
        // pointer through its reference parameters.
        ASSERT_EQ(source.getValue(AutoViewportSize, elements, count, data), FloatValue);
        const float* size = static_cast<const float*>(data);
        EXPECT_EQ(std::vector<float>(size, size + 4), c.size);
    }
    glViewport(saved[0], saved[1], saved[2], saved[3]);
}

// Each automatic variable is uploaded under its own name into a real program, then read back from
// GL and compared float by float with what the source handed out.
TEST(AutoVariablesGL, EveryValueReachesItsUniform) {
    LUMTAR_REQUIRE_GL();
    // One uniform per automatic variable, named as the variable, all kept alive by the output.
    std::string fragment =
        "#version 330\n"
        "uniform float time, frame_time, far_clip, near_clip;\n"
        "uniform mat4 model_matrix, view_matrix, projection_matrix, modelview_matrix,\n"
        "  viewprojection_matrix, modelviewprojection_matrix, inverse_model_matrix,\n"
        "  inverse_view_matrix, inverse_projection_matrix, inverse_modelview_matrix,\n"
        "  inverse_viewprojection_matrix, inverse_modelviewprojection_matrix;\n"
        "uniform vec4 viewport_size, custom;\n"
        "uniform vec3 camera_position, camera_direction;\n"
        "uniform mat4 skin_matrices[3];\n"
        "out vec4 colour;\n"
        "void main() {\n"
        "  float s = time + frame_time + far_clip + near_clip;\n"
        "  mat4 m = model_matrix + view_matrix + projection_matrix + modelview_matrix\n"
        "    + viewprojection_matrix + modelviewprojection_matrix + inverse_model_matrix\n"
        "    + inverse_view_matrix + inverse_projection_matrix + inverse_modelview_matrix\n"
        "    + inverse_viewprojection_matrix + inverse_modelviewprojection_matrix\n"
        "    + skin_matrices[0] + skin_matrices[1] + skin_matrices[2];\n"
        "  colour = m * (viewport_size + custom + vec4(camera_position + camera_direction, s));\n"
        "}\n";
    // The vertex stage only has to link; every uniform under test is in the fragment stage.
    std::unique_ptr<Shader> shader(createInternalShader(
        "#version 330\nin vec3 vertex;\nvoid main() { gl_Position = vec4(vertex, 1.0); }\n",
        fragment.c_str()));
    ASSERT_TRUE(shader && shader->isLinked());
    // The static setters take only a location, so they act on whichever program is bound, and that
    // is this one.
    shader->bind();

    // The inputs are not defaults, so an upload that went missing would read back as GL's zero
    // default and fail the comparison.
    Camera camera(50, 1.5f, 0.5f, 80);
    camera.lookAt({1, 2, 6}, {0, 0, 0}, {0, 1, 0});
    Matrix bones[3] = {Matrix::translation({1, 0, 0}), Matrix::scaling({2, 2, 2}),
                       Matrix::translation({0, 0, 5})};
    const float custom[4] = {0.25f, 0.5f, 0.75f, 1};
    AutoVariableSource source;
    source.setCamera(camera);
    source.setTime(3, 0.5f);
    source.setTransform(Matrix::fromTransform({4, 5, 6}, normalise(Quaternion(1, 0.5f, 0, 0)), {1, 1, 1}));
    // Three bones with no map fill skin_matrices[3] exactly, and the caller's array is uploaded as
    // it is.
    source.setSkinMatrices(3, bones, nullptr);
    source.setCustom(custom);

    // glGetUniformfv is looked up at run time through the context helper rather than called
    // directly.
    auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(test::glProcAddress("glGetUniformfv"));
    for (int id = 0; id < AutoVariableCount; ++id) {
        const char* name = getAutoVariableName(id);
        SCOPED_TRACE(name);
        const int location = shader->getUniformLocation(name);
        // A uniform the shader did not use could be dropped at link time and report -1 here, which
        // is why the fragment shader sums them all.
        ASSERT_GE(location, 0);
        int elements = 0, count = 0;
        const void* data = nullptr;
        const int type = source.getValue(id, elements, count, data);
        const float* values = static_cast<const float*>(data);
        if (type == MatrixValue) {
            ASSERT_EQ(elements, 16);
            Shader::setUniformMatrix4(location, count, values);
        } else {
            ASSERT_EQ(type, FloatValue);
            using Setter = void (*)(int, int, const float*);
            const Setter setters[] = {Shader::setUniform1f, Shader::setUniform2f, Shader::setUniform3f,
                                      Shader::setUniform4f};
            // The element count picks the setter: time has 1 and goes through setUniform1f,
            // camera_position has 3, and viewport_size and custom have 4.
            setters[elements - 1](location, count, values);
        }
        // Array elements are read back at consecutive locations, so skin_matrices[1] is read at
        // the array's location plus 1.
        for (int element = 0; element < count; ++element) {
            // Sixteen floats hold a whole mat4; only the first `elements` of them are compared.
            float back[16] = {};
            getUniformfv(shader->getProgram(), location + element, back);
            // Element i of the sent data starts i times `elements` floats in, so the second bone
            // starts 16 floats past the first.
            const float* sent = values + element * elements;
            EXPECT_EQ(std::vector<float>(back, back + elements), std::vector<float>(sent, sent + elements));
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Shader::current is cleared along with the GL binding, so it does not keep pointing at the
    // shader that is destroyed when the test ends.
    glUseProgram(0);
    Shader::current = nullptr;
}
