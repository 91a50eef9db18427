/*
 * Checks the geometry of docked panels against rectangles worked out by hand, mostly on a 640 by
 * 480 screen. Docks::Place lets edge panels cut the screen down, then lines up zone panels in what
 * is left, with 8 pixels to the borders and 4 between panels, and answers in the order of its
 * input. Room tells how much a zone takes from its border. Align and Beside place a single
 * rectangle, Stack builds named columns, and LayoutModel::OnScreen brings a rectangle onto the
 * screen.
 */
#include "ui/layout/Docks.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ui/layout/LayoutModel.h"

namespace qw {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

Docked InZone(std::string zone, int32_t width, int32_t height, int32_t order = 0) {
    Docked d;
    d.Zone = std::move(zone);
    d.Order = order;
    d.Rect = LayoutRect{0, 0, width, height};
    return d;
}

// Only the thickness counts, which is the height at top and bottom and the width at left and
// right. The other side is stretched to the free area.
Docked OnEdge(std::string edge, int32_t width, int32_t height) {
    Docked d;
    d.Edge = std::move(edge);
    d.Rect = LayoutRect{0, 0, width, height};
    return d;
}

// The flags are compared with DockPlacement::Hidden, so all false means that every panel is shown.
std::vector<bool> Shown(std::size_t n) {
    return std::vector<bool>(n, false);
}

TEST(Docks, PlaceOfNoPanelsGivesEmptyResultsAndNoRoom) {
    const DockPlacement p = Docks::Place({}, 640, 480);
    EXPECT_TRUE(p.Rects.empty());
    EXPECT_TRUE(p.Hidden.empty());
    for (std::string_view zone : Docks::Names) {
        EXPECT_EQ(p.Room(zone), 0) << zone;
    }
}

TEST(Docks, EdgeAndZonePanelsOnTheSmallScreen) {
    const std::vector<Docked> docked{OnEdge("top", 10, 40), InZone("center", 200, 100),
                                     InZone("bottom_right", 150, 50)};
    const DockPlacement p = Docks::Place(docked, 640, 480);
    // The top edge leaves 440 pixels below y 40, so the centre panel sits at 40 + (440 - 100) / 2
    // = 210. The corner panel keeps 8 pixels to both borders: 640 - 8 - 150 = 482 and 480 - 8 - 50
    // = 422.
    EXPECT_EQ(p.Rects, (std::vector<LayoutRect>{{0, 0, 640, 40}, {220, 210, 200, 100}, {482, 422, 150, 50}}));
    EXPECT_EQ(p.Hidden, Shown(3));
    EXPECT_EQ(p.Room("top"), 40);
    EXPECT_EQ(p.Room("center"), 0);
    EXPECT_EQ(p.Room("bottom_right"), 58);
}

TEST(Docks, EdgesTakeTheirThicknessInOrderAndTheRestIsTheZonesArea) {
    // Listed out of the edges' order: top, bottom, left, right are docked in that order.
    const std::vector<Docked> docked{OnEdge("right", 50, 1), OnEdge("left", 100, 1), OnEdge("bottom", 1, 30),
                                     OnEdge("top", 1, 20)};
    const DockPlacement p = Docks::Place(docked, 640, 480);
    // Top and bottom take the full width first, so left and right get the remaining 480 - 20 - 30
    // = 430 in height.
    EXPECT_EQ(p.Rects, (std::vector<LayoutRect>{{590, 20, 50, 430}, {0, 20, 100, 430}, {0, 450, 640, 30},
                                                {0, 0, 640, 20}}));
    // The rooms of empty zones are what the edges took from each border.
    const std::vector<std::pair<std::string_view, int32_t>> rooms{
        {"top_left", 20},   {"top", 20},     {"top_right", 20},    {"left", 100},        {"center", 0},
        {"right", 50},      {"bottom_left", 30}, {"bottom", 30}, {"bottom_right", 30}};
    for (const auto& [zone, room] : rooms) {
        EXPECT_EQ(p.Room(zone), room) << zone;
    }
}

TEST(Docks, AnEdgeTallerThanTheScreenTakesItAllAndLeavesAnEmptyArea) {
    const std::vector<Docked> docked{OnEdge("top", 10, 900), OnEdge("bottom", 10, 30), InZone("center", 20, 20),
                                     OnEdge("left", 70, 10)};
    const DockPlacement p = Docks::Place(docked, 640, 480);
    // The 900 is cut to 480 and nothing is left, so bottom and left get height 0 at y 480. The
    // centre panel can't fit; it is hidden and keeps the rectangle it came with.
    EXPECT_EQ(p.Rects[0], (LayoutRect{0, 0, 640, 480}));
    EXPECT_EQ(p.Rects[1], (LayoutRect{0, 480, 640, 0}));
    EXPECT_EQ(p.Rects[3], (LayoutRect{0, 480, 70, 0}));
    EXPECT_TRUE(p.Hidden[2]);
    EXPECT_EQ(p.Rects[2], (LayoutRect{0, 0, 20, 20}));
}

TEST(Docks, ACrowdedColumnShrinksWhatGivesRoomThenHidesFromTheEnd) {
    std::vector<Docked> docked{InZone("left", 100, 100), InZone("left", 100, 100), InZone("left", 100, 100)};
    docked[0].GivesRoom = true;
    docked[0].LeastHeight = 50;
    docked[2].GivesRoom = true;
    docked[2].LeastHeight = 30;
    docked[2].Rect.X = 77;
    // Room 200 - 16 = 184: 100 + 100 + 100 + 8 does not fit, 50 + 100 + 30 + 8 = 188 neither, and
    // without the last 50 + 100 + 4 does. The hidden panel keeps its shrunk size and its position.
    const DockPlacement p = Docks::Place(docked, 640, 200);
    EXPECT_EQ(p.Hidden, (std::vector<bool>{false, false, true}));
    // The shown panels take 50 + 4 + 100 = 154 pixels, centred in 200 from y 23, so the second
    // starts at 23 + 50 + 4 = 77. The X of 77 on the hidden one is its own from above.
    EXPECT_EQ(p.Rects, (std::vector<LayoutRect>{{8, 23, 100, 50}, {8, 77, 100, 100}, {77, 0, 100, 30}}));
    EXPECT_EQ(p.Room("left"), 108);

    // A column that fits is never shrunk.
    const DockPlacement roomy = Docks::Place(docked, 640, 480);
    EXPECT_EQ(roomy.Hidden, Shown(3));
    EXPECT_EQ(roomy.Rects[0].Height, 100);
}

TEST(Docks, TheBottomRowWalksUpwardSoTheFirstPanelIsLowest) {
    const std::vector<Docked> docked{InZone("bottom", 100, 60, 1), InZone("bottom", 80, 50, 0),
                                     InZone("top", 100, 60, 1), InZone("top", 80, 50, 0)};
    const DockPlacement p = Docks::Place(docked, 640, 480);
    // Order 0 comes first, at 480 - 8 - 50 = 422, and the next goes 4 pixels above it: 422 - 4 -
    // 60 = 358. The top column runs down from 8 instead.
    EXPECT_EQ(p.Rects[1], (LayoutRect{280, 422, 80, 50}));
    EXPECT_EQ(p.Rects[0], (LayoutRect{270, 358, 100, 60}));
    EXPECT_EQ(p.Rects[3], (LayoutRect{280, 8, 80, 50}));
    EXPECT_EQ(p.Rects[2], (LayoutRect{270, 62, 100, 60}));
    EXPECT_EQ(p.Room("bottom"), 122);
    EXPECT_EQ(p.Room("top"), 122);
}

TEST(Docks, PanelsSortByOrderLoadOrderAndOpenedAndEqualKeysKeepTheirListOrder) {
    struct Keys {
        int32_t order, load;
        int64_t opened;
    };
    // The lowest Order comes first, then the lowest LoadOrder, then the lowest Opened. Panels 3
    // and 4 are equal in all three, so sorting must not swap them.
    const std::vector<Keys> keys{{1, 0, 0}, {0, 5, 0}, {0, 2, 9}, {0, 2, 3}, {0, 2, 3}, {-1, 9, 9}};
    std::vector<Docked> docked;
    for (const Keys& k : keys) {
        Docked d = InZone("top_left", 10, 10, k.order);
        d.LoadOrder = k.load;
        d.Opened = k.opened;
        docked.push_back(d);
    }
    const DockPlacement p = Docks::Place(docked, 640, 480);
    // Expected order: 5, 3, 4, 2, 1, 0, each 14 pixels below the one before.
    const std::vector<int> order{5, 3, 4, 2, 1, 0};
    for (std::size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(p.Rects[order[k]].Y, 8 + 14 * static_cast<int32_t>(k)) << "panel " << order[k];
        EXPECT_EQ(p.Rects[order[k]].X, 8);
    }
}

TEST(Docks, TheTopColumnPushesTheOtherTopZonesDown) {
    const std::vector<Docked> docked{InZone("top", 100, 30), InZone("top_left", 50, 20),
                                     InZone("top_right", 50, 20)};
    const DockPlacement p = Docks::Place(docked, 640, 480);
    // The top column ends at 8 + 30 = 38, so both corner zones start 4 pixels below it at 42 and
    // reach to 62.
    EXPECT_EQ(p.Rects, (std::vector<LayoutRect>{{270, 8, 100, 30}, {8, 42, 50, 20}, {582, 42, 50, 20}}));
    EXPECT_EQ(p.Room("top"), 38);
    EXPECT_EQ(p.Room("top_left"), 62);
    EXPECT_EQ(p.Room("top_right"), 62);
    // Without a top column an empty top-row zone's room is the free area's top.
    const std::vector<Docked> alone{InZone("top_left", 50, 20)};
    EXPECT_EQ(Docks::Place(alone, 640, 480).Room("top_right"), 0);
}

TEST(Docks, UnknownEdgesAndZonesKeepTheZeroRectangle) {
    std::vector<Docked> docked{InZone("middle", 10, 10), OnEdge("Top", 10, 10), InZone("center", 10, 10)};
    docked[1].Zone = "center";  // an edge, even an unknown one, takes the panel out of its zone
    docked[0].Rect.X = 5;
    const DockPlacement p = Docks::Place(docked, 640, 480);
    // An unknown name is no error: the panel isn't hidden, and even the X of 5 it came with is
    // gone. The third panel sits alone in the exact centre, so the second did not join its column.
    EXPECT_EQ(p.Rects[0], LayoutRect{});
    EXPECT_EQ(p.Rects[1], LayoutRect{});
    EXPECT_EQ(p.Rects[2], (LayoutRect{315, 235, 10, 10}));
    EXPECT_EQ(p.Hidden, Shown(3));
}

TEST(Docks, ExtremeSizesStayWithinThirtyTwoBits) {
    std::vector<Docked> docked{OnEdge("left", kMax, kMax), InZone("bottom_right", kMax, kMax),
                               InZone("top", kMin, kMin), InZone("center", kMax, kMin)};
    docked[1].GivesRoom = true;
    docked[1].LeastHeight = kMin;
    // Sums such as kMax + kMax pass 32 bits here, so positions can't be added up in plain int32_t.
    const DockPlacement p = Docks::Place(docked, kMax, kMax);
    EXPECT_EQ(p.Rects[0], (LayoutRect{0, 0, kMax, kMax}));
    for (const LayoutRect& r : Docks::Stack(std::vector<Stacked>{
             {ColumnPlace{"a", kMax, kMax, kMax, "left"}, 0, {0, 0, kMax, kMax}},
             {ColumnPlace{"a", kMin, kMax, kMax, "right"}, 0, {0, 0, kMax, kMax}}})) {
        EXPECT_LE(r.Width, kMax);
    }
    // The size is cut to the screen, after which 0, 0 is the only position left.
    const LayoutRect beside = Docks::Beside({kMax, kMax, kMax, kMax}, kMax, kMax, "bottom", true, false, 640, 480);
    EXPECT_EQ(beside, (LayoutRect{0, 0, 640, 480}));
}

TEST(Docks, CellsOfNamesAndOfUnknownNames) {
    for (std::size_t i = 0; i < Docks::Names.size(); ++i) {
        // Names run row by row, three to a row: index 5 is column 2, row 1. Unknown names below
        // get the middle cell.
        EXPECT_EQ(Docks::Cell(Docks::Names[i]), (DockCell{static_cast<int32_t>(i % 3), static_cast<int32_t>(i / 3)}));
    }
    for (std::string_view unknown : {"", "Top", "middle", "top "}) {
        EXPECT_EQ(Docks::Cell(unknown), (DockCell{1, 1})) << unknown;
    }
}

TEST(Docks, ZoneOfTakesTheThirdOfTheCentreWithStrictBounds) {
    const std::vector<std::pair<LayoutRect, std::string_view>> cases{
        {{0, 0, 10, 10}, "top_left"},        {{190, 0, 20, 10}, "top"},  // centre x 200 = 600 / 3
        {{189, 0, 20, 10}, "top_left"},      {{390, 0, 20, 10}, "top_right"},
        {{389, 0, 20, 10}, "top"},           {{0, 150, 10, 100}, "left"},  // centre y 200
        {{500, 350, 20, 100}, "bottom_right"}, {{-500, -500, 10, 10}, "top_left"},
        {{250, 150, 100, 100}, "center"}};
    for (const auto& [rect, zone] : cases) {
        // The thirds of 600 begin at 200 and 400, and a centre right on a bound belongs to the
        // later third: 190 + 10 = 200 is top, while 199 is top_left. A centre off the screen falls
        // in the nearest zone.
        EXPECT_EQ(Docks::ZoneOf(rect, 600, 600), zone) << rect;
    }
}

TEST(Docks, AlignKeepsTheMarginFromTheBorders) {
    EXPECT_EQ(Docks::Align("top_left", 100, 50, 640, 480), (LayoutPoint{8, 8}));
    EXPECT_EQ(Docks::Align("center", 100, 50, 640, 480), (LayoutPoint{270, 215}));
    EXPECT_EQ(Docks::Align("bottom_right", 100, 50, 640, 480), (LayoutPoint{532, 422}));
    // An unknown name is treated as the centre, and halves are cut off: (640 - 101) / 2 = 269.
    EXPECT_EQ(Docks::Align("nowhere", 101, 51, 640, 480), (LayoutPoint{269, 214}));
}

TEST(Docks, BesideEachSideWithAndWithoutFlip) {
    const LayoutRect target{100, 100, 200, 100};
    struct Case {
        LayoutRect target;
        std::string_view side;
        bool flip, start;
        LayoutRect want;
    };
    // Without start the panel is centred along the target, 100 + (200 - 100) / 2 = 150; with it
    // the panel begins at the target's own edge. The unknown side sideways acts as over. The
    // inside sides take the target's height and are no wider than the target, so 100 becomes 60 on
    // the narrow one.
    const std::vector<Case> cases{
        {target, "over", false, false, {150, 125, 100, 50}},
        {target, "over", false, true, {100, 100, 100, 50}},
        {target, "sideways", true, false, {150, 125, 100, 50}},
        {target, "top", false, false, {150, 50, 100, 50}},
        {target, "bottom", false, true, {100, 200, 100, 50}},
        {target, "left", false, false, {0, 125, 100, 50}},
        {target, "right", false, false, {300, 125, 100, 50}},
        {target, "inside_left", false, false, {100, 100, 100, 100}},
        {target, "inside_right", false, false, {200, 100, 100, 100}},
        {{100, 100, 60, 100}, "inside_right", false, false, {100, 100, 60, 100}},
        // Too close to the top: flipped below; without flip moved on screen.
        {{100, 20, 200, 100}, "top", true, false, {150, 120, 100, 50}},
        {{100, 20, 200, 100}, "top", false, false, {150, 0, 100, 50}},
        // Too close to the right: flipped left.
        {{500, 100, 100, 100}, "right", true, false, {400, 125, 100, 50}},
        // Neither side fits: the side asked for is kept, then moved on screen.
        {{0, 0, 640, 480}, "bottom", true, false, {270, 430, 100, 50}},
        // "over" has no opposite.
        {{600, 460, 40, 20}, "over", true, false, {540, 430, 100, 50}},
    };
    for (const Case& c : cases) {
        // For the first flip, 20 - 50 = -30 is off the screen, so the panel goes below at 20 + 100
        // = 120. Beside the full-screen target neither side fits, and y 480 is pulled back to 480
        // - 50 = 430.
        EXPECT_EQ(Docks::Beside(c.target, 100, 50, c.side, c.flip, c.start, 640, 480), c.want)
            << c.side << " flip " << c.flip << " start " << c.start << " of " << c.target;
    }
}

TEST(Docks, StackGroupsByNameNewestFirstWithEachMembersOwnAlignAndGap) {
    const ColumnPlace a{"a", 100, 10, 5, "left"};
    const ColumnPlace a_center{"a", 300, 999, 20, "center"};
    const ColumnPlace b{"b", 600, 50, 2, "right"};
    const std::vector<Stacked> members{
        {a, 1, {7, 7, 40, 30}},         // third in "a"
        {b, 5, {0, 0, 60, 10}},         // first in "b"
        {a_center, 3, {0, 0, 40, 20}},  // first in "a": its own Y starts the column
        {a, 2, {0, 0, 40, 10}},         // second in "a"
        {b, 5, {0, 0, 60, 10}},         // equal Opened: after the earlier one
    };
    // The X of a column is the left border, the middle or the right border by each member's align:
    // 300 - 40 / 2 = 280 and 600 - 60 = 540. Members' own positions, such as 7, 7, are ignored,
    // and results keep the list order.
    const std::vector<LayoutRect> rects = Docks::Stack(members);
    // "a": 999 + 20 + the centred member's gap 20 = 1039, then + 10 + 5 = 1054.
    EXPECT_EQ(rects, (std::vector<LayoutRect>{{100, 1054, 40, 30},
                                              {540, 50, 60, 10},
                                              {280, 999, 40, 20},
                                              {100, 1039, 40, 10},
                                              {540, 62, 60, 10}}));
}

TEST(Docks, StackOfNothingIsEmpty) {
    EXPECT_TRUE(Docks::Stack({}).empty());
}

TEST(Docks, TablesAnswerExactNamesOnly) {
    EXPECT_EQ(Docks::IndexOf(Docks::Sides, "inside_right"), 6u);
    EXPECT_EQ(Docks::IndexOf(Docks::Sides, "Over"), std::nullopt);
    EXPECT_EQ(Docks::IndexOf(Docks::LineUps, "start"), 1u);
    EXPECT_EQ(Docks::IndexOf(Docks::ColumnAligns, "center"), 1u);
    EXPECT_EQ(Docks::IndexOf(Docks::Edges, "left"), 2u);
}

TEST(LayoutModelOnScreen, CutsToTheScreenAndMovesOntoIt) {
    const std::vector<std::pair<LayoutRect, LayoutRect>> cases{
        {{10, 20, 100, 50}, {10, 20, 100, 50}},   {{-10, -20, 100, 50}, {0, 0, 100, 50}},
        {{600, 450, 100, 50}, {540, 430, 100, 50}}, {{50, 50, 2000, 2000}, {0, 0, 640, 480}},
        {{kMax, kMin, kMax, kMax}, {0, 0, 640, 480}}, {{kMin, kMax, 10, 10}, {0, 470, 10, 10}},
    };
    for (const auto& [given, want] : cases) {
        // The size has to be cut before the move: 2000 becomes 640 and fits at 0, while a move
        // alone would put it at 640 - 2000 = -1360.
        EXPECT_EQ(LayoutModel::OnScreen(given, 640, 480), want) << given;
    }
}

}  // namespace
}  // namespace qw
