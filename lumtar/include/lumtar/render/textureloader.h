#pragma once
// The textures manager's default loader. A texture name is either a colour, '#' and hexadecimal
// digits, which gives a 1 x 1 texture, or a ".png" or ".dds" file of the file index.
//
// Files load one of two ways, chosen at each load by whether the resource loader thread runs:
//   - synchronously: decoded and uploaded within the manager's get;
//   - in the background: load hands out a 1 x 1 placeholder at once and queues the file; the
//     loader thread decodes queued files one at a time (processQueue) and the main thread uploads
//     finished images into the placeholders (update), so every holder of the pointer sees the real
//     texture from then on.
// The queue, the finished list and the texture being decoded are shared with the loader thread
// and guarded by resourceLock; GL work and every Texture stay on the main thread. A job carries a
// copy of where its file lives, so the loader thread never reads the file index.

#include "lumtar/core/image.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/fileindex.h"
#include "lumtar/resource/resourcemanager.h"

#include <cstdint>
#include <deque>
#include <string>

namespace lumtar {

class TextureLoader : public ResourceLoader<Texture> {
public:
    // A file to decode and the placeholder that receives it.
    struct Job {
        Texture* texture = nullptr;
        std::string name; // the file's name in its folder, for messages and the decoder choice
        bool hasSource = false;
        FileIndex::Source source; // where the file lives
        Image image;              // empty until decoded
    };

    // The index is not owned; a null index finds no file.
    explicit TextureLoader(FileIndex* fileIndex);

    // A new texture for the name, or null: silently for a file the index does not hold, else with
    // "Resource Error: Invalid image file '<name>'" (no ".png" or ".dds" extension, or no image).
    Texture* load(const char* name, ResourceManager<Texture>* manager) override;
    // Loads the name again, always synchronously, into the same object; false when that fails
    // (the texture is left as it was).
    bool reload(const char* name, Texture* texture, ResourceManager<Texture>* manager) override;
    // Releases the GL texture and deletes the object, withdrawing any job that would fill it.
    void destroy(Texture* texture) override;
    // Main thread: uploads what the loader thread decoded. The jobs uploaded in the low 32 bits,
    // those still queued in the high 32 bits.
    uint64_t update() override;
    // The texture's file is queued or being decoded.
    bool isLoading(Texture* texture) override;
    // Loader thread: decodes the oldest queued file.
    void processQueue() override;

private:
    Texture* loadFile(const char* name, bool background);
    // Drops the jobs that would fill the texture, under the lock.
    void withdraw(const Texture* texture);

    std::deque<Job> queue;
    std::deque<Job> finished;
    Texture* current = nullptr; // whose file the loader thread decodes now
    FileIndex* fileIndex;
};

// The texture for a decoded image: its type, format (image formats 1 to 9; from 10 on there is
// none, and creation refuses it), size and levels. A square 2D image of one level gets a generated
// mip chain; otherwise the image's own levels are uploaded, as many as are present in full from
// the top, and a chain of more than one level is filtered trilinearly. The default value when
// not even the top level is there.
Texture textureFromImage(const Image& image);

// How many levels of the image, from the top, hold all their faces and at least the bytes a
// texture of the image's type needs; what textureFromImage uploads.
int countUsableLevels(const Image& image);

} // namespace lumtar
