/*
 * Gives out memory from a list of malloc'd chunks, newest first. The data_, size_ and used_ fields
 * describe the newest chunk, and earlier_used_ sums what was used in the older ones. Memory is
 * taken back only as a whole, by Reset or the destructor, and no destructors are run for what was
 * placed in it.
 */
#include "bridge/marshal/ValueArena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QW_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QW_ARENA_ASAN 1
#endif
#endif

#ifdef QW_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qw {

namespace {

constexpr std::size_t kLeastChunk = 16384;

// Memory given out since the last Reset is readable; the rest is poisoned
// under AddressSanitizer, so a value used after its document was reset is
// reported where it is used.
void Poison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t size) {
#ifdef QW_ARENA_ASAN
    ASAN_POISON_MEMORY_REGION(p, size);
#endif
}

}  // namespace

void* ValueArena::Unpoisoned(void* p, [[maybe_unused]] std::size_t size) {
#ifdef QW_ARENA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
    return p;
}

ValueArena::~ValueArena() {
    FreeChunks();
}

void ValueArena::FreeChunks() {
    for (Chunk* chunk = chunks_; chunk != nullptr;) {
        Chunk* next = chunk->next;
        Unpoisoned(DataOf(chunk), chunk->size);
        std::free(chunk);
        chunk = next;
    }
    chunks_ = nullptr;
    data_ = nullptr;
    size_ = used_ = earlier_used_ = 0;
}

void ValueArena::AddChunk(std::size_t size) {
    // Nothing has changed yet if this fails, so the arena stays as it was.
    void* block = std::malloc(kChunkHeader + size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    if (chunks_ != nullptr) {
        // The older chunk must take its count along, since used_ starts again at 0 and Holds needs
        // the old figure later.
        chunks_->used = used_;
    }
    Chunk* chunk = static_cast<Chunk*>(block);
    chunk->next = chunks_;
    chunk->used = 0;
    chunk->size = size;
    chunks_ = chunk;
    earlier_used_ += used_;
    data_ = DataOf(chunk);
    size_ = size;
    used_ = 0;
    Poison(data_, size_);
}

void* ValueArena::AllocateSlow(std::size_t size, std::size_t align) {
    // Each new chunk at least doubles the memory held, so a document needs
    // few chunks whatever its size.
    std::size_t held = earlier_used_ + size_;
    // The extra align leaves room to pad the start of the block. A small first request gets a
    // chunk of 16384 bytes.
    AddChunk(std::max({kLeastChunk, held, size + align}));
    return Allocate(size, align);
}

void ValueArena::Reset() {
    if (chunks_ == nullptr) {
        return;
    }
    // Several chunks are replaced by one of their joint size, so a document of like size can fit
    // without growing: 16384 and 32768 give 49152. If the sum is above MostKept, none is kept.
    if (chunks_->next != nullptr) {
        std::size_t joint = 0;
        for (Chunk* chunk = chunks_; chunk != nullptr; chunk = chunk->next) {
            joint += chunk->size;
        }
        FreeChunks();
        if (joint <= MostKept) {
            AddChunk(joint);
        }
        return;
    }
    if (size_ > MostKept) {
        FreeChunks();
        return;
    }
    // The rest of the chunk is still poisoned from AddChunk, so only the used part needs it.
    Poison(data_, used_);
    used_ = 0;
    earlier_used_ = 0;
}

bool ValueArena::Holds(const void* p) const {
    const char* c = static_cast<const char*>(p);
    for (Chunk* chunk = chunks_; chunk != nullptr; chunk = chunk->next) {
        const char* data = DataOf(chunk);
        // The newest chunk's own field is not kept up to date; its count is in used_.
        const std::size_t used = chunk == chunks_ ? used_ : chunk->used;
        if (c >= data && c < data + used) {
            return true;
        }
    }
    return false;
}

std::size_t ValueArena::Used() const {
    return earlier_used_ + used_;
}

}  // namespace qw
