#include "bridge/marshal/ValueArena.h"

#include <algorithm>
#include <cstdlib>

namespace qw {

namespace {

constexpr std::size_t kLeastChunk = 4096;
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

}  // namespace

ValueArena* ValueArena::Create(std::size_t first_chunk) {
    auto* arena = new ValueArena();
    arena->next_chunk_ = std::clamp(first_chunk, kLeastChunk, kLargestChunk);
    return arena;
}

void ValueArena::AddChunk(std::size_t size) {
    void* block = std::malloc(kChunkHeader + size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    Chunk* chunk = static_cast<Chunk*>(block);
    chunk->next = chunks_;
    chunks_ = chunk;
    data_ = static_cast<char*>(block) + kChunkHeader;
    size_ = size;
    used_ = 0;
}

void* ValueArena::AllocateSlow(std::size_t size, std::size_t align) {
    std::size_t chunk = next_chunk_;
    next_chunk_ = std::min(next_chunk_ * 2, kLargestChunk);
    AddChunk(std::max(chunk, size + align));
    return Allocate(size, align);
}

void ValueArena::Destroy() {
    for (Chunk* chunk = chunks_; chunk != nullptr;) {
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    delete this;
}

}  // namespace qw
