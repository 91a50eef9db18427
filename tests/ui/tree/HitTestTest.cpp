/*
 * Builds small trees of nodes by hand and checks which node a point on the screen lands on. A tree
 * starts from a root with a rectangle, more nodes are hung below it, and the roots go into a list
 * with the topmost first. Probes are turned into short texts by the hit test and compared, so a
 * failure shows root, part and bar at once. All rectangles lie in one shared layout space, not
 * relative to a parent, while offsets shift what is drawn. The last tests call the pointer walk,
 * the clipping and the shift sum directly, up to the 32-bit limits.
 */
#include "ui/tree/HitTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qw {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

using NodePtr = std::shared_ptr<Node>;

// The node gets no Parent, and that is what makes it a root. Its rectangle is required here,
// unlike in Adopt, because a root without one could not be probed.
NodePtr Root(int32_t id, NodeKind kind, LayoutRect rect) {
    auto node = std::make_shared<Node>(id, kind);
    node->Rect = rect;
    return node;
}

// Links both ways: Children lets the hit test go down, and Parent lets ShiftOf and TakesPointer
// walk up. The child is appended, so of two overlapping children the one adopted later is hit.
// Passing nullopt leaves the node without a layout.
NodePtr Adopt(const NodePtr& parent, int32_t id, NodeKind kind, std::optional<LayoutRect> rect) {
    auto child = std::make_shared<Node>(id, kind);
    child->Rect = rect;
    child->Parent = parent;
    parent->Children.push_back(child);
    return child;
}

// "root/part" of the hit, "root/part bar" on the bar, or "none".
std::string HitAt(const std::vector<NodePtr>& topFirst, int32_t x, int32_t y) {
    const std::optional<Hit> hit = HitTest::At(topFirst, x, y);
    if (!hit) {
        return "none";
    }
    return std::to_string(hit->Root->Id) + "/" + std::to_string(hit->Part->Id) + (hit->OnBar ? " bar" : "");
}

// One point on the screen and the text HitAt must give for it.
struct Probe {
    int32_t X;
    int32_t Y;
    std::string Hit;
};

void ExpectHits(const std::vector<NodePtr>& topFirst, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        EXPECT_EQ(HitAt(topFirst, p.X, p.Y), p.Hit) << "at " << p.X << ", " << p.Y;
    }
}

TEST(HitTestTest, OffsetsShiftTheNodeAndEverythingBelowIt) {
    // Root 1 at 0,0 100x100 drawn 10 to the right; its child 2 at 0,0 50x50 another 20 to the right.
    auto root = Root(1, NodeKind::Window, {0, 0, 100, 100});
    root->Offset = {10, 0};
    auto box = Adopt(root, 2, NodeKind::Box, LayoutRect{0, 0, 50, 50});
    box->Offset = {20, 0};
    auto label = Adopt(box, 3, NodeKind::Label, LayoutRect{0, 40, 10, 10});
    // A point is compared with a node after taking off the offsets down to that node. At 35, 45
    // the box and the label both see 35 - 10 - 20 = 5, and 5, 45 lies in the label's 0..9 x
    // 40..49. At 25, 5 the box sees -5, so the root is hit instead.
    ExpectHits({root}, {
                           {5, 5, "none"},    // left of the shifted root
                           {105, 5, "1/1"},   // the root's last column
                           {110, 5, "none"},  // right edge outside
                           {25, 5, "1/1"},    // the box is shifted away
                           {30, 5, "1/2"},    // the box's first column
                           {79, 49, "1/2"},   // its last pixel
                           {80, 49, "1/1"},   //
                           {35, 45, "1/3"},   // the label moves with the box
                           {45, 45, "1/2"},   //
                       });
    // The sum runs over the node and its ancestors: 10 from the root, 20 from the box and 0 from
    // the label itself.
    EXPECT_EQ(HitTest::ShiftOf(*label), (LayoutPoint{30, 0}));
}

