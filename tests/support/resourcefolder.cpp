/*
 * Writes given files into a fresh temporary folder and indexes it as the only resource path.
 */
#include "support/resourcefolder.h"

namespace lumtar::test {

void ResourceFolder::index(const Files& files) {
    // The resources are dropped before the folder they index.
    resources.reset();
    folder.reset();
    if (files.empty()) return;
    folder = std::make_unique<TempDir>();
    for (const auto& [name, text] : files) folder->write(name, text);
    resources = std::make_unique<Resources>();
    resources->addPath(folder->path().c_str(), true, "");
}

} // namespace lumtar::test
