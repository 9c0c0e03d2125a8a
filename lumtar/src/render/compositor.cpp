// Compositors: buffers, passes and connectors.
#include "lumtar/render/compositor.h"

#include "lumtar/render/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumtar {

namespace {

// Returns an empty string for null; otherwise it keeps at most the first MaxName characters, so a
// longer name is cut to exactly MaxName characters.
std::string cutName(const char* text) {
    return std::string(text ? text : "", text ? std::min(std::strlen(text), Compositor::MaxName) : 0);
}

} // namespace

// The compositor's name goes through cutName, so a null name gives an empty name and a long one is
// truncated.
Compositor::Compositor(const char* name) : name(cutName(name)) {}

Compositor::~Compositor() = default;

// ---- Buffers ----

Compositor::Buffer* Compositor::addBuffer(const char* bufferName, int width, int height, float relativeWidth,
                                          float relativeHeight, const int* formats, int count,
                                          int depthFormat, bool unique) {
    // Every addBuffer and addRelativeBuffer overload, and addTexture, ends up here, so naming,
    // duplicate checks and ownership are handled in this one place.
    auto buffer = std::make_unique<Buffer>();
    buffer->name = cutName(bufferName);
    // A duplicate name only prints an error and the buffer is still added. findBuffer then returns
    // the earlier buffer of that name.
    for (const auto& existing : buffers)
        if (existing->name == buffer->name)
            std::printf("Error: Compositor %s already has a buffer named %s\n", name.c_str(),
                        buffer->name.c_str());
    buffer->width = width;
    buffer->height = height;
    buffer->relativeWidth = relativeWidth;
    buffer->relativeHeight = relativeHeight;
    // The formats fill colour slots 0 to count-1 in order, and later slots keep their defaults.
    // count must not exceed the size of the colour slot array. The overloads pass between zero and
    // four.
    for (int i = 0; i < count; ++i) buffer->colour[i].format = formats[i];
    buffer->depth.format = depthFormat;
    buffer->unique = unique;
    // The list owns each buffer through a unique_ptr, so the returned pointer survives later
    // additions to the vector. It becomes invalid once removeBuffer erases that buffer.
    buffers.push_back(std::move(buffer));
    return buffers.back().get();
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int width, int height, int format,
                                          int depthFormat, bool unique) {
    // Fixed-size overloads pass zero relative sides, so the chain sizes the frame buffer in
    // pixels. For example, width 256 gives 256, and width 0 is raised to 1.
    return addBuffer(name, width, height, 0, 0, &format, 1, depthFormat, unique);
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int width, int height, int format0, int format1,
                                          int depthFormat, bool unique) {
    const int formats[] = {format0, format1};
    return addBuffer(name, width, height, 0, 0, formats, 2, depthFormat, unique);
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int width, int height, int format0, int format1,
                                          int format2, int depthFormat, bool unique) {
    const int formats[] = {format0, format1, format2};
    return addBuffer(name, width, height, 0, 0, formats, 3, depthFormat, unique);
}

Compositor::Buffer* Compositor::addBuffer(const char* name, int width, int height, int format0, int format1,
                                          int format2, int format3, int depthFormat, bool unique) {
    const int formats[] = {format0, format1, format2, format3};
    return addBuffer(name, width, height, 0, 0, formats, 4, depthFormat, unique);
}

Compositor::Buffer* Compositor::addRelativeBuffer(const char* name, float width, float height, int format,
                                                  int depthFormat, bool unique) {
    // Relative overloads pass zero pixel sides and a fraction of the chain's size. For example,
    // 0.5 on a chain 1280 wide gives a frame buffer 640 wide.
    return addBuffer(name, 0, 0, width, height, &format, 1, depthFormat, unique);
}

Compositor::Buffer* Compositor::addRelativeBuffer(const char* name, float width, float height, int format0,
                                                  int format1, int depthFormat, bool unique) {
    const int formats[] = {format0, format1};
    return addBuffer(name, 0, 0, width, height, formats, 2, depthFormat, unique);
}

Compositor::Buffer* Compositor::addRelativeBuffer(const char* name, float width, float height, int format0,
                                                  int format1, int format2, int depthFormat, bool unique) {
    const int formats[] = {format0, format1, format2};
    return addBuffer(name, 0, 0, width, height, formats, 3, depthFormat, unique);
}

Compositor::Buffer* Compositor::addRelativeBuffer(const char* name, float width, float height, int format0,
                                                  int format1, int format2, int format3, int depthFormat,
                                                  bool unique) {
    const int formats[] = {format0, format1, format2, format3};
    return addBuffer(name, 0, 0, width, height, formats, 4, depthFormat, unique);
}

