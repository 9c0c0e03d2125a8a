// The sky dome's built-in shader: it builds as an internal shader, takes the uniforms the dome
// sets, and colours a direction as the scattering model computed here in double precision does.

#include "render/skydomeshader.h"

#include "lumtar/core/gl.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"

#include "support/capture.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

using namespace lumtar;

namespace {

// These are the scattering model's inputs in double precision, with the same names as the shader's
// uniforms.
struct Sky {
    double sun[3] = {0.577, 0.577, 0.577};
    double invWave[3] = {5.96, 9.47, 19.64};
    double radius = 100000, thickness = 2000, scaleDepth = 0.25, brightness = 30, asymmetry = -0.99,
           rayleigh = 0.0035, mie = 0.001;
};

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The colour of the dome in a direction, before the dither.
void skyColour(const Sky& s, const double* towards, double* rgb) {
    // The polynomial is in x = 1 - v, where v is the cosine of a ray's angle from vertical. At v =
    // 1 (straight up) x is 0, which gives 0.25 * exp(-0.00287), about 0.2493.
    auto scale = [&](double v) {
        double x = 1 - v;
        return s.scaleDepth * std::exp(-0.00287 + x * (0.459 + x * (3.83 + x * (-6.80 + x * 5.25))));
    };
    double length = std::sqrt(dot(towards, towards));
    // The ray is normalised and its y is clamped at 0, so directions below the horizon are
    // coloured as if level. After clamping the ray may be shorter than one, which the phase step
    // divides out.
    double ray[3] = {towards[0] / length, std::max(towards[1] / length, 0.0), towards[2] / length};
    double outer = s.radius + s.thickness, b = s.radius * ray[1];
    // This solves |(0, radius, 0) + t * ray| = outer for t, the distance to the outer shell. At
    // the zenith b is 100000, so far = -100000 + 102000 = 2000, exactly the thickness.
    double far = -b + std::sqrt(b * b - (s.radius * s.radius - outer * outer));
    // The path is split into two samples. At the zenith sampleLength is 1000 and scaledLength is
    // 0.5.
    double sampleLength = far / 2, scaledLength = sampleLength / s.thickness, offset = scale(ray[1]);
    // The first sample sits at the middle of the first half of the path. The eye is at height
    // radius above the planet's centre.
    double point[3] = {ray[0] * sampleLength / 2, s.radius + ray[1] * sampleLength / 2,
                       ray[2] * sampleLength / 2};
    const double fourPi = 12.56637061;
    double colour[3] = {0, 0, 0};
    for (int sample = 0; sample < 2; ++sample) {
        double height = std::sqrt(dot(point, point));
        // Density is 1 at the ground and falls by a factor of e for every thickness * scaleDepth,
        // 500 with the defaults.
        double depth = std::exp((s.radius - height) / (s.thickness * s.scaleDepth));
        double scatter =
            offset + depth * (scale(dot(s.sun, point) / height) - scale(dot(ray, point) / height));
        for (int i = 0; i < 3; ++i) {
            // Out-scattering attenuates each channel through invWave, and the point then steps one
            // sample along the ray.
            colour[i] += std::exp(-scatter * (s.invWave[i] * s.rayleigh * fourPi + s.mie * fourPi)) * depth *
                         scaledLength;
            point[i] += ray[i] * sampleLength;
        }
    }
    // The haze's phase for the angle between the sun and the view.
    double g = s.asymmetry, g2 = g * g, c = -dot(s.sun, ray) / std::sqrt(dot(ray, ray));
    double phase = 1.5 * ((1 - g2) / (2 + g2)) * (1 + c * c) / std::pow(1 + g2 - 2 * g * c, 1.5);
    // The Rayleigh part is weighted by invWave per channel. The haze (mie) part is weighted by the
    // phase, which is large when looking towards the sun since asymmetry is negative.
    for (int i = 0; i < 3; ++i)
        rgb[i] =
            colour[i] * s.invWave[i] * s.rayleigh * s.brightness + phase * colour[i] * s.mie * s.brightness;
}

} // namespace

