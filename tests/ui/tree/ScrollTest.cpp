#include "ui/tree/Scroll.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace qw {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> rows;
    for (int32_t i = first; i <= last; ++i) {
        rows.push_back(i);
    }
    return rows;
}

// A one-cell list on a 200 pixel track at 10, 20 with `rows` rows, `shown` lines shown.
void Fill(Node& list, int32_t rows, int32_t shown, int32_t cells = 1) {
    list.Rect = LayoutRect{10, 20, 100, 200};
    list.Rows = rows;
    list.RowCells = cells;
    list.ScrollShown = shown;
    list.ScrollTotal = list.RowLines();
}

TEST(ScrollTest, ClampKeepsTheTopInRange) {
    struct Row {
        int32_t Shown;
        int32_t Total;
        int64_t Top;
        int32_t Clamped;
    };
    for (const Row& row :
         {Row{10, 100, 50, 50}, Row{10, 100, 95, 90}, Row{10, 100, -4, 0}, Row{10, 10, 5, 0},
          Row{20, 10, 5, 0}, Row{kMin, kMax, int64_t{1} << 40, kMax}, Row{0, kMax, -(int64_t{1} << 40), 0}}) {
        Node node(1, NodeKind::List);
        node.ScrollShown = row.Shown;
        node.ScrollTotal = row.Total;
        EXPECT_EQ(Scroll::Clamp(node, row.Top), row.Clamped)
            << row.Shown << " of " << row.Total << " at " << row.Top;
    }
}

TEST(ScrollTest, ToScrollsAndMarksTheRootOnlyOnAChange) {
    auto root = std::make_shared<Node>(1, NodeKind::Window);
    auto list = std::make_shared<Node>(2, NodeKind::List);
    list->Parent = root;
    root->Children.push_back(list);
    list->ScrollShown = 5;
    list->ScrollTotal = 20;
    EXPECT_FALSE(Scroll::To(*list, -3));
    EXPECT_FALSE(root->LayoutDirty);
    EXPECT_TRUE(Scroll::To(*list, 40));
    EXPECT_EQ(list->ScrollTop(), 15);
    EXPECT_TRUE(root->LayoutDirty);
    root->LayoutDirty = false;
    EXPECT_FALSE(Scroll::To(*list, 15));
    EXPECT_FALSE(root->LayoutDirty);
}

TEST(ScrollTest, ThumbLengthHasAFloorAndItsTopFollowsTheScroll) {
    struct Row {
        int32_t Rows;
        int32_t Top;
        Scroll::ThumbPlace Thumb;
    };
    const std::vector<Row> rows = {
        {100, 0, {20, 20}},    {100, 90, {200, 20}}, {100, 45, {110, 20}}, {1000, 0, {20, 8}},
        {1000, 990, {212, 8}}, {10, 0, {20, 200}},   {5, 0, {20, 200}},    {100, 500, {200, 20}},
    };
    for (const Row& row : rows) {
        Node list(1, NodeKind::List);
        Fill(list, row.Rows, 10);
        list.SetScrollTop(row.Top);
        EXPECT_EQ(Scroll::Thumb(list), row.Thumb) << row.Rows << " rows at " << row.Top;
    }
    Node tiny(1, NodeKind::List);
    Fill(tiny, 100, 10);
    tiny.Rect = LayoutRect{0, 0, 10, 5};
    EXPECT_EQ(Scroll::Thumb(tiny), (Scroll::ThumbPlace{0, 5})) << "never longer than the track";
    Node empty(1, NodeKind::List);
    EXPECT_EQ(Scroll::Thumb(empty), (Scroll::ThumbPlace{0, 0}));
}

TEST(ScrollTest, TopForThumbRoundsHalvesAwayFromZeroAndClamps) {
    // 100 rows, 10 shown: the range is 90 over 180 pixels of room, half a line a pixel.
    struct Row {
        int64_t ThumbTop;
        int32_t ScrollTop;
    };
    for (const Row& row : {Row{20, 0}, Row{21, 1}, Row{22, 1}, Row{23, 2}, Row{25, 3}, Row{200, 90},
                           Row{260, 90}, Row{0, 0}, Row{int64_t{1} << 50, 90}, Row{-(int64_t{1} << 50), 0}}) {
        Node list(1, NodeKind::List);
        Fill(list, 100, 10);
        EXPECT_EQ(Scroll::TopForThumb(list, row.ThumbTop), row.ScrollTop) << row.ThumbTop;
    }
    Node fits(1, NodeKind::List);
    Fill(fits, 5, 10);
    EXPECT_EQ(Scroll::TopForThumb(fits, 100), 0) << "no room to drag in";
}

