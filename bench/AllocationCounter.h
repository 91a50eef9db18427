#pragma once

#include <cstdint>

namespace qw::bench {

// Heap allocations made on this thread: every malloc, calloc, realloc and
// aligned allocation (operator new goes through malloc).
struct Allocations {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

// Counts this thread's allocations while it lives.
class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    // What was counted so far.
    Allocations Counted() const;
};

}  // namespace qw::bench
