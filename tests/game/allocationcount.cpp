/*
 * Replaces the global operator new and delete for the test binary. Every allocating form goes
 * through tryAllocate, which counts the call in a per-thread counter and takes the memory from
 * malloc; every delete form hands it back to free. An AllocationCount copies the counter when it
 * is made, and value() subtracts that start from the current count.
 */
#include "game/allocationcount.h"

#include <cstdlib>
#include <new>

namespace {

thread_local size_t allocations = 0;

void* tryAllocate(size_t size) noexcept {
    ++allocations;
    // A zero-byte request asks malloc for one byte, so a zero-size new still gets distinct memory,
    // and a null result comes only from malloc failing.
    return std::malloc(size ? size : 1);
}

void* allocate(size_t size) {
    if (void* memory = tryAllocate(size)) return memory;
    // The throwing forms turn a null from malloc into bad_alloc; the nothrow forms below return
    // the null as is. Both kinds are counted once, before the result is known.
    throw std::bad_alloc();
}

} // namespace

namespace lumtar::test {

AllocationCount::AllocationCount() : start(allocations) {}
size_t AllocationCount::value() const { return allocations - start; }

} // namespace lumtar::test

// Every form of the plain operator new and delete, so that what one allocates the other frees.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return tryAllocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return tryAllocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