TEST(HitTestTest, LaterChildrenWinAndClickableNodesAreHitWhole) {
    auto root = Root(1, NodeKind::Window, {0, 0, 200, 100});
    auto first = Adopt(root, 2, NodeKind::Box, LayoutRect{0, 0, 100, 100});
    auto second = Adopt(root, 3, NodeKind::Box, LayoutRect{50, 0, 100, 100});
    Adopt(second, 4, NodeKind::Label, LayoutRect{60, 10, 20, 20});
    // At 60, 50 both boxes cover the point, since the first spans x 0..99 and the second 50..149.
    // The second was adopted later and wins.
    ExpectHits({root}, {{10, 10, "1/2"}, {60, 50, "1/3"}, {65, 15, "1/4"}, {170, 50, "1/1"}});
    // A clickable node answers for what lies in it: 65, 15 is still inside label 4, yet the hit
    // names box 3.
    second->Clickable = true;
    ExpectHits({root}, {{65, 15, "1/3"}});
}

// Each row switches off one box in its own way. The label inside the box must vanish with it, so
// the hit falls through to sibling 2 and not to label 4.
TEST(HitTestTest, ChildrenThatDoNotTakeThePointerArePassedOver) {
    struct Row {
        const char* What;
        void (*Change)(Node&);
    };
    const std::vector<Row> rows = {
        {"hidden", [](Node& n) { n.Take("visible", *RubyRef(false)); }},
        {"folded away", [](Node& n) { n.FormShown = false; }},
        {"without mouse", [](Node& n) { n.Mouse = false; }},
        {"inert", [](Node& n) { n.Inert = true; }},
        {"not laid out", [](Node& n) { n.Rect.reset(); }},
    };
    for (const Row& row : rows) {
        // The tree is built anew for each row because Change alters it for good, and a leftover
        // change would hide what the next row does.
        auto root = Root(1, NodeKind::Window, {0, 0, 100, 100});
        Adopt(root, 2, NodeKind::Box, LayoutRect{0, 0, 100, 100});
        auto top = Adopt(root, 3, NodeKind::Box, LayoutRect{0, 0, 100, 100});
        Adopt(top, 4, NodeKind::Label, LayoutRect{0, 0, 10, 10});
        // Checked before the change as well, so that the different answer afterwards can come from
        // nothing but the change.
        EXPECT_EQ(HitAt({root}, 5, 5), "1/4") << row.What;
        row.Change(*top);
        EXPECT_EQ(HitAt({root}, 5, 5), "1/2") << row.What;
    }
}

TEST(HitTestTest, ClipsKeepPartsInsideTheirParentsAndScrollingContentBoxes) {
    auto root = Root(1, NodeKind::Window, {0, 0, 300, 300});
    // A box whose label reaches past it: the label is hit only inside the box.
    auto box = Adopt(root, 2, NodeKind::Box, LayoutRect{0, 0, 50, 50});
    // The label spans 40..89 both ways while its box ends at 49. So 45, 45 hits the label, and 60,
    // 60 falls to the root although the label's own rectangle holds that point.
    Adopt(box, 3, NodeKind::Label, LayoutRect{40, 40, 50, 50});
    // A scrolling pane with padding 5: its content shows at 105..195 x 5..45, the rest is cut.
    auto pane = Adopt(root, 4, NodeKind::Box, LayoutRect{100, 0, 100, 50});
    pane->Scroll = true;
    pane->Padding = Insets{5, 5, 5, 5};
    // The label runs from y -100 to 199, past the pane at both ends. At 150, 47 it covers the
    // point, but the content ends at 45, so the pane itself is hit.
    Adopt(pane, 5, NodeKind::Label, LayoutRect{105, -100, 90, 300});
    ExpectHits({root}, {
                           {45, 45, "1/3"},
                           {60, 60, "1/1"},
                           {150, 40, "1/5"},
                           {150, 47, "1/4"},  // padding below the cut content
                           {102, 20, "1/4"},
                           {150, 200, "1/1"},
                       });
    // A root's children are cut to the root.
    EXPECT_EQ(HitAt({root}, 310, 10), "none");
}

