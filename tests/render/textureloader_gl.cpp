// The texture loader on a real context: colour names, PNG files written by libpng, DDS files with
// their own mip chains, background loading against a loader thread, and the resource system's
// textures manager.
#include "lumtar/render/textureloader.h"

#include "lumtar/core/dds.h"
#include "lumtar/core/gl.h"
#include "lumtar/resource/resources.h"
#include "support/capture.h"
#include "support/glcontext.h"
#include "support/pngwriter.h"
#include "support/tempdir.h"
#include "support/texturedraw.h"
#include "support/zipwriter.h"

#include <png.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace lumtar;
using test::CaptureStdout;
using Bytes = std::vector<unsigned char>;

namespace {

// Binds first, because glGetTexParameteriv reads the texture bound to the target, and getTarget
// derives that target from the texture's type.
GLint parameter(const Texture& texture, GLenum name) {
    texture.bind();
    GLint value = -1;
    glGetTexParameteriv(Texture::getTarget(texture.type), name, &value);
    return value;
}

// size bytes counting up from first, wrapping past 255.
Bytes sequence(size_t size, unsigned char first) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// rows must hold width x height samples of the colour type at the given bit depth, tightly packed.
std::string png(int width, int height, int bitDepth, int colourType, const Bytes& rows) {
    return test::encodePNG(width, height, bitDepth, colourType, rows.data());
}

// A data folder written first, then indexed, with a textures manager whose loader reads it.
struct Loader {
    test::TempDir folder;
    FileIndex index;
    ResourceManager<Texture> textures;
    // Built after index, since members are built in declaration order and it takes index's
    // address; the constructor hands it to textures.
    TextureLoader* loader = new TextureLoader(&index);

