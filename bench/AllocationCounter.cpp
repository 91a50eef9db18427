// The benchmark program's own malloc family: glibc's, counted on the threads
// that ask for it. glibc lets a program replace these; its own calls and
// operator new then come here too.
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t align, std::size_t size);
void __libc_free(void* p);
}

namespace {

// Plain thread-locals of the program itself: reading them allocates nothing.
thread_local int armed = 0;
thread_local qw::bench::Allocations counted;

inline void Count(std::size_t size) {
    if (armed > 0) {
        ++counted.count;
        counted.bytes += size;
    }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    Count(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    Count(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
    Count(size);
    return __libc_realloc(p, size);
}

void free(void* p) {
    __libc_free(p);
}

void* memalign(std::size_t align, std::size_t size) {
    Count(size);
    return __libc_memalign(align, size);
}

void* aligned_alloc(std::size_t align, std::size_t size) {
    Count(size);
    return __libc_memalign(align, size);
}

int posix_memalign(void** out, std::size_t align, std::size_t size) {
    Count(size);
    void* p = __libc_memalign(align, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}

}  // extern "C"

namespace qw::bench {

CountAllocations::CountAllocations() {
    counted = Allocations{};
    ++armed;
}

CountAllocations::~CountAllocations() {
    --armed;
}

Allocations CountAllocations::Counted() const {
    return counted;
}

}  // namespace qw::bench