TEST(HitTestTest, RootsThatPassThePointerOnAreSkippedForTheNextOneDown) {
    auto top = Root(1, NodeKind::Window, {0, 0, 100, 100});
    // With MouseParts the root is hit just through parts that take the pointer. Any other point
    // goes on to the next root in the list.
    top->MouseParts = true;
    Adopt(top, 2, NodeKind::Label, LayoutRect{0, 0, 50, 20});
    auto button = Adopt(top, 3, NodeKind::Button, LayoutRect{0, 30, 50, 20});
    Adopt(button, 4, NodeKind::Icon, LayoutRect{0, 30, 10, 10});
    auto tip = Adopt(top, 5, NodeKind::Box, LayoutRect{0, 60, 50, 20});
    tip->Tooltip = true;
    // An adopted root is not hit on its own surface either, but its parts are hit even when they
    // are plain labels: 70, 10 gives 6/7, while 90, 90 goes on to root 8.
    auto adopted = Root(6, NodeKind::Adopted, {0, 0, 100, 100});
    Adopt(adopted, 7, NodeKind::Label, LayoutRect{60, 0, 40, 40});
    auto bottom = Root(8, NodeKind::Window, {0, 0, 200, 200});
    const std::vector<NodePtr> order{top, adopted, bottom};
    ExpectHits(order,
               {
                   {10, 10, "8/8"},  // a plain label: passed over, and the adopted root has no part there
                   {10, 35, "1/3"},  // a button takes the pointer
                   {5, 35, "1/4"},   // and so does what lies in it
                   {10, 65, "1/5"},  // a node with a tooltip
                   {90, 90, "8/8"},  // nothing of the root's own is hit
                   {70, 10, "6/7"},  // a part of the adopted root
                   {150, 150, "8/8"},
               });
    // Without Mouse the whole root is skipped, including the button that took the pointer at this
    // point before.
    top->Mouse = false;
    EXPECT_EQ(HitAt(order, 10, 35), "8/8");
    EXPECT_EQ(HitAt({}, 10, 35), "none");
}

TEST(HitTestTest, TheBarBelongsToItsNode) {
    auto root = Root(1, NodeKind::Window, {0, 0, 300, 300});
    auto list = Adopt(root, 2, NodeKind::List, LayoutRect{0, 0, 100, 100});
    // A bar needs more in total than is shown, here 10 against 4.
    list->ScrollShown = 4;
    list->ScrollTotal = 10;
    auto pane = Adopt(root, 3, NodeKind::Box, LayoutRect{150, 0, 100, 100});
    pane->Scroll = true;
    // The content box is y 10..89 in the layout and 30..109 on the screen after the pane's shift
    // of 20. Hence 250, 25 lies above the bar and 250, 115 below it, while 250, 105 is still on
    // it.
    pane->Padding = Insets{10, 0, 10, 0};
    pane->ScrollShown = 80;
    pane->ScrollTotal = 200;
    Adopt(pane, 4, NodeKind::Button, LayoutRect{150, 10, 100, 80});
    // The pane sits 20 lower on the screen, and the root 5 further right.
    root->Offset = {5, 0};
    pane->Offset = {0, 20};
    ExpectHits({root}, {
                           {100, 50, "1/2 bar"},  // list pixel 95 of 100
                           {104, 50, "1/2 bar"},
                           {96, 50, "1/2"},
                           {105, 50, "1/1"},
                           {250, 50, "1/3 bar"},  // a child lies under the bar
                           {246, 50, "1/4"},
                           {250, 25, "1/3"},  // the bar runs along the content box only
                           {250, 105, "1/3 bar"},
                           {250, 115, "1/3"},
                       });
    list->ScrollTotal = 4;
    EXPECT_EQ(HitAt({root}, 100, 50), "1/2") << "no bar while the list fits";
}

