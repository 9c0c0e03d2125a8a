#version 330
// The vertex stage of every full-screen pass: the quad's corners are already in clip space, and
// "uv" runs from (0, 0) at the bottom left to (1, 1) at the top right for the fragment stage.

in vec2 vertex;
in vec2 texCoord;

out vec2 uv;

void main() {
    uv = texCoord;
    gl_Position = vec4(vertex, 0.0, 1.0);
}
