#version 330
// Shows the picture a compositor drew into "image", texel for texel when the two are the same
// size.

uniform sampler2D image;

in vec2 uv;

out vec4 buf0;

void main() {
    buf0 = texture(image, uv);
}
