// Building the object shader (one text with a vertex and a fragment stage, skinned with two
// weights) through the engine against raw GL calls on the very strings the engine hands GL:
//   - EngineLink: two parts and a shader, attributes and outputs bound, compiled and linked;
//   - RawLink: the same GL calls with the captured header and stage texts;
//   - Preprocess: only the engine's own work on the text (both stages' sections and headers).
// Engine / raw is the cost of the engine's bookkeeping; preprocess / raw is what preparing the
// texts adds to a link. Mesa's shader cache is turned off, so every link compiles.

#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/render/shader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A stand-in for the game's object shader: skinning by define, normal mapping, one light, fog.
const char* const objectGlsl = R"(#version 330
// Lit, textured, optionally skinned objects.
uniform mat4 modelviewprojection_matrix;
uniform mat4 model_matrix;
uniform vec3 camera_position;
#ifdef SKINNED
uniform mat4 boneMatrices[64];
#endif

#pragma vertex_shader
in vec3 vertex;
in vec3 normal;
in vec4 tangent;
in vec2 texCoord;
#ifdef SKINNED
in vec4 indices;
in vec4 weights;
#endif
out vec3 worldPosition;
out vec3 worldNormal;
out vec4 worldTangent;
out vec2 uv;

void main() {
    vec4 position = vec4(vertex, 1.0);
    vec3 n = normal;
    vec3 t = tangent.xyz;
#ifdef SKINNED
    mat4 skin = mat4(0.0);
    for (int i = 0; i < SKINNED; ++i) skin += boneMatrices[int(indices[i])] * weights[i];
    position = skin * position;
    n = mat3(skin) * n;
    t = mat3(skin) * t;
#endif
    worldPosition = (model_matrix * position).xyz;
    worldNormal = mat3(model_matrix) * n;
    worldTangent = vec4(mat3(model_matrix) * t, tangent.w);
    uv = texCoord;
    gl_Position = modelviewprojection_matrix * position;
}

#pragma fragment_shader
uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform vec3 lightDirection;
uniform vec3 lightColour;
uniform vec3 ambient;
uniform vec4 fogColour;
uniform float fogDensity;
in vec3 worldPosition;
in vec3 worldNormal;
in vec4 worldTangent;
in vec2 uv;
out vec4 buf0;

void main() {
    vec3 n = normalize(worldNormal);
    vec3 t = normalize(worldTangent.xyz - n * dot(n, worldTangent.xyz));
    vec3 b = cross(n, t) * worldTangent.w;
    vec3 mapped = texture(normalMap, uv).xyz * 2.0 - 1.0;
    n = normalize(mat3(t, b, n) * mapped);
    vec4 albedo = texture(diffuseMap, uv);
    vec3 toEye = normalize(camera_position - worldPosition);
    vec3 halfway = normalize(toEye - lightDirection);
    float diffuse = max(dot(n, -lightDirection), 0.0);
    float specular = pow(max(dot(n, halfway), 0.0), 32.0);
    vec3 lit = albedo.rgb * (ambient + lightColour * diffuse) + lightColour * specular * 0.25;
    float distance = length(camera_position - worldPosition);
    float fog = 1.0 - exp(-fogDensity * distance);
    buf0 = vec4(mix(lit, fogColour.rgb, fog * fogColour.a), albedo.a);
}
)";
const char* const defines = "SKINNED 2";
const char* const attributes[] = {"vertex", "normal", "tangent", "texCoord", "colour", "indices", "weights"};

bool ensureContext() {
    static const bool made = [] {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return lumtar::Game::create(320, 240, 32, false, 60, 0) != nullptr && lumtar::glCreateShader;
    }();
    return made;
}

// The strings the engine hands glShaderSource, per call.
std::vector<std::vector<std::string>> captured;
PFNGLSHADERSOURCEPROC driverShaderSource = nullptr;
void APIENTRY captureShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                  const GLint* lengths) {
    std::vector<std::string>& call = captured.emplace_back();
    for (GLsizei i = 0; i < count; ++i) call.emplace_back(strings[i]);
    driverShaderSource(shader, count, strings, lengths);
}

