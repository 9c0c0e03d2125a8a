// gui::Renderer, drawing side: the shared GL program, the clip stack, choosing a batch for each
// primitive, the primitives themselves (quads, nine-slices, text, lines, polygons) and drawing a
// frame's batches.
//
// Batches keep drawing order: a primitive may join an earlier batch of its texture and line width
// only when nothing drawn after that batch covers any of its pixels. To let neighbours share a
// batch, a primitive takes the largest clip rectangle that shows it exactly as the current one
// does. Indices are 16-bit, so a batch never grows past what they reach.
//
// Sections: the GL program, reference count, frames, clip stack, batches, primitives, upload and
// drawing.

#include "lumtar/gui/renderer.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/gui/font.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/render/shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <vector>

namespace gui {

namespace {

// Error lines of the frame's drawing name this file and the two places they are polled.
constexpr const char* errorSource = "lumtar/src/gui/renderer";
constexpr int errorsBeforeDrawing = 460;
constexpr int errorsAfterDrawing = 484;

constexpr bool isInvisible(uint32_t colour) { return (colour >> 24) == 0; }

// ---- The GL program ----------------------------------------------------------------------------

// Positions in GUI pixels go through "transform"; the colour arrives as the bytes B, G, R, A of
// 0xAARRGGBB and is put back in order; the output is the colour times the texture.
constexpr const char* vertexSource = R"(#version 330 core
in vec2 vertex;
in vec2 texCoord;
in vec4 colour;
uniform mat4 transform;
out vec2 uv;
out vec4 col;
void main() {
    gl_Position = transform * vec4(vertex.xy, 0.0, 1.0);
    col = colour.bgra;
    uv = texCoord;
}
)";

constexpr const char* fragmentSource = R"(#version 330 core
in vec2 uv;
in vec4 col;
uniform sampler2D image;
out vec4 fragColour;
void main() {
    fragColour = col * texture(image, uv);
}
)";

// Vertex attribute locations the internal shaders bind.
constexpr GLuint positionAttribute = 0, texCoordAttribute = 3, colourAttribute = 4;

struct SharedProgram {
    lumtar::Shader* shader = nullptr; // never deleted: it lives as long as the context
    int transformLocation = -1;
    int context = 0; // the context generation it was made for
};

SharedProgram sharedProgram;

// The process's GUI program, made again for a new context (whose count tells without asking GL
// in every frame). The old one is kept but never deleted: its GL names may belong to other
// objects now.
lumtar::Shader* acquireProgram() {
    static std::vector<lumtar::Shader*> retired;
    lumtar::Shader*& shader = sharedProgram.shader;
    if (!shader || !shader->getProgram() || sharedProgram.context != lumtar::getGLContextGeneration()) {
        if (shader) retired.push_back(shader);
        shader = lumtar::createInternalShader(vertexSource, fragmentSource);
        sharedProgram.transformLocation = shader->getUniformLocation("transform");
        sharedProgram.context = lumtar::getGLContextGeneration();
    }
    return shader;
}

template <typename T> bool sameContents(const std::vector<T>& held, const std::vector<T>& wanted) {
    return held.size() == wanted.size() &&
           std::memcmp(held.data(), wanted.data(), held.size() * sizeof(T)) == 0;
}

// Wide lines only as wide as the context draws them.
float clampLineWidth(float width) {
    static float range[2] = {0, 0};
    if (range[1] <= 0) {
        lumtar::glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
        if (range[1] <= 0) range[0] = range[1] = 1;
    }
    return std::clamp(width, range[0], range[1]);
}

