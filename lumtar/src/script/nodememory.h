#pragma once
// The memory of expression nodes and name paths.
//
// A script is parsed into many small nodes that are all freed together when the script is
// deleted. Taken from the system allocator, a large script's nodes are handed back to the system
// when it is deleted and must be faulted in again by the next parse. A NodePool keeps freed blocks
// in lists by size (multiples of 16 bytes up to Largest) and carves new ones from 64 KiB slabs,
// so that the next parse reuses them. Slabs are never released: the memory the pools hold is the
// most that the nodes alive at one time ever took.
//
// Each thread has its own pool, so no lock is taken; a block freed on another thread than the one
// that took it joins the freeing thread's lists. Sanitizer builds bypass the pools, so that the
// sanitizers see every node as its own allocation.

#include <cstddef>

namespace script {

class NodePool {
public:
    static constexpr size_t Granule = 16;
    static constexpr size_t Largest = 256;
    static constexpr size_t SlabBytes = 64 * 1024;

    // A block of at least size bytes (at most Largest), aligned to Granule.
    void* allocate(size_t size);
    // Returns a block taken with the same size.
    void release(void* block, size_t size) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    FreeBlock* lists[Largest / Granule] = {};
    char* cursor = nullptr;
    char* end = nullptr;
};

// Memory for a node or a path of size bytes, from this thread's pool when it is small enough.
void* allocateNodeMemory(size_t size);
// Frees memory taken with allocateNodeMemory with the same size.
void freeNodeMemory(void* memory, size_t size) noexcept;

} // namespace script
