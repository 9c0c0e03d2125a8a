// The sky dome: its mesh, the shared "SkyDome" material, the sun and the sky colour on the CPU.
#include "lumtar/render/skydome.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/render/autovariables.h"
#include "lumtar/render/material.h"
#include "lumtar/render/shader.h"
#include "lumtar/resource/resources.h"
#include "render/skydomeshader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace lumtar {

namespace {

// Pi to single precision; buildMesh and updateSun take their angles from it.
constexpr float Pi = 3.14159265f;

// The material every dome shares, made on first use.
Material* sharedMaterial() {
    Resources* resources = Resources::instance;
    // Without a Resources instance no material is made, so the dome gets a null material and the
    // constructor binds no shader properties.
    if (!resources) return nullptr;
    // Each dome after the first gets the registered material, so all of them share one pass and
    // one set of variables.
    if (Material* material = resources->materials.find("SkyDome")) return material;
    auto* material = new Material();
    Pass* pass = material->addPass(nullptr);
    pass->setShader(std::shared_ptr<Shader>(createInternalShader(SkyDomeShaderSource, SkyDomeShaderSource)));
    ShaderVars& variables = pass->getVariables();
    variables.setAuto("transform", AutoViewProjectionMatrix);
    variables.setAuto("camera", AutoCameraPosition);
    // 0.577 is about 1/√3, so the default sun is the unit vector along (1, 1, 1).
    variables.setVec3("sun", 0.577f, 0.577f, 0.577f);
    variables.setVec3("invWave", 5.96f, 9.47f, 19.64f);
    // With these defaults the air's density falls off over thickness × scaleDepth = 500 units.
    variables.setFloat("radius", 100000);
    variables.setFloat("thickness", 2000);
    variables.setFloat("scaleDepth", 0.25f);
    variables.setFloat("brightness", 30);
    variables.setFloat("asymmetry", -0.99f);
    variables.setFloat("rayleigh", 0.0035f);
    variables.setFloat("mie", 0.001f);
    pass->compile();
    // Registered under the name looked up above, so later calls find it instead of building
    // another.
    resources->materials.add("SkyDome", material, nullptr, 1);
    return material;
}

// The optical depth of the air from a point up to space, relative to the zenith's, for a ray at
// the angle whose cosine is v.
float scale(float v) {
    // At the zenith v = 1 and x = 0, giving 0.25 × e^-0.00287, about 0.249; at the horizon v = 0
    // and the exponent sums to about 2.736, giving about 3.86.
    const float x = 1 - v;
    return 0.25f * std::exp(-0.00287f + x * (0.459f + x * (3.83f + x * (-6.80f + x * 5.25f))));
}

} // namespace

// extinction and colour are fixed per-channel factors that getSkyColour multiplies in; they are
// not exposed as properties.
SkyDome::SkyDome(float radius, int rings, int queue)
    : DrawableMesh(nullptr, nullptr, nullptr, queue),
      extinction{0.25895721f, 0.42922318f, 0.87654597f}, colour{0.58821481f, 0.99469495f, 2.06259942f} {
    // These script properties write straight into the members that updateSun reads.
    properties.getOrCreateMember("latitude").bindFloat(&latitude);
    properties.getOrCreateMember("time").bindFloat(&time);
    // There are twice as many segments as rings. With 180 rings there are 361 × 181 = 65341
    // vertices, under the limit; with 181 rings there are 363 × 182 = 66066, and buildMesh leaves
    // the dome without a mesh.
    buildMesh(2 * rings, rings, radius);
    Material* material = sharedMaterial();
    setMaterial(material);
    if (!material || !material->getPass(0)) return;
    ShaderVars& variables = material->getPass(0)->getVariables();
    // These properties point into the shared pass's variables. A change made through any dome
    // therefore reaches every dome, and getSkyColour reads the same values back.
    properties.getOrCreateMember("wave").bindVec3(variables.getFloatPointer("invWave"));
    for (const char* name :
         {"radius", "thickness", "scaleDepth", "brightness", "asymmetry", "rayleigh", "mie"})
        properties.getOrCreateMember(name).bindFloat(variables.getFloatPointer(name));
}

SkyDome::~SkyDome() {
    // Resetting properties first drops its bindings to this dome's members and to the shared
    // variables.
    properties = script::Variable();
    setMesh(nullptr);
    // Releases the reference that buildMesh added for dome.
    if (dome) dome->release();
}

