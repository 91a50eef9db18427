#pragma once

#include <cstdint>
#include <optional>

#include "ui/layout/LayoutRect.h"
#include "ui/tree/Node.h"

namespace qw {

// The scroll geometry of lists and scrolling components: keeping the top in range, the bar's
// track and thumb, rows under the pointer and the cursor row in view. A list's top counts lines
// of RowHeight pixels, a scrolling component's top pixels; flow layout writes ScrollShown and
// ScrollTotal. Allocates nothing. Script thread only.
class Scroll {
public:
    static constexpr int32_t BarWidth = 8;  // the rightmost pixels of the track while it overflows
    static constexpr int32_t LeastThumb = 8;

    struct ThumbPlace {
        int32_t Top = 0;
        int32_t Length = 0;

        bool operator==(const ThumbPlace&) const = default;
    };

    // The top kept between 0 and ScrollTotal - ScrollShown (0 when that is below 0).
    static int32_t Clamp(const Node& node, int64_t top);
    // Scrolls to the clamped top; a change marks the root dirty and answers true.
    static bool To(Node& node, int64_t top);

    // The rectangle the bar runs along: a list's whole Rect, else the Rect's left and width with
    // the top and height of its content box.
    static LayoutRect Track(const Node& node);
    static bool OnBar(const Node& node, int64_t x, int64_t y);
    static ThumbPlace Thumb(const Node& node);
    // The top for the thumb dragged to a pixel of the screen.
    static int32_t TopForThumb(const Node& node, int64_t thumbTop);

    // The first row from the index on, by step, that lies in the list and is no heading.
    static std::optional<int32_t> StopFrom(const Node& list, int64_t index, int32_t step);
    // Scrolls so that the cursor's line (or the heading just above it) is in view.
    static void ShowCursor(Node& list);
    // A stop for the cursor in the lines now shown, when the cursor is out of them.
    static std::optional<int32_t> CursorInSight(const Node& list);
    // The row under a point, or none.
    static std::optional<int32_t> RowAt(const Node& list, int64_t x, int64_t y);
    // A point's x from the left of the cell it falls in.
    static int32_t XInCell(const Node& list, int64_t x);

private:
    struct Cell;
    static Cell CellOf(const Node& list, int64_t x);
};

}  // namespace qw