    Loader() { textures.setLoader(loader); }
    void write(const std::string& name, const std::string& contents) { folder.write(name, contents); }
    void writeDDS(const std::string& name, const Image& image) {
        ASSERT_TRUE(saveDDS(image, folder.file(name).c_str())) << name;
    }
    // Indexes what was written so far.
    void scan() { index.addFolder(folder.path().c_str(), true, nullptr); }
};

// Runs the resource loader thread, idle, so the loader works in the background while the test
// drives the queue itself.
class IdleLoaderThread {
public:
    IdleLoaderThread() {
        // The thread body does no work, only sleeping in 1 ms steps until stop is set; with a
        // thread running, the loader queues files and the test drives the jobs itself through
        // processQueue and update.
        resourceLoaderThread.start(
            [](std::atomic<bool>* stop) {
                while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            &stop);
    }
    // Waits until the thread has really ended, so it never reads stop after this object is gone.
    ~IdleLoaderThread() {
        stop = true;
        while (resourceLoaderThread.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<bool> stop{false};
};

// An image of `mips` levels; every byte of a level holds mip x 6 + face + 1.
Image levelledImage(int type, int format, int width, int height, int depth, int mips) {
    // Levels are stored mip by mip, faces() entries per mip, so face f of a mip is levels[mip *
    // faces() + f].
    Image image(type, format, width, height, depth, mips);
    for (int mip = 0; mip < mips; ++mip)
        for (int face = 0; face < image.faces(); ++face) {
            // Each side halves per mip but never goes below 1; e.g. mip 1 of a 16 x 16 RGBA8 image
            // is 8 x 8 x 4 = 256 bytes.
            size_t size = Image::levelSize(format, std::max(width >> mip, 1), std::max(height >> mip, 1),
                                           std::max(depth >> mip, 1));
            std::fill_n(image.levels[mip * image.faces() + face].get(), size,
                        (unsigned char)(mip * 6 + face + 1));
        }
    return image;
}

} // namespace

TEST(TextureLoaderGL, ColourNames) {
    LUMTAR_REQUIRE_GL();
    // What follows '#' is read as one hex number: six characters or fewer give RGB8, more give
    // RGBA8 with the top byte as alpha. For example, #abc1234 is 0x0abc1234, so alpha 0x0a, red
    // 0xbc, green 0x12, blue 0x34.
    struct Case {
        const char* name;
        int format; // 0: no texture
        Bytes texel;
    } cases[] = {
        {"#ff0000", Texture::RGB8, {255, 0, 0}},
        {"#80ff0000", Texture::RGBA8, {255, 0, 0, 128}},
        {"#0000FF", Texture::RGB8, {0, 0, 255}},
        {"#fff", Texture::RGB8, {0, 15, 255}}, // a plain number, not a short form of white
        {"#abc1234", Texture::RGBA8, {0xbc, 0x12, 0x34, 0x0a}},
        {"#123456789", Texture::RGBA8, {255, 255, 255, 255}}, // beyond 32 bits: all ones
        {"#0x00ff00", Texture::RGBA8, {0, 255, 0, 0}},        // the C library reads "0x"; 8 characters
        {"#12345g", 0, {}},
        {"#", 0, {}},
        {"#ff0000 ", 0, {}},
        {"#ff0000.png", 0, {}}, // looked up as a file, which is not there
    };
    TextureLoader loader(nullptr); // colours need no files
    CaptureStdout capture;
    for (const Case& c : cases) {
        // Anything the loader cannot make comes back as nullptr, and nothing is printed for it.
        Texture* texture = loader.load(c.name, nullptr);
        ASSERT_EQ(texture != nullptr, c.format != 0) << c.name;
        if (!texture) continue;
        EXPECT_EQ(texture->format, c.format) << c.name;
        EXPECT_EQ(texture->width, 1);
        EXPECT_EQ(texture->height, 1);
        EXPECT_EQ(texture->readPixels(), c.texel) << c.name;
        // A colour texture has a single level.
        EXPECT_EQ(parameter(*texture, GL_TEXTURE_MAX_LEVEL), 0);
        loader.destroy(texture);
    }
    EXPECT_EQ(capture.text(), ""); // missing names are the caller's to report
}

TEST(TextureLoaderGL, NamesThatAreNoImage) {
    LUMTAR_REQUIRE_GL();
    Loader l;
    const std::string image = png(2, 2, 8, PNG_COLOR_TYPE_GRAY, Bytes(4, 7));
    l.write("plain", image);
    l.write("picture.jpg", image);
    l.write("picture.PNG", image);
    // This makes dir.png a folder that holds a file named inside.
    l.write("dir.png/inside", image);
    l.write("broken.png", "not a png");
    l.write("broken.dds", "DDS not really");
    l.scan();
    // Names missing from the index fail without a message; names that are present but no readable
    // image report an invalid image file, whatever their extension or its case.
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.png", ""},
        {"missing", ""},
        {"plain", "Resource Error: Invalid image file 'plain'\n"},
        {"picture.jpg", "Resource Error: Invalid image file 'picture.jpg'\n"},
        {"picture.PNG", "Resource Error: Invalid image file 'picture.PNG'\n"},
        {"dir.png", "Resource Error: Invalid image file 'dir.png'\n"}, // a folder holds no image
        {"broken.png", "Resource Error: Invalid image file 'broken.png'\n"},
        {"broken.dds", "Resource Error: Invalid image file 'broken.dds'\n"},
    };
    for (const Case& c : cases) {
        CaptureStdout capture;
        EXPECT_EQ(l.textures.get(c.name), nullptr) << c.name;
        EXPECT_EQ(capture.text(), c.message) << c.name;
        // A failed name stays in the manager as an entry whose count is Failed.
        EXPECT_EQ(l.textures.getEntry(c.name)->count, ResourceManager<Texture>::Failed);
    }
}

TEST(TextureLoaderGL, PNGFilesTakeTheirFormatAndFiltering) {
    LUMTAR_REQUIRE_GL();
    struct Case {
        const char* name;
        int width, height, bitDepth, colourType;
        int format;
        GLint maxLevel, minification;
    } cases[] = {
        // Square and single-levelled: a generated chain, filtered across it.
        {"square.png", 8, 8, 8, PNG_COLOR_TYPE_RGB_ALPHA, Texture::RGBA8, 3, GL_LINEAR_MIPMAP_LINEAR},
        // Any other shape keeps its one level and linear filtering. Rows of 5, 10 and 15 bytes.
        {"wide.png", 5, 3, 8, PNG_COLOR_TYPE_GRAY, Texture::R8, 0, GL_LINEAR},
        {"pair.png", 5, 4, 8, PNG_COLOR_TYPE_GRAY_ALPHA, Texture::RG8, 0, GL_LINEAR},
        {"tall.png", 5, 7, 8, PNG_COLOR_TYPE_RGB, Texture::RGB8, 0, GL_LINEAR},
    };
    Loader l;
    for (const Case& c : cases) {
        // Bytes per texel of these byte formats equal their format numbers, so the odd shapes have
        // rows of 5, 10 and 15 bytes.
        const int channels = c.format;
        l.write(c.name, png(c.width, c.height, c.bitDepth, c.colourType,
                            sequence(size_t(c.width * c.height * channels), 3)));
    }
    l.scan();
    CaptureStdout capture;
    for (const Case& c : cases) {
        // With no loader thread running, get decodes and uploads at once.
        Texture* texture = l.textures.get(c.name);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->type, Texture::Tex2D);
        EXPECT_EQ(texture->format, c.format) << c.name;
        EXPECT_EQ(texture->width, c.width);
        EXPECT_EQ(texture->height, c.height);
        // Only the square image gets a generated chain: 8, 4, 2, 1, so max level 3 and trilinear
        // minification.
        EXPECT_EQ(parameter(*texture, GL_TEXTURE_MAX_LEVEL), c.maxLevel) << c.name;
        EXPECT_EQ(parameter(*texture, GL_TEXTURE_MIN_FILTER), c.minification) << c.name;
        EXPECT_EQ(texture->readPixels(), sequence(size_t(c.width * c.height * c.format), 3)) << c.name;
    }
    EXPECT_EQ(capture.text(), "");
}

// 16-bit grey has no texture format: creation refuses it, and the name holds an empty texture.
TEST(TextureLoaderGL, SixteenBitGreyMakesAnEmptyTexture) {
    LUMTAR_REQUIRE_GL();
    Loader l;
    // 4 x 4 at 16 bits is 2 bytes per sample, 32 bytes in all.
    l.write("deep.png", png(4, 4, 16, PNG_COLOR_TYPE_GRAY, Bytes(32, 1)));
    l.scan();
    CaptureStdout capture;
    Texture* texture = l.textures.get("deep.png");
    // The decoded image has format 0, so creation prints its error, yet the manager still holds a
    // texture object for the name.
    EXPECT_EQ(capture.text(), "Error: Invalid texture format 0\n");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->name, 0u);
    EXPECT_EQ(texture->format, Texture::None);
}

