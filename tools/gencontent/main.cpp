// gencontent <content folder> <data folder>: writes the game's data pack. The hand-written files
// of the content folder are copied as they are; models and textures are generated. The same
// sources always give the same bytes. Exits non-zero when any file could not be written.

#include "content.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("Usage: gencontent <content folder> <data folder>\n");
        return 2;
    }
    gencontent::Pack pack(argv[2]);
    pack.copyTree(argv[1]);
    gencontent::writeCourtyard(pack);
    gencontent::writeCreatures(pack);
    gencontent::writeHuman(pack);
    gencontent::writeHands(pack);
    gencontent::writeInventory(pack);
    gencontent::writeMusic(pack);
    gencontent::writeGuiImages(pack);
    return pack.failed ? 1 : 0;
}
