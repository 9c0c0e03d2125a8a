// The texture loader: colour names, files loaded now or in the background, and the mapping from
// decoded images to textures.
//
// Sections: names, images to textures, loading, background loading, registration.
#include "lumtar/render/textureloader.h"

#include "lumtar/core/dds.h"
#include "lumtar/core/png.h"
#include "lumtar/resource/resources.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace lumtar {

// ---- Names -------------------------------------------------------------------------------------

namespace {

// Reads a colour name's digits as the C library's strtoul(text, end, 16) does where unsigned long
// has 32 bits, as on the platform the names were first written for: a number beyond 32 bits
// gives 0xffffffff.
uint32_t readHex32(const char* text, char** end) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    errno = 0;
    const unsigned long long value = std::strtoull(text, end, 16);
    const unsigned long long magnitude = negative ? 0 - value : value;
    if (errno == ERANGE || magnitude > 0xffffffffu) return 0xffffffffu;
    return uint32_t(value);
}

// A colour name gives a 1 x 1 texture: #rrggbb makes RGB8, #aarrggbb (more than six digits) RGBA8.
// The digits are a plain number: #fff is red 0, green 15, blue 255. False for any other name.
bool makeColour(const char* name, Texture& texture) {
    if (name[0] != '#') return false;
    const char* digits = name + 1;
    char* end = nullptr;
    const uint32_t value = readHex32(digits, &end);
    if (end == digits || *end) return false;
    const uint8_t texel[4] = {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value),
                              uint8_t(value >> 24)};
    const int format = end - digits > 6 ? Texture::RGBA8 : Texture::RGB8;
    texture = Texture::create(Texture::Tex2D, 1, 1, 1, format, texel, false);
    return true;
}

// Normal maps are named so: a separator (blank, '-', '.' or '_') after at least one character,
// then "n", "norm" or "normal" just before the extension (wall_n.png, wall-norm.png).
bool isNormalMapName(const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    for (const char* suffix : {"n", "norm", "normal"}) {
        const size_t length = std::strlen(suffix);
        if (stem.size() < length + 2 || stem.compare(stem.size() - length, length, suffix) != 0) continue;
        if (std::strchr(" -._", stem[stem.size() - length - 1])) return true;
    }
    return false;
}

// The decoder a file name's last four characters choose; an empty image for other names and for
// a file without data.
Image decodeImage(const std::string& name, const File& file) {
    if (!file.data || name.size() < 4) return Image();
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data);
    const char* extension = name.c_str() + name.size() - 4;
    if (std::strcmp(extension, ".png") == 0) return decodePNG(bytes, size_t(file.size));
    if (std::strcmp(extension, ".dds") == 0) return loadDDS(bytes, size_t(file.size));
    return Image();
}

} // namespace

// ---- Images to textures ------------------------------------------------------------------------

namespace {

constexpr Texture::Type textureTypes[4] = {Texture::Tex2D, Texture::TexCube, Texture::Tex3D,
                                           Texture::Tex2DArray};

int textureFormatOf(const Image& image) { return image.format >= 0 && image.format <= 9 ? image.format : 0; }

// 2D images and cube maps have one slice whatever the file said.
int textureDepthOf(const Image& image) { return image.type >= 2 ? std::max(image.depth, 1) : 1; }

} // namespace

int countUsableLevels(const Image& image) {
    if (!image.levels || image.type < 0 || image.type > 3) return 0;
    const int faces = image.faces();
    const int format = textureFormatOf(image);
    // The image holds each level at its own size (every side halved down to 1); the texture halves
    // width and height alike but keeps an array's layers, so a level is only as good as it is long.
    int imageWidth = image.width, imageHeight = image.height, imageDepth = image.depth;
    int depth = textureDepthOf(image);
    int levels = 0;
    for (; levels < image.mipCount; ++levels) {
        for (int face = 0; face < faces; ++face)
            if (!image.levels[levels * faces + face]) return levels;
        const size_t held = Image::levelSize(image.format, imageWidth, imageHeight, imageDepth);
        if (uint64_t(Texture::getLevelSize(format, imageWidth, imageHeight, depth)) > held) return levels;
        imageWidth = std::max(imageWidth / 2, 1);
        imageHeight = std::max(imageHeight / 2, 1);
        imageDepth = std::max(imageDepth / 2, 1);
        if (image.type != 3) depth = std::max(depth / 2, 1);
    }
    return levels;
}

Texture textureFromImage(const Image& image) {
    const int levels = countUsableLevels(image);
    if (levels == 0) return Texture();
    const Texture::Type type = textureTypes[image.type];
    const int format = textureFormatOf(image);
    const int depth = textureDepthOf(image);
    if (type == Texture::Tex2D && levels == 1 && image.width == image.height) {
        Texture texture =
            Texture::create(type, image.width, image.height, 1, format, image.levels[0].get(), true);
        if (texture.name) texture.setFilterMode(Texture::Trilinear);
        return texture;
    }
    const int faces = image.faces();
    std::vector<const void*> data(size_t(levels) * size_t(faces));
    for (size_t i = 0; i < data.size(); ++i) data[i] = image.levels[i].get();
    Texture texture = Texture::create(type, image.width, image.height, depth, format, data.data(), levels);
    if (texture.name && levels > 1) texture.setFilterMode(Texture::Trilinear);
    return texture;
}