TEST(TextureLoaderGL, DDSFilesUploadTheirOwnLevels) {
    LUMTAR_REQUIRE_GL();
    Loader l;
    // In these cases, image types 0, 1 and 2 give 2D, cube and 3D textures, and format numbers 4,
    // 5, 1 and 3 give RGBA8, BC1, R8 and RGB8.
    l.writeDDS("partial.dds", levelledImage(0, 4, 16, 16, 1, 2)); // stops at 8 x 8
    l.writeDDS("blocks.dds", levelledImage(0, 5, 8, 8, 1, 4));
    l.writeDDS("cube.dds", levelledImage(1, 4, 4, 4, 1, 2));
    l.writeDDS("volume.dds", levelledImage(2, 1, 4, 4, 4, 3));
    l.writeDDS("single.dds", levelledImage(0, 3, 4, 4, 1, 1));
    l.scan();
    struct Case {
        const char* name;
        Texture::Type type;
        int format, width, height, depth;
        GLint maxLevel, minification;
    } cases[] = {
        {"partial.dds", Texture::Tex2D, Texture::RGBA8, 16, 16, 1, 1, GL_LINEAR_MIPMAP_LINEAR},
        {"blocks.dds", Texture::Tex2D, Texture::BC1, 8, 8, 1, 3, GL_LINEAR_MIPMAP_LINEAR},
        {"cube.dds", Texture::TexCube, Texture::RGBA8, 4, 4, 1, 1, GL_LINEAR_MIPMAP_LINEAR},
        {"volume.dds", Texture::Tex3D, Texture::R8, 4, 4, 4, 2, GL_LINEAR_MIPMAP_LINEAR},
        {"single.dds", Texture::Tex2D, Texture::RGB8, 4, 4, 1, 2, GL_LINEAR_MIPMAP_LINEAR}, // generated
    };
    // Each DDS read prints one line with its surface and mip counts, in the order the files are
    // loaded.
    CaptureStdout capture;
    for (const Case& c : cases) {
        Texture* texture = l.textures.get(c.name);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->type, c.type) << c.name;
        EXPECT_EQ(texture->format, c.format) << c.name;
        EXPECT_EQ(texture->width, c.width);
        EXPECT_EQ(texture->height, c.height);
        EXPECT_EQ(texture->depth, c.depth) << c.name;
        // Files with several levels keep their own count, max level = mips - 1; single.dds, with
        // one 4 x 4 level, gets a generated chain up to level 2.
        EXPECT_EQ(parameter(*texture, GL_TEXTURE_MAX_LEVEL), c.maxLevel) << c.name;
        EXPECT_EQ(parameter(*texture, GL_TEXTURE_MIN_FILTER), c.minification) << c.name;
    }
    // The reader's own lines only: no GL errors.
    EXPECT_EQ(capture.text(),
              "DDS: 1 surfaces, 2 mipmaps\nDDS: 1 surfaces, 4 mipmaps\nDDS: 6 surfaces, 2 mipmaps\n"
              "DDS: 1 surfaces, 3 mipmaps\nDDS: 1 surfaces, 1 mipmaps\n");

    // Far away, the partial chain shows its last level, not black.
    Texture* partial = l.textures.get("partial.dds");
    // Level 1 of partial.dds holds 1 x 6 + 0 + 1 = 7 in every byte, and that is the level shown
    // when sampled far away.
    EXPECT_EQ(test::drawTexture(*partial, 1, 1), (Bytes{7, 7, 7, 7}));
    // The cube's second level, face -Y, holds its own number.
    l.textures.get("cube.dds")->bind();
    Bytes face(2 * 2 * 4);
    // With pack alignment 1, the 2 x 2 RGBA face is 16 bytes with no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // -Y is face 3 in cube order, so its level 1 holds 1 x 6 + 3 + 1 = 10.
    glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 1, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
    EXPECT_EQ(face, Bytes(16, 1 * 6 + 3 + 1));
}

