#pragma once
// gui::Renderer, the drawing back end of one GUI (a gui::Root, or the console): it turns a frame's
// drawing calls into a few OpenGL draws, and it keeps the images the GUI draws with.
//
// A frame runs begin, any number of draw calls with balanced pushes and pops of clip rectangles,
// then render (GUI pixels) or renderTransformed (through a matrix). Draw calls collect quads,
// nine-slices, glyphs, lines and polygons into batches, one texture and line width each with one
// clip rectangle as scissor box. A primitive joins the latest batch of its texture and line width
// when no batch after it covers any of its pixels (so drawing order holds) and when a clip that
// shows it exactly as the current clip does can serve both; otherwise it starts a new batch.
// render uploads the batches into vertex and index buffers kept across frames and draws them with
// one shared GL program. Positions go through the public transform (widget to GUI pixels), which
// widget drawing sets to each widget's absolute transform. Colours are 0xAARRGGBB; a colour with
// alpha 0 draws nothing where a call says so.
//
// Images: every image the GUI draws (skin images, icon sheets, generated frames, loaded pictures,
// textures made elsewhere) is registered here and named by its index in the image table.
//
// Small RGBA images are packed into the renderer's one 256 x 256 atlas page, so that most skins,
// icons and fills share a texture and therefore a batch; the others get a texture of their own.
// Entry 0 is always "blank", one opaque white pixel in the page, which plain fills draw with.
// Indices are never reused: a deleted image becomes a nameless copy of "blank" and draws white.
//
// Textures the renderer made (the page, images' own textures) are the renderer's and go with it
// or with their image; a texture handed in by createImage or setImageTexture stays its owner's
// and is never deleted here.

#include "lumtar/core/delegate.h"
#include "lumtar/core/image.h"
#include "lumtar/core/string.h"
#include "lumtar/gui/geometry.h"
#include "lumtar/gui/skin.h"
#include "lumtar/render/texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumtar {
class Shader;
}

namespace gui {

class Font;
class IconList;
struct SkinImageDescriptor;

class Renderer {
public:
    // The GL vertex: a position in GUI pixels after the transform, a texture coordinate and a
    // colour, 0xAARRGGBB as an integer (bytes B, G, R, A in memory).
    struct Vertex {
        float x, y;
        float u, v;
        uint32_t colour;
    };
    static_assert(sizeof(Vertex) == 20, "the GL vertex layout");

    // One draw of a frame, kept across frames with its GL objects.
    struct GLBatch {
        Rect clip;            // the scissor box in GUI pixels; width 0 keeps the previous one
        float lineWidth = 0;  // 0 draws triangles, anything else a line strip of that width
        uint32_t texture = 0; // GL texture name
        uint32_t vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
        int32_t indexCount = 0; // 0 for a GL batch this frame did not use
        // What the buffers hold, so that a frame drawing the same uploads nothing.
        std::vector<Vertex> uploadedVertices;
        std::vector<uint16_t> uploadedIndices;
    };

    // A batch takes new primitives only while it holds at most this many vertices; and never more
    // than its 16-bit indices can reach.
    static constexpr size_t BatchVertexLimit = 65500;
    static constexpr size_t IndexRange = 65536;

    // An image's place in a page.
    struct Placement {
        uint32_t image = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    struct AtlasPage {
        lumtar::Texture texture;
        int32_t width = 0, height = 0;
        std::vector<Placement> placements; // removal moves the last one into the freed slot
    };

    struct ImageEntry {
        lumtar::String name; // empty for deleted and nameless images
        // InAtlas set: the low bits are a page index; clear: a GL texture of the image's own.
        uint32_t location = 0;
        int32_t width = 0, height = 0;
        // Texture coordinate of pixel (px, py): (px * uScale + uOffset, py * vScale + vOffset).
        float uScale = 1, vScale = 1;
        float uOffset = 0, vOffset = 0;
        int32_t references = 0;
        bool ownsTexture = false; // the own texture was made here
    };

    static constexpr uint32_t InAtlas = 0x80000000u;
    static constexpr int PageSize = 256;

    // Loads an image from a path in place of the PNG reader (a package, a cache ...).
    using ImageLoader = Delegate<void(const char* path, lumtar::Image& image)>;

    // Registers "blank", which makes the atlas page, and makes the shared GL program when there
    // is none. Needs a current GL context.
    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Deletes the GL batches' objects, the page and the images' own textures.
    virtual ~Renderer();

    // Owners that share the renderer (roots handed an existing one) count themselves here.
    void addReference() { ++references; }
    // Drops one reference, deleting the renderer when it was the last; returns the count left.
    int release();
    int getReferenceCount() const { return references; }

    // ---- Generated skin images --------------------------------------------------------------