// Whether the clip rectangle shows the primitive of box q exactly as the current clip c does.
bool showsSame(const Rect& clip, const Rect& q, const Rect& c) {
    return contains(c, intersect(q, clip)) && contains(clip, intersect(q, c));
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

// Where text of a size starts on one axis of a rect by its alignment on that axis: 2 at the far
// edge, 3 centred (halves rounded towards zero), anything else at the near edge.
int32_t alignedOnAxis(int mode, int32_t origin, int32_t extent, int32_t size) {
    if (mode == 2) return origin + extent - size;
    if (mode == 3) return origin + extent / 2 - size / 2;
    return origin;
}

// The box of some points taken as pixels; a single point covers none.
Rect boundsOf(int count, const Point* points, Point offset) {
    Point low = points[0], high = points[0];
    for (int i = 1; i < count; ++i) {
        low = {std::min(low.x, points[i].x), std::min(low.y, points[i].y)};
        high = {std::max(high.x, points[i].x), std::max(high.y, points[i].y)};
    }
    if (count == 1) return {low + offset, Point()};
    return {low + offset, high - low + Point(1, 1)};
}

} // namespace

void Renderer::acquireSharedProgram() { program = acquireProgram(); }

// ---- Reference count -----------------------------------------------------------------------------

int Renderer::release() {
    const int left = --references;
    if (left <= 0) delete this;
    return left;
}

// ---- Frames ------------------------------------------------------------------------------------

void Renderer::begin(Point guiSize, Point viewport) {
    clipStack.push_back({0, 0, guiSize.x, guiSize.y});
    viewportSize = viewport;
}

void Renderer::discardFrame() {
    clipStack.clear();
    openBatches.clear();
    batchCount = 0;
}