// A file cut short: the levels it holds in full are uploaded, and a file without its top level
// gives no texture.
TEST(TextureLoaderGL, LevelsAFileLacksAreLeftOut) {
    LUMTAR_REQUIRE_GL();
    Loader l;
    // 16 x 16 RGBA8 with five levels: after a 128-byte header come 1024, 256, 64, 16 and 4 bytes.
    l.writeDDS("whole.dds", levelledImage(0, 4, 16, 16, 1, 5));
    const std::string whole = l.folder.read("whole.dds");
    // Header, level 0 (1024 bytes), level 1 (256) and half of level 2.
    l.write("cut.dds", whole.substr(0, 128 + 1024 + 256 + 32));
    // 1000 bytes is short of level 0's 1024, so this file has no full top level.
    l.write("headless.dds", whole.substr(0, 128 + 1000));
    l.scan();
    CaptureStdout capture;
    Texture* cut = l.textures.get("cut.dds");
    ASSERT_NE(cut, nullptr);
    // Only levels 0 and 1 arrived whole, so max level is 1, and drawn small the texture shows
    // level 1's fill, 7.
    EXPECT_EQ(parameter(*cut, GL_TEXTURE_MAX_LEVEL), 1);
    EXPECT_EQ(test::drawTexture(*cut, 1, 1), (Bytes{7, 7, 7, 7}));
    EXPECT_EQ(l.textures.get("headless.dds"), nullptr);
    EXPECT_EQ(capture.text(), "DDS: 1 surfaces, 5 mipmaps\nDDS: 1 surfaces, 5 mipmaps\n"
                              "Resource Error: Invalid image file 'headless.dds'\n");
}

