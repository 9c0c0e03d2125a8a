// The pools that parsed nodes come from: freed blocks are taken again by the next node of their
// size class, and blocks of every size stay aligned and apart across slabs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/nodememory.h"

using script::NodePool;

TEST(NodeMemory, FreedBlocksServeTheirSizeClass) {
    NodePool pool;
    void* a = pool.allocate(64);
    void* b = pool.allocate(64);
    EXPECT_NE(a, b);
    pool.release(a, 64);
    EXPECT_NE(pool.allocate(80), a); // another class does not take it
    EXPECT_EQ(pool.allocate(49), a); // 49 to 64 bytes share the class
    pool.release(b, 64);
    pool.release(a, 64);
    EXPECT_EQ(pool.allocate(64), a); // the last freed comes first
    EXPECT_EQ(pool.allocate(64), b);
}

TEST(NodeMemory, BlocksStayAlignedAndApartAcrossSlabs) {
    NodePool pool;
    struct Block {
        unsigned char* at;
        size_t size;
    };
    std::vector<Block> blocks;
    // Several slabs' worth, every size from 1 to the largest.
    for (size_t i = 0; blocks.size() < 4 * NodePool::SlabBytes / 64; ++i) {
        size_t size = 1 + i % NodePool::Largest;
        auto* at = static_cast<unsigned char*>(pool.allocate(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % NodePool::Granule, 0u);
        std::memset(at, int(blocks.size() & 0xff), size);
        blocks.push_back({at, size});
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t k = 0; k < blocks[i].size; ++k) ASSERT_EQ(blocks[i].at[k], i & 0xff) << "block " << i;
    std::sort(blocks.begin(), blocks.end(), [](const Block& x, const Block& y) { return x.at < y.at; });
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_LE(blocks[i - 1].at + blocks[i - 1].size, blocks[i].at);
}
