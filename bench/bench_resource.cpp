// The resource system's look-ups against std::unordered_map on the same names:
//   - a manager's get of a name it holds (with the reference it counts) against a map from name
//     to {resource, count} that counts the same way, for 100 and 1,000 resources;
//   - the file index finding each of 1,000 files (in one folder, or 10 folders of 100 under a
//     common parent) against a map from the same relative paths to their full paths.
// The peers get their names as std::string, so no conversion is timed for them.

#include "lumtar/resource/fileindex.h"
#include "lumtar/resource/resourcemanager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Thing {
    int value = 0;
};

class ThingLoader : public lumtar::ResourceLoader<Thing> {
public:
    Thing* load(const char*, lumtar::ResourceManager<Thing>*) override { return new Thing; }
    void destroy(Thing* thing) override { delete thing; }
};

std::vector<std::string> resourceNames(size_t n) {
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i)
        names.push_back("materials/set" + std::to_string(i % 7) + "/stone_" + std::to_string(i) + ".mat");
    return names;
}

void managerGet(benchmark::State& state) {
    std::vector<std::string> names = resourceNames(size_t(state.range(0)));
    lumtar::ResourceManager<Thing> manager;
    manager.setLoader(new ThingLoader);
    for (const std::string& name : names) manager.get(name.c_str());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.get(names[i].c_str()));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(managerGet)->Arg(100)->Arg(1000);

void unorderedMapGet(benchmark::State& state) {
    std::vector<std::string> names = resourceNames(size_t(state.range(0)));
    struct Entry {
        Thing* resource;
        int count;
    };
    std::unordered_map<std::string, Entry> map;
    std::vector<Thing> things(names.size());
    for (size_t k = 0; k < names.size(); ++k) map[names[k]] = {&things[k], 2};
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(names[i]);
        Thing* found = nullptr;
        if (it != map.end()) {
            ++it->second.count;
            found = it->second.resource;
        }
        benchmark::DoNotOptimize(found);
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(unorderedMapGet)->Arg(100)->Arg(1000);

// 1,000 empty files on disk: in one folder (layout 0) or in 10 folders of 100 (layout 1).
struct Files {
    std::string root;
    std::vector<std::string> paths; // relative to root
};

const Files& files(int layout) {
    static Files made[2];
    Files& f = made[layout];
    if (f.paths.empty()) {
        char folder[] = "/tmp/lumtar-bench-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        f.root = folder;
        for (int i = 0; i < 1000; ++i) {
            std::string path = layout == 0 ? "texture_" + std::to_string(i) + ".png"
                                           : "textures/set" + std::to_string(i % 10) + "/texture_" +
                                                 std::to_string(i) + ".png";
            std::filesystem::create_directories(std::filesystem::path(f.root + "/" + path).parent_path());
            std::ofstream(f.root + "/" + path);
            f.paths.push_back(path);
        }
        std::atexit([] {
            for (Files& each : made)
                if (!each.root.empty()) std::filesystem::remove_all(each.root);
        });
    }
    return f;
}

void fileIndexFind(benchmark::State& state) {
    const Files& f = files(int(state.range(0)));
    lumtar::FileIndex index;
    index.addFolder(f.root.c_str(), true, "");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&index.find(f.paths[i].c_str()));
        if (++i == f.paths.size()) i = 0;
    }
}
BENCHMARK(fileIndexFind)->Arg(0)->Arg(1);

void unorderedMapFind(benchmark::State& state) {
    const Files& f = files(int(state.range(0)));
    std::unordered_map<std::string, std::string> map;
    for (const std::string& path : f.paths) map[path] = f.root + "/" + path;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(f.paths[i]));
        if (++i == f.paths.size()) i = 0;
    }
}
BENCHMARK(unorderedMapFind)->Arg(0)->Arg(1);

} // namespace
