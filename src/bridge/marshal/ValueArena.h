#pragma once

#include <cstddef>
#include <memory_resource>

namespace qw {

// Bump-pointer memory for the values of one document and the element buffers
// of its Arrays and Hashes. Nothing is given back one by one: Reset forgets
// every allocation at once and keeps the memory for the next document, so a
// reader that reuses its arena stops allocating once it has seen its largest
// document. One thread at a time.
class ValueArena final : public std::pmr::memory_resource {
public:
    // Memory kept over a Reset; a larger document's memory goes back.
    static constexpr std::size_t MostKept = std::size_t{4} << 20;

    ValueArena() = default;
    ~ValueArena() override;
    ValueArena(const ValueArena&) = delete;
    ValueArena& operator=(const ValueArena&) = delete;

    void* Allocate(std::size_t size, std::size_t align) {
        std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (at + size > size_) {
            return AllocateSlow(size, align);
        }
        used_ = at + size;
        return Unpoisoned(data_ + at, size);
    }

    // An arena that holds no memory yet takes `size` bytes at once; one that
    // does is left as it is.
    void Reserve(std::size_t size) {
        if (chunks_ == nullptr) {
            AddChunk(size);
        }
    }

    // Forgets every allocation. When the memory came in several chunks, they
    // become one of their joint size (up to MostKept), so the next document of
    // the same size fits without asking the heap.
    void Reset();

    // Whether `p` points into memory handed out since the last Reset.
    bool Holds(const void* p) const;
    // Bytes handed out since the last Reset, padding included.
    std::size_t Used() const;

private:
    struct Chunk {
        Chunk* next;
        std::size_t size;
        std::size_t used;  // of an older chunk, when the next one was added
    };
    static constexpr std::size_t kChunkHeader = alignof(std::max_align_t) > sizeof(Chunk)
                                                    ? alignof(std::max_align_t)
                                                    : sizeof(Chunk);

    void* do_allocate(std::size_t bytes, std::size_t align) override { return Allocate(bytes, align); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    void* AllocateSlow(std::size_t size, std::size_t align);
    void AddChunk(std::size_t size);  // becomes the current chunk
    void FreeChunks();
    static char* DataOf(Chunk* chunk) { return reinterpret_cast<char*>(chunk) + kChunkHeader; }
    static void* Unpoisoned(void* p, std::size_t size);

    Chunk* chunks_ = nullptr;  // newest first; data_ is the newest's
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    std::size_t earlier_used_ = 0;  // bytes handed out from the older chunks
};

}  // namespace qw
