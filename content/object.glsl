#version 330
// The surface of everything in the world: its diffuse map, lit by the sun and by the light of
// the sky above and the ground below. Fragments whose texture is transparent are dropped, so a
// texture with holes (the menu's page) needs no blending; faces seen from behind are lit as
// their front, so materials drawn without culling look the same from both sides.
//
// Defined with SKINNED n (1 to 4), each vertex follows up to n bones: "indices" and "weights"
// name its skin groups and their weights, "boneMatrices" holds the groups' current transforms
// in the model's frame.

#pragma vertex_shader

#define MAX_BONES 60

in vec3 vertex;
in vec3 normal;
in vec2 texCoord;
#ifdef SKINNED
in ivec4 indices;
in vec4 weights;
uniform mat4 boneMatrices[MAX_BONES];
#endif

uniform mat4 modelMatrix;
uniform mat4 viewProjection;

out vec3 worldNormal;
out vec2 uv;

void main() {
    vec4 position = vec4(vertex, 1.0);
    vec3 direction = normal;
#ifdef SKINNED
    // Only the first n components come from the mesh; the rest hold GL's defaults.
    mat4 skin = mat4(0.0);
    for (int i = 0; i < SKINNED; ++i)
        skin += boneMatrices[clamp(indices[i], 0, MAX_BONES - 1)] * weights[i];
    position = skin * position;
    direction = mat3(skin) * direction;
#endif
    worldNormal = mat3(modelMatrix) * direction;
    uv = texCoord;
    gl_Position = viewProjection * (modelMatrix * position);
}

#pragma fragment_shader

in vec3 worldNormal;
in vec2 uv;

uniform sampler2D diffuseMap;
uniform vec3 sunDirection; // towards the sun, unit length
uniform vec3 sunColour;
uniform vec3 skyColour;    // light from straight above
uniform vec3 groundColour; // light from straight below

out vec4 buf0;

void main() {
    vec4 colour = texture(diffuseMap, uv);
    if (colour.a < 0.5) discard;
    vec3 n = normalize(gl_FrontFacing ? worldNormal : -worldNormal);
    vec3 light = mix(groundColour, skyColour, 0.5 + 0.5 * n.y) + sunColour * max(dot(n, sunDirection), 0.0);
    buf0 = vec4(colour.rgb * light, colour.a);
}
