// The renderer's image table and atlas page on a real context: placements, own textures, uploads
// read back from GL, and which textures the renderer may delete.
#include "lumtar/core/gl.h"
#include "lumtar/gui/renderer.h"

#include "support/capture.h"
#include "support/glcontext.h"
#include "support/guitree.h"
#include "support/pngfile.h"
#include "support/tempdir.h"
#include "texturepixels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace lumtar;
using gui::Renderer;

namespace {

// Fills each byte with i * 7 + seed * 31, wrapped to a byte, so that a shifted row or a swapped
// image changes what is read back; with seed 1 the bytes run 31, 38, 45 and so on.
std::vector<uint8_t> pattern(int width, int height, int channels, int seed = 1) {
    // The size_t cast makes the product size_t rather than int, so large images do not overflow.
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + seed * 31);
    return pixels;
}

struct RendererGL : ::testing::Test {
    void SetUp() override {
        // The check runs before the renderer exists, because a new renderer already owns a page
        // texture.
        LUMTAR_REQUIRE_GL();
        renderer = std::make_unique<Renderer>();
    }
    std::unique_ptr<Renderer> renderer;
};

} // namespace

// A new renderer holds one image, a white 1 x 1 "blank" at (0, 0) of a 256 x 256 page; its scales
// of 1/256 turn pixels into page texture coordinates.
TEST_F(RendererGL, StartsWithBlank) {
    EXPECT_EQ(renderer->getImageCount(), 1);
    EXPECT_STREQ(renderer->getImageName(0), "blank");
    EXPECT_EQ(renderer->getImage("blank"), 0);
    EXPECT_EQ(renderer->getImageSize(0), Point(1, 1));
    EXPECT_EQ(test::atlasPlace(*renderer, 0), Point(0, 0));
    ASSERT_EQ(renderer->getPages().size(), 1u);
    const Renderer::AtlasPage& page = renderer->getPages()[0];
    EXPECT_EQ(page.width, 256);
    EXPECT_EQ(page.height, 256);
    EXPECT_EQ(renderer->getImageTexture(0), page.texture.name);
    const Renderer::ImageEntry* blank = renderer->getImageEntry(0);
    EXPECT_FLOAT_EQ(blank->uScale, 1.0f / 256);
    EXPECT_FLOAT_EQ(blank->vScale, 1.0f / 256);
    EXPECT_EQ(test::readAtlasImage(*renderer, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    GLint wrap = 0;
    // The page is read with GL_CLAMP_TO_EDGE as its horizontal wrap mode.
    glBindTexture(GL_TEXTURE_2D, page.texture.name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

    // Deleting blank or an index out of range leaves the table as it was.
    renderer->deleteImage(0);
    renderer->deleteImage(-1);
    renderer->deleteImage(5);
    EXPECT_STREQ(renderer->getImageName(0), "blank");
    EXPECT_EQ(renderer->getImageCount(), 1);
}

// First fit: right of, then below each placement in turn.
TEST_F(RendererGL, PlacesImagesInThePage) {
    // Blank occupies (0, 0), so in the first case the first 200 x 100 image goes right of it at
    // (1, 0); the second fits neither right of it (1 + 200 + 200 > 256) nor below blank at (0, 1),
    // where it would overlap, so it goes below the first at (1, 100).
    const struct {
        const char* name;
        std::vector<Point> sizes;  // RGBA images added in order to a fresh renderer
        std::vector<Point> places; // where each lands; (-1, -1) for a texture of its own
    } cases[] = {
        {"two 200 x 100: right of blank, then below the first", {{200, 100}, {200, 100}}, {{1, 0}, {1, 100}}},
        {"too wide for the page", {{300, 10}}, {{-1, -1}}},
        {"as large as the page does not fit beside blank", {{256, 256}}, {{-1, -1}}},
        {"a row along the top, then below the first",
         {{100, 20}, {100, 20}, {100, 20}},
         {{1, 0}, {101, 0}, {1, 20}}},
        {"below blank when nothing fits to its right", {{255, 4}, {1, 3}}, {{1, 0}, {0, 1}}},
        {"below the first when below blank overlaps it", {{255, 4}, {2, 3}}, {{1, 0}, {1, 4}}},
        {"a full page gives own textures", {{255, 255}, {1, 255}, {8, 8}}, {{1, 0}, {0, 1}, {-1, -1}}},
    };
    // A fresh renderer per case, so every case starts with blank as the only placement.
    for (const auto& c : cases) {
        Renderer fresh;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            // The seed is the image's position, so each image of a case has different pixels.
            const std::vector<uint8_t> pixels = pattern(c.sizes[i].x, c.sizes[i].y, 4, int(i));
            const int index = fresh.addImage(("image" + std::to_string(i)).c_str(), c.sizes[i].x,
                                             c.sizes[i].y, 4, pixels.data());
            // Added images are numbered from 1, since 0 is blank.
            EXPECT_EQ(index, int(i) + 1) << c.name;
            EXPECT_EQ(test::atlasPlace(fresh, index), c.places[i]) << c.name << " image " << i;
            EXPECT_EQ(fresh.getImageSize(index), c.sizes[i]) << c.name;
            // A negative x means a texture of its own, so the pixels are read back from that
            // texture instead of from the page.
            if (c.places[i].x >= 0)
                EXPECT_EQ(test::readAtlasImage(fresh, index), pixels) << c.name << " image " << i;
            else
                EXPECT_EQ(test::readTexture(fresh.getImageTexture(index), 4), pixels)
                    << c.name << " image " << i;
        }
        EXPECT_EQ(fresh.getPages().size(), 1u) << c.name; // a full page never starts a second
    }
}

// Images of 1 to 3 channels get textures of their own, uploaded row by row without padding.
TEST_F(RendererGL, UploadsEveryChannelCount) {
    for (int channels = 1; channels <= 4; ++channels) {
        for (const Point size : {Point(5, 3), Point(300, 7)}) {
            const std::vector<uint8_t> pixels = pattern(size.x, size.y, channels, channels);
            const int index = renderer->addImage("odd", size.x, size.y, channels, pixels.data());
            // Only 4-channel images that fit beside blank go into the page; 5 x 3 does, 300 x 7
            // does not (1 + 300 > 256).
            const bool atlas = channels == 4 && size.x <= 255;
            EXPECT_EQ(test::atlasPlace(*renderer, index).x >= 0, atlas) << channels;
            if (atlas) {
                EXPECT_EQ(test::readAtlasImage(*renderer, index), pixels) << channels;
                continue;
            }
            const Renderer::ImageEntry* entry = renderer->getImageEntry(index);
            // An image with its own texture fills it, so its scale is 1/width, e.g. 1/300, and its
            // offset is 0.
            EXPECT_FLOAT_EQ(entry->uScale, 1.0f / float(size.x));
            EXPECT_FLOAT_EQ(entry->vScale, 1.0f / float(size.y));
            EXPECT_EQ(entry->uOffset, 0.0f);
            EXPECT_EQ(test::readTexture(renderer->getImageTexture(index), channels), pixels) << channels;
        }
    }

    // Five channels have no texture format, and the entry gets texture name 0.
    const int none = renderer->addImage("no format", 4, 4, 5, nullptr);
    EXPECT_EQ(renderer->getImageTexture(none), 0u);
}

TEST_F(RendererGL, DeletedImagesDrawBlank) {
    const std::vector<uint8_t> pixels = pattern(10, 10, 4);
    const int index = renderer->addImage("icons", 10, 10, 4, pixels.data());
    const int other = renderer->addImage("other", 10, 10, 4, pixels.data());
    renderer->addImageRef(index);
    // addImageRef counts one reference, yet deleteImage below still removes the image and sets the
    // count to 0.
    EXPECT_EQ(renderer->getImageEntry(index)->references, 1);
    renderer->deleteImage(index);
    EXPECT_EQ(renderer->getImage("icons"), -1);
    EXPECT_FALSE(renderer->hasImage(index));
    EXPECT_STREQ(renderer->getImageName(index), "");
    // A deleted entry's name becomes empty, so lookups by "" or null find the first deleted entry.
    EXPECT_EQ(renderer->getImage(""), index); // the first nameless entry
    EXPECT_EQ(renderer->getImage(nullptr), index);
    EXPECT_EQ(renderer->getImageCount(), 3); // indices are never reused
    const Renderer::ImageEntry* entry = renderer->getImageEntry(index);
    const Renderer::ImageEntry* blank = renderer->getImageEntry(0);
    // The deleted entry takes blank's location and offsets, so drawing it shows white.
    EXPECT_EQ(entry->location, blank->location);
    EXPECT_EQ(entry->width, 1);
    EXPECT_EQ(entry->uOffset, blank->uOffset);
    EXPECT_EQ(entry->vOffset, blank->vOffset);
    EXPECT_EQ(entry->references, 0);
    EXPECT_EQ(test::readAtlasImage(*renderer, index), (std::vector<uint8_t>{255, 255, 255, 255}));

    // Its place was given back: the next image of its size goes there.
    const int next = renderer->addImage("next", 10, 10, 4, pixels.data());
    // "next" is 10 x 10 like the deleted image, so it takes the freed place (1, 0), while "other"
    // stays at (11, 0).
    EXPECT_EQ(test::atlasPlace(*renderer, next), Point(1, 0));
    EXPECT_EQ(test::atlasPlace(*renderer, other), Point(11, 0));
    // The three placements are blank, other and next.
    EXPECT_EQ(renderer->getPages()[0].placements.size(), 3u);
}

TEST_F(RendererGL, UpdatesImages) {
    const std::vector<uint8_t> small = pattern(8, 8, 4, 1), wide = pattern(16, 4, 4, 2);
    const int index = renderer->addImage("frame", 8, 8, 4, small.data());
    const int after = renderer->addImage("after", 8, 8, 4, small.data());
    // frame sat at (1, 0) and after at (9, 0); at 16 x 4 the frame no longer fits its old place
    // and moves right of after, to 9 + 8 = 17.
    ASSERT_TRUE(renderer->updateImage(index, 16, 4, 4, wide.data()));
    EXPECT_EQ(renderer->getImageSize(index), Point(16, 4));
    EXPECT_EQ(test::atlasPlace(*renderer, index), Point(17, 0)); // repacked: right of the image after it
    EXPECT_EQ(test::readAtlasImage(*renderer, index), wide);
    // Moving frame must not disturb the pixels of the image next to it.
    EXPECT_EQ(test::readAtlasImage(*renderer, after), small);

    // Pixels of fewer channels move the image to a texture of its own, which later updates keep.
    const std::vector<uint8_t> rgb = pattern(7, 3, 3, 3), grey = pattern(9, 5, 1, 4);
    // Three channels cannot stay in the page, so the image moves to a texture of its own.
    ASSERT_TRUE(renderer->updateImage(index, 7, 3, 3, rgb.data()));
    EXPECT_EQ(test::atlasPlace(*renderer, index), Point(-1, -1));
    const uint32_t own = renderer->getImageTexture(index);
    EXPECT_EQ(test::readTexture(own, 3), rgb);
    ASSERT_TRUE(renderer->updateImage(index, 9, 5, 1, grey.data()));
    // A later update reuses that texture name and only changes its contents and scale (1/9 for
    // width 9).
    EXPECT_EQ(renderer->getImageTexture(index), own);
    EXPECT_EQ(test::readTexture(own, 1), grey);
    EXPECT_FLOAT_EQ(renderer->getImageEntry(index)->uScale, 1.0f / 9);

    // Valid indices run from 0 to getImageCount() - 1, so both ends are refused with false.
    EXPECT_FALSE(renderer->updateImage(-1, 1, 1, 4, small.data()));
    EXPECT_FALSE(renderer->updateImage(renderer->getImageCount(), 1, 1, 4, small.data()));
    EXPECT_FALSE(renderer->setImageTexture(99, 1, 1, own));
}

// A texture handed in belongs to whoever made it: neither deleting the image, nor pointing it
// elsewhere, nor new pixels, nor the renderer's end deletes or overwrites it.
TEST_F(RendererGL, LeavesOutsideTexturesToTheirOwners) {
    const std::vector<uint8_t> pixels = pattern(4, 4, 4);
    // These textures belong to the test, which destroys them at the end.
    Texture outside = Texture::create2D(4, 4, Texture::RGBA8, pixels.data(), false);
    Texture second = Texture::create2D(4, 4, Texture::RGBA8, pixels.data(), false);

    // createImage wraps an existing texture; the scale follows the given 4 x 4 size.
    const int wrapped = renderer->createImage("scene", 4, 4, outside.name);
    EXPECT_EQ(renderer->getImageTexture(wrapped), outside.name);
    EXPECT_FLOAT_EQ(renderer->getImageEntry(wrapped)->uScale, 0.25f);
    renderer->deleteImage(wrapped);
    EXPECT_TRUE(glIsTexture(outside.name));

    // An own texture replaced by an outside one goes; the outside one stays after deletion.
    const std::vector<uint8_t> rgb = pattern(3, 3, 3);
    const int image = renderer->addImage("picture", 3, 3, 3, rgb.data());
    const uint32_t own = renderer->getImageTexture(image);
    // Replacing a texture the renderer made deletes it, so the old name is no longer a texture.
    ASSERT_TRUE(renderer->setImageTexture(image, 4, 4, second.name));
    EXPECT_FALSE(glIsTexture(own));
    EXPECT_EQ(renderer->getImageSize(image), Point(4, 4));
    renderer->deleteImage(image);
    EXPECT_TRUE(glIsTexture(second.name));

    // Its own texture handed back to an image stays the renderer's to delete.
    const int kept = renderer->addImage("kept", 3, 3, 3, rgb.data());
    const uint32_t keptTexture = renderer->getImageTexture(kept);
    // Handing the renderer its own texture back keeps it the renderer's, so deleting the image
    // frees it.
    ASSERT_TRUE(renderer->setImageTexture(kept, 3, 3, keptTexture));
    renderer->deleteImage(kept);
    EXPECT_FALSE(glIsTexture(keptTexture));

    // New pixels for a wrapped image go into a texture of the renderer's own.
    const int view = renderer->createImage("view", 4, 4, second.name);
    // New pixels for a wrapped image go into a new texture, and the outside texture keeps its old
    // pixels.
    ASSERT_TRUE(renderer->updateImage(view, 2, 2, 3, rgb.data()));
    EXPECT_NE(renderer->getImageTexture(view), second.name);
    EXPECT_EQ(test::readTexture(second.name, 4), pixels);

    // An atlas image pointed at an outside texture leaves the page.
    const int atlas = renderer->addImage("atlas", 4, 4, 4, pixels.data());
    // The atlas image's placement is removed from the page, leaving only blank's.
    ASSERT_TRUE(renderer->setImageTexture(atlas, 4, 4, outside.name));
    EXPECT_EQ(renderer->getPages()[0].placements.size(), 1u); // only blank
    EXPECT_EQ(renderer->getImageTexture(atlas), outside.name);

    const uint32_t page = renderer->getPages()[0].texture.name;
    const uint32_t ownOfView = renderer->getImageTexture(view);
    // Destroying the renderer deletes the page and the textures it made, but not the outside ones.
    renderer.reset();
    EXPECT_TRUE(glIsTexture(outside.name));
    EXPECT_TRUE(glIsTexture(second.name));
    EXPECT_FALSE(glIsTexture(page));
    EXPECT_FALSE(glIsTexture(ownOfView));
    outside.destroy();
    second.destroy();
}

TEST_F(RendererGL, LoadsImages) {
    const test::TempDir dir;
    const std::vector<uint8_t> rgba = pattern(6, 5, 4), grey = pattern(7, 3, 1);
    std::filesystem::create_directories(dir.path() / "icons");
    ASSERT_TRUE(test::writePNG(dir.file("icons/play.png"), 6, 5, 4, rgba));
    ASSERT_TRUE(test::writePNG(dir.file("icons/mask.png"), 7, 3, 1, grey));

    // The prefix is joined directly to each name, as "pack/" + "red" gives "pack/red" at 470,
    // hence the trailing slash.
    renderer->setImagePath((dir.path().string() + "/icons/").c_str());
    const int play = renderer->loadImage("play.png");
    ASSERT_GT(play, 0);
    EXPECT_STREQ(renderer->getImageName(play), "play.png"); // named without the prefix
    EXPECT_EQ(test::readAtlasImage(*renderer, play), rgba);
    const int mask = renderer->loadImage("mask.png");
    ASSERT_GT(mask, 0);
    // A one-channel PNG gets a texture of its own and reads back as one byte per pixel.
    EXPECT_EQ(test::readTexture(renderer->getImageTexture(mask), 1), grey);
    {
        // The capture keeps the message printed for the missing file out of the test output;
        // loading fails with -1.
        test::CaptureStdout capture;
        EXPECT_EQ(renderer->loadImage("missing.png"), -1);
    }

    // Without a prefix the path is used as it is.
    renderer->setImagePath("");
    EXPECT_GT(renderer->loadImage(dir.file("icons/play.png").c_str()), 0);

    // An image loader takes the place of the PNG reader and gets the prefixed path.
    std::vector<std::string> asked;
    renderer->setImagePath("pack/");
    // The loader replaces the PNG reader, and is called with the prefixed path; it fills the image
    // only for "pack/red", so "blue" stays empty and fails.
    renderer->setImageLoader([&](const char* path, Image& image) {
        asked.push_back(path);
        if (std::string(path) == "pack/red")
            image = Image::create2D(3, 2, 1, LevelBuffer(new uint8_t[6]{255, 0, 0, 255, 0, 0}));
    });
    const int red = renderer->loadImage("red");
    EXPECT_EQ(renderer->loadImage("blue"), -1);
    EXPECT_EQ(asked, (std::vector<std::string>{"pack/red", "pack/blue"}));
    ASSERT_GT(red, 0);
    // The loader's six bytes come back as a 2 x 1 image with three channels.
    EXPECT_EQ(renderer->getImageSize(red), Point(2, 1));
    EXPECT_EQ(test::readTexture(renderer->getImageTexture(red), 3),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 0}));
}

TEST(RendererImages, ChannelsOfImageFormats) {
    // The expected channel count for each of the 14 format values, indexed by format; 0 where
    // getImageChannels gives none.
    const int expected[] = {0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 2, 2, 4, 0};
    for (int format = 0; format < 14; ++format)
        EXPECT_EQ(Renderer::getImageChannels(format), expected[format]) << format;
}