    // A new four-state skin (owned by the caller) over the generated image "default": 4 x 4 cells,
    // each a one-pixel outline of the line colour around a 2 x 2 fill, drawn as nine-slices.
    virtual Skin* createDefaultSkin(uint32_t lineColour, uint32_t fillColour);
    // Rasterises the descriptor and registers it under the name, replacing the pixels of an image
    // of that name; the image index, or -1 for an invalid kind or a symbol cell below 4.
    virtual int generateSkinImage(const char* name, const SkinImageDescriptor& descriptor);

    // ---- Images -----------------------------------------------------------------------------

    // Reads an image file (through the image loader when one is set, else as PNG, with the image
    // path in front) and registers it under the path as given; -1 when it gives no pixels.
    virtual int loadImage(const char* path);
    // Registers pixels of 1 to 4 channels; 4-channel ones go into the atlas page when they fit.
    virtual int addImage(const char* name, int width, int height, int channels, const void* pixels);
    // Registers a texture made elsewhere; it stays its owner's.
    virtual int createImage(const char* name, int width, int height, uint32_t texture);
    // The first image of that name; a null or empty name finds the first nameless one. -1 if none.
    virtual int getImage(const char* name) const;
    // New pixels (and size) for an image; false for an index out of range.
    virtual bool updateImage(int index, int width, int height, int channels, const void* pixels);
    // Points an image at a texture made elsewhere; false for an index out of range.
    virtual bool setImageTexture(int index, int width, int height, uint32_t texture);
    // Turns the image into a nameless copy of "blank"; index 0 and indices out of range are ignored.
    virtual void deleteImage(int index);

    // ---- Frames ------------------------------------------------------------------------------

    // Opens a frame over a GUI of guiSize pixels shown in a viewport of viewportSize window
    // pixels: the whole GUI becomes the clip rectangle.
    virtual void begin(Point guiSize, Point viewportSize);
    // Uploads and draws the frame through a matrix (16 floats, column-major) from GUI pixels to
    // clip space, with the batches' clip rectangles as scissor boxes when asked, keeping the depth
    // test when asked; then frees the frame's batches and clip rectangles. Blending stays on, depth
    // writes and face culling on, the depth test off unless kept.
    virtual void renderTransformed(const float* matrix, bool scissor, bool keepDepth);
    // renderTransformed in GUI pixels, scissored. A GUI without width or height draws nothing.
    virtual void render();

    // ---- Drawing -----------------------------------------------------------------------------

    // The skin's record for the state over the rect, as a nine-slice when it has borders, with the
    // colour; then the text in the rect as drawTextInRect places it.
    virtual void drawSkin(const Skin* skin, const Rect& rect, uint32_t colour, int state, const char* text);
    // Text from its top-left corner; length counts characters, 0 for the whole text. Returns the
    // pen after the last glyph (x after it, y the top of its line); the point itself for an
    // invisible colour.
    virtual Point drawText(Point point, const char* text, int length, const Font* font, int size,
                           uint32_t colour);
    // Text in the skin's font, size and fore colour for the state, moved by the state's text
    // offset; the pen returned is without the offset.
    virtual Point drawSkinText(Point point, const char* text, int length, const Skin* skin, int state);
    // Text placed in the rect by the skin's alignment, then moved by the state's text offset, and
    // drawn by drawSkinText, which adds the offset again: stored skins place their captions by
    // twice their text offset.
    virtual Point drawTextInRect(const Rect& rect, const char* text, int length, const Skin* skin, int state);
    // A plain fill.
    virtual void drawRect(const Rect& rect, uint32_t colour);
    // An icon of the list stretched over the rect, turned by angle (radians) about the rect's
    // centre; nothing for an index outside the list.
    virtual void drawIcon(const IconList* list, int index, const Rect& rect, float angle, uint32_t colour);
    // A whole image stretched over the rect, turned by angle about the rect's centre; alpha (0 to
    // 1) is or-ed into the colour's alpha byte.
    virtual void drawImage(int image, const Rect& rect, float angle, uint32_t colour, float alpha);
    // A whole image shaded from the first colour to the second, left to right or top to bottom.
    virtual void drawGradient(int image, const Rect& rect, uint32_t first, uint32_t second, bool vertical);
    // One line strip through the points moved by offset, width pixels wide (0 or less draws none).
    virtual void drawLines(int count, const Point* points, float width, Point offset, uint32_t colour);
    // A filled convex polygon through the points moved by offset; nothing below 3 points.
    virtual void drawPolygon(int count, const Point* points, Point offset, uint32_t colour);

    // Clip rectangles are in the coordinates the transform maps from; each is kept as the pixels
    // it covers in the GUI. pushClipRect keeps only what lies inside the current clip as well;
    // pushClipRectUnbounded does not.
    void pushClipRect(const Rect& rect);
    void pushClipRectUnbounded(const Rect& rect);
    void popClipRect();
    // The clip rectangle in GUI pixels that primitives are cut to now; empty outside a frame.
    Rect getClipRect() const { return clipStack.empty() ? Rect() : clipStack.back(); }