TEST(ScrollTest, TheBarIsTheTracksRightmostPixelsWhileItOverflows) {
    Node list(1, NodeKind::List);
    Fill(list, 100, 10);
    struct Probe {
        int64_t X;
        int64_t Y;
        bool OnBar;
    };
    for (const Probe& p : {Probe{101, 20, false}, Probe{102, 20, true}, Probe{109, 219, true},
                           Probe{110, 50, false}, Probe{105, 19, false}, Probe{105, 220, false}}) {
        EXPECT_EQ(Scroll::OnBar(list, p.X, p.Y), p.OnBar) << p.X << ", " << p.Y;
    }
    list.ScrollTotal = 10;
    EXPECT_FALSE(Scroll::OnBar(list, 105, 50)) << "a list that fits has no bar";

    // A scrolling box's track is its content box's height at its own left and width.
    Node pane(2, NodeKind::Box);
    pane.Scroll = true;
    pane.Rect = LayoutRect{0, 0, 100, 100};
    pane.Padding = Insets{10, 20, 30, 40};
    pane.ScrollShown = 60;
    pane.ScrollTotal = 120;
    EXPECT_EQ(Scroll::Track(pane), (LayoutRect{0, 10, 100, 60}));
    EXPECT_TRUE(Scroll::OnBar(pane, 95, 10));
    EXPECT_FALSE(Scroll::OnBar(pane, 95, 9));
    EXPECT_EQ(Scroll::Thumb(pane), (Scroll::ThumbPlace{10, 30}));
    pane.Scroll = false;
    EXPECT_FALSE(Scroll::OnBar(pane, 95, 50)) << "no bar without scrolling";

    Node far(1, NodeKind::List);

    Fill(far, 100, 10);
    far.Rect = LayoutRect{kMax - 4, kMax - 4, kMax, kMax};
    EXPECT_TRUE(Scroll::OnBar(far, int64_t{kMax} * 2 - 5, kMax));
}

TEST(ScrollTest, StopsSkipHeadingsAndStayInTheList) {
    Node list(1, NodeKind::List);
    Fill(list, 6, 3);
    list.HeadingRows = RowSet({0, 2, 3});
    struct Row {
        int64_t Index;
        int32_t Step;
        std::optional<int32_t> Stop;
    };
    for (const Row& row : {Row{0, 1, 1}, Row{2, 1, 4}, Row{3, -1, 1}, Row{2, -1, 1}, Row{0, -1, std::nullopt},
                           Row{5, 1, 5}, Row{6, -1, std::nullopt}, Row{-1, 1, std::nullopt},
                           Row{3, 0, std::nullopt}, Row{4, 0, 4}, Row{1, 1000, 1}}) {
        EXPECT_EQ(Scroll::StopFrom(list, row.Index, row.Step), row.Stop) << row.Index << " by " << row.Step;
    }
}

TEST(ScrollTest, ShowCursorKeepsTheHeadingAboveInView) {
    struct Row {
        int32_t Cells;
        int32_t Cursor;
        std::vector<int32_t> Headings;
        int32_t Top;
        int32_t After;
    };
    const std::vector<Row> rows = {
        {1, 5, {4}, 5, 4},    // the heading above comes into view
        {1, 5, {}, 5, 5},     // nothing to do
        {1, 5, {4}, 4, 4},    //
        {1, 3, {}, 5, 3},     // above the view: up to it
        {1, 20, {}, 0, 11},   // below it (10 lines shown): it becomes the last line shown
        {1, 14, {13}, 5, 5},  // the last line shown
        {1, 15, {}, 5, 6},    // one line below
        {2, 9, {8}, 0, 0},    // with two cells a heading has no say; line 4 is in view
        {2, 30, {}, 0, 6},    // line 15
        {1, -1, {}, 7, 7},    // no cursor
    };
    for (const Row& row : rows) {
        Node list(1, NodeKind::List);
        Fill(list, 100, 10, row.Cells);
        list.Cursor = row.Cursor;
        list.HeadingRows = RowSet(row.Headings);
        list.SetScrollTop(row.Top);
        Scroll::ShowCursor(list);
        EXPECT_EQ(list.ScrollTop(), row.After) << "cursor " << row.Cursor << " at " << row.Top;
    }
}