bool engineLink() {
    lumtar::ShaderPart vertex(lumtar::ShaderPart::Vertex, objectGlsl, defines);
    lumtar::ShaderPart fragment(lumtar::ShaderPart::Fragment, objectGlsl, defines);
    lumtar::Shader shader;
    shader.attach(&vertex);
    shader.attach(&fragment);
    for (int i = 0; i < 7; ++i) shader.bindAttribute(attributes[i], i);
    shader.bindOutput("buf0", 0);
    shader.bindOutput("buf1", 1);
    return shader.link();
}

void EngineLink(benchmark::State& state) {
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    for (auto _ : state)
        if (!engineLink()) return state.SkipWithError("the object shader did not link");
}
BENCHMARK(EngineLink)->Unit(benchmark::kMillisecond);

void RawLink(benchmark::State& state) {
    using namespace lumtar;
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    captured.clear();
    driverShaderSource = glShaderSource;
    glShaderSource = captureShaderSource;
    engineLink();
    glShaderSource = driverShaderSource;
    if (captured.size() != 2) return state.SkipWithError("the engine did not compile two stages");
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (auto _ : state) {
        const GLuint program = glCreateProgram();
        GLuint shaders[2];
        for (int stage = 0; stage < 2; ++stage) {
            shaders[stage] = glCreateShader(types[stage]);
            const char* strings[2] = {captured[stage][0].c_str(), captured[stage][1].c_str()};
            glShaderSource(shaders[stage], 2, strings, nullptr);
            glCompileShader(shaders[stage]);
            GLint compiled = 0;
            glGetShaderiv(shaders[stage], GL_COMPILE_STATUS, &compiled);
            glAttachShader(program, shaders[stage]);
        }
        for (int i = 0; i < 7; ++i) glBindAttribLocation(program, GLuint(i), attributes[i]);
        glBindFragDataLocation(program, 0, "buf0");
        glBindFragDataLocation(program, 1, "buf1");
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) return state.SkipWithError("the object shader did not link");
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        glDeleteProgram(program);
    }
}
BENCHMARK(RawLink)->Unit(benchmark::kMillisecond);

// What compile does before it reaches GL, for both stages: sections and headers. GL's part is
// replaced by calls that return at once.
void Preprocess(benchmark::State& state) {
    using namespace lumtar;
    if (!ensureContext()) return state.SkipWithError("no OpenGL context");
    const auto createShader = glCreateShader;
    const auto shaderSource = glShaderSource;
    const auto compileShader = glCompileShader;
    const auto getShaderiv = glGetShaderiv;
    const auto deleteShader = glDeleteShader;
    const auto getError = glGetError;
    glCreateShader = [](GLenum) -> GLuint { return 1; };
    glShaderSource = [](GLuint, GLsizei, const GLchar* const*, const GLint*) {};
    glCompileShader = [](GLuint) {};
    glGetShaderiv = [](GLuint, GLenum, GLint* value) { *value = 1; };
    glDeleteShader = [](GLuint) {};
    glGetError = []() -> GLenum { return GL_NO_ERROR; };
    {
        ShaderPart vertex(ShaderPart::Vertex, objectGlsl, defines);
        ShaderPart fragment(ShaderPart::Fragment, objectGlsl, defines);
        for (auto _ : state) {
            benchmark::DoNotOptimize(vertex.compile());
            benchmark::DoNotOptimize(fragment.compile());
        }
    }
    glCreateShader = createShader;
    glShaderSource = shaderSource;
    glCompileShader = compileShader;
    glGetShaderiv = getShaderiv;
    glDeleteShader = deleteShader;
    glGetError = getError;
}
BENCHMARK(Preprocess)->Unit(benchmark::kMicrosecond);

} // namespace