// ---- Loading -----------------------------------------------------------------------------------

TextureLoader::TextureLoader(FileIndex* fileIndex) : fileIndex(fileIndex) {}

Texture* TextureLoader::load(const char* name, ResourceManager<Texture>*) {
    if (!name) return nullptr;
    Texture colour;
    if (makeColour(name, colour)) return new Texture(colour);
    return loadFile(name, resourceLoaderThread.isRunning());
}

Texture* TextureLoader::loadFile(const char* name, bool background) {
    if (!fileIndex) return nullptr;
    const FileIndex::Entry& entry = fileIndex->find(name);
    if (!entry.isValid()) return nullptr; // the caller says what is missing
    const char* extension = std::strrchr(name, '.');
    if (!extension || (std::strcmp(extension, ".png") != 0 && std::strcmp(extension, ".dds") != 0)) {
        std::printf("Resource Error: Invalid image file '%s'\n", name);
        return nullptr;
    }

    if (background) {
        const uint8_t white[3] = {255, 255, 255}, flatNormal[3] = {128, 128, 255};
        const uint8_t* texel = isNormalMapName(entry.name) ? flatNormal : white;
        auto* placeholder =
            new Texture(Texture::create(Texture::Tex2D, 1, 1, 1, Texture::RGB8, texel, false));
        Job job;
        job.texture = placeholder;
        job.name = entry.name;
        if (!entry.isFolder()) {
            job.hasSource = true;
            job.source = fileIndex->getSources()[size_t(entry.source)];
        }
        std::lock_guard<std::recursive_mutex> lock(resourceLock);
        queue.push_back(std::move(job));
        return placeholder;
    }

    const Image image = decodeImage(name, fileIndex->open(entry));
    if (countUsableLevels(image) == 0) {
        std::printf("Resource Error: Invalid image file '%s'\n", name);
        return nullptr;
    }
    return new Texture(textureFromImage(image));
}

bool TextureLoader::reload(const char* name, Texture* texture, ResourceManager<Texture>*) {
    if (!name || !texture) return false;
    Texture colour;
    Texture* fresh = makeColour(name, colour) ? new Texture(colour) : loadFile(name, false);
    if (!fresh) return false;
    withdraw(texture); // a queued decode of the old file would overwrite this one
    texture->destroy();
    *texture = *fresh;
    delete fresh;
    return true;
}

void TextureLoader::destroy(Texture* texture) {
    if (!texture) return;
    withdraw(texture);
    texture->destroy();
    delete texture;
}

// ---- Background loading ------------------------------------------------------------------------

void TextureLoader::withdraw(const Texture* texture) {
    std::lock_guard<std::recursive_mutex> lock(resourceLock);
    auto filling = [texture](const Job& job) { return job.texture == texture; };
    queue.erase(std::remove_if(queue.begin(), queue.end(), filling), queue.end());
    finished.erase(std::remove_if(finished.begin(), finished.end(), filling), finished.end());
    // The decode under way is dropped when it finishes.
    if (current == texture) current = nullptr;
}

void TextureLoader::processQueue() {
    Job job;
    {
        std::lock_guard<std::recursive_mutex> lock(resourceLock);
        if (queue.empty()) return;
        job = std::move(queue.front());
        queue.pop_front();
        current = job.texture;
    }
    std::printf("Loading %s\n", job.name.c_str());
    if (job.hasSource) job.image = decodeImage(job.name, FileIndex::open(job.source, job.name));
    std::lock_guard<std::recursive_mutex> lock(resourceLock);
    if (current == job.texture) finished.push_back(std::move(job));
    current = nullptr;
}

uint64_t TextureLoader::update() {
    std::deque<Job> done;
    uint64_t waiting;
    {
        std::lock_guard<std::recursive_mutex> lock(resourceLock);
        done.swap(finished);
        waiting = queue.size();
    }
    // The loader thread never touches a texture, so the uploads need no lock.
    for (Job& job : done) {
        std::printf("Finished loading %s\n", job.name.c_str());
        if (countUsableLevels(job.image) == 0) {
            std::printf("Resource Error: Invalid png file '%s'\n", job.name.c_str());
            continue; // the placeholder stays
        }
        job.texture->destroy();
        *job.texture = textureFromImage(job.image);
    }
    return uint64_t(uint32_t(done.size())) | waiting << 32;
}

bool TextureLoader::isLoading(Texture* texture) {
    if (!texture) return false;
    std::lock_guard<std::recursive_mutex> lock(resourceLock);
    return current == texture || std::any_of(queue.begin(), queue.end(),
                                             [texture](const Job& job) { return job.texture == texture; });
}

// ---- Registration ------------------------------------------------------------------------------

namespace {
[[maybe_unused]] const bool registered = registerResourceSetup(TextureLoaderSetup, [](Resources& resources) {
    resources.textures.setLoader(new TextureLoader(&resources.getFileIndex()));
});
} // namespace

} // namespace lumtar
