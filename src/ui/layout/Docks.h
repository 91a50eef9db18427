#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/layout/Docked.h"
#include "ui/layout/LayoutRect.h"
#include "ui/layout/Stacked.h"

namespace qw {

// A cell of the screen's 3 x 3 zones: column and row, each 0..2.
struct DockCell {
    int32_t Column = 1;
    int32_t Row = 1;

    bool operator==(const DockCell&) const = default;
};

// What Docks::Place answers: one rectangle and one hidden flag per panel, in the order given, and
// the room each zone takes from the screen's border.
struct DockPlacement {
    std::vector<LayoutRect> Rects;
    std::vector<bool> Hidden;
    std::array<int32_t, 9> Rooms{};  // by the zone's index in Docks::Names

    // The room of a zone name; 0 for a name that is not a zone.
    int32_t Room(std::string_view zone) const;
};

// The geometry that places whole panels on the game screen: the nine zones, docking along the four
// edges, columns in the zones that shrink and then hide panels when crowded, named free-standing
// columns and boxes beside another rectangle. Pure functions of their arguments; the tables never
// change. Called on the script thread.
class Docks {
public:
    static constexpr int32_t Margin = 8;  // between a zone column (or an aligned box) and its area's border
    static constexpr int32_t Gap = 4;     // between the panels of a zone column
    static constexpr std::string_view Top = "top";
    static constexpr std::string_view Over = "over";
    // Index = column + 3 * row.
    static constexpr std::array<std::string_view, 9> Names{
        "top_left", "top", "top_right", "left", "center", "right", "bottom_left", "bottom", "bottom_right"};
    // Also the order in which edges are docked.
    static constexpr std::array<std::string_view, 4> Edges{"top", "bottom", "left", "right"};
    static constexpr std::array<std::string_view, 7> Sides{"top",  "bottom",      "left",        "right",
                                                           "over", "inside_left", "inside_right"};
    static constexpr std::array<std::string_view, 2> LineUps{"center", "start"};
    static constexpr std::array<std::string_view, 3> ColumnAligns{"left", "center", "right"};

    // The position of a name in one of the tables above (exact, case-sensitive), or none.
    static std::optional<std::size_t> IndexOf(std::span<const std::string_view> table, std::string_view name);

    // The cell of a zone name; a name that is not a zone (an empty one included) is the centre.
    static DockCell Cell(std::string_view zone);
    // The zone of the screen's thirds in which the rectangle's centre lies.
    static std::string_view ZoneOf(const LayoutRect& rect, int32_t screenWidth, int32_t screenHeight);
    // The top-left corner of a box of the given size in the named zone of the whole screen.
    static LayoutPoint Align(std::string_view zone, int32_t width, int32_t height, int32_t screenWidth,
                             int32_t screenHeight);
    // A box placed on `side` of the target ("over" and unknown sides centre it on the target, or put
    // it at the target's corner with `start`); with `flip`, a box that does not fit on its side goes
    // to the opposite side when it fits there. The answer is kept on the screen.
    static LayoutRect Beside(const LayoutRect& target, int32_t width, int32_t height, std::string_view side,
                             bool flip, bool start, int32_t screenWidth, int32_t screenHeight);
    // One rectangle per member, in the order given: each column name's members stack downward from
    // the column's corner, newest first.
    static std::vector<LayoutRect> Stack(std::span<const Stacked> members);
    // Docks the panels along the edges in order, then lays out each zone's column in what is left.
    static DockPlacement Place(std::span<const Docked> docked, int32_t screenWidth, int32_t screenHeight);
};

}  // namespace qw
