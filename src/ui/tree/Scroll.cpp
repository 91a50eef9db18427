/*
 * Turns a node's scroll numbers into positions on screen and back: which top is allowed, where the
 * thumb sits, which row a point hits and where the cursor belongs after a scroll. Tops are written
 * through To, which clamps first, so callers may ask for targets past either end. Thumb and
 * TopForThumb are inverses over the same Track, and RowAt and XInCell share CellOf, so both split
 * a line at the same pixels. Nothing is kept between calls; the results depend on ScrollShown and
 * ScrollTotal being set already.
 */
#include "ui/tree/Scroll.h"

#include <algorithm>
#include <cmath>

namespace qw {

namespace {

int64_t CellsOf(const Node& list) {
    // A count below 1 is read as one cell, so the divisions and remainders by it below never meet
    // zero.
    return list.RowCells < 1 ? 1 : list.RowCells;
}

// The box the rows lie in.
LayoutRect ContentOf(const Node& node) {
    return node.Room().Inside(node.Rect.value_or(LayoutRect{}));
}

// A rounded double brought into a range that the 64-bit sums below cannot leave.
int64_t Bounded(double value) {
    constexpr double most = 4.0e18;
    // Casting NaN or an out-of-range double to an integer is undefined, so the test is written to
    // fail for NaN too. NaN comes out as the low bound, which Clamp then turns into 0.
    if (!(value > -most)) {  // also NaN
        return value > 0 ? static_cast<int64_t>(most) : -static_cast<int64_t>(most);
    }
    return value < most ? static_cast<int64_t>(value) : static_cast<int64_t>(most);
}

}  // namespace

// The cell of a multi-cell line that an x falls in, and where that cell starts from the left of
// the content box. The bar takes its pixels from the cells while the list overflows.
struct Scroll::Cell {
    int64_t Index = 0;
    int64_t Start = 0;
};

Scroll::Cell Scroll::CellOf(const Node& list, int64_t x) {
    Cell cell;
    const int64_t cells = CellsOf(list);
    if (cells <= 1) {
        return cell;
    }
    const LayoutRect content = ContentOf(list);
    // With a content width of 100 and the bar showing, 92 pixels are shared out. For three cells,
    // 40 pixels along gives 3 * 40 / 92 = cell 1, which starts at 92 * 1 / 3 = 30.
    const int64_t base = int64_t{content.Width} - (list.Overflows() ? BarWidth : 0);
    if (base <= 0) {
        return cell;
    }
    const int64_t along = x - content.X;
    // Points right of the cells, the bar's pixels included, count as the last cell; points left of
    // them stay in cell 0.
    if (along >= base) {
        cell.Index = cells - 1;
    } else if (along > 0) {
        cell.Index = cells * along / base;  // both below 2^32: no overflow
    }
    cell.Start = base * cell.Index / cells;
    return cell;
}

int32_t Scroll::Clamp(const Node& node, int64_t top) {
    const int64_t most = std::max<int64_t>(0, int64_t{node.ScrollTotal} - node.ScrollShown);
    return LayoutRect::Saturate(std::clamp<int64_t>(top, 0, most));
}

bool Scroll::To(Node& node, int64_t top) {
    const int32_t clamped = Clamp(node, top);
    if (clamped == node.ScrollTop()) {
        return false;
    }
    node.SetScrollTop(clamped);
    return true;
}

LayoutRect Scroll::Track(const Node& node) {
    const LayoutRect rect = node.Rect.value_or(LayoutRect{});
    if (node.Kind == NodeKind::List) {
        return rect;
    }
    const LayoutRect content = node.Room().Inside(rect);
    return LayoutRect{rect.X, content.Y, rect.Width, content.Height};
}

bool Scroll::OnBar(const Node& node, int64_t x, int64_t y) {
    if (!node.Overflows()) {
        return false;
    }
    const LayoutRect track = Track(node);
    // The first test matters when the track is narrower than the bar: without it, pixels left of
    // the node would count.
    return x >= track.X && x >= track.Right() - BarWidth && x < track.Right() && y >= track.Y &&
           y < track.Bottom();
}

Scroll::ThumbPlace Scroll::Thumb(const Node& node) {
    const LayoutRect track = Track(node);
    const int64_t height = track.Height;
    const int64_t total = node.ScrollTotal;
    // The thumb's share of the track equals the shown share of the whole, but is at least
    // LeastThumb and at most the track. A track of 100 with 20 of 200 shown gives a length of 10;
    // at top 90 of a range of 180 it sits (100 - 10) * 90 / 180 = 45 below the track's start.
    const int64_t length = std::min<int64_t>(
        std::max<int64_t>(node.ScrollShown * height / (total > 0 ? total : 1), LeastThumb), height);
    const int64_t range = total - node.ScrollShown;
    if (range <= 0) {
        return ThumbPlace{track.Y, LayoutRect::Saturate(length)};
    }
    const int64_t moved = std::min<int64_t>(range, std::max(node.ScrollTop(), 0));
    return ThumbPlace{LayoutRect::Saturate(track.Y + (height - length) * moved / range),
                      LayoutRect::Saturate(length)};
}

int32_t Scroll::TopForThumb(const Node& node, int64_t thumbTop) {
    const LayoutRect track = Track(node);
    const int64_t room = int64_t{track.Height} - Thumb(node).Length;
    if (room <= 0) {
        return 0;
    }
    const double range = static_cast<double>(int64_t{node.ScrollTotal} - node.ScrollShown);
    // The reverse of Thumb: 45 pixels down a room of 90 with a range of 180 gives top 90. Doubles
    // keep a far-off pixel from overflowing the product.
    const double top = static_cast<double>(thumbTop - track.Y) * range / static_cast<double>(room);
    return Clamp(node, Bounded(std::round(top)));  // halves away from zero
}

std::optional<int32_t> Scroll::StopFrom(const Node& list, int64_t index, int32_t step) {
    for (int64_t row = index; row >= 0 && row < list.Rows; row += step) {
        if (!list.HeadingRows.Contains(row)) {
            return static_cast<int32_t>(row);
        }
        if (step == 0) {
            break;
        }
    }
    return std::nullopt;
}

void Scroll::ShowCursor(Node& list) {
    if (list.Cursor < 0) {
        return;
    }
    const int64_t cells = CellsOf(list);
    const int64_t own = list.Cursor / cells;
    // A heading just above the cursor of a one-cell list stays in view with it.
    const int64_t line = cells == 1 && list.HeadingRows.Contains(int64_t{list.Cursor} - 1) ? own - 1 : own;
    const int64_t top = list.ScrollTop();
    if (line < top) {
        To(list, line);
    } else if (list.ScrollShown > 0 && own >= top + list.ScrollShown) {
        To(list, own - list.ScrollShown + 1);
    }
}

std::optional<int32_t> Scroll::CursorInSight(const Node& list) {
    if (list.Cursor < 0 || list.ScrollShown <= 0) {
        return std::nullopt;
    }
    const int64_t cells = CellsOf(list);
    const int64_t first = list.ScrollTop();
    const int64_t last = first + list.ScrollShown - 1;
    const int64_t line = std::clamp<int64_t>(list.Cursor / cells, first, last);
    const int64_t target = std::min<int64_t>(line * cells + list.Cursor % cells, int64_t{list.Rows} - 1);
    const int32_t toward = target < list.Cursor ? 1 : -1;
    std::optional<int32_t> stop = StopFrom(list, target, toward);
    if (!stop) {
        stop = StopFrom(list, target, -toward);
    }
    if (!stop || *stop == list.Cursor) {
        return std::nullopt;
    }
    return stop;
}

std::optional<int32_t> Scroll::RowAt(const Node& list, int64_t x, int64_t y) {
    if (!list.Rect) {
        return std::nullopt;
    }
    const LayoutRect content = ContentOf(list);
    // Checked before the division, which rounds toward zero and would put a point just above the
    // content on the first line.
    if (y < content.Y || y >= content.Bottom()) {
        return std::nullopt;
    }
    const int64_t rowHeight = list.RowHeight < 1 ? 1 : list.RowHeight;
    const int64_t line = list.ScrollTop() + (y - content.Y) / rowHeight;
    const int64_t index = CellOf(list, x).Index + CellsOf(list) * line;
    if (index < 0 || index >= list.Rows || list.HeadingRows.Contains(index)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(index);
}

int32_t Scroll::XInCell(const Node& list, int64_t x) {
    return LayoutRect::Saturate(x - ContentOf(list).X - CellOf(list, x).Start);
}

}  // namespace qw
