#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qw {

class Node;

// A per-settle memo keyed by a node and a width (0 where no width applies): an open-addressing
// table whose slots carry the stamp of the settle that filled them. Clearing bumps the stamp and
// keeps the storage, so a settle after the first allocates nothing unless the tree has grown.
// Script thread only.
template <class Value>
class FlowMemo {
public:
    // Forgets every entry in constant time.
    void Clear() {
        count_ = 0;
        if (++stamp_ == 0) {
            for (Slot& slot : slots_) {
                slot.Stamp = 0;
            }
            stamp_ = 1;
        }
    }

    // The value remembered for the key, or null. The pointer is good until the next Put.
    const Value* Find(const Node* node, int32_t width) const {
        if (slots_.empty()) {
            return nullptr;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = HashOf(node, width) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.Stamp != stamp_) {
                return nullptr;
            }
            if (slot.Key == node && slot.Width == width) {
                return &slot.Stored;
            }
        }
    }

    // Remembers a value for a key that Find did not hold.
    void Put(const Node* node, int32_t width, const Value& value) {
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        Place(node, width, value);
        ++count_;
    }

private:
    struct Slot {
        const Node* Key = nullptr;
        int32_t Width = 0;
        uint32_t Stamp = 0;
        Value Stored{};
    };

    static std::size_t HashOf(const Node* node, int32_t width) {
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) ^
                     (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }

    void Place(const Node* node, int32_t width, const Value& value) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = HashOf(node, width) & mask;
        while (slots_[at].Stamp == stamp_) {
            at = (at + 1) & mask;
        }
        slots_[at] = Slot{node, width, stamp_, value};
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.Stamp == stamp_) {
                Place(slot.Key, slot.Width, slot.Stored);
            }
        }
    }

    std::vector<Slot> slots_;  // a power of two long, at most half full
    uint32_t stamp_ = 1;
    std::size_t count_ = 0;
};

}  // namespace qw
