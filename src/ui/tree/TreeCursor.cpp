// The cursor of a list: stepping it by lines, cells and pages, wrapping it around the ends, moving
// a carried row within its span, and the toggles of a row. Sums of rows are 64-bit and held in the
// list's rows (or the carried row's span) before they are used, so no script-given number can wrap.
#include <algorithm>

#include "ui/tree/ComponentTree.h"
#include "ui/tree/Focus.h"
#include "ui/tree/Scroll.h"

namespace qw {

namespace {

// Moves a list's cursor by lines, cells, pages or a carried row, and answers where it stands at
// its edges. The step methods work out a 64-bit target, let Scroll::StopFrom look for a row to
// stop on, and hand the result to MoveCursor, which sends the change and carries the toggle cursor
// along. StepLine, StepCell and StepToggle answer false when they can't move, leaving the caller
// to choose what follows. The wrap methods restart from the opposite end.
int32_t SignOf(int64_t value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// A step of rows as the 32-bit step of a stop search.
int32_t StepOf(int64_t rows) {
    return LayoutRect::Saturate(rows);
}

// The number of toggles of a row; a row without toggles counts 0.
int32_t TogglesOf(const Node& list, int32_t row) {
    return list.ToggleRows.Find(row).value_or(0);
}

}  // namespace

bool ComponentTree::StepLine(Node& list, int32_t step) {
    if (list.Rows == 0) {
        return false;
    }
    const int64_t cells = list.RowCells;
    // A list without a cursor counts from row 0.
    const int64_t from = std::max(0, list.Cursor);
    const int64_t line = step + from / cells;
    if (line < 0 || line >= list.RowLines()) {
        return false;
    }
    const int64_t by = step * cells;
    // A short last line is met at its last row. With 10 rows in lines of 4, a step down from row 7
    // aims at 11 and starts the search at 9.
    const std::optional<int32_t> row = Scroll::StopFrom(list, std::min<int64_t>(list.Rows - 1, from + by), StepOf(by));
    if (!row) {
        return false;
    }
    MoveCursor(list, *row, true);
    return true;
}

bool ComponentTree::StepCell(Node& list, int32_t step) {
    // With one cell per line there is nothing to step to sideways.
    if (list.RowCells == 1 || list.Cursor < 0) {
        return false;
    }
    // The search isn't bound to the line: in lines of 4, a step right from row 3 starts at row 4,
    // the next line. AtSide tells the two cases apart.
    const std::optional<int32_t> row = Scroll::StopFrom(list, int64_t{list.Cursor} + step, step);
    if (row) {
        MoveCursor(list, *row, true);
    }
    return row.has_value();
}

void ComponentTree::WrapLine(Node& list, int32_t step) {
    const int64_t cells = list.RowCells;
    const int64_t column = std::max(0, list.Cursor) % cells;
    // Keeps the column while changing ends. With 10 rows in 3 lines of 4, going up from row 3
    // gives 3 + 2 * 4 = 11, held to row 9; going down from row 9 starts at row 1.
    const int64_t start =
        step <= 0 ? std::min<int64_t>(column + (int64_t{list.RowLines()} - 1) * cells, int64_t{list.Rows} - 1) : column;
    std::optional<int32_t> row = Scroll::StopFrom(list, start, StepOf(step * cells));
    // When the column offers no stop, the rows are tried one by one from the same start.
    if (!row) {
        row = Scroll::StopFrom(list, start, step);
    }
    if (row) {
        MoveCursor(list, *row, true);
    }
}

void ComponentTree::WrapCell(Node& list, int32_t step) {
    const int64_t start = step < 1 ? int64_t{list.Rows} - 1 : 0;
    if (const std::optional<int32_t> row = Scroll::StopFrom(list, start, step)) {
        MoveCursor(list, *row, true);
    }
}

void ComponentTree::StepCursor(Node& list, int64_t rows) {
    if (list.Rows == 0 || rows == 0) {
        return;
    }
    // Without a cursor the step itself is the target, so 5 aims at row 5 and -3 is held at row 0.
    // With 10 rows and the cursor on 7, a step of 5 ends at row 9.
    const int64_t target =
        std::clamp<int64_t>(list.Cursor < 0 ? rows : int64_t{list.Cursor} + rows, 0, int64_t{list.Rows} - 1);
    const int32_t sign = SignOf(rows);
    std::optional<int32_t> row = Scroll::StopFrom(list, target, sign);
    // If nothing further on can be stopped at, the search turns back towards the start. It may
    // come back to the present row, which MoveCursor passes over silently.
    if (!row) {
        row = Scroll::StopFrom(list, target, -sign);
    }
    if (row) {
        MoveCursor(list, *row, true);
    }
}

void ComponentTree::StepCarried(Node& list, int64_t rows) {
    const int64_t from = std::max(0, list.Cursor);
    const int64_t lo = list.MoveSpan ? list.MoveSpan->first : 0;
    const int64_t hi = list.MoveSpan ? list.MoveSpan->second : int64_t{list.Rows} - 1;
    // With a span of 2 to 6 and the cursor on 5, a step of 3 is held at 6.
    const int64_t to = std::max(lo, std::min(hi, from + rows));
    if (to != from) {
        const std::optional<int32_t> row = Scroll::StopFrom(list, to, SignOf(rows));
        // StopFrom knows nothing of the span, so its answer is checked again; a stop outside it
        // would carry the row out of its allowed range.
        if (row && *row >= lo && *row <= hi && *row != from) {
            MoveCursor(list, *row, true);
            return;
        }
    }
    Cue("buzzer");
}

void ComponentTree::MoveCursor(Node& list, int32_t row, bool cue) {
    if (row == list.Cursor) {
        return;
    }
    // Set before the toggle is adjusted, since SetToggle sends list.Cursor with its event.
    list.Cursor = row;
    Scroll::ShowCursor(list);
    Event(list.Id, "change", RubyRef(row));
    if (list.ToggleCursor >= 0) {
        // Keeps the toggle position across rows as far as the new row allows: from toggle 2, a row
        // with two toggles gives 1, and a row with none gives -1, the row itself.
        SetToggle(list, std::min(TogglesOf(list, row) - 1, list.ToggleCursor));
    }
    if (cue) {
        Cue("cursor");
    }
}

bool ComponentTree::StepToggle(Node& list, int32_t step) {
    if (list.Cursor < 0) {
        return false;
    }
    const int32_t toggles = TogglesOf(list, list.Cursor);
    if (toggles <= 0) {
        return false;
    }
    const int64_t t = int64_t{list.ToggleCursor} + step;
    // With three toggles the positions run from -1 to 2. Stepping past either end answers false
    // and doesn't wrap.
    if (t >= toggles || t < -1) {
        return false;
    }
    SetToggle(list, static_cast<int32_t>(t));
    Cue("cursor");
    return true;
}

void ComponentTree::SetToggle(Node& list, int32_t toggle) {
    const int32_t t = std::max(-1, toggle);
    if (t == list.ToggleCursor) {
        return;
    }
    list.ToggleCursor = t;
    Event(RubyRef(RubyArray::Of({RubyRef(list.Id), RubyRef("toggle_cursor"), RubyRef(list.Cursor), RubyRef(t)})));
}

// The component named by the list's UpTo, given only while it can hold the focus and is enabled;
// otherwise null.
Node* ComponentTree::SteeringField(Node& list) {
    if (!list.UpTo) {
        return nullptr;
    }
    Node* const field = Find(*list.UpTo);
    return field != nullptr && Focus::CanHold(*field) && Focus::Enabled(*field) ? field : nullptr;
}

bool ComponentTree::AtSide(const Node& list, int32_t step) {
    if (list.Cursor < 0) {
        return true;
    }
    const std::optional<int32_t> row = Scroll::StopFrom(list, int64_t{list.Cursor} + step, step);
    if (!row) {
        return true;
    }
    return *row / list.RowCells != list.Cursor / list.RowCells;
}

bool ComponentTree::Beside(const Node& from, const Node& to, int32_t step) {
    if (!from.Rect || !to.Rect) {
        return true;
    }
    const LayoutRect& a = *from.Rect;
    const LayoutRect& b = *to.Rect;
    // The far edges are summed in 64 bits, so a large position plus a size can't overflow.
    const int64_t aLeft = a.X, aRight = int64_t{a.X} + a.Width, aTop = a.Y, aBottom = int64_t{a.Y} + a.Height;
    const int64_t bLeft = b.X, bRight = int64_t{b.X} + b.Width, bTop = b.Y, bBottom = int64_t{b.Y} + b.Height;
    const bool side = step <= 0 ? bRight <= aLeft : bLeft >= aRight;
    // Edges that touch sideways still count as beside, but the two must truly overlap in height:
    // one starting exactly at the other's bottom doesn't.
    return side && bTop < aBottom && aTop < bBottom;
}

}  // namespace qw
