// The resource hub: registrations, construction and destruction, resource files and their
// elements, background loading, and the number and name readers of the element readers.
//
// Sections: registrations, the hub, resource files, background loading, element helpers.
#include "lumtar/resource/resources.h"

#include "lumtar/core/clock.h"
#include "lumtar/core/path.h"
#include "lumtar/core/xml.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace lumtar {

Resources* Resources::instance = nullptr;
Thread resourceLoaderThread;
std::recursive_mutex resourceLock;

// ---- Registrations -----------------------------------------------------------------------------

namespace {

// Built on first use, so registrations from any file-scope constant find them ready.
HashMap<ResourceElementReader>& elementReaders() {
    static HashMap<ResourceElementReader> readers;
    return readers;
}

struct SetupStep {
    int order;
    ResourceSetup setup;
};

std::vector<SetupStep>& setupSteps() {
    static std::vector<SetupStep> steps;
    return steps;
}

} // namespace

ResourceElementReader registerResourceElement(const char* element, ResourceElementReader reader) {
    if (!element) return nullptr;
    HashMap<ResourceElementReader>& readers = elementReaders();
    ResourceElementReader previous = nullptr;
    previous = readers.get(element, previous);
    if (reader)
        readers[element] = reader;
    else
        readers.erase(element);
    return previous;
}

bool registerResourceSetup(int order, ResourceSetup setup) {
    std::vector<SetupStep>& steps = setupSteps();
    auto after = std::upper_bound(steps.begin(), steps.end(), order,
                                  [](int value, const SetupStep& step) { return value < step.order; });
    steps.insert(after, {order, setup});
    return true;
}

// ---- The hub -----------------------------------------------------------------------------------

Resources::Resources() {
    instance = this;
    for (const SetupStep& step : setupSteps()) step.setup(*this);
}

bool Resources::addPath(const char* path, bool recursive, const char* prefix) {
    return fileIndex.addFolder(path, recursive, prefix);
}

bool Resources::addArchive(const char* file, const char* prefix) {
    return fileIndex.addArchive(file, prefix);
}

File Resources::openFile(const char* path) { return fileIndex.open(fileIndex.find(path)); }

// ---- Resource files ----------------------------------------------------------------------------

bool Resources::loadResourceFile(const char* path) { return loadFile(path, true); }

bool Resources::loadFile(const char* path, bool fromDisk) {
    const char* shown = path ? path : "";
    const FileIndex::Entry& entry = fileIndex.find(path);
    bool onDisk = !entry.isValid() && fromDisk && path;

    // The file's own path names it, whichever way it was reached.
    String fullPath = onDisk ? String(path) : fileIndex.getFullPath(entry);
    std::string identity;
    if (!fullPath.empty()) {
        identity.resize(fullPath.length() + 2);
        identity.resize(size_t(normalisePath(fullPath.text(), identity.data(), int(identity.size()))));
        if (std::find(reading.begin(), reading.end(), identity) != reading.end()) {
            std::printf("Error: Resource file includes itself: %s\n", shown);
            return false;
        }
    }

    File file = onDisk ? File(path, File::WholeFile) : fileIndex.open(entry);
    XMLElement root = file.data ? XMLElement::parse(file.data) : XMLElement();
    if (root.children.empty()) {
        std::printf("Error: Failed to load resource file: %s\n", shown);
        return false;
    }
    reading.push_back(identity);
    loadResourceElements(*this, root, path);
    reading.pop_back();
    return true;
}

void loadResourceElements(Resources& resources, const XMLElement& root, const char* path) {
    for (const XMLElement& element : root.children) {
        if (element.type != XMLElement::Element) continue;
        const char* type = element.getName() ? element.getName() : "";
        if (element == "include") {
            const char* file = element.attribute("file", "");
            if (!file) file = "";
            // Beside the including file first, then by the name alone.
            if (const char* slash = path ? std::strrchr(path, '/') : nullptr) {
                std::string beside = std::string(path, size_t(slash - path)) + "/" + file;
                if (resources.loadFile(beside.c_str(), false)) continue;
            }
            if (!resources.loadFile(file, false)) std::printf("Failed to load resource file %s\n", file);
            continue;
        }
        ResourceElementReader reader = nullptr;
        reader = elementReaders().get(type, reader);
        if (!reader) {
            std::printf("Warning: Unknown resource type %s\n", type);
            continue;
        }
        const char* name = element.attribute("name", "");
        if (!name) name = "";
        if (!*name) std::printf("Warning: Unnamed %s in %s\n", type, path ? path : "");
        reader(resources, element, name, path);
    }
}

// ---- Background loading ------------------------------------------------------------------------

namespace {

// The Resources the loader thread works for; the thread stops when it changes (to null when that
// Resources is deleted).
std::atomic<Resources*> served{nullptr};

} // namespace

void Resources::update() {
    if (!resourceLoaderThread.isRunning()) {
        served.store(this);
        resourceLoaderThread.start(
            [](Resources* resources) {
                while (served.load() == resources) {
                    if (ResourceLoader<Texture>* loader = resources->textures.getLoader())
                        loader->processQueue();
                    Clock::system().sleep(1);
                }
            },
            this);
    }

    ResourceLoader<Texture>* loader = textures.getLoader();
    uint64_t jobs = loader ? loader->update() : 0;
    double finished = double(uint32_t(jobs)), waiting = double(uint32_t(jobs >> 32));
    if (finished != 0)
        progress = waiting != 0 ? float(progress + (1 - progress) * finished / (finished + waiting)) : 1.0f;
    else if (waiting == 0)
        progress = 0;
}

Resources::~Resources() {
    if (instance == this) instance = nullptr;
    Resources* self = this;
    if (served.compare_exchange_strong(self, nullptr))
        while (resourceLoaderThread.isRunning()) Clock::system().sleep(10);
    // The managers go now, in the reverse of their order, and the file index after them.
}

// ---- Element helpers ---------------------------------------------------------------------------

int findResourceEnum(const char* value, const char* const* names, int count, int fallback) {
    if (!value || !*value) return fallback;
    for (int i = 0; i < count; ++i)
        if (names[i] && std::strcmp(value, names[i]) == 0) return i;
    std::printf("Error: Invalid resource enum value '%s'\n", value);
    return fallback;
}

namespace {

// What strtof answers for a number outside a float's range: infinity when it is too large, else
// the nearest float (zero when it is too small for any), with the number's sign.
float outOfRange(const char* begin, const char* end) {
    double wide;
    bool large;
    if (std::from_chars(begin, end, wide).ec == std::errc()) {
        if (std::fabs(wide) <= double(std::numeric_limits<float>::max())) return float(wide);
        large = true;
    } else {
        // Beyond a double too: the sign of the exponent tells which way.
        const char* e = std::find_if(begin, end, [](char c) { return c == 'e' || c == 'E'; });
        large = e == end || e[1] != '-';
    }
    float magnitude = large ? std::numeric_limits<float>::infinity() : 0.0f;
    return *begin == '-' ? -magnitude : magnitude;
}

} // namespace

int parseFloats(const char* text, float* values, int n) {
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    const char* p = text;
    int count = 0;
    while (count < n) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (!*p) break;
        // from_chars takes no '+', which strtof allows before the digits.
        const char* number = *p == '+' && p[1] != '-' && p[1] != '+' ? p + 1 : p;
        float value;
        auto [next, error] = std::from_chars(number, end, value);
        if (next == number) break; // not a number: reading ends here
        values[count++] = error == std::errc::result_out_of_range ? outOfRange(number, next) : value;
        p = next;
    }
    return count;
}

} // namespace lumtar
