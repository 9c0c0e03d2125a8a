// gui::Renderer, image side: the image table, the atlas page, loading, replacing and deleting
// images. Drawing is in rendererbatches.cpp.
//
// Sections: construction, image table, atlas, queries.

#include "lumtar/gui/renderer.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/core/png.h"

#include <cstring>
#include <string>

namespace gui {

namespace {

// A channel count of 1 to 4 is used unchanged as the format; any other count gives 0, which
// uploadOwnTexture takes as "make no texture".
constexpr int textureFormatOf(int channels) { return channels >= 1 && channels <= 4 ? channels : 0; }

// 1 / size, as a texture coordinate scale; 0 for an image without pixels.
float inverse(int size) { return size > 0 ? 1.0f / float(size) : 0.0f; }

// Edges are half-open: a placement at x 0 with width 16 and a box starting at x 16 do not overlap.
bool overlaps(const Renderer::Placement& a, int x, int y, int width, int height) {
    return x < a.x + a.width && a.x < x + width && y < a.y + a.height && a.y < y + height;
}

void clampToEdge(const lumtar::Texture& texture) {
    using lumtar::Texture;
    texture.setWrap(Texture::Clamp, Texture::Clamp, Texture::Clamp);
}

// The renderer's view of a 2D texture it knows only by name.
lumtar::Texture textureNamed(uint32_t name) {
    // Only the name and type are set, so the pixels of an existing texture can be replaced through
    // it without creating a new one.
    lumtar::Texture texture;
    texture.name = name;
    texture.type = lumtar::Texture::Tex2D;
    return texture;
}

} // namespace

// ---- Construction --------------------------------------------------------------------------

Renderer::Renderer() {
    acquireSharedProgram();
    const uint8_t white[4] = {255, 255, 255, 255};
    // Image 0 is this 1×1 white pixel: drawRect, drawLines and drawPolygon draw with it, and
    // deleteImage copies it into freed slots, so it must stay first.
    addImage("blank", 1, 1, 4, white);
}

Renderer::~Renderer() {
    for (GLBatch& batch : glBatches) {
        lumtar::GLState::deleteVertexArrays(1, &batch.vertexArray);
        const GLuint buffers[2] = {batch.vertexBuffer, batch.indexBuffer};
        lumtar::GLState::deleteBuffers(2, buffers);
    }
    // releaseOwnTexture skips atlas entries, so the page textures are destroyed on their own in
    // the next line.
    for (ImageEntry& entry : images) releaseOwnTexture(entry);
    for (AtlasPage& page : pages) page.texture.destroy();
}

void Renderer::createPage() {
    AtlasPage page;
    // The page is a PageSize square with no initial pixels; its width and height bound packImage
    // and give atlas entries their texture coordinate scale.
    page.texture = lumtar::Texture::create2D(PageSize, PageSize, lumtar::Texture::RGBA8, nullptr, false);
    clampToEdge(page.texture);
    page.width = PageSize;
    page.height = PageSize;
    pages.push_back(std::move(page));
}

// ---- Image table ---------------------------------------------------------------------------

int Renderer::addImage(const char* name, int width, int height, int channels, const void* pixels) {
    // Page 0 is made lazily here, because the packImage call below indexes pages[0].
    if (pages.empty()) createPage();
    const int index = int(images.size());
    ImageEntry& entry = images.emplace_back();
    entry.name = lumtar::String(name);
    entry.width = width;
    entry.height = height;
    // Only 4-channel images try the atlas, and only page 0; other channel counts, or an image that
    // does not fit, get a texture of their own.
    if (channels != 4 || !packImage(0, index, pixels))
        uploadOwnTexture(images[size_t(index)], channels, pixels);
    return index;
}

int Renderer::createImage(const char* name, int width, int height, uint32_t texture) {
    ImageEntry& entry = images.emplace_back();
    entry.name = lumtar::String(name);
    // The InAtlas bit is cleared so that the name is never read as an atlas page index.
    entry.location = texture & ~InAtlas;
    entry.width = width;
    entry.height = height;
    entry.uScale = inverse(width);
    entry.vScale = inverse(height);
    return int(images.size()) - 1;
}

int Renderer::getImage(const char* name) const {
    const bool nameless = !name || !*name;
    for (size_t i = 0; i < images.size(); ++i) {
        const char* text = images[i].name.text();
        // A null or empty name matches the first entry whose name text is null, for instance a
        // slot freed by deleteImage; otherwise the first exact match wins.
        if (nameless ? !text : text && std::strcmp(text, name) == 0) return int(i);
    }
    return -1;
}

bool Renderer::updateImage(int index, int width, int height, int channels, const void* pixels) {
    if (index < 0 || index >= int(images.size())) return false;
    ImageEntry& entry = images[size_t(index)];
    entry.width = width;
    entry.height = height;
    if (entry.location & InAtlas) {
        // The page is read before removeFromAtlas clears the location, so the image can be
        // repacked into the same page.
        const int page = int(entry.location & ~InAtlas);
        removeFromAtlas(index);
        if (channels == 4 && packImage(page, index, pixels)) return true;
    }
    // By now removeFromAtlas has set the location to 0, so an atlas image that no longer fits gets
    // a newly created texture.
    uploadOwnTexture(entry, channels, pixels);
    return true;
}

bool Renderer::setImageTexture(int index, int width, int height, uint32_t texture) {
    if (index < 0 || index >= int(images.size())) return false;
    ImageEntry& entry = images[size_t(index)];
    if (entry.location & InAtlas) removeFromAtlas(index);
    // If the entry hands back the name it already owns, ownership is kept and the texture is not
    // deleted; any other name first frees an owned texture, and the entry then only borrows the
    // new one.
    const bool same = entry.location == (texture & ~InAtlas); // its own texture handed back stays its own
    if (!same) releaseOwnTexture(entry);
    entry.ownsTexture = same && entry.ownsTexture;
    entry.location = texture & ~InAtlas;
    entry.width = width;
    entry.height = height;
    entry.uScale = inverse(width);
    entry.vScale = inverse(height);
    entry.uOffset = entry.vOffset = 0;
    return true;
}

void Renderer::deleteImage(int index) {
    // Index 0, the blank image, can never be deleted.
    if (index <= 0 || index >= int(images.size())) return;
    ImageEntry& entry = images[size_t(index)];
    if (entry.location & InAtlas)
        removeFromAtlas(index);
    else
        releaseOwnTexture(entry);
    // The slot is kept rather than erased, so other indices stay valid; it becomes a nameless copy
    // of the blank image, and hasImage then reports it as absent.
    const ImageEntry& blank = images[0];
    entry.name = lumtar::String();
    entry.location = blank.location;
    entry.width = blank.width;
    entry.height = blank.height;
    entry.uScale = blank.uScale;
    entry.vScale = blank.vScale;
    entry.uOffset = blank.uOffset;
    entry.vOffset = blank.vOffset;
    entry.references = 0;
    entry.ownsTexture = false;
}

int Renderer::loadImage(const char* path) {
    if (!path) return -1;
    // The prefix is joined by plain concatenation: "ui/" and "ok.png" give "ui/ok.png", while the
    // entry keeps the unprefixed name.
    const std::string full = imagePath.empty() ? std::string(path) : std::string(imagePath.text()) + path;
    lumtar::Image image;
    // A bound loader takes the place of the PNG reader.
    if (imageLoader.isBound())
        imageLoader(full.c_str(), image);
    else
        image = lumtar::loadPNG(full.c_str());
    if (!image.levels || !image.levels[0]) return -1;
    return addImage(path, image.width, image.height, getImageChannels(image.format), image.levels[0].get());
}

void Renderer::uploadOwnTexture(ImageEntry& entry, int channels, const void* pixels) {
    using namespace lumtar;
    const int format = textureFormatOf(channels);
    // An owned texture is refilled under the same name; otherwise any old texture is freed, and a
    // format of 0 leaves location 0 with no texture.
    if (entry.ownsTexture && entry.location && format) {
        // Same texture name, new size and format: users that hold the name see the new pixels.
        textureNamed(entry.location).uploadLevel(entry.width, entry.height, format, pixels, 0);
    } else {
        releaseOwnTexture(entry);
        entry.location = 0;
        entry.ownsTexture = false;
        if (format) {
            const Texture texture = Texture::create2D(entry.width, entry.height, format, pixels, false);
            clampToEdge(texture);
            entry.location = texture.name & ~InAtlas;
            entry.ownsTexture = texture.name != 0;
        }
    }
    // An own texture covers the whole image, so the scales are 1/size and the offsets are 0.
    entry.uScale = inverse(entry.width);
    entry.vScale = inverse(entry.height);
    entry.uOffset = entry.vOffset = 0;
}

void Renderer::releaseOwnTexture(ImageEntry& entry) {
    // Borrowed, atlas and zero locations are left alone, and the fields are reset afterwards, so a
    // second call does nothing.
    if (!entry.ownsTexture || (entry.location & InAtlas) || !entry.location) return;
    lumtar::GLState::deleteTextures(1, &entry.location);
    entry.location = 0;
    entry.ownsTexture = false;
}

// ---- Atlas ---------------------------------------------------------------------------------

bool Renderer::packImage(int pageIndex, int index, const void* pixels) {
    AtlasPage& page = pages[size_t(pageIndex)];
    ImageEntry& entry = images[size_t(index)];
    const int width = entry.width, height = entry.height;
    // Before this call the caller must have set the entry's width and height and made sure the
    // page index is valid.
    if (width > page.width || height > page.height || width < 0 || height < 0) return false;

    // First fit: right of or below an existing placement, inside the page and over no other.
    auto isFree = [&](int x, int y) {
        if (x + width > page.width || y + height > page.height) return false;
        for (const Placement& placed : page.placements)
            if (overlaps(placed, x, y, width, height)) return false;
        return true;
    };
    // The first image goes at the origin. Example: on a 256 page holding 64×32 at (0,0), a 32×32
    // image fits right of it at (64,0).
    int x = 0, y = 0;
    bool found = page.placements.empty();
    for (size_t i = 0; !found && i < page.placements.size(); ++i) {
        const Placement& placed = page.placements[i];
        if (isFree(placed.x + placed.width, placed.y))
            x = placed.x + placed.width, y = placed.y, found = true;
        else if (isFree(placed.x, placed.y + placed.height))
            x = placed.x, y = placed.y + placed.height, found = true;
    }
    // False means no spot was found; callers then fall back to a texture of the image's own.
    if (!found) return false;

    // A zero-sized image is placed and recorded, but nothing is uploaded.
    if (width > 0 && height > 0)
        page.texture.updateRegion(x, y, width, height, lumtar::Texture::RGBA8, pixels, 0);
    entry.location = uint32_t(pageIndex) | InAtlas;
    entry.ownsTexture = false;
    entry.uScale = inverse(page.width);
    entry.vScale = inverse(page.height);
    // The offsets and scales are relative to the page: x 64 on a 256-wide page gives uOffset 0.25
    // and uScale 1/256.
    entry.uOffset = float(x) / float(page.width);
    entry.vOffset = float(y) / float(page.height);
    // The placement is recorded so that later packs avoid this area.
    page.placements.push_back({uint32_t(index), x, y, width, height});
    return true;
}

void Renderer::removeFromAtlas(int index) {
    ImageEntry& entry = images[size_t(index)];
    if (!(entry.location & InAtlas)) return;
    const size_t pageIndex = entry.location & ~InAtlas;
    if (pageIndex < pages.size()) {
        std::vector<Placement>& placements = pages[pageIndex].placements;
        for (size_t i = 0; i < placements.size(); ++i) {
            if (placements[i].image == uint32_t(index)) {
                // Swap-and-pop changes the order of placements, which in turn changes where the
                // first-fit scan tries next; the page's pixels are left as they are.
                placements[i] = placements.back();
                placements.pop_back();
                break;
            }
        }
    }
    // The scales stay relative to the page, so the caller must set them again, as
    // uploadOwnTexture, packImage and deleteImage do.
    entry.location = 0;
    entry.uOffset = entry.vOffset = 0;
}

// ---- Queries -------------------------------------------------------------------------------

const Renderer::ImageEntry* Renderer::getImageEntry(int index) const {
    // Any index out of range, negative ones included, gives null.
    return index >= 0 && index < int(images.size()) ? &images[size_t(index)] : nullptr;
}

uint32_t Renderer::getImageTexture(int index) const {
    const ImageEntry* entry = getImageEntry(index);
    if (!entry) return 0;
    if (!(entry->location & InAtlas)) return entry->location;
    const size_t page = entry->location & ~InAtlas;
    // An atlas entry reports its page's texture, and an unknown page gives 0.
    return page < pages.size() ? pages[page].texture.name : 0;
}

Point Renderer::getImageSize(int index) const {
    const ImageEntry* entry = getImageEntry(index);
    return entry ? Point(entry->width, entry->height) : Point(0, 0);
}

bool Renderer::hasImage(int index) const {
    const ImageEntry* entry = getImageEntry(index);
    // This is false for slots that deleteImage has freed, since their name is emptied.
    return entry && !entry->name.empty();
}

const char* Renderer::getImageName(int index) const {
    const ImageEntry* entry = getImageEntry(index);
    // This returns "" rather than null, so callers can use the result directly.
    return entry && !entry->name.empty() ? entry->name.text() : "";
}

void Renderer::addImageRef(int index) {
    if (index >= 0 && index < int(images.size())) ++images[size_t(index)].references;
}

void Renderer::releaseImageRef(int index) {
    // The count never drops below zero, and out-of-range indices are ignored.
    if (index >= 0 && index < int(images.size()) && images[size_t(index)].references > 0)
        --images[size_t(index)].references;
}

void Renderer::setImagePath(const char* prefix) { imagePath = lumtar::String(prefix); }

// An unknown format gives 0 channels, and addImage then stores the image with no texture, since
// textureFormatOf(0) is 0.
int Renderer::getImageChannels(int format) {
    switch (format) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 4;
    case 10:
        return 2;
    case 11:
        return 2;
    case 12:
        return 4;
    default:
        return 0;
    }
}

} // namespace gui
