// The component tree's per-frame pointer work: HitTest::At over four windows of 60 components
// each (a scrolling pane of lists with labels), and the scroll geometry of those lists; both
// report the heap allocations they make (none are expected).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "ui/tree/HitTest.h"
#include "ui/tree/Node.h"
#include "ui/tree/Scroll.h"

namespace qw {
namespace {

using NodePtr = std::shared_ptr<Node>;

// Links both ways: the parent's Children gains the child at the end, and the child records its
// parent.
NodePtr Adopt(const NodePtr& parent, int32_t id, NodeKind kind, LayoutRect rect) {
    auto child = std::make_shared<Node>(id, kind);
    child->Rect = rect;
    child->Parent = parent;
    parent->Children.push_back(child);
    return child;
}

// TopFirst holds the window roots; Lists points at list nodes inside those same trees, so the
// scroll benchmark reaches them without walking.
struct Windows {
    std::vector<NodePtr> TopFirst;
    std::vector<NodePtr> Lists;
};

// Ids stay distinct: window 2 is 2000, its pane 2001, its lists 2010 to 2038 and its labels 2100
// to 2128.
Windows Build() {
    Windows w;
    for (int32_t r = 0; r < 4; ++r) {
        auto root = std::make_shared<Node>(1000 * r, NodeKind::Window);
        root->Rect = LayoutRect{40 * r, 30 * r, 400, 300};
        auto pane = Adopt(root, 1000 * r + 1, NodeKind::Box, LayoutRect{40 * r + 4, 30 * r + 4, 392, 292});
        pane->Scroll = true;
        pane->ScrollShown = 292;
        pane->ScrollTotal = 900;
        // Lists sit 30 apart, so in window 0 list 9 starts at y 270, inside the pane that ends at
        // 296, while list 10 at 300 and all later ones lie below it.
        for (int32_t i = 0; i < 29; ++i) {
            auto list = Adopt(pane, 1000 * r + 10 + i, NodeKind::List,
                              LayoutRect{40 * r + 8, 30 * r + 30 * i, 380, 28});
            list->Rows = 40;
            list->RowCells = 2;
            list->ScrollShown = 1;
            // Asked for only once Rows and RowCells are set.
            list->ScrollTotal = list->RowLines();
            list->Cursor = 7;
            w.Lists.push_back(list);
            Adopt(list, 1000 * r + 100 + i, NodeKind::Label, LayoutRect{40 * r + 8, 30 * r + 30 * i, 60, 20});
        }
        // Each later window is shifted by 40, 30 over the earlier ones and goes in front, giving
        // the order 3, 2, 1, 0.
        w.TopFirst.insert(w.TopFirst.begin(), root);
    }
    return w;
}

// Call after the timing loop, when the iteration count is final.
void ReportAllocations(benchmark::State& state, const bench::Allocations& taken) {
    state.counters["allocs_per_iteration"] =
        static_cast<double>(taken.count) / static_cast<double>(state.iterations());
}

void BM_TreeHitTest1000Points(benchmark::State& state) {
    const Windows w = Build();
    // Starts after Build, so building the trees is not counted.
    bench::CountAllocations counting;
    for (auto _ : state) {
        int64_t hits = 0;
        // 40 rows by 26 columns give 1,040 points; columns 528 and 550 lie right of every window,
        // the last of which ends at 520.
        for (int32_t y = 0; y < 400; y += 10) {
            for (int32_t x = 0; x < 560; x += 22) {
                hits += HitTest::At(w.TopFirst, x, y).has_value();
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    ReportAllocations(state, counting.Counted());
}
BENCHMARK(BM_TreeHitTest1000Points);

void BM_TreeScrollGeometry116Lists(benchmark::State& state) {
    const Windows w = Build();
    bench::CountAllocations counting;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const NodePtr& list : w.Lists) {
            // Summing all four results keeps each call in use; X + 379 is the last column of a
            // 380-wide list.
            sum += Scroll::Thumb(*list).Top +
                   Scroll::RowAt(*list, list->Rect->X + 200, list->Rect->Y).value_or(0) +
                   Scroll::CursorInSight(*list).value_or(0) +
                   Scroll::OnBar(*list, list->Rect->X + 379, list->Rect->Y);
        }
        benchmark::DoNotOptimize(sum);
    }
    ReportAllocations(state, counting.Counted());
}
BENCHMARK(BM_TreeScrollGeometry116Lists);

}  // namespace
}  // namespace qw
