#pragma once
// A data folder written in a temporary folder, and resources whose only search path it is. The
// file index reads a folder's names when the path is added, so a test writes its files first:
// index() makes a new folder and new resources over it every time.

#include "lumtar/resource/resources.h"
#include "support/tempdir.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumtar::test {

class ResourceFolder {
public:
    using Files = std::vector<std::pair<std::string, std::string>>;

    ~ResourceFolder() { index({}); }

    // Drops the resources and the folder, then, given files, writes them into a new folder and
    // makes new resources over it.
    void index(const Files& files);

    std::unique_ptr<TempDir> folder;
    std::unique_ptr<Resources> resources;
};

} // namespace lumtar::test