    // Widget to GUI pixels for everything drawn; the identity at construction. Widget drawing
    // stores its absolute transform here before drawing and puts the previous one back after.
    Transform transform;

    // The draws of the last frame rendered, in order, followed by unused ones (index count 0).
    const std::vector<GLBatch>& getGLBatches() const { return glBatches; }

    // ---- Image queries -----------------------------------------------------------------------

    // (0, 0) out of range.
    Point getImageSize(int index) const;
    int getImageCount() const { return int(images.size()); }
    // In range and named.
    bool hasImage(int index) const;
    // "" out of range or nameless.
    const char* getImageName(int index) const;
    // A count kept for the image's users; releasing stops at 0. No other effect.
    void addImageRef(int index);
    void releaseImageRef(int index);
    // The folder loadImage puts in front of file names; empty clears it.
    void setImagePath(const char* prefix);
    void setImageLoader(const ImageLoader& loader) { imageLoader = loader; }

    // The entry of an image, or null out of range.
    const ImageEntry* getImageEntry(int index) const;
    // The GL texture an image draws from: its page's or its own; 0 out of range.
    uint32_t getImageTexture(int index) const;
    const std::vector<AtlasPage>& getPages() const { return pages; }

    // Channels of the pixels of an image format as they are uploaded: grey 1, grey-alpha 2, RGB 3,
    // RGBA 4, 16-bit grey 2 (its bytes), 2- and 4-byte elements 2 and 4, block formats 0.
    static int getImageChannels(int format);

protected:
    // The primitives of one frame that share a texture, a line width and a scissor box.
    struct Batch {
        std::vector<Rect> covered; // the visible part of every primitive added
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        Rect clip;   // the scissor box
        Rect bounds; // the union of the primitives' boxes
        uint32_t texture = 0;
        float lineWidth = 0;
        size_t order = 0; // position in the frame's drawing order
    };

    // Places an image into a page at the first free position next to an existing placement and
    // uploads its RGBA pixels there; false when it does not fit.
    bool packImage(int page, int index, const void* pixels);
    // Gives the image's place in its page back; the entry keeps no page position.
    void removeFromAtlas(int index);

    // The batch one primitive goes into: rect is its bounding box before the transform, texture
    // the GL texture it samples, lineWidth 0 for triangles, vertexCount the vertices it will add.
    // Null when nothing of it is visible or it has more vertices than one batch can index.
    Batch* getBatch(const Rect& rect, uint32_t texture, float lineWidth, size_t vertexCount);
    // A quad of the image's source rect (pixels of the image) over the rect: one colour, or with
    // gradient the four corners' colours, top-left, top-right, bottom-left, bottom-right.
    void addQuad(const Rect& rect, int image, const Rect& source, const uint32_t colours[4], bool gradient);
    // The state's image rect stretched over the rect with its borders kept at their size (scaled
    // down where the rect is too small for them).
    void addNineSlice(const Rect& rect, int image, const Skin::State& state, uint32_t colour);
    // The glyph quads of a text from its top-left corner; returns the pen at the end.
    Point buildText(Point point, const Font* font, int size, uint32_t colour, const char* text, int length);

private:
    void createPage();
    // Gives the image a texture of its own holding the pixels (texture 0 for an unknown channel
    // count), re-specifying the one it owns when it has one.
    void uploadOwnTexture(ImageEntry& entry, int channels, const void* pixels);
    // Deletes the image's own texture when the renderer made it.
    void releaseOwnTexture(ImageEntry& entry);

    // Makes the process's GUI program when there is none (or the context lost it).
    void acquireSharedProgram();
    // A quad of the image, turned by angle about the rect's centre.
    void addTurnedQuad(const Rect& rect, int image, const Rect& source, uint32_t colour, float angle);
    // A vertex at (x, y) before the transform.
    Vertex placed(float x, float y, float u, float v, uint32_t colour) const;
    // The two triangles of the quad whose four vertices start at first: top-left, top-right,
    // bottom-left, bottom-right.
    static void appendQuadIndices(Batch& batch, size_t first);
    // A batch for this frame from the pool, appended to the drawing order.
    Batch* appendBatch();
    // Loads the frame's batches into GL batches and frees them.
    void upload();
    // Frees the frame's batches and clip rectangles without drawing.
    void discardFrame();

    std::vector<AtlasPage> pages;
    std::vector<ImageEntry> images;
    lumtar::String imagePath;
    int32_t references = 0;
    ImageLoader imageLoader;
    lumtar::Shader* program = nullptr; // shared by every renderer of the process
    std::vector<GLBatch> glBatches;
    std::vector<Rect> clipStack;
    std::vector<Batch*> openBatches; // the latest batch of each texture and line width
    Point viewportSize;
    // This frame's batches in drawing order are the first batchCount; the rest wait for reuse.
    std::vector<std::unique_ptr<Batch>> batches;
    size_t batchCount = 0;
};

} // namespace gui