TEST(HitTestTest, TakesPointerWalksUpToTheRootExcluded) {
    // The root is a button, a kind that takes the pointer, so a walk that wrongly included the
    // root would answer true.
    auto root = Root(1, NodeKind::Button, {0, 0, 10, 10});
    auto box = Adopt(root, 2, NodeKind::Box, std::nullopt);
    auto label = Adopt(box, 3, NodeKind::Label, std::nullopt);
    EXPECT_FALSE(HitTest::TakesPointer(label.get(), root.get())) << "the root's own kind does not count";
    EXPECT_FALSE(HitTest::TakesPointer(nullptr, root.get()));
    box->Clicks = true;
    EXPECT_TRUE(HitTest::TakesPointer(label.get(), root.get()));
    // With the box given as the root the walk stops before it, and its Clicks no longer counts for
    // the label.
    EXPECT_FALSE(HitTest::TakesPointer(label.get(), box.get()));
    using K = NodeKind;
    // NodeKindNames is indexed by the value of the kind, so this loop reaches each named kind.
    for (std::size_t i = 0; i < NodeKindNames.size(); ++i) {
        const K kind = static_cast<K>(i);
        const bool takes = kind == K::TextField || kind == K::NumericField || kind == K::Tabs ||
                           kind == K::Button || kind == K::IconButton || kind == K::Checkbox ||
                           kind == K::Select || kind == K::List || kind == K::Slider;
        // The node has no parent, so the walk ends with it and the answer rests on its kind alone.
        const Node node(9, kind);
        EXPECT_EQ(HitTest::TakesPointer(&node, root.get()), takes) << NodeKindNames[i];
    }
}

TEST(HitTestTest, WithinAndShiftsStayInRange) {
    struct Row {
        LayoutRect One;
        LayoutRect Other;
        LayoutRect Within;
    };
    // Parts that do not meet give the larger left and top with size 0, never a negative size. In
    // the third row the first rectangle would end beyond 32 bits, so the width is counted up to
    // the other's end: kMax - (kMax - 5) = 5.
    const std::vector<Row> rows = {
        {{0, 0, 100, 100}, {50, 60, 100, 100}, {50, 60, 50, 40}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
        {{kMax - 5, kMax - 5, kMax, kMax}, {0, 0, kMax, kMax}, {kMax - 5, kMax - 5, 5, 5}},
        {{kMin, kMin, kMax, kMax}, {kMin, kMin, kMax, kMax}, {kMin, kMin, kMax, kMax}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HitTest::Within(row.One, row.Other), row.Within) << row.One << " and " << row.Other;
        // The order of the two rectangles must not matter.
        EXPECT_EQ(HitTest::Within(row.Other, row.One), row.Within) << row.Other << " and " << row.One;
    }
    auto root = Root(1, NodeKind::Window, {kMax - 10, kMax - 10, kMax, kMax});
    root->Offset = {kMax, kMin};
    auto child = Adopt(root, 2, NodeKind::Box, LayoutRect{kMax - 10, kMax - 10, kMax, kMax});
    child->Offset = {kMax, kMin};
    // Two shifts of kMax, or two of kMin, would overflow when added, so each sum stops at its
    // limit.
    EXPECT_EQ(HitTest::ShiftOf(*child), (LayoutPoint{kMax, kMin}));
    EXPECT_EQ(HitAt({root}, kMax, kMax), "none");
    EXPECT_EQ(HitAt({root}, kMin, kMin), "none");
    // The probe at kMax - 15 becomes kMax - 5 in the root, which starts at kMax - 10. The child is
    // still shifted far away, so the root is hit until the child's offset is cleared.
    root->Offset = {-10, 0};
    EXPECT_EQ(HitAt({root}, kMax - 15, kMax - 5), "1/1");
    child->Offset = {0, 0};
    EXPECT_EQ(HitAt({root}, kMax - 15, kMax - 5), "1/2");
}

}  // namespace
}  // namespace qw