void Renderer::render() {
    const Rect gui = clipStack.empty() ? Rect() : clipStack.front();
    if (gui.isEmpty()) {
        // A minimised window: nothing to draw into, and no size to divide by.
        discardFrame();
        for (GLBatch& batch : glBatches) batch.indexCount = 0;
        return;
    }
    // x' = 2x / w - 1, y' = 1 - 2y / h, z unchanged.
    const float width = float(gui.width), height = float(gui.height);
    const float matrix[16] = {2 / width, 0, 0, 0, 0, -2 / height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    renderTransformed(matrix, true, false);
}

// ---- Clip stack --------------------------------------------------------------------------------

void Renderer::pushClipRect(const Rect& rect) {
    const Rect box = transform.bounds(rect);
    clipStack.push_back(clipStack.empty() ? box : intersect(box, clipStack.back()));
}

void Renderer::pushClipRectUnbounded(const Rect& rect) { clipStack.push_back(transform.bounds(rect)); }

void Renderer::popClipRect() {
    if (!clipStack.empty()) clipStack.pop_back();
}

// ---- Batches -----------------------------------------------------------------------------------

Renderer::Batch* Renderer::appendBatch() {
    if (batchCount == batches.size()) batches.push_back(std::make_unique<Batch>());
    Batch* batch = batches[batchCount].get();
    batch->covered.clear();
    batch->vertices.clear();
    batch->indices.clear();
    batch->order = batchCount++;
    return batch;
}

Renderer::Batch* Renderer::getBatch(const Rect& rect, uint32_t texture, float lineWidth, size_t vertexCount) {
    if (clipStack.empty() || vertexCount > IndexRange) return nullptr;
    const Rect q = transform.bounds(rect);
    const Rect c = clipStack.back();
    const Rect visible = intersect(q, c);
    if (visible.isEmpty()) return nullptr;

    auto open = std::find_if(openBatches.begin(), openBatches.end(), [&](const Batch* batch) {
        return batch->texture == texture && batch->lineWidth == lineWidth;
    });
    Batch* candidate = open != openBatches.end() ? *open : nullptr;
    const Rect reference = candidate ? candidate->clip : batchCount ? batches[batchCount - 1]->clip : c;

    // The clip for this primitive: the reference one when it shows the primitive as the current
    // one does; the current one, which the candidate may take over when that changes none of its
    // pixels; else the largest clip of the stack that shows the primitive the same.
    Rect clip;
    if (reference == c || showsSame(reference, q, c)) {
        clip = reference;
    } else if (contains(reference, visible)) {
        clip = c;
        if (candidate) {
            // Every batch from the candidate on takes the current clip, so each must lie inside both
            // its own clip and the current one: nothing it cut off may come back.
            bool fits = true;
            for (size_t i = candidate->order; fits && i < batchCount; ++i)
                fits = contains(c, batches[i]->bounds) && contains(batches[i]->clip, batches[i]->bounds);
            if (fits)
                for (size_t i = candidate->order; i < batchCount; ++i) batches[i]->clip = c;
            else
                candidate = nullptr;
        }
    } else {
        candidate = nullptr;
        size_t level = clipStack.size() - 1;
        while (level > 1 && showsSame(clipStack[level - 1], q, c)) --level;
        clip = clipStack[level];
    }

    if (candidate) {
        // Drawing order: nothing drawn after the candidate may lie under this primitive.
        const size_t held = candidate->vertices.size();
        bool usable = held <= BatchVertexLimit && held + vertexCount <= IndexRange;
        for (size_t i = candidate->order + 1; usable && i < batchCount; ++i) {
            const Batch& later = *batches[i];
            if (!overlaps(later.bounds, q)) continue;
            for (const Rect& covered : later.covered)
                if (overlaps(covered, q)) {
                    usable = false;
                    break;
                }
        }
        if (!usable) candidate = nullptr;
    }

    Batch* batch = candidate;
    if (batch) {
        batch->bounds = unite(batch->bounds, q);
    } else {
        batch = appendBatch();
        batch->bounds = q;
        batch->texture = texture;
        batch->lineWidth = lineWidth;
        batch->clip = clip;
        if (open != openBatches.end())
            *open = batch;
        else
            openBatches.push_back(batch);
    }
    batch->covered.push_back(visible);
    return batch;
}

// ---- Primitives --------------------------------------------------------------------------------

Renderer::Vertex Renderer::placed(float x, float y, float u, float v, uint32_t colour) const {
    return {transform.applyX(x, y), transform.applyY(x, y), u, v, colour};
}

void Renderer::appendQuadIndices(Batch& batch, size_t first) {
    static constexpr uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
    for (uint16_t corner : quad) batch.indices.push_back(uint16_t(first + corner));
}

void Renderer::addQuad(const Rect& rect, int image, const Rect& source, const uint32_t colours[4],
                       bool gradient) {
    if (!gradient && isInvisible(colours[0])) return;
    const ImageEntry* entry = getImageEntry(image);
    if (!entry) return;
    Batch* batch = getBatch(rect, getImageTexture(image), 0, 4);
    if (!batch) return;

    // Half a texel in from the source's edges, so filtering never reads a neighbour in the page.
    const float u0 = (float(source.x) + 0.5f) * entry->uScale + entry->uOffset;
    const float u1 = (float(source.right()) - 0.5f) * entry->uScale + entry->uOffset;
    const float v0 = (float(source.y) + 0.5f) * entry->vScale + entry->vOffset;
    const float v1 = (float(source.bottom()) - 0.5f) * entry->vScale + entry->vOffset;
    const float x0 = float(rect.x), y0 = float(rect.y), x1 = float(rect.right()), y1 = float(rect.bottom());
    const size_t first = batch->vertices.size();
    batch->vertices.push_back(placed(x0, y0, u0, v0, colours[0]));
    batch->vertices.push_back(placed(x1, y0, u1, v0, gradient ? colours[1] : colours[0]));
    batch->vertices.push_back(placed(x0, y1, u0, v1, gradient ? colours[2] : colours[0]));
    batch->vertices.push_back(placed(x1, y1, u1, v1, gradient ? colours[3] : colours[0]));
    appendQuadIndices(*batch, first);
}

void Renderer::addTurnedQuad(const Rect& rect, int image, const Rect& source, uint32_t colour, float angle) {
    const uint32_t colours[4] = {colour, colour, colour, colour};
    if (angle == 0) {
        addQuad(rect, image, source, colours, false);
        return;
    }
    // The transform after a turn about the rect's centre.
    const float cx = float(rect.x + rect.width / 2), cy = float(rect.y + rect.height / 2);
    const float cosine = std::cos(angle), sine = std::sin(angle);
    Transform turn;
    turn.m0 = cosine;
    turn.m1 = sine;
    turn.m2 = -sine;
    turn.m3 = cosine;
    turn.tx = cx - (cosine * cx - sine * cy);
    turn.ty = cy - (sine * cx + cosine * cy);
    const Transform saved = transform;
    transform = saved * turn;
    addQuad(rect, image, source, colours, false);
    transform = saved;
}

void Renderer::addNineSlice(const Rect& rect, int image, const Skin::State& state, uint32_t colour) {
    if (isInvisible(colour)) return;
    const ImageEntry* entry = getImageEntry(image);
    if (!entry) return;
    Batch* batch = getBatch(rect, getImageTexture(image), 0, 16);
    if (!batch) return;

    // Borders that do not fit share what there is in proportion.
    int left = state.borderLeft, top = state.borderTop, right = state.borderRight,
        bottom = state.borderBottom;
    if (rect.width < left + right) {
        right = right * rect.width / (left + right);
        left = rect.width - right;
    }
    if (rect.height < top + bottom) {
        bottom = bottom * rect.height / (top + bottom);
        top = rect.height - bottom;
    }
    const int columns[4] = {rect.x, rect.x + left, rect.right() - right, rect.right()};
    const int rows[4] = {rect.y, rect.y + top, rect.bottom() - bottom, rect.bottom()};
    const Rect& source = state.rect;
    const int sourceColumns[4] = {source.x, source.x + left, source.right() - right, source.right()};
    const int sourceRows[4] = {source.y, source.y + top, source.bottom() - bottom, source.bottom()};

    // The grid's lines come from its diagonal: column k and row k through point (k, k).
    float screenX[4], screenY[4], u[4], v[4];
    for (int k = 0; k < 4; ++k) {
        screenX[k] = transform.applyX(float(columns[k]), float(rows[k]));
        screenY[k] = transform.applyY(float(columns[k]), float(rows[k]));
        u[k] = float(sourceColumns[k]) * entry->uScale + entry->uOffset;
        v[k] = float(sourceRows[k]) * entry->vScale + entry->vOffset;
    }
    const size_t first = batch->vertices.size();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            batch->vertices.push_back({screenX[column], screenY[row], u[column], v[row], colour});
    static constexpr uint16_t band[18] = {0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6, 2, 6, 3, 3, 6, 7};
    for (size_t row = 0; row < 3; ++row)
        for (uint16_t index : band) batch->indices.push_back(uint16_t(first + row * 4 + index));
}

Point Renderer::buildText(Point point, const Font* font, int size, uint32_t colour, const char* text,
                          int length) {
    if (!font || !text) return point;
    const int limit = length > 0 ? length : -1;
    const Point measured = font->measure(text, size, limit);
    if (measured.x == 0 && measured.y > 0) return {point.x, point.y + measured.y - font->getLineHeight(size)};
    const Rect box(point, measured);
    const uint32_t texture = font->getTexture();
    Batch* batch = getBatch(box, texture, 0, 4);
    if (!batch) return {point.x + measured.x, point.y};

    // The clip in the text's own coordinates, to drop glyphs it hides.
    Transform back;
    if (!transform.invert(back)) return point;
    const Rect clip = back.bounds(getClipRect());
    const float clipLeft = float(clip.x), clipTop = float(clip.y);
    const float clipRight = float(clip.right()), clipBottom = float(clip.bottom());

    const Font::SizeTable* table = font->getSizeTable(size);
    if (!table) return point;
    const float scale = float(size) / float(table->pixelSize);
    const float textureWidth = float(font->getTextureWidth()),
                textureHeight = float(font->getTextureHeight());
    const float uScale = textureWidth > 0 ? 1 / textureWidth : 0,
                vScale = textureHeight > 0 ? 1 / textureHeight : 0;

    Point pen = point;
    uint32_t codePoint = 0;
    for (int count = 0; (limit < 0 || count < limit) && readCodePoint(text, codePoint); ++count) {
        if (codePoint == '\n') {
            pen = {point.x, pen.y + int(float(table->lineHeight) * scale)};
            if (float(pen.y) >= clipBottom) break;
            continue;
        }
        const Rect& glyph = Font::getGlyph(*table, codePoint);
        if (glyph.width == 0) continue;
        const int advance = int(float(glyph.width) * scale), height = int(float(glyph.height) * scale);
        const float x0 = float(pen.x), y0 = float(pen.y), x1 = x0 + float(advance), y1 = y0 + float(height);
        if (x0 < clipRight && x1 > clipLeft && y0 < clipBottom && y1 > clipTop) {
            if (batch->vertices.size() + 4 > IndexRange) {
                // A text longer than a batch can index goes on in a batch of its own.
                batch = getBatch(box, texture, 0, 4);
                if (!batch) break;
            }
            const float u0 = float(glyph.x) * uScale, u1 = float(glyph.right()) * uScale;
            const float v0 = float(glyph.y) * vScale, v1 = float(glyph.bottom()) * vScale;
            const size_t first = batch->vertices.size();
            batch->vertices.push_back(placed(x0, y0, u0, v0, colour));
            batch->vertices.push_back(placed(x1, y0, u1, v0, colour));
            batch->vertices.push_back(placed(x0, y1, u0, v1, colour));
            batch->vertices.push_back(placed(x1, y1, u1, v1, colour));
            appendQuadIndices(*batch, first);
        }
        pen.x += advance;
    }
    return pen;
}

void Renderer::drawRect(const Rect& rect, uint32_t colour) {
    const uint32_t colours[4] = {colour, colour, colour, colour};
    addQuad(rect, 0, Rect(0, 0, 1, 1), colours, false);
}

void Renderer::drawImage(int image, const Rect& rect, float angle, uint32_t colour, float alpha) {
    const Point size = getImageSize(image);
    colour |= uint32_t(255.0f * std::clamp(alpha, 0.0f, 1.0f)) << 24;
    addTurnedQuad(rect, image, Rect(0, 0, size.x, size.y), colour, angle);
}

void Renderer::drawIcon(const IconList* list, int index, const Rect& rect, float angle, uint32_t colour) {
    if (!list || index < 0 || index >= list->size()) return;
    addTurnedQuad(rect, list->getImage(), list->getRect(index), colour, angle);
}

void Renderer::drawGradient(int image, const Rect& rect, uint32_t first, uint32_t second, bool vertical) {
    const Point size = getImageSize(image);
    const uint32_t across[4] = {first, second, first, second};
    const uint32_t down[4] = {first, first, second, second};
    addQuad(rect, image, Rect(0, 0, size.x, size.y), vertical ? down : across, true);
}

void Renderer::drawSkin(const Skin* skin, const Rect& rect, uint32_t colour, int state, const char* text) {
    if (!skin || rect.width <= 0 || rect.height <= 0) return;
    const Skin::State& record = skin->getState(state);
    if (record.borderLeft || record.borderTop || record.borderRight || record.borderBottom) {
        addNineSlice(rect, skin->image, record, colour);
    } else {
        const uint32_t colours[4] = {colour, colour, colour, colour};
        addQuad(rect, skin->image, record.rect, colours, false);
    }
    if (text && *text) drawTextInRect(rect, text, 0, skin, state);
}

Point Renderer::drawText(Point point, const char* text, int length, const Font* font, int size,
                         uint32_t colour) {
    if (isInvisible(colour)) return point;
    return buildText(point, font, size, colour, text, length);
}

Point Renderer::drawSkinText(Point point, const char* text, int length, const Skin* skin, int state) {
    if (!skin) return point;
    const Skin::State& record = skin->getState(state);
    if (isInvisible(record.foreColour)) return point;
    const Point end =
        buildText(point + record.textOffset, skin->font, skin->fontSize, record.foreColour, text, length);
    return end - record.textOffset;
}

Point Renderer::drawTextInRect(const Rect& rect, const char* text, int length, const Skin* skin, int state) {
    if (!skin) return rect.position();
    Point at = rect.position();
    const Skin::Align align = skin->align;
    if (align != (Skin::AlignLeft | Skin::AlignTop)) {
        const Point size =
            skin->font ? skin->font->measure(text, skin->fontSize, length > 0 ? length : -1) : Point();
        at.x = alignedOnAxis(align & 3, rect.x, rect.width, size.x);
        at.y = alignedOnAxis(align >> 2 & 3, rect.y, rect.height, size.y);
    }
    // The offset goes in here and again in drawSkinText: stored skins rely on the double offset.
    return drawSkinText(at + skin->getState(state).textOffset, text, length, skin, state);
}

void Renderer::drawLines(int count, const Point* points, float width, Point offset, uint32_t colour) {
    if (count <= 0 || !points || !(width > 0)) return;
    Batch* batch = getBatch(boundsOf(count, points, offset), getImageTexture(0), width, size_t(count) + 2);
    if (!batch) return;
    if (!batch->vertices.empty()) {
        // The strip goes on from the previous lines through two invisible vertices.
        Vertex last = batch->vertices.back();
        last.colour = 0;
        batch->vertices.push_back(last);
        batch->vertices.push_back(
            placed(float(points[0].x + offset.x), float(points[0].y + offset.y), 0, 0, 0));
        batch->indices.push_back(uint16_t(batch->vertices.size() - 2));
        batch->indices.push_back(uint16_t(batch->vertices.size() - 1));
    }
    for (int i = 0; i < count; ++i) {
        batch->indices.push_back(uint16_t(batch->vertices.size()));
        batch->vertices.push_back(
            placed(float(points[i].x + offset.x), float(points[i].y + offset.y), 0, 0, colour));
    }
}

void Renderer::drawPolygon(int count, const Point* points, Point offset, uint32_t colour) {
    if (count < 3 || !points) return;
    Batch* batch = getBatch(boundsOf(count, points, offset), getImageTexture(0), 0, size_t(count));
    if (!batch) return;
    const size_t first = batch->vertices.size();
    for (int i = 0; i < count; ++i)
        batch->vertices.push_back(
            placed(float(points[i].x + offset.x), float(points[i].y + offset.y), 0, 0, colour));
    for (size_t i = 2; i < size_t(count); ++i) {
        batch->indices.push_back(uint16_t(first));
        batch->indices.push_back(uint16_t(first + i - 1));
        batch->indices.push_back(uint16_t(first + i));
    }
}

// ---- Upload and drawing ------------------------------------------------------------------------

void Renderer::upload() {
    using namespace lumtar;
    size_t used = 0;
    const Rect* previousClip = nullptr;
    for (size_t i = 0; i < batchCount; ++i) {
        Batch& batch = *batches[i];
        if (batch.indices.empty() || batch.clip.isEmpty()) continue;
        if (used == glBatches.size()) glBatches.emplace_back();
        GLBatch& gl = glBatches[used++];
        if (!gl.vertexArray) {
            glGenVertexArrays(1, &gl.vertexArray);
            GLState::bindVertexArray(gl.vertexArray, true);
            GLuint buffers[2] = {0, 0};
            glGenBuffers(2, buffers);
            gl.vertexBuffer = buffers[0];
            gl.indexBuffer = buffers[1];
            GLState::bindBuffer(GL_ARRAY_BUFFER, gl.vertexBuffer, true);
            GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.indexBuffer, true); // held by the vertex array
            constexpr GLsizei stride = sizeof(Vertex);
            glVertexAttribPointer(positionAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offsetof(Vertex, x)));
            glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offsetof(Vertex, u)));
            glVertexAttribPointer(colourAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<const void*>(offsetof(Vertex, colour)));
            for (GLuint attribute : {positionAttribute, texCoordAttribute, colourAttribute})
                glEnableVertexAttribArray(attribute);
        }
        gl.indexCount = int32_t(batch.indices.size());
        gl.lineWidth = batch.lineWidth;
        gl.texture = batch.texture;
        gl.clip = previousClip && *previousClip == batch.clip ? Rect() : batch.clip;
        previousClip = &batch.clip;
        // A batch drawing what its buffers hold already (a frame like the one before) uploads
        // nothing; what is uploaded is kept to compare with the next frame's.
        const bool sameVertices = sameContents(gl.uploadedVertices, batch.vertices);
        const bool sameIndices = sameContents(gl.uploadedIndices, batch.indices);
        if (sameVertices && sameIndices) continue;
        GLState::bindVertexArray(gl.vertexArray);
        GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.indexBuffer);
        if (!sameVertices) {
            GLState::bindBuffer(GL_ARRAY_BUFFER, gl.vertexBuffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch.vertices.size() * sizeof(Vertex)),
                         batch.vertices.data(), GL_STATIC_DRAW);
            gl.uploadedVertices.swap(batch.vertices);
        }
        if (!sameIndices) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(batch.indices.size() * sizeof(uint16_t)),
                         batch.indices.data(), GL_STATIC_DRAW);
            gl.uploadedIndices.swap(batch.indices);
        }
    }
    for (size_t i = used; i < glBatches.size(); ++i) glBatches[i].indexCount = 0;
    openBatches.clear();
    batchCount = 0;
}

