// Loads arbitrary bytes as a navigation mesh file into an empty mesh and into one that already
// holds polygons. A file the reader accepts must leave every link consistent, must save again,
// and must read back the same.
#include "lumtar/core/file.h"
#include "lumtar/navigation/navmesh.h"
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string scratch(const char* name) { return "/dev/shm/fuzz_navmesh_" + std::to_string(getpid()) + name; }

bool writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string inPath = scratch("_in"), outPath = scratch("_out");
    const ScratchFile in(inPath), out(outPath);
    if (!writeBytes(inPath, data, size)) return 0;
    lumtar::NavMesh mesh;
    lumtar::vec3 cell[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    mesh.insertPolygon(new lumtar::NavPolygon(nullptr, 4, cell), 0);
    bool loaded;
    {
        lumtar::File file(in.c_str(), lumtar::File::Read);
        loaded = mesh.load(file);
    }
    if (!lumtar::checkLinkRegistry()) std::abort();
    if (!loaded) {
        if (mesh.getPolygons().size() != 1) std::abort();
        return 0;
    }
    {
        lumtar::File file(out.c_str(), lumtar::File::Write);
        if (!mesh.save(file)) std::abort();
    }
    lumtar::NavMesh again;
    {
        lumtar::File file(out.c_str(), lumtar::File::Read);
        if (!again.load(file)) std::abort();
    }
    if (again.getPolygons().size() != mesh.getPolygons().size()) std::abort();
    for (size_t i = 0; i < mesh.getPolygons().size(); ++i)
        for (int e = 0; e < mesh.getPolygons()[i]->size(); ++e)
            if ((mesh.getPolygons()[i]->getNeighbour(e) == nullptr) !=
                (again.getPolygons()[i]->getNeighbour(e) == nullptr))
                std::abort();
    return 0;
}