bool SkyDome::buildMesh(int segments, int rings, float radius) {
    // The vertex count must fit 16-bit indices. The int64_t product keeps a large ring count from
    // overflowing before the comparison.
    if (segments < 1 || rings < 1 || int64_t(segments + 1) * (rings + 1) > 65535) return false;
    const int ringSize = segments + 1;
    auto* vertices = new HardwareVertexBuffer();
    vertices->format.addAttribute(VertexAttribute::Position, 3, 0u, "vertex");
    vertices->vertexSize = 12;
    vertices->vertexCount = int64_t(ringSize) * (rings + 1);
    auto* position = static_cast<float*>(vertices->allocate(vertices->vertexCount * 12));
    for (int k = 0; k <= rings; ++k) {
        // b runs from 0 at ring 0 to Pi at the last ring. Ring 0 therefore collapses to the top
        // point (0, radius, 0) and the last ring to the bottom point, so the mesh is a full
        // sphere.
        const float b = float(k) * Pi / float(rings);
        for (int i = 0; i <= segments; ++i) {
            // The last vertex of a ring repeats its first.
            const float a = float(i % segments) * 2 * Pi / float(segments);
            *position++ = std::sin(a) * std::sin(b) * radius;
            *position++ = std::cos(b) * radius;
            *position++ = std::cos(a) * std::sin(b) * radius;
        }
    }
    auto* indices = new HardwareIndexBuffer(1);
    // Each band emits two indices per ring vertex, the next ring down first, and the bands follow
    // one another in one strip. For example, 4 rings of 8 segments give 45 vertices and 4 × 9 × 2
    // = 72 indices; the last × 2 is the bytes per uint16_t.
    auto* index = static_cast<uint16_t*>(indices->allocate(int64_t(rings) * ringSize * 2 * 2));
    for (int k = 0; k < rings; ++k)
        for (int j = 0; j < ringSize; ++j) {
            *index++ = uint16_t((k + 1) * ringSize + j);
            *index++ = uint16_t(k * ringSize + j);
        }

    Mesh* mesh = new Mesh();
    // This reference belongs to dome, which releases it when the mesh is replaced or the dome is
    // destroyed.
    mesh->addReference();
    mesh->setVertexBuffer(vertices);
    mesh->setIndexBuffer(indices);
    mesh->setPrimitiveType(Mesh::TriangleStrip);
    mesh->calculateBounds();
    setMesh(mesh);
    // An earlier mesh is released only after setMesh has switched to the new one.
    if (dome) dome->release();
    dome = mesh;
    // The drawable's bounds are the cube around the whole sphere.
    bounds.min = vec3(-radius, -radius, -radius);
    bounds.max = vec3(radius, radius, radius);
    return true;
}

void SkyDome::updateSun() {
    const float lat = latitude * 0.017453292f;
    const float g = time / 24;
    // time is in hours, g is the fraction of days, and h runs from -Pi at midnight through 0 at
    // noon. At time 12, h = 0 and the sun is (0, sin lat, cos lat). At time 18, h = Pi/2 and it is
    // (-1, 0, 0), on the horizon.
    const float h = (g - (std::floor(g) + 0.5f)) * 2 * Pi;
    setSunDirection(vec3(-std::sin(h), std::sin(lat) * std::cos(h), std::cos(lat) * std::cos(h)));
}

void SkyDome::setSunDirection(const vec3& direction) {
    sun = normalise(direction);
    Material* material = getMaterial();
    // Overwrites the shared pass's sun, so the last dome to set its sun decides it for every dome
    // drawn with this material.
    if (Pass* pass = material ? material->getPass(0) : nullptr) pass->getVariables().setVec3("sun", &sun.x);
}

Colour SkyDome::getSkyColour(const vec3& direction) const {
    const float radius = properties.getMember("radius").toFloat();
    const float thickness = properties.getMember("thickness").toFloat();
    const float scaleDepth = properties.getMember("scaleDepth").toFloat();
    const vec3 d = normalise(direction);
    // Below the horizon the sky looks as it does at the horizon.
    const vec3 ray(d.x, std::max(d.y, 0.0f), d.z);
    const float outer = radius + thickness;
    const float b = radius * ray.y;
    const float c = radius * radius - outer * outer;
    // The distance from the ground point (0, radius, 0) along the ray to the outer shell is the
    // positive root of t² + 2bt + c = 0. Straight up it is exactly thickness, 2000; along the
    // horizon it is about 20100.
    const float far = -b + std::sqrt(b * b - c);
    const float sampleLength = far / 2;
    const float scaledLength = sampleLength / thickness;
    const vec3 sampleRay = ray * sampleLength;
    // The two samples sit at the midpoints of the ray's halves, as in the shader's loop with
    // Samples = 2.
    vec3 point = vec3(0, radius, 0) + sampleRay * 0.5f;
    const float offset = scale(ray.y);
    const float inverseScaleDepth = 1 / (thickness * scaleDepth);
    float sum[3] = {};
    for (int sample = 0; sample < 2; ++sample) {
        const float height = length(point);
        // Relative air density is 1 at the ground. The first zenith sample, at height 100500, gets
        // e^-1, about 0.37, with the defaults.
        const float depth = std::exp(inverseScaleDepth * (radius - height));
        const float lightAngle = dot(sun, point) / height;
        const float cameraAngle = dot(ray, point) / height;
        const float scatter = offset + depth * (scale(lightAngle) - scale(cameraAngle));
        for (int i = 0; i < 3; ++i) sum[i] += std::exp(-scatter * extinction[i]) * depth * scaledLength;
        point += sampleRay;
    }
    // The haze's glow around the sun.
    const float brightness = properties.getMember("brightness").toFloat();
    const float mie = properties.getMember("mie").toFloat();
    const float g = properties.getMember("asymmetry").toFloat();
    // The phase term raises all three channels equally towards the sun. With asymmetry at -0.99
    // its denominator at cosine 1 is (1 + g)² = 0.0001 raised to 1.5, so the glow peaks sharply
    // where d points at the sun.
    const float cosine = dot(d, sun);
    const float phase = 1.5f * ((1 - g * g) / (2 + g * g)) * (1 + cosine * cosine) /
                        std::pow(1 + g * g + 2 * g * cosine, 1.5f) * brightness * mie;
    Colour result;
    // Each channel saturates at 1.
    result.r = std::min(1.0f, colour[0] * sum[0] * (1 + phase));
    result.g = std::min(1.0f, colour[1] * sum[1] * (1 + phase));
    result.b = std::min(1.0f, colour[2] * sum[2] * (1 + phase));
    return result;
}

} // namespace lumtar
