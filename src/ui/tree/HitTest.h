#pragma once

#include <memory>
#include <optional>
#include <span>

#include "ui/layout/LayoutRect.h"
#include "ui/tree/Hit.h"
#include "ui/tree/Node.h"

namespace qw {

// Finding the component under a screen point. Each component's Rect is its border box as laid
// out; its Offset shifts where it and everything below it take the pointer. Allocates nothing.
// Script thread only.
class HitTest {
public:
    // The hit at a screen point over the roots given from the top one down, or none.
    static std::optional<Hit> At(std::span<const std::shared_ptr<Node>> topFirst, int32_t x, int32_t y);
    static std::optional<Hit> At(std::span<Node* const> topFirst, int32_t x, int32_t y);
    // The hit at a screen point on one root, or none when the root does not take it.
    static std::optional<Hit> AtRoot(Node& root, int32_t x, int32_t y);
    // The sum of Offset over the node and its ancestors.
    static LayoutPoint ShiftOf(const Node& node);
    // Whether the node, or an ancestor below the root, takes the pointer for itself.
    static bool TakesPointer(const Node* node, const Node* root);
    // The deepest component under a point within a node, the point and clip being in the node's
    // own offset space; null when no child is there.
    static Node* Deepest(const Node& node, const LayoutRect& clip, int64_t x, int64_t y);
    // The intersection of two rectangles (empty ones have no width or no height).
    static LayoutRect Within(const LayoutRect& one, const LayoutRect& other);
};

}  // namespace qw