void Renderer::renderTransformed(const float* matrix, bool scissor, bool keepDepth) {
    using namespace lumtar;
    const Point gui = clipStack.empty() ? Point() : clipStack.front().size();
    clipStack.clear();
    upload();
    if (glBatches.empty() || glBatches.front().indexCount == 0) return;
    if (scissor && (gui.x <= 0 || gui.y <= 0)) return; // no GUI pixels to scale scissor boxes from
    checkGLErrors(errorSource, errorsBeforeDrawing);

    GLState::enable(GL_BLEND, true);
    if (!keepDepth) GLState::enable(GL_DEPTH_TEST, false);
    if (scissor) GLState::enable(GL_SCISSOR_TEST, true);
    GLState::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLState::depthMask(false);
    program = acquireProgram();
    program->bind();
    Shader::setUniformMatrix4(sharedProgram.transformLocation, 1, matrix);
    GLState::activeTexture(GL_TEXTURE0); // the program samples unit 0

    const int vw = viewportSize.x, vh = viewportSize.y;
    bool drewLines = false;
    for (const GLBatch& batch : glBatches) {
        if (!batch.indexCount) continue;
        if (scissor && batch.clip.width != 0) {
            const Rect& c = batch.clip;
            GLState::scissor(vw * c.x / gui.x, vh - vh * (c.y + c.height) / gui.y, vw * c.width / gui.x,
                             vh * c.height / gui.y);
        }
        // Each line batch sets its width: the cache skips what GL already has, and knows nothing
        // of a width set behind its back.
        if (batch.lineWidth != 0) {
            GLState::lineWidth(clampLineWidth(batch.lineWidth));
            drewLines = true;
        }
        GLState::bindVertexArray(batch.vertexArray);
        GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch.indexBuffer);
        GLState::bindTexture(GL_TEXTURE_2D, batch.texture);
        glDrawElements(batch.lineWidth == 0 ? GL_TRIANGLES : GL_LINE_STRIP, batch.indexCount,
                       GL_UNSIGNED_SHORT, nullptr);
    }

    if (drewLines) GLState::lineWidth(1);
    if (scissor) GLState::enable(GL_SCISSOR_TEST, false);
    GLState::bindVertexArray(0);
    GLState::depthMask(true);
    GLState::enable(GL_CULL_FACE, true);
    checkGLErrors(errorSource, errorsAfterDrawing);
}

} // namespace gui
