/*
 * Computes the sky's colour on the GPU with the same two-sample scattering model that getSkyColour
 * runs on the CPU. The vertex stage marches along the ray from the ground to the top of the
 * atmosphere and splits the light it gathers into an air part and a haze part. The fragment stage
 * weights the haze part by the phase function per pixel, adds a small ordered dither and writes an
 * alpha that grows with the air's density and the colour's brightness. All uniforms come from the
 * shared SkyDome material's pass.
 */
#include "render/skydomeshader.h"

namespace lumtar {

// direction is the negated view ray, so the fragment's minus sign before 2gc gives the same phase
// as getSkyColour's plus sign before 2g·cosine. colour1 carries the air part and colour2 the haze
// part, which the fragment stage scales by the phase. The dither threshold is (key + 1) / 16, in
// (0, 1]; each channel below it gains 0.002 and the rest lose 0.002. Alpha adds the colour's
// brightness, weighted 1, 2 and 1 over red, green and blue.
const char* const SkyDomeShaderSource = R"(#version 330

#pragma vertex_shader

in vec3 vertex;

uniform mat4 transform;
uniform vec3 camera;
uniform vec3 sun;
uniform vec3 invWave;
uniform float radius;
uniform float thickness;
uniform float brightness;
uniform float rayleigh;
uniform float mie;
uniform float scaleDepth;

out vec3 direction;
out vec3 colour1;
out vec3 colour2;
out float alpha;

const float FourPi = 12.56637061;
const int Samples = 2;

// The optical depth of the air from a point up to space, relative to the zenith's, for a ray at
// the angle whose cosine is v.
float scale(float v) {
    float x = 1.0 - v;
    return scaleDepth * exp(-0.00287 + x * (0.459 + x * (3.83 + x * (-6.80 + x * 5.25))));
}

void main() {
    float outer = radius + thickness;
    // Directions below the horizon look along it.
    vec3 ray = normalize(vertex);
    ray.y = max(ray.y, 0.0);
    // Where the ray from the ground leaves the atmosphere.
    float b = radius * ray.y;
    float c = radius * radius - outer * outer;
    float far = -b + sqrt(b * b - c);
    vec3 start = vec3(0.0, radius, 0.0);
    float offset = scale(ray.y);

    float sampleLength = far / float(Samples);
    float scaledLength = sampleLength / thickness;
    vec3 sampleRay = ray * sampleLength;
    vec3 samplePoint = start + sampleRay * 0.5;
    vec3 scatterConstant = invWave * (rayleigh * FourPi) + mie * FourPi;
    float inverseScaleDepth = 1.0 / (thickness * scaleDepth);

    vec3 colour = vec3(0.0);
    float density = 0.0;
    for (int i = 0; i < Samples; ++i) {
        float height = length(samplePoint);
        float depth = exp(inverseScaleDepth * (radius - height));
        float lightAngle = dot(sun, samplePoint) / height;
        float cameraAngle = dot(ray, samplePoint) / height;
        float scatter = offset + depth * (scale(lightAngle) - scale(cameraAngle));
        colour += exp(-scatter * scatterConstant) * (depth * scaledLength);
        density += depth * scaledLength;
        samplePoint += sampleRay;
    }

    // The dome stays centred on the camera.
    gl_Position = transform * vec4(vertex + camera, 1.0);
    colour2 = colour * mie * brightness;
    colour1 = colour * invWave * rayleigh * brightness;
    alpha = density * rayleigh * 100.0;
    direction = -ray;
}

#pragma fragment_shader

in vec3 direction;
in vec3 colour1;
in vec3 colour2;
in float alpha;

uniform vec3 sun;
uniform float asymmetry;

out vec4 fragment;

// A 4 x 4 ordered dither.
const float DitherKey[16] = float[](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);

void main() {
    float g = asymmetry, g2 = asymmetry * asymmetry;
    float c = dot(sun, direction) / length(direction);
    float miePhase = 1.5 * ((1.0 - g2) / (2.0 + g2)) * (1.0 + c * c) / pow(1.0 + g2 - 2.0 * g * c, 1.5);
    vec3 rgb = colour1 + miePhase * colour2;
    ivec2 cell = ivec2(gl_FragCoord.xy) % 4;
    float threshold = (DitherKey[cell.x + 4 * cell.y] + 1.0) / 16.0;
    rgb += 0.004 * vec3(lessThan(rgb, vec3(threshold))) - 0.002;
    fragment = vec4(rgb, alpha + dot(rgb, vec3(1.0, 2.0, 1.0)));
}
)";

} // namespace lumtar
