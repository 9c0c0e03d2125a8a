#version 330
// The highlight of an arena cell: a flat hexagon in the colour and opacity its drawable hands
// over as "custom", stronger towards the rim. The marker mesh runs its texture coordinate v
// from 0 at the centre to 1 at the corners.

#pragma vertex_shader

in vec3 vertex;
in vec2 texCoord;

uniform mat4 transform;

out float rim;

void main() {
    rim = texCoord.y;
    gl_Position = transform * vec4(vertex, 1.0);
}

#pragma fragment_shader

in float rim;

uniform vec4 colour; // red, green, blue, opacity

out vec4 buf0;

void main() {
    buf0 = vec4(colour.rgb, colour.a * mix(0.6, 1.0, smoothstep(0.7, 0.95, rim)));
}