TEST(ScrollTest, CursorInSightPicksAStopOnTheNearestLineShown) {
    struct Row {
        int32_t Cells;
        int32_t Rows;
        int32_t Cursor;
        int32_t Top;
        std::vector<int32_t> Headings;
        std::optional<int32_t> Sight;
    };
    const std::vector<Row> rows = {
        {1, 100, 3, 20, {}, 20},                     // above the view: the first line shown
        {1, 100, 50, 20, {}, 29},                    // below it: the last line shown
        {1, 100, 25, 20, {}, std::nullopt},          // in sight
        {1, 100, 3, 20, {20}, 19},                   // a heading on the target: on toward the cursor
        {1, 100, 50, 20, {29, 28}, 30},              // toward the cursor is downward here
        {2, 100, 3, 10, {}, 21},                     // the cursor's cell on the first line shown
        {2, 100, 90, 10, {}, 38},                    // its cell on the last line shown
        {2, 37, 90, 10, {}, 36},                     // lowered to the last row
        {1, 100, 3, 20, Range(0, 20), 21},           // no stop toward the cursor: away from it
        {1, 25, 3, 20, Range(0, 24), std::nullopt},  // no stop at all
        {1, 100, 25, 20, {25}, 24},                  // the cursor on a heading moves off it
    };
    for (const Row& row : rows) {
        Node list(1, NodeKind::List);
        Fill(list, row.Rows, 10, row.Cells);
        list.ScrollTotal = kMax;  // only the lines shown count here
        list.Cursor = row.Cursor;
        list.HeadingRows = RowSet(row.Headings);
        list.SetScrollTop(row.Top);
        EXPECT_EQ(Scroll::CursorInSight(list), row.Sight) << "cursor " << row.Cursor << " at " << row.Top;
    }
    Node none(1, NodeKind::List);
    Fill(none, 100, 10);
    EXPECT_EQ(Scroll::CursorInSight(none), std::nullopt) << "no cursor";
    none.Cursor = 50;
    none.ScrollShown = 0;
    EXPECT_EQ(Scroll::CursorInSight(none), std::nullopt) << "nothing shown";
}

TEST(ScrollTest, RowsAndCellsUnderThePointerLeaveTheBarOut) {
    // Content box 208 wide at 14, 24 (padding 4); 24 pixel lines; 200 rows in two cells a line.
    Node list(1, NodeKind::List);
    list.Rect = LayoutRect{10, 20, 216, 108};
    list.Padding = Insets{4, 4, 4, 4};
    list.Rows = 200;
    list.RowCells = 2;
    list.ScrollShown = 4;
    list.ScrollTotal = 100;
    list.HeadingRows = RowSet({7});
    list.SetScrollTop(2);
    struct Probe {
        int64_t X;
        int64_t Y;
        std::optional<int32_t> Row;
        int32_t XInCell;
    };
    const std::vector<Probe> probes = {
        {14 + 99, 24, 4, 99},                  // base 200 beside the bar: cell 0
        {14 + 100, 24, 5, 0},                  // cell 1
        {14 + 207, 24 + 23, 5, 107},           // the bar's pixels count as the last cell
        {14 + 500, 24 + 48, 9, 400},           // the x is held to the last cell
        {14 + 100, 24 + 24, std::nullopt, 0},  // row 7 is a heading
        {14 - 30, 24 + 48, 8, -30},            // left of the content: cell 0
        {14, 23, std::nullopt, 0},             // above the content box
        {14, 24 + 100, std::nullopt, 0},       // below it
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(Scroll::RowAt(list, p.X, p.Y), p.Row) << p.X << ", " << p.Y;
        EXPECT_EQ(Scroll::XInCell(list, p.X), p.XInCell) << p.X;
    }
    // Without the bar the whole content width is shared: cells start at 0 and 104.
    list.ScrollTotal = 4;
    list.SetScrollTop(0);
    EXPECT_EQ(Scroll::RowAt(list, 14 + 103, 24), 0);
    EXPECT_EQ(Scroll::RowAt(list, 14 + 104, 24), 1);
    EXPECT_EQ(Scroll::XInCell(list, 14 + 110), 6);
    list.Rows = 1;
    EXPECT_EQ(Scroll::RowAt(list, 14 + 104, 24), std::nullopt) << "past the last row";
    list.Rect.reset();
    EXPECT_EQ(Scroll::RowAt(list, 14, 24), std::nullopt) << "not laid out";

    // Extreme figures neither overflow nor wrap around.
    Node wide(2, NodeKind::List);
    wide.Rect = LayoutRect{kMin, kMin, kMax, kMax};
    wide.Rows = kMax;
    wide.RowCells = kMax;
    EXPECT_EQ(Scroll::RowAt(wide, kMax, kMin), kMax - 1);
    EXPECT_EQ(Scroll::XInCell(wide, kMax), kMax);
    EXPECT_EQ(Scroll::XInCell(wide, kMin), 0);
}

}  // namespace
}  // namespace qw