TEST(SkyDomeShader, BuildsWithTheDomesUniformsAndColoursTheSkyByScattering) {
    LUMTAR_REQUIRE_GL();
    test::CaptureStdout capture;
    // The same source text is passed for both the vertex and the fragment stage.
    std::unique_ptr<Shader> shader(createInternalShader(SkyDomeShaderSource, SkyDomeShaderSource));
    EXPECT_EQ(capture.stop(), "");
    ASSERT_TRUE(shader && shader->isLinked());
    std::set<std::string> uniforms;
    // The active uniforms must be exactly these eleven, with no more and no fewer.
    for (const Shader::UniformInfo& info : shader->getUniformNames()) uniforms.insert(info.name);
    EXPECT_EQ(uniforms, (std::set<std::string>{"transform", "camera", "sun", "invWave", "radius", "thickness",
                                               "scaleDepth", "brightness", "asymmetry", "rayleigh", "mie"}));

    shader->bind();
    // The helpers narrow the double inputs to float for upload, so the GPU computes from the same
    // values as skyColour, rounded to float.
    auto set = [&](const char* name, double value) {
        float f = float(value);
        Shader::setUniform1f(shader->getUniformLocation(name), 1, &f);
    };
    auto set3 = [&](const char* name, const double* values) {
        float f[3] = {float(values[0]), float(values[1]), float(values[2])};
        Shader::setUniform3f(shader->getUniformLocation(name), 1, f);
    };
    // Every point lands on the middle of a one-pixel target, wherever the camera is.
    float transform[16] = {};
    transform[15] = 1;
    Shader::setUniformMatrix4(shader->getUniformLocation("transform"), 1, transform);
    const double camera[3] = {3, 1.6, -2};
    set3("camera", camera);

    // The dome's own settings, and a dimmer sun with a wider halo, which shows the haze's part.
    Sky dim;
    // A lower brightness keeps the halo below saturation, and an asymmetry nearer zero widens it.
    dim.brightness = 8;
    dim.asymmetry = -0.9;
    const Sky day;
    struct Case {
        const char* name;
        const Sky& sky;
        double direction[3];
    } cases[] = {
        {"zenith", day, {0, 1, 0}},
        {"horizon, white", day, {0, 0, -1}},
        {"halfway up, away from the sun", day, {-1, 1, -1}},
        {"low, away from the sun", day, {-3, 0.5, -1}},
        {"high, beside the sun", day, {1, 3, -1}},
        {"the halo around a dim sun", dim, {0.6, 0.6, 0.5}},
        {"the edge of the halo", dim, {0.7, 0.577, 0.4}},
    };
    // The one-pixel RGBA8 target quantises each channel to 0 to 255, which is why expected values
    // are clamped at 1.
    FrameBuffer target(1, 1);
    target.addColour(Texture::RGBA8);
    // Each colour is compared as the shader wrote it, whatever earlier tests left switched on.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    GLint savedArray = 0;
    // The current vertex array binding is saved here and restored after the cases.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedArray);
    GLuint vertexArray = 0, buffer = 0;
    // A vertex array of its own holds the attribute set-up, so the saved one is not changed.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set3("sun", c.sky.sun);
        set3("invWave", c.sky.invWave);
        set("radius", c.sky.radius);
        set("thickness", c.sky.thickness);
        set("scaleDepth", c.sky.scaleDepth);
        set("brightness", c.sky.brightness);
        set("asymmetry", c.sky.asymmetry);
        set("rayleigh", c.sky.rayleigh);
        set("mie", c.sky.mie);
        // A point of a dome of radius 95 in that direction.
        double length = std::sqrt(dot(c.direction, c.direction));
        float vertex[3];
        // The vertex is placed at radius 95 along the case's direction.
        for (int i = 0; i < 3; ++i) vertex[i] = float(c.direction[i] / length * 95);
        glBufferData(GL_ARRAY_BUFFER, sizeof vertex, vertex, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        target.bind();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_POINTS, 0, 1);
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        double rgb[3];
        skyColour(c.sky, c.direction, rgb);
        // The dither moves a channel by 0.002 either way.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pixel[i], std::min(rgb[i], 1.0) * 255, 1.5) << i;
    }
    glDeleteBuffers(1, &buffer);
    glBindVertexArray(GLuint(savedArray));
    glDeleteVertexArrays(1, &vertexArray);
    // The null shader and the screen framebuffer are bound again so later tests do not inherit
    // this program or target.
    Shader::nullShader.bind();
    FrameBuffer::screen.bind();
    Texture colour = target.colour[0].texture;
    // The colour texture that addColour created is destroyed explicitly here.
    colour.destroy();
}