TEST(TextureLoaderGL, ReloadRefillsTheSameObject) {
    LUMTAR_REQUIRE_GL();
    Loader l;
    l.write("tile.png", png(2, 2, 8, PNG_COLOR_TYPE_GRAY, Bytes(4, 10)));
    l.scan();
    Texture* tile = l.textures.get("tile.png");
    ASSERT_NE(tile, nullptr);
    const GLuint before = tile->name;

    // The file is rewritten as 3 x 1 RGB, and reload decodes it into the same Texture object.
    l.write("tile.png", png(3, 1, 8, PNG_COLOR_TYPE_RGB, Bytes(9, 20)));
    EXPECT_TRUE(l.textures.reload("tile.png"));
    EXPECT_EQ(l.textures.find("tile.png"), tile);
    EXPECT_EQ(tile->format, Texture::RGB8);
    EXPECT_EQ(tile->readPixels(), Bytes(9, 20));
    EXPECT_FALSE(glIsTexture(before)); // the old GL texture went

    l.write("tile.png", "no longer an image");
    CaptureStdout capture;
    // A failed reload returns false and leaves the texture as it was.
    EXPECT_FALSE(l.textures.reload("tile.png"));
    EXPECT_EQ(capture.text(), "Resource Error: Invalid image file 'tile.png'\n");
    EXPECT_EQ(tile->readPixels(), Bytes(9, 20)); // kept as it was

    // Colour names can be reloaded too; they are rebuilt from the name itself.
    Texture* red = l.textures.get("#ff0000");
    EXPECT_TRUE(l.textures.reload("#ff0000"));
    EXPECT_EQ(red->readPixels(), (Bytes{255, 0, 0}));
}

