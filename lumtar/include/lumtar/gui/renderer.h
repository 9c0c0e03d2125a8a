#pragma once
// gui::Renderer, the drawing back end of one GUI. This header holds its image side: every image
// the GUI draws (skin images, icon sheets, generated frames, loaded pictures, textures made
// elsewhere) is registered here and named by its index in the image table.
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
#include "lumtar/render/texture.h"

#include <cstdint>
#include <vector>

namespace gui {

class Skin;
struct SkinImageDescriptor;

class Renderer {
public:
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

    // Registers "blank", which makes the atlas page. Needs a current GL context.
    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Deletes the page and the images' own textures.
    virtual ~Renderer();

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
    // Places an image into a page at the first free position next to an existing placement and
    // uploads its RGBA pixels there; false when it does not fit.
    bool packImage(int page, int index, const void* pixels);
    // Gives the image's place in its page back; the entry keeps no page position.
    void removeFromAtlas(int index);

private:
    void createPage();
    // Gives the image a texture of its own holding the pixels (texture 0 for an unknown channel
    // count), re-specifying the one it owns when it has one.
    void uploadOwnTexture(ImageEntry& entry, int channels, const void* pixels);
    // Deletes the image's own texture when the renderer made it.
    void releaseOwnTexture(ImageEntry& entry);

    std::vector<AtlasPage> pages;
    std::vector<ImageEntry> images;
    lumtar::String imagePath;
    ImageLoader imageLoader;
};

} // namespace gui
