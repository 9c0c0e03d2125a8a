#version 330
// The surface of everything in the world: its diffuse map, lit by the sun and by the light of
// the sky above and the ground below. Fragments whose texture is transparent are dropped, so a
// texture with holes (the menu's page) needs no blending; faces seen from behind are lit as
// their front, so materials drawn without culling look the same from both sides.
//
// The light depends on the normal alone. On a flat face the normal is the same at every pixel,
// so the light is worked out once per vertex, for the front and for the back of the face, and
// each pixel takes the one of the side it shows. A curved surface (defined with CURVED, and
// anything skinned: the round bodies of people and creatures, bending as they move) has a normal
// that turns across each face, so each pixel lights itself from the normal there.
//
// Defined with SKINNED n (1 to 4), each vertex follows up to n bones: "indices" and "weights"
// name its skin groups and their weights, "boneMatrices" holds the groups' current transforms
// in the model's frame.

#if defined(SKINNED) && !defined(CURVED)
#define CURVED
#endif

uniform vec3 sunDirection; // towards the sun, unit length
uniform vec3 sunColour;
uniform vec3 skyColour;    // light from straight above
uniform vec3 groundColour; // light from straight below

vec3 lightFrom(vec3 n) {
    return mix(groundColour, skyColour, 0.5 + 0.5 * n.y) + sunColour * max(dot(n, sunDirection), 0.0);
}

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

#ifdef CURVED
out vec3 worldNormal;
#else
out vec3 frontLight;
out vec3 backLight;
#endif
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
#ifdef CURVED
    worldNormal = mat3(modelMatrix) * direction;
#else
    vec3 n = normalize(mat3(modelMatrix) * direction);
    frontLight = lightFrom(n);
    backLight = lightFrom(-n);
#endif
    uv = texCoord;
    gl_Position = viewProjection * (modelMatrix * position);
}

#pragma fragment_shader

#ifdef CURVED
in vec3 worldNormal;
#else
in vec3 frontLight;
in vec3 backLight;
#endif
in vec2 uv;

uniform sampler2D diffuseMap;

out vec4 buf0;

void main() {
    vec4 colour = texture(diffuseMap, uv);
    if (colour.a < 0.5) discard;
#ifdef CURVED
    vec3 light = lightFrom(normalize(gl_FrontFacing ? worldNormal : -worldNormal));
#else
    vec3 light = gl_FrontFacing ? frontLight : backLight;
#endif
    buf0 = vec4(colour.rgb * light, colour.a);
}
