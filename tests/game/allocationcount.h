#pragma once
// Counts the allocations made through operator new on this thread while a counter is alive, for
// tests of code that must not allocate on its hot path:
//
//     test::AllocationCount count;
//     manager.update();
//     EXPECT_EQ(count.value(), 0);
//
// The game's test binary counts through its own operator new and delete (allocationcount.cpp,
// plain malloc and free underneath), which replace the standard ones in that binary only.

#include <cstddef>

namespace lumtar::test {

class AllocationCount {
public:
    AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations since the counter was made.
    size_t value() const;

private:
    size_t start;
};

} // namespace lumtar::test
