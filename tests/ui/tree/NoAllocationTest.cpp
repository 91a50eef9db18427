// The tree's idle frame reads its nodes, tests the pointer and keeps lists in view every tick; none
// of that may allocate. This program's operator new counts what it hands out, so a test can ask
// how many allocations a stretch of code made (also from the program's other files, through
// Allocations.h).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "ui/tree/Allocations.h"
#include "ui/tree/HitTest.h"
#include "ui/tree/Node.h"
#include "ui/tree/Scroll.h"

namespace {

// The count is not reset, so a caller takes it before and after a stretch of code and subtracts.
// Its initial value is a constant, which makes it ready even for allocations made while other
// files initialise their globals.
std::atomic<long> allocations{0};

}  // namespace

// Every unaligned form is replaced, so what one hands out another always takes back.
void* operator new(std::size_t size) {
    // Counted before malloc is tried, so a failed attempt counts too. Relaxed order is enough,
    // because no other data is published through the counter.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, which would look like a failure here, so at least one
    // byte is asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    // Forwarding means an array allocation is counted once, in the form for single objects.
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Counts for itself instead of calling the throwing form, and reports failure by returning
    // null.
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}

// All the forms of delete end in free, matching the malloc behind the forms of new. Freeing null
// does nothing.
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

// The size is not needed, since malloc keeps its own record of the block.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

// Lets the program's other test files read the counter, which is itself private to this file.
long qw::test::CountedAllocations() {
    return allocations.load();
}

namespace qw {
namespace {

using NodePtr = std::shared_ptr<Node>;

NodePtr Adopt(const NodePtr& parent, int32_t id, NodeKind kind, LayoutRect rect) {
    auto child = std::make_shared<Node>(id, kind);
    child->Rect = rect;
    child->Parent = parent;
    parent->Children.push_back(child);
    return child;
}

// Builds four roots, each with a pane, ten lists and ten labels: 4 * 22 = 88 nodes. All the
// building happens before the count is taken.
TEST(NoAllocationTest, HitTestsScrollsAndDerivedValuesAllocateNothing) {
    std::vector<NodePtr> roots;
    std::vector<NodePtr> lists;
    std::vector<NodePtr> all;
    for (int32_t r = 0; r < 4; ++r) {
        auto root = std::make_shared<Node>(100 * r, NodeKind::Window);
        root->Rect = LayoutRect{10 * r, 10 * r, 400, 300};
        root->Offset = LayoutPoint{r, -r};
        // Roots 1 and 3 pass the pointer on and roots 0 and 2 keep it, so both ways through the
        // hit test are run.
        root->MouseParts = r % 2 == 1;
        roots.push_back(root);
        all.push_back(root);
        auto pane = Adopt(root, 100 * r + 1, NodeKind::Box, LayoutRect{10 * r + 4, 10 * r + 4, 380, 280});
        pane->Scroll = true;
        pane->Padding = Insets{4, 4, 4, 4};
        // The height of 280 less 4 of padding above and below. With 900 in total the pane
        // overflows.
        pane->ScrollShown = 272;
        pane->ScrollTotal = 900;
        // With form steps set, the pane's visibility depends on its children, so Visible has to
        // look through them.
        pane->FormSteps = std::vector<int32_t>{0, 1};
        all.push_back(pane);
        for (int32_t i = 0; i < 10; ++i) {
            auto list =
                Adopt(pane, 100 * r + 10 + i, NodeKind::List, LayoutRect{10 * r + 8, 30 * i, 360, 28});
            // 40 rows with 2 cells each make 20 lines, and just 1 is shown, so the lists overflow
            // too.
            list->Rows = 40;
            list->RowCells = 2;
            list->ScrollShown = 1;
            list->ScrollTotal = list->RowLines();
            list->Cursor = 7;
            list->HeadingRows = RowSet({0, 6, 12});
            lists.push_back(list);
            all.push_back(list);
            all.push_back(
                Adopt(list, 100 * r + 50 + i, NodeKind::Label, LayoutRect{10 * r + 8, 30 * i, 40, 20}));
        }
    }

    // Collects the results, so that the calls are not idle and the end can tell that something was
    // hit.
    long found = 0;
    // One frame probes 48 heights by 40 columns, 1920 points, then reads every node and list. It
    // holds no test assertions, which might allocate by themselves.
    const auto frame = [&](int32_t tick) {
        for (int32_t y = 0; y < 330; y += 7) {
            for (int32_t x = 0; x < 440; x += 11) {
                if (const std::optional<Hit> hit = HitTest::At(roots, x, y)) {
                    found += hit->OnBar ? 2 : 1;
                }
            }
        }
        for (const NodePtr& node : all) {
            found += node->Visible() + node->Focusable() + node->PointerOnly() + node->TakesTab() +
                     node->FocusesOnOpen() + node->TypesNow() + node->Overflows() + node->IsRoot();
            found += node->Room().Top + node->RowLines() + HitTest::ShiftOf(*node).X;
            node->MarkDirty();
        }
        for (const NodePtr& list : lists) {
            Scroll::ShowCursor(*list);
            found +=
                Scroll::Thumb(*list).Length + Scroll::TopForThumb(*list, 40) + Scroll::XInCell(*list, 200);
            found += Scroll::RowAt(*list, 200, list->Rect->Y + 3).value_or(-1);
            found += Scroll::CursorInSight(*list).value_or(-1) + Scroll::StopFrom(*list, 6, 1).value_or(-1);
            // The line scrolled to goes 0, 1, 0 over the three frames.
            found += Scroll::OnBar(*list, 360, list->Rect->Y) + Scroll::To(*list, tick % 2);
            list->FitTo(3);
            list->Rest();
            list->EndRest();
        }
    };
    // The first frame may size what the later ones reuse (the columns fitted).
    frame(0);
    // Taken after the first frame, so just the two repeated frames are measured.
    const long before = allocations.load();
    frame(1);
    frame(2);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_GT(found, 0);
}

}  // namespace
}  // namespace qw
