#pragma once
// Reading back what the GUI uploaded: whole textures and the images in the renderer's atlas page.

#include "lumtar/core/gl.h"
#include "lumtar/gui/renderer.h"

#include <cstdint>
#include <vector>

namespace lumtar::test {

// Level 0 of a 2D texture as tightly packed pixels of 1 (red) to 4 (RGBA) channels.
inline std::vector<uint8_t> readTexture(uint32_t texture, int channels = 4) {
    static const GLenum formats[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, formats[channels - 1], GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Where an atlas image sits in its page, in pixels; (-1, -1) for one with a texture of its own.
inline Point atlasPlace(const gui::Renderer& renderer, int index) {
    const gui::Renderer::ImageEntry* entry = renderer.getImageEntry(index);
    if (!(entry->location & gui::Renderer::InAtlas)) return {-1, -1};
    return {int(entry->uOffset * gui::Renderer::PageSize + 0.5f),
            int(entry->vOffset * gui::Renderer::PageSize + 0.5f)};
}

// The RGBA pixels of an atlas image, cut out of its page.
inline std::vector<uint8_t> readAtlasImage(const gui::Renderer& renderer, int index) {
    const gui::Renderer::ImageEntry* entry = renderer.getImageEntry(index);
    const gui::Renderer::AtlasPage& page = renderer.getPages().at(entry->location & ~gui::Renderer::InAtlas);
    const std::vector<uint8_t> all = readTexture(page.texture.name);
    const Point place = atlasPlace(renderer, index);
    std::vector<uint8_t> pixels;
    for (int row = place.y; row < place.y + entry->height; ++row)
        pixels.insert(pixels.end(), all.begin() + (ptrdiff_t(row) * page.width + place.x) * 4,
                      all.begin() + (ptrdiff_t(row) * page.width + place.x + entry->width) * 4);
    return pixels;
}

} // namespace lumtar::test