TEST(TextureLoaderGL, BackgroundLoadingFillsPlaceholders) {
    LUMTAR_REQUIRE_GL();
    Loader l;
    l.write("rock_n.png", png(4, 4, 8, PNG_COLOR_TYPE_RGB, sequence(48, 0)));
    l.write("rock.png", png(3, 2, 8, PNG_COLOR_TYPE_GRAY, sequence(6, 100)));
    l.write("broken.dds", "DDS? no");
    // A zip archive with one PNG inside, indexed under its stored path pack/leaf.png.
    test::writeZip(l.folder.file("pack.zip"),
                   {{"pack/leaf.png", png(1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, Bytes{5, 6})}});
    l.scan();
    l.index.addArchive(l.folder.file("pack.zip").c_str(), nullptr);

    // With a loader thread running, get returns placeholders at once and queues the files.
    IdleLoaderThread thread;
    CaptureStdout capture;
    Texture* rock = l.textures.get("rock_n.png");
    Texture* plain = l.textures.get("rock.png");
    Texture* broken = l.textures.get("broken.dds");
    Texture* leaf = l.textures.get("pack/leaf.png");
    ASSERT_TRUE(rock && plain && broken && leaf);
    // Placeholders are 1 x 1 RGB8: a flat normal for names like rock_n, white for the others.
    EXPECT_EQ(rock->readPixels(), (Bytes{128, 128, 255})); // a flat normal until the file is in
    EXPECT_EQ(plain->readPixels(), (Bytes{255, 255, 255}));
    const GLuint placeholder = rock->name;
    EXPECT_TRUE(l.loader->isLoading(rock));
    EXPECT_FALSE(l.loader->isLoading(nullptr));
    EXPECT_EQ(capture.take(), "");

    // Each processQueue call decodes one queued file, first rock_n.png, the first one asked for;
    // its upload waits for update on this thread.
    l.loader->processQueue();
    EXPECT_EQ(capture.take(), "Loading rock_n.png\n");
    EXPECT_FALSE(l.loader->isLoading(rock)); // decoded, waiting for its upload
    EXPECT_TRUE(l.loader->isLoading(plain));
    EXPECT_EQ(rock->format, Texture::RGB8); // not yet uploaded
    EXPECT_EQ(rock->width, 1);

    // 1 in the low 32 bits and 3 in the high: after this call rock is uploaded, while plain,
    // broken and leaf are still queued.
    EXPECT_EQ(l.loader->update(), 1u | 3ull << 32);
    EXPECT_EQ(capture.take(), "Finished loading rock_n.png\n");
    // The upload refills the placeholder object and deletes its GL texture.
    EXPECT_EQ(l.textures.find("rock_n.png"), rock); // the same object, now the file's texture
    EXPECT_EQ(rock->width, 4);
    EXPECT_EQ(rock->readPixels(), sequence(48, 0));
    EXPECT_EQ(parameter(*rock, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_FALSE(glIsTexture(placeholder));

    // Three calls decode the other three files; a fourth then finds the queue empty.
    for (int i = 0; i < 3; ++i) l.loader->processQueue();
    l.loader->processQueue(); // nothing left
    // Three uploads finish here and nothing is queued, so the high half is 0.
    EXPECT_EQ(l.loader->update(), 3u);
    EXPECT_EQ(capture.take(), "Loading rock.png\nLoading broken.dds\nLoading leaf.png\n"
                              "Finished loading rock.png\n"
                              "Finished loading broken.dds\nResource Error: Invalid png file 'broken.dds'\n"
                              "Finished loading leaf.png\n");
    EXPECT_EQ(plain->readPixels(), sequence(6, 100));
    EXPECT_EQ(broken->readPixels(), (Bytes{255, 255, 255})); // the placeholder stays
    EXPECT_EQ(leaf->readPixels(), (Bytes{5, 6}));
    EXPECT_EQ(l.loader->update(), 0u);
}

// A texture that goes, or is loaded again, before its file is decoded takes no upload.
TEST(TextureLoaderGL, WithdrawnJobsAreDropped) {
    LUMTAR_REQUIRE_GL();
    Loader l;
    l.write("a.png", png(2, 2, 8, PNG_COLOR_TYPE_GRAY, Bytes(4, 1)));
    l.write("b.png", png(2, 2, 8, PNG_COLOR_TYPE_GRAY, Bytes(4, 2)));
    l.write("d.png", png(2, 2, 8, PNG_COLOR_TYPE_GRAY, Bytes(4, 3)));
    l.scan();
    IdleLoaderThread thread;
    CaptureStdout capture;
    Texture* a = l.textures.get("a.png");
    Texture* b = l.textures.get("b.png");
    // Decodes a.png only; b.png stays in the queue.
    l.loader->processQueue();                // a waits for its upload
    EXPECT_TRUE(l.textures.reload("a.png")); // loads now, whatever thread runs
    EXPECT_TRUE(l.textures.reload("b.png")); // still queued
    EXPECT_EQ(a->readPixels(), Bytes(4, 1));
    EXPECT_EQ(b->readPixels(), Bytes(4, 2));
    // The reload took b out of the queue.
    EXPECT_FALSE(l.loader->isLoading(b));
    // The queue is empty and a's decoded job was dropped, so nothing is uploaded and a's earlier
    // Loading line is the only output.
    l.loader->processQueue();
    EXPECT_EQ(l.loader->update(), 0u);
    EXPECT_EQ(capture.take(), "Loading a.png\n");

    Texture* colour = l.textures.get("#fff"); // colours never wait
    EXPECT_FALSE(l.loader->isLoading(colour));
    Texture* d = l.textures.get("d.png");
    EXPECT_TRUE(l.loader->isLoading(d));
    l.textures.clear(); // destroys the queued placeholder
    l.loader->processQueue();
    // d's job went away with it: no decode, no upload and no output.
    EXPECT_EQ(l.loader->update(), 0u);
    EXPECT_EQ(capture.take(), "");
}

TEST(TextureLoaderGL, PlaceholdersOfNormalMaps) {
    LUMTAR_REQUIRE_GL();
    // The normal-map names end, just before the extension, in _n, -norm, " normal", .normal or
    // _normal, in lower case and after a non-empty stem; every other case gets the white
    // placeholder.
    struct Case {
        const char* name;
        bool normal;
    } cases[] = {
        {"wall_n.png", true},      {"wall-norm.png", true}, {"wall normal.dds", true},
        {"wall.normal.png", true}, {"w_normal.png", true},  {"dir/stone_n.png", true},
        {"walln.png", false},      {"_n.png", false},       {"wall_N.png", false},
        {"wall_nn.png", false},    {"wall_n", false},       {"wall_norma.png", false},
        {"wall_n.x.png", false},   {"n.png", false},
    };
    const Bytes flat{128, 128, 255}, white{255, 255, 255};
    Loader l;
    // The files are empty, since only the names matter: placeholders are made before any decode.
    for (const Case& c : cases) l.write(c.name, "");
    l.scan();
    IdleLoaderThread thread;
    CaptureStdout capture;
    for (const Case& c : cases) {
        Texture* placeholder = l.textures.get(c.name);
        if (std::string(c.name) == "wall_n") {
            EXPECT_EQ(placeholder, nullptr); // no extension
            continue;
        }
        ASSERT_NE(placeholder, nullptr) << c.name;
        EXPECT_EQ(placeholder->readPixels(), c.normal ? flat : white) << c.name;
    }
    // Clearing drops the queued jobs, so the empty files are never decoded and wall_n's error is
    // the only line printed.
    l.textures.clear();
    EXPECT_EQ(capture.text(), "Resource Error: Invalid image file 'wall_n'\n");
}

// The resource system installs the loader; its own loader thread decodes and update uploads.
TEST(TextureLoaderGL, ThroughTheResourceSystem) {
    LUMTAR_REQUIRE_GL();
    test::TempDir folder;
    folder.write("grass.png", png(2, 1, 8, PNG_COLOR_TYPE_RGB, sequence(6, 40)));
    CaptureStdout capture;
    {
        Resources resources;
        // Resources installs a TextureLoader on its textures manager by itself.
        ASSERT_NE(dynamic_cast<TextureLoader*>(resources.textures.getLoader()), nullptr);
        resources.addPath(folder.path().c_str(), false, nullptr);
        Texture* now = resources.textures.get("grass.png"); // no thread yet: loaded at once
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->width, 2);

        resources.update(); // starts the loader thread
        ASSERT_TRUE(resourceLoaderThread.isRunning());
        folder.write("sky.png", png(1, 2, 8, PNG_COLOR_TYPE_GRAY, Bytes{9, 8}));
        // The same folder is added again under the prefix late, so sky.png is found as
        // late/sky.png.
        resources.addPath(folder.path().c_str(), false, "late");
        Texture* sky = resources.textures.get("late/sky.png");
        ASSERT_NE(sky, nullptr);
        // Polls for up to 5000 steps of 1 ms, calling update, until the thread has decoded the
        // file and its upload sets height to 2.
        for (int i = 0; i < 5000 && sky->height != 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            resources.update();
        }
        EXPECT_EQ(sky->readPixels(), (Bytes{9, 8}));
        EXPECT_FLOAT_EQ(resources.progress, 1.0f);
    }
    // Destroying Resources stopped its loader thread; grass.png, loaded at once, printed no lines.
    EXPECT_FALSE(resourceLoaderThread.isRunning());
    EXPECT_EQ(capture.text(), "Loading sky.png\nFinished loading sky.png\n");
}
