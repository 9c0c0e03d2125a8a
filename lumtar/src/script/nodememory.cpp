// Pools of node memory: free lists by size class over slabs that live until the process ends.

#include "script/nodememory.h"

#include <atomic>
#include <new>

#include "lumtar/script/expression.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer builds use the system allocator directly.
#define LUMTAR_NODE_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMTAR_NODE_POOLS 0
#endif
#endif
#ifndef LUMTAR_NODE_POOLS
// Pools are on unless a sanitizer turned them off above.
#define LUMTAR_NODE_POOLS 1
#endif

namespace script {

namespace {

// Every slab of every pool, linked through its first word; they stay reachable until exit.
struct Slab {
    Slab* next;
};
// Reserving 16 bytes for the link keeps the first block, and every block after it, on a Granule
// boundary.
constexpr size_t SlabHeader = 16; // keeps the blocks after it aligned to Granule
// The single list is shared by every thread's pool, so it is updated atomically.
std::atomic<Slab*> slabs{nullptr};

char* newSlab() {
    Slab* slab = static_cast<Slab*>(::operator new(NodePool::SlabBytes));
    slab->next = slabs.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads slab->next with the current head, and the loop
    // retries until this slab is pushed.
    while (!slabs.compare_exchange_weak(slab->next, slab, std::memory_order_release,
                                        std::memory_order_relaxed)) {
    }
    return reinterpret_cast<char*>(slab) + SlabHeader;
}

// Sizes 1 to 16 give class 0, 17 to 32 class 1, and 256 class 15; a size of zero shares class 0.
size_t sizeClass(size_t size) { return size ? (size - 1) / NodePool::Granule : 0; }

} // namespace

void* NodePool::allocate(size_t size) {
    size_t c = sizeClass(size);
    // A freed block of the same class is reused first.
    if (FreeBlock* block = lists[c]) {
        lists[c] = block->next;
        return block;
    }
    size_t bytes = (c + 1) * Granule;
    // When the slab's rest is too small, a new slab is started and the old slab's remaining bytes
    // are never used; a size of 40 is class 2 and carves 48 bytes.
    if (size_t(end - cursor) < bytes) {
        cursor = newSlab();
        end = cursor + (SlabBytes - SlabHeader);
    }
    void* block = cursor;
    cursor += bytes;
    return block;
}

void NodePool::release(void* block, size_t size) noexcept {
    size_t c = sizeClass(size);
    FreeBlock* free = static_cast<FreeBlock*>(block);
    // The freed block's first word becomes its link in the list of its class.
    free->next = lists[c];
    lists[c] = free;
}

#if LUMTAR_NODE_POOLS
namespace {
thread_local NodePool pool;
}

void* allocateNodeMemory(size_t size) {
    // Anything larger than Largest goes to the system allocator, and freeNodeMemory routes it back
    // there by the same size test.
    return size <= NodePool::Largest ? pool.allocate(size) : ::operator new(size);
}

void freeNodeMemory(void* memory, size_t size) noexcept {
    if (!memory) return;
    if (size <= NodePool::Largest)
        pool.release(memory, size);
    else
        ::operator delete(memory);
}
#else
void* allocateNodeMemory(size_t size) { return ::operator new(size); }
void freeNodeMemory(void* memory, size_t) noexcept { ::operator delete(memory); }
#endif

void* Expression::operator new(size_t size) { return allocateNodeMemory(size); }
// The sized delete passes the node's size, so the block returns to the class it was taken from.
void Expression::operator delete(void* node, size_t size) noexcept { freeNodeMemory(node, size); }

} // namespace script