Compositor::Buffer* Compositor::addTexture(const char* bufferName, Texture* texture) {
    // A texture buffer has no colour formats and no depth format, and it is always unique. It
    // takes the texture's size, or 0 by 0 for a null texture. Because its texture is set, the
    // chain treats it as read only when a pass names it as a target.
    Buffer* buffer = addBuffer(bufferName, texture ? texture->width : 0, texture ? texture->height : 0, 0, 0,
                               nullptr, 0, 0, true);
    buffer->texture = texture;
    return buffer;
}

// Linear search that returns the first buffer with the exact name. A null name matches nothing.
Compositor::Buffer* Compositor::findBuffer(const char* bufferName) const {
    if (!bufferName) return nullptr;
    for (const auto& buffer : buffers)
        if (buffer->name == bufferName) return buffer.get();
    return nullptr;
}

void Compositor::removeBuffer(const char* bufferName) {
    // A null name matches nothing. Only the first buffer with the name is removed, and erasing it
    // destroys the buffer and invalidates pointers earlier returned for it.
    auto found = std::find_if(buffers.begin(), buffers.end(),
                              [&](const auto& buffer) { return bufferName && buffer->name == bufferName; });
    if (found != buffers.end()) buffers.erase(found);
}

// ---- Passes ----

void Compositor::addPass(const char* target, CompositorPass* pass) {
    // The compositor takes ownership of the pass, and a null target is stored as an empty string.
    // The chain turns passes into steps in this insertion order.
    passes.push_back({target ? target : "", std::unique_ptr<CompositorPass>(pass)});
}

// Only the first entry holding this exact pass pointer is retargeted. An unknown pass is ignored.
void Compositor::setPassTarget(const CompositorPass* pass, const char* target) {
    for (PassEntry& entry : passes) {
        if (entry.pass.get() != pass) continue;
        entry.target = target ? target : "";
        return;
    }
}

// Out-of-range indices are ignored. Erasing the entry destroys its pass.
void Compositor::removePass(int index) {
    if (index >= 0 && index < int(passes.size())) passes.erase(passes.begin() + index);
}

// ---- Connectors ----

void Compositor::addInput(const char* connector, const char* reference) {
    addConnector(inputs, connector, reference);
}

void Compositor::addOutput(const char* connector, const char* reference) {
    addConnector(outputs, connector, reference);
}

// A reference is split at its first colon. "name" binds the whole buffer, "name:depth" binds its
// depth, and "name:2" binds colour attachment 2 when 2 is below MaxColourSlots.
void Compositor::addConnector(std::vector<Connector>& list, const char* connector, const char* reference) {
    if (!connector) connector = "";
    // A duplicate connector name is refused with a warning, so connector names stay unique within
    // each list.
    if (findConnector(list, connector) >= 0) {
        std::printf("Warning: Compositor '%s' already has connector '%s'\n", name.c_str(), connector);
        return;
    }
    // Without a reference, the connector refers to the buffer that has its own name.
    Connector added{connector, connector, WholeBuffer};
    const char* colon = reference ? std::strchr(reference, ':') : nullptr;
    if (reference && !colon) {
        added.reference = reference;
    } else if (colon) {
        added.reference.assign(reference, size_t(colon - reference));
        if (std::strcmp(colon, ":depth") == 0) {
            added.subscript = DepthOf;
        } else {
            // strtol reads the leading digits, so "name:1x" gives attachment 1. "name:", "name:x"
            // and "name:-1" give -1, which prints an error; the connector is still added with the
            // whole-buffer subscript and the reference part before the colon.
            const long attachment =
                colon[1] >= '0' && colon[1] <= '9' ? std::strtol(colon + 1, nullptr, 10) : -1;
            if (attachment >= 0 && attachment < MaxColourSlots)
                added.subscript = uint8_t(ColourOf + attachment);
            else
                std::printf("Error: Invalid connector subscript '%s'\n", colon + 1);
        }
    }
    list.push_back(std::move(added));
}

// Returns the index of the first connector with this exact name, or -1 for a null or unknown name.
int Compositor::findConnector(const std::vector<Connector>& list, const char* connector) {
    if (!connector) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == connector) return int(i);
    return -1;
}

// Out-of-range indices are ignored.
void Compositor::removeConnector(std::vector<Connector>& list, int index) {
    if (index >= 0 && index < int(list.size())) list.erase(list.begin() + index);
}

} // namespace lumtar
