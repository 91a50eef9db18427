#pragma once

#include <atomic>
#include <cstddef>
#include <limits>
#include <memory_resource>
#include <new>

namespace qw {

// The memory of the values one document was read into. The reader takes
// every node from it by bumping a pointer, and the arena goes when the last
// node is given back. Only the reader allocates, and only while it reads;
// nodes may be given back on any thread.
//
// Live nodes are counted against a large bias held by the reader, so that
// nodes given back while it still reads never bring the count to zero; the
// reader settles its bias with the number of nodes it made when it is done.
//
// As a memory resource it also holds the element buffers of the Arrays and
// Hashes it holds; their memory is given back with the arena.
class ValueArena final : public std::pmr::memory_resource {
public:
    static ValueArena* Create(std::size_t first_chunk);

    void* Allocate(std::size_t size, std::size_t align) {
        std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (at + size > size_) {
            return AllocateSlow(size, align);
        }
        used_ = at + size;
        return data_ + at;
    }
    void* AllocateNode(std::size_t size, std::size_t align) {
        ++nodes_;
        return Allocate(size, align);
    }
    void FreeNode() {
        if (live_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Destroy();
        }
    }
    // The reader is done: from now on the arena lives as long as its nodes.
    void Settle() {
        if (live_.fetch_sub(kBias - nodes_, std::memory_order_acq_rel) == kBias - nodes_) {
            Destroy();
        }
    }

private:
    static constexpr std::size_t kBias = std::numeric_limits<std::size_t>::max() / 2;
    struct Chunk {
        Chunk* next;
    };
    static constexpr std::size_t kChunkHeader = alignof(std::max_align_t) > sizeof(Chunk)
                                                    ? alignof(std::max_align_t)
                                                    : sizeof(Chunk);

    ValueArena() = default;
    void* do_allocate(std::size_t bytes, std::size_t align) override { return Allocate(bytes, align); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    void* AllocateSlow(std::size_t size, std::size_t align);
    void AddChunk(std::size_t size);
    void Destroy();

    std::atomic<std::size_t> live_{kBias};
    std::size_t nodes_ = 0;
    Chunk* chunks_ = nullptr;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    std::size_t next_chunk_ = 0;
};

// A standard allocator of nodes in a ValueArena, for std::allocate_shared.
// Giving a node back only counts it: the arena goes whole.
template <class T>
class ArenaAllocator {
public:
    using value_type = T;

    explicit ArenaAllocator(ValueArena* arena) : arena_(arena) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}  // NOLINT

    T* allocate(std::size_t n) { return static_cast<T*>(arena_->AllocateNode(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) { arena_->FreeNode(); }

    ValueArena* arena() const { return arena_; }
    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const {
        return arena_ == other.arena();
    }

private:
    ValueArena* arena_;
};

}  // namespace qw
