/*
 * Walks the component tree to find what a screen point hits. At tries the roots in the order
 * given, and the first that takes the point ends the search. AtRoot moves the point into the
 * root's offset space; Deepest then carries it and a clip down the children, subtracting each
 * child's Offset and narrowing the clip to its Rect. TakesPointer lets a MouseParts root decline
 * the point, and the scroll bar is tested last, for the chosen node.
 */
#include "ui/tree/HitTest.h"

#include <algorithm>

#include "ui/tree/Scroll.h"

namespace qw {

namespace {

// The kinds that take the pointer for themselves inside a root that passes the pointer on.
bool KindTakesPointer(NodeKind kind) {
    switch (kind) {
        case NodeKind::TextField:
        case NodeKind::NumericField:
        case NodeKind::Tabs:
        case NodeKind::Button:
        case NodeKind::IconButton:
        case NodeKind::Checkbox:
        case NodeKind::Select:
        case NodeKind::List:
        case NodeKind::Slider:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<Hit> HitTest::At(std::span<const std::shared_ptr<Node>> topFirst, int32_t x, int32_t y) {
    for (const std::shared_ptr<Node>& root : topFirst) {
        if (std::optional<Hit> hit = AtRoot(*root, x, y)) {
            return hit;
        }
    }
    return std::nullopt;
}

std::optional<Hit> HitTest::At(std::span<Node* const> topFirst, int32_t x, int32_t y) {
    for (Node* root : topFirst) {
        if (std::optional<Hit> hit = AtRoot(*root, x, y)) {
            return hit;
        }
    }
    return std::nullopt;
}

std::optional<Hit> HitTest::AtRoot(Node& root, int32_t x, int32_t y) {
    if (!root.Mouse || !root.Rect) {
        return std::nullopt;
    }
    const int64_t px = int64_t{x} - root.Offset.X;
    const int64_t py = int64_t{y} - root.Offset.Y;
    if (!root.Rect->Contains(px, py)) {
        return std::nullopt;
    }
    Node* part = Deepest(root, *root.Rect, px, py);
    if (part == nullptr && root.Kind == NodeKind::Adopted) {
        return std::nullopt;
    }
    // A root with MouseParts passes the point on unless the part, or an ancestor of it below the
    // root, takes it. With no part TakesPointer is false, so the root's bare area passes too.
    if (root.MouseParts && !TakesPointer(part, &root)) {
        return std::nullopt;
    }
    Node* node = part != nullptr ? part : &root;
    bool onBar = false;
    if (node->Kind == NodeKind::List || node->Scroll) {
        // Offsets add up on the way down, so the full shift is needed to bring the screen point
        // into the node's own space.
        const LayoutPoint shift = ShiftOf(*node);
        onBar = Scroll::OnBar(*node, int64_t{x} - shift.X, int64_t{y} - shift.Y);
    }
    return Hit{&root, node, onBar};
}

LayoutPoint HitTest::ShiftOf(const Node& node) {
    int64_t x = node.Offset.X;
    int64_t y = node.Offset.Y;
    std::shared_ptr<Node> up = node.Parent.lock();
    while (up) {
        x += up->Offset.X;
        y += up->Offset.Y;
        up = up->Parent.lock();
    }
    return LayoutPoint{LayoutRect::Saturate(x), LayoutRect::Saturate(y)};
}

bool HitTest::TakesPointer(const Node* node, const Node* root) {
    std::shared_ptr<Node> held;
    while (node != nullptr && node != root) {
        if (node->Tooltip || node->Clicks || KindTakesPointer(node->Kind)) {
            return true;
        }
        // The shared pointer keeps the parent alive while the raw pointer to it is in use.
        held = node->Parent.lock();
        node = held.get();
    }
    return false;
}

Node* HitTest::Deepest(const Node& node, const LayoutRect& clip, int64_t x, int64_t y) {
    // The bar belongs to the node itself, not to what scrolls under it.
    if (node.Scrolls() && Scroll::OnBar(node, x, y)) {
        return nullptr;
    }
    LayoutRect area = clip;
    if (node.Scroll) {
        area = Within(clip, node.Room().Inside(node.Rect.value_or(clip)));
    }
    // The later child is drawn over the earlier one, so it is tried first.
    for (auto it = node.Children.rbegin(); it != node.Children.rend(); ++it) {
        Node& child = **it;
        if (!child.Mouse || child.Inert || !child.Rect || !child.Visible()) {
            continue;
        }
        const int64_t cx = x - child.Offset.X;
        const int64_t cy = y - child.Offset.Y;
        // The clip moves with the point: with a child Offset.X of 10, a point at 50 becomes 40 and
        // a clip starting at 0 starts at -10.
        const LayoutRect moved = LayoutRect::Of(int64_t{area.X} - child.Offset.X,
                                                int64_t{area.Y} - child.Offset.Y, area.Width, area.Height);
        const LayoutRect seen = Within(moved, *child.Rect);
        if (!seen.Contains(cx, cy)) {
            continue;
        }
        if (child.Clickable) {
            return &child;
        }
        Node* deeper = Deepest(child, seen, cx, cy);
        // The first child under the point settles it; earlier siblings are not tried, even when
        // nothing deeper is found.
        return deeper != nullptr ? deeper : &child;
    }
    return nullptr;
}

LayoutRect HitTest::Within(const LayoutRect& one, const LayoutRect& other) {
    const int64_t left = std::max(one.X, other.X);
    const int64_t top = std::max(one.Y, other.Y);
    const int64_t right = std::min(one.Right(), other.Right());
    const int64_t bottom = std::min(one.Bottom(), other.Bottom());
    // Rectangles that lie apart give a negative span: 0 to 10 and 20 to 25 give left 20 and right
    // 10, so the width becomes 0.
    return LayoutRect::Of(left, top, std::max<int64_t>(0, right - left), std::max<int64_t>(0, bottom - top));
}

}  // namespace qw
