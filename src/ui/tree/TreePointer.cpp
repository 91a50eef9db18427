// The tree's pointer: what lies under it, hover and hovered rows, presses and releases of the left
// button with clicks, row choices, sliders, ratings and scroll bars, the wheel, the right button's
// context menus (and the pad's way to them, holding Confirm), and tooltips.
//
// A point given to a component's own geometry is first moved by the component's shift (the Offsets
// of it and its ancestors), so it meets the Rect that layout stored.
#include <algorithm>
#include <cmath>
#include <optional>

#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Focus.h"
#include "ui/tree/Hit.h"
#include "ui/tree/HitTest.h"
#include "ui/tree/Scroll.h"

namespace qw {

namespace {

// Alt belongs to moving and resizing boxes while it is held.
constexpr int32_t kLeftAlt = 164;
// The wheel scrolls a list by rows and anything else by pixels.
constexpr int64_t kWheelPixels = 24;

Node* ParentOf(const Node& node) {
    return node.Parent.lock().get();
}

std::optional<LayoutPoint> PointOf(const std::optional<ScreenPoint>& point) {
    return point ? std::optional<LayoutPoint>(LayoutPoint{point->x, point->y}) : std::nullopt;
}

// A screen point in a component's own geometry, 64-bit so that no shift wraps it.
int64_t LocalX(const Node& node, LayoutPoint point) {
    return int64_t{point.X} - HitTest::ShiftOf(node).X;
}

int64_t LocalY(const Node& node, LayoutPoint point) {
    return int64_t{point.Y} - HitTest::ShiftOf(node).Y;
}

std::optional<int32_t> RowUnder(const Node& list, LayoutPoint point) {
    return Scroll::RowAt(list, LocalX(list, point), LocalY(list, point));
}

}  // namespace

// ---- one tick ----

void ComponentTree::FollowPointer() {
    const std::optional<LayoutPoint> point = PointOf(input_->Pointer());
    // Both values are optional, so the pointer coming in or going out counts as a move as well.
    const bool moved = point != lastPointer_;
    lastPointer_ = point;

    // Dragging a thumb takes the whole tick: no hover, press, wheel or tooltip is followed
    // meanwhile. If the scrolled component is gone, the drag is dropped and the tick goes on as
    // usual.
    if (thumb_ && Get(thumb_->Bar) != nullptr) {
        FollowThumb(point);
        return;
    }
    thumb_.reset();
    if (Node* const slider = Get(slid_)) {
        FollowSlide(*slider, point);
        return;
    }

    const bool altHeld = input_->KeyDown(kLeftAlt);
    std::optional<Hit> hit;
    if (point) {
        TopFirstInto(topFirst_);
        hit = HitTest::At(std::span<Node* const>(topFirst_), point->X, point->Y);
    }
    // The hit root is held for the tick: a close below may remove it, and its nodes stay readable.
    const std::shared_ptr<Node> heldRoot = hit ? hit->Root->shared_from_this() : nullptr;
    // Reported from the bare hit, so it also names a root that is blocked or under a held Alt.
    // Hover and clicks use `target`, which is empty in those cases.
    SetOver(hit ? std::optional<int32_t>(hit->Root->Id) : std::nullopt);

    std::optional<Hit> target;
    if (hit && !altHeld && !Blocked(*hit->Root)) {
        target = hit;
    }
    // A step that removed the target's component leaves no target for the steps after it.
    const auto keepTarget = [this, &target]() {
        if (target && !Known(target->Part)) {
            target.reset();
        }
    };
    Node* const node = target ? target->Part : nullptr;
    SetHover(node);
    FollowPreview(node, point);

    Node* hoveredList = nullptr;
    int32_t hoveredRow = -1;
    if (node != nullptr && point && node->Kind == NodeKind::List && node->Acts && !target->OnBar &&
        Focus::Enabled(*node)) {
        if (const std::optional<int32_t> row = RowUnder(*node, *point)) {
            // A carry begins when a pressed row of a Reorder list is dragged to another one.
            // Pressing row 2 and moving to row 3 carries row 2, and since Carry sets Moving, the
            // branch below takes the cursor to row 3 in the same tick.
            if (moved && Get(pressed_) == node && node->Reorder && !node->Moving && pressedRow_ >= 0 &&
                pressedRow_ != *row && input_->LeftDown() && !node->DisabledRows.Contains(pressedRow_)) {
                Carry(*node, pressedRow_);
            }
            if (FollowsPointer(*node) || node->Moving) {
                // A resting pointer leaves the cursor alone; otherwise it would pull it back each
                // time the keys moved it.
                if (moved) {
                    MoveCursor(*node, *row, false);
                }
            } else if (!node->DisabledRows.Contains(*row)) {
                hoveredList = node;
                hoveredRow = *row;
            }
        }
    }
    SetHoverRow(hoveredList, hoveredRow);

    if (altHeld) {
        // Forgetting the press means that letting the button go later, with Alt down or not,
        // clicks nothing.
        pressed_.reset();
        return;
    }
    FollowDrag(point);
    // Press runs before Release, so a click that begins and ends within one tick is still seen as
    // a click.
    if (input_->LeftWentDown() && point) {
        Press(hit ? &*hit : nullptr, target ? &*target : nullptr, *point);
        keepTarget();
    }
    if (input_->LeftWentUp()) {
        Release(target ? &*target : nullptr, point);
        keepTarget();
    }
    if (input_->RightWentDown() && point) {
        RightPress(target ? &*target : nullptr, *point);
        keepTarget();
    }
    if (input_->Notches() != 0 && target) {
        Wheel(*target->Part, input_->Notches());
        keepTarget();
    }
    FollowTip(target ? &*target : nullptr, point, moved);
}

void ComponentTree::Away() {
    SetOver(std::nullopt);
    SetHover(nullptr);
    SetHoverRow(nullptr, -1);
    pressed_.reset();
    thumb_.reset();
    slid_.reset();
    dragFrom_.reset();
    FollowPreview(nullptr, std::nullopt);
    // With no last position kept, the first point after the pointer's return counts as a move. A
    // tooltip shown for the focus is left standing below.
    lastPointer_.reset();
    tipNode_.reset();
    if (tip_ && !tip_->FocusTip) {
        HideTip();
    }
}

// ---- hover ----

void ComponentTree::SetOver(std::optional<int32_t> id) {
    if (id != over_) {
        over_ = id;
        overChanged_ = true;
    }
}

void ComponentTree::SetHover(Node* node) {
    Node* const old = Get(hover_);
    if (old == node) {
        return;
    }
    // The old component is told before the new one, so two are never hovered at once. One that was
    // removed meanwhile gets no event.
    if (old != nullptr) {
        Event(old->Id, "hover", RubyRef(false));
    }
    if (node != nullptr) {
        Event(node->Id, "hover", RubyRef(true));
        hover_ = node->weak_from_this();
    } else {
        hover_.reset();
    }
}

void ComponentTree::SetHoverRow(Node* list, int32_t row) {
    Node* const old = hoverRow_ ? Get(hoverRow_->List) : nullptr;
    if (old == list && (list == nullptr || hoverRow_->Row == row)) {
        return;
    }
    // Only a change of list sends -1 to the old one. Moving within a list sends just the new row,
    // which replaces the former one.
    if (old != nullptr && old != list) {
        Event(old->Id, "hover_row", RubyRef(-1));
    }
    if (list == nullptr) {
        hoverRow_.reset();
        return;
    }
    hoverRow_ = ListRow{list->weak_from_this(), row};
    Event(list->Id, "hover_row", RubyRef(row));
}

// ---- the left button ----

void ComponentTree::Press(const Hit* hit, const Hit* target, LayoutPoint point) {
    pressed_.reset();
    pressedRow_ = -1;
    rest_ = -1;  // no tooltip until the pointer moves
    HideTip();
    // A press that closes a root is used up by it: what lies under the pointer is neither focused
    // nor clicked.
    if (Node* const closing = ClosesOutside(hit)) {
        CloseOutside(*closing);
        return;
    }
    if (target == nullptr) {
        // Something was hit that takes no press (Alt held, or a root under a modal one).
        if (hit != nullptr) {
            return;
        }
        // A press on nothing at all ends typing, but leaves a focus that types no text where it
        // is.
        if (Node* const focus = Get(focus_); focus != nullptr && focus->TypesText()) {
            Blur(true);
        }
        return;
    }
    Node& root = *target->Root;
    Node& n = *target->Part;
    if (root.OpenedAt == ticks_) {
        return;
    }
    // The root is raised before the checks below, so even a press answered by the buzzer brings it
    // forward.
    Raise(root);
    Rank(root);
    if ((root.HeldUnder && Pressable(n)) || !Focus::Enabled(n)) {
        Cue("buzzer");
        return;
    }
    if (target->OnBar) {
        PressBar(n, LocalY(n, point));
        return;
    }
    Node* const f = n.Focusable() ? &n : Focus::StepperAround(n);
    // When the pressed part cannot take the focus, typing elsewhere ends. If the focus is then not
    // in this root, the root's last focused part gets it back.
    if (f == nullptr || !TryFocus(f, false)) {
        if (Node* const focus = Get(focus_); focus != nullptr && focus->TypesText() && focus != &n) {
            Blur(true);
        }
        Node* const focus = Get(focus_);
        if (focus == nullptr || Focus::RootOf(*focus) != &root) {
            if (Node* const last = Get(root.LastFocus); Known(last)) {
                TryFocus(last, false);
            }
        }
    }
    // A slider without cells jumps to the pointer at once and is dragged from there. pressed_
    // stays empty, so its release is not a click. A slider with cells waits for the release.
    if (n.Kind == NodeKind::Slider && n.Cells == 0 && n.Acts) {
        slid_ = n.weak_from_this();
        SlideTo(n, ValueAt(n, LocalX(n, point)));
        return;
    }
    PressDrag(n, point);
    pressed_ = n.weak_from_this();
    pressedTwice_ = input_->DoubleClicked();
    if (n.Kind == NodeKind::List && n.Acts) {
        if (const std::optional<int32_t> row = RowUnder(n, point)) {
            pressedRow_ = *row;
            // Must be read before MoveCursor, which puts the cursor on the pressed row and would
            // make the comparison hold for every press.
            pressedOnCursor_ = *row == n.Cursor || n.ClickPicks;
            MoveCursor(n, *row, false);
        }
    }
}

Node* ComponentTree::ClosesOutside(const Hit* hit) {
    TopFirstInto(topFirst_);
    for (Node* const root : topFirst_) {
        // The search from the top ends at the root that was hit, or at one that Above places under
        // it, so only roots higher up close by a press outside them. With no hit, all roots are
        // candidates.
        if (hit != nullptr && (root == hit->Root || Above(*hit->Root, *root))) {
            return nullptr;
        }
        if (root->CloseOutside && root->OpenedAt != ticks_) {
            return root;
        }
    }
    return nullptr;
}

void ComponentTree::CloseOutside(Node& root) {
    // Done here rather than through Close, because Close lets a given reason override the guard.
    // Here a guarding root is only told and stays open.
    if (root.GuardsCancel) {
        Event(root.Id, "cancel", RubyRef("outside"));
        return;
    }
    Event(root.Id, "close", RubyRef("outside"));
    Cue("cancel");
    Remove(root);
}

void ComponentTree::Release(const Hit* target, const std::optional<LayoutPoint>& point) {
    Node* const w = Get(pressed_);
    pressed_.reset();
    // Read before the flag is cleared. It marks the second click of a double click whose first one
    // chose a list row, so that the component now under the pointer is not clicked too.
    const bool twice = pressedTwice_ && clickSubmitted_;
    clickSubmitted_ = false;
    if (ReleaseDrag(point) || w == nullptr) {
        return;
    }
    // Checked before the target, so a carried row is put down even if the button is let go outside
    // the list.
    if (w->Kind == NodeKind::List && w->Moving) {
        w->Moving = false;
        Event(w->Id, "drop", RubyRef(w->Cursor));
        Cue("ok");
        return;
    }
    if (target == nullptr || target->Part != w || !point) {
        return;  // a press released elsewhere does nothing
    }
    const int64_t x = LocalX(*w, *point);
    switch (w->Kind) {
        case NodeKind::Slider:
            if (w->Acts) {
                if (const std::optional<int32_t> cell = CellAt(*w, x)) {
                    // A second click on the chosen star clears the rating.
                    SlideTo(*w, *cell == w->Number ? Fit(*w, w->NumberMin.value_or(0)) : *cell);
                }
                return;
            }
            break;
        case NodeKind::NumericField:
            if (const int32_t arrow = ArrowAt(*w, x); arrow != 0) {
                StepNumeric(*w, arrow);
            }
            return;
        case NodeKind::List: {
            const int32_t row = pressedRow_;
            if (row < 0) {
                return;
            }
            // The row comes from the press, and the release must lie on the same one. Sliding to
            // another row before letting go chooses nothing.
            const bool sameRow = RowUnder(*w, *point) == row;
            const std::optional<int32_t> box = w->BoxEnds.Find(row);
            // A release left of the row's box end submits at once, without the cursor having been
            // on the row beforehand.
            const bool onBox = sameRow && box && Scroll::XInCell(*w, x) < *box;
            if (!onBox) {
                if (w->ToggleRows.Find(row) && sameRow) {
                    Event(RubyRef(RubyArray::Of(
                        {RubyRef(w->Id), RubyRef("row_click"), RubyRef(row), RubyRef(pressedOnCursor_)})));
                    return;
                }
                // On an ordinary row the first click only moves the cursor there, and the next one
                // submits. With ClickPicks, pressedOnCursor_ is true from the start and one click
                // is enough.
                if (!(pressedOnCursor_ && sameRow)) {
                    return;
                }
            }
            SubmitOnce(*w, row);
            return;
        }
        default:
            break;
    }
    if (!twice) {
        Click(*w);
    }
}

void ComponentTree::SubmitOnce(Node& list, int32_t row) {
    if (pressedTwice_ && lastSubmit_ && Get(lastSubmit_->List) == &list && lastSubmit_->Row == row) {
        // Clearing the memory lets a third quick click choose the row again.
        lastSubmit_.reset();  // the second click of a double click chooses nothing again
        return;
    }
    Submit(list, row);
    clickSubmitted_ = true;
}

void ComponentTree::Carry(Node& list, int32_t row) {
    list.Moving = true;
    Event(list.Id, "carry", RubyRef(row));
}

// ---- sliders, ratings, numeric arrows and scroll bars ----

int32_t ComponentTree::ArrowAt(const Node& field, int64_t x) {
    if (field.Typing || field.NumberArrows <= 0 || !field.Rect) {
        return 0;
    }
    const LayoutRect& rect = *field.Rect;
    // With X = 100, Width = 80 and NumberArrows = 16, x below 116 steps down and x from 164 on
    // steps up. In a field too narrow for both arrows the left one wins.
    if (x < int64_t{rect.X} + field.NumberArrows) {
        return -1;
    }
    if (x >= int64_t{rect.X} + rect.Width - field.NumberArrows) {
        return 1;
    }
    return 0;
}

int32_t ComponentTree::ValueAt(const Node& slider, int64_t x) {
    if (!slider.Rect) {
        return slider.Number;
    }
    const LayoutRect& rect = *slider.Rect;
    const auto [start, end] = slider.Track;
    // The track is the width less its two ends, and at least 1, so the division below never meets
    // zero. For X = 10, Width = 120 and ends of 10 each, it is 100 wide.
    int64_t width = int64_t{rect.Width} - start - end;
    if (width <= 0) {
        width = 1;
    }
    const double f = std::clamp(static_cast<double>(x - rect.X - start) / static_cast<double>(width), 0.0, 1.0);
    const int64_t lo = slider.NumberMin.value_or(0);
    // Without a maximum the range is empty, and every point gives the minimum.
    const int64_t hi = slider.NumberMax.value_or(static_cast<int32_t>(lo));
    // Both ends are 32-bit, so the value lies between them and rounds (halves away from zero) into 64 bits.
    const double value = static_cast<double>(lo) + static_cast<double>(hi - lo) * f;
    // With a track of 100 from x = 20 and a range of 0 to 10, x = 45 gives f = 0.25 and value 2.5,
    // which rounds to 3 before Fit.
    return Fit(slider, static_cast<int64_t>(std::round(value)));
}

std::optional<int32_t> ComponentTree::CellAt(const Node& rating, int64_t x) {
    if (rating.Cells <= 0 || !rating.Rect) {
        return std::nullopt;
    }
    const int64_t c = x - rating.Rect->X - rating.Track.first;
    // Tested before dividing, because integer division rounds towards zero and would count points
    // just left of the track as cell 1.
    if (c < 0) {
        return std::nullopt;
    }
    // Cells count from 1. With cells 20 wide, a point 41 into the track gives 41 / 20 + 1 = 3.
    const int64_t cell = c / rating.Cells + 1;
    if (cell > rating.NumberMax.value_or(0)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(cell);
}

void ComponentTree::FollowPreview(Node* node, const std::optional<LayoutPoint>& point) {
    Node* rating = nullptr;
    if (node != nullptr && node->Kind == NodeKind::Slider && node->Cells > 0 && node->Acts &&
        Focus::Enabled(*node)) {
        rating = node;
    }
    std::optional<int32_t> cell;
    if (rating != nullptr && point) {
        cell = CellAt(*rating, LocalX(*rating, *point));
    }
    Node* const old = preview_ ? Get(preview_->Rating) : nullptr;
    // Nothing is sent while the same cell stays under the pointer. A rating hovered beside its
    // cells keeps an empty cell, which is told once as nil.
    if (old == rating && (rating == nullptr || preview_->Cell == cell)) {
        return;
    }
    if (old != nullptr && old != rating) {
        Event(old->Id, "preview", RubyNil::Value());
    }
    if (rating == nullptr) {
        preview_.reset();
        return;
    }
    Event(rating->Id, "preview", cell ? RubyRef(*cell) : RubyNil::Value());
    preview_ = Preview{rating->weak_from_this(), cell};
}

void ComponentTree::PressBar(Node& node, int64_t y) {
    const Scroll::ThumbPlace thumb = Scroll::Thumb(node);
    // For a thumb at 40 with length 20, y = 39 pages up and y = 60 pages down. y = 50 grabs it
    // with a Grab of 10, which keeps the thumb from jumping to the pointer.
    if (y < thumb.Top) {
        Page(node, -1);
    } else if (y >= int64_t{thumb.Top} + thumb.Length) {
        Page(node, 1);
    } else {
        thumb_ = Thumb{node.weak_from_this(), static_cast<int32_t>(y - thumb.Top)};
    }
}

void ComponentTree::FollowThumb(const std::optional<LayoutPoint>& point) {
    // FollowPointer has just checked that the component still exists, so the pointer is not null
    // here.
    Node* const node = Get(thumb_->Bar);
    if (!input_->LeftDown()) {
        thumb_.reset();
        return;
    }
    // Without a point the scroll position holds, but the drag goes on until the button is up.
    if (point) {
        const int32_t top = Scroll::TopForThumb(*node, LocalY(*node, *point) - thumb_->Grab);
        Scrolled(*node, Scroll::To(*node, top));
    }
}

void ComponentTree::FollowSlide(Node& slider, const std::optional<LayoutPoint>& point) {
    // A slider that becomes disabled during the drag is let go as well, and keeps its last value.
    if (!input_->LeftDown() || !Focus::Enabled(slider)) {
        slid_.reset();
        return;
    }
    if (point) {
        SlideTo(slider, ValueAt(slider, LocalX(slider, *point)));
    }
}

// ---- the wheel ----

void ComponentTree::Wheel(Node& node, int32_t notches) {
    if (node.Kind == NodeKind::NumericField && !node.Typing && Focus::Enabled(node)) {
        // One step per tick, however many notches came: only their sign counts.
        StepNumeric(node, notches > 0 ? 1 : -1);
        return;
    }
    // One walk up: each enabled component is asked first whether it wants the wheel told, then
    // whether it has something to scroll.
    for (Node* at = &node; at != nullptr; at = ParentOf(*at)) {
        if (!Focus::Enabled(*at)) {
            continue;
        }
        if (at->WheelTold) {
            Event(at->Id, "wheel", RubyRef(notches));
            return;
        }
        if (at->Overflows()) {
            const int64_t by = at->Kind == NodeKind::List ? 1 : kWheelPixels;
            // Positive notches scroll up. Two notches take a pixel position of 100 to 52, and a
            // list at row 100 to row 98.
            Scrolled(*at, Scroll::To(*at, int64_t{at->ScrollTop()} - int64_t{notches} * by));
            return;
        }
    }
}

// ---- context menus ----

Node* ComponentTree::ContextPart(Node& node) {
    for (Node* at = &node; at != nullptr; at = ParentOf(*at)) {
        if (at->ContextMenu) {
            // The nearest part with a menu decides. If it is hidden or disabled the answer is
            // null, and no menu further up is tried.
            return Focus::Shown(*at) && Focus::Enabled(*at) ? at : nullptr;
        }
    }
    return nullptr;
}

// Unlike ContextPart, this ignores whether the part is enabled, which lets RightPress sound the
// buzzer for a disabled part instead of treating the click as a cancel.
bool ComponentTree::InContextPart(const Node& node) {
    for (const Node* at = &node; at != nullptr; at = ParentOf(*at)) {
        if (at->ContextMenu) {
            return true;
        }
    }
    return false;
}

void ComponentTree::RightPress(const Hit* target, LayoutPoint point) {
    HideTip();
    if (target == nullptr) {
        RightCancel();
        return;
    }
    Node& root = *target->Root;
    Node& node = *target->Part;
    std::optional<int32_t> row;
    if (node.Kind == NodeKind::List) {
        row = RowUnder(node, point);
    }
    const bool openedNow = root.OpenedAt == ticks_;
    if (!openedNow && InContextPart(node) &&
        (!Focus::Enabled(node) || (row && node.DisabledRows.Contains(*row)))) {
        Cue("buzzer");
        return;
    }
    Node* const part = openedNow ? nullptr : ContextPart(node);
    if (part == nullptr) {
        RightCancel();
        return;
    }
    // The root, focus and cursor are settled before the event goes out, so by then the list's
    // cursor has been sent to the clicked row.
    Raise(root);
    Rank(root);
    if (Node* const f = node.Focusable() ? &node : Focus::StepperAround(node)) {
        TryFocus(f, false);
    }
    if (row) {
        MoveCursor(node, *row, false);
    }
    Event(RubyRef(
        RubyArray::Of({RubyRef(part->Id), RubyRef("context"), RubyRef(point.X), RubyRef(point.Y)})));
}

// A narrower Cancel: it works in layer roots only, ends no drag and never falls back to blurring.
// Typing is ended first, then a carry, then one step back is tried, and closing the root comes
// last.
void ComponentTree::RightCancel() {
    Node* const focus = Get(focus_);
    Node* root = focus != nullptr ? Focus::RootOf(*focus) : nullptr;
    if (focus == nullptr) {
        // The first closable root of those a modal root does not block, from the top.
        for (auto at = roots_.rbegin(); at != roots_.rend(); ++at) {
            Node* const one = at->get();
            if (!one->Visible() || one->Crowded) {
                continue;
            }
            if (one->Closable) {
                root = one;
                break;
            }
            if (one->Modal) {
                break;
            }
        }
    }
    if (root == nullptr || !root->Layer || root->OpenedAt == ticks_ || Blocked(*root)) {
        return;
    }
    if (focus != nullptr && focus->TypesNow()) {
        StopTyping(*focus);
        return;
    }
    if (focus != nullptr && focus->Moving) {
        focus->Moving = false;
        Event(focus->Id, "uncarry");
        Cue("cancel");
        return;
    }
    if (focus == nullptr || !CancelStep(*focus)) {
        if (root->Closable) {
            Close(*root, std::nullopt);
        }
        return;
    }
    Cue("cancel");
}

// True means the Confirm button is taken care of and ConfirmKeys must not act on it. On a part
// with a context menu the press is held back, since only its length tells a Confirm from a menu.
bool ComponentTree::HoldsConfirm(const UiButtons& buttons) {
    Node* const focus = Get(focus_);
    if (!heldConfirm_) {
        if (focus == nullptr || !input_->PadPressed(buttons, UiButton::Confirm) || !Focus::RootOf(*focus)->Layer ||
            ContextPart(*focus) == nullptr ||
            (focus->Kind == NodeKind::List && focus->DisabledRows.Contains(focus->Cursor))) {
            return false;
        }
        heldConfirm_ = HeldConfirm{focus->weak_from_this(), 0};
        return true;
    }
    const HeldConfirm held = *heldConfirm_;
    // Cleared before anything is called, so a finished hold leaves no state behind. Only the
    // branch that goes on waiting stores it again.
    heldConfirm_.reset();
    Node* const node = Get(held.Held);
    // If the focus moved or vanished during the hold, the press is dropped without confirming
    // anything.
    if (node == nullptr || node != focus) {
        return true;
    }
    if (!buttons.Pressed(UiButton::Confirm)) {
        Confirm(*node);  // let go early: an ordinary Confirm
        return true;
    }
    // With ContextHoldTicks at 3, the press stores 0, the next two ticks store 1 and 2, and the
    // third tick after the press opens the menu.
    if (held.Ticks + 1 < ContextHoldTicks) {
        heldConfirm_ = HeldConfirm{held.Held, held.Ticks + 1};
        return true;
    }
    if (Node* const part = ContextPart(*node)) {
        OpenContext(*part, *node);
    }
    return true;
}

void ComponentTree::OpenContext(Node& part, Node& focus) {
    const bool list = focus.Kind == NodeKind::List;
    if (list && focus.DisabledRows.Contains(focus.Cursor)) {
        Cue("buzzer");
        return;
    }
    if (!focus.Rect) {
        return;
    }
    const LayoutRect& rect = *focus.Rect;
    int64_t y = int64_t{rect.Y} + rect.Height;
    if (list && focus.Cursor >= 0) {
        // Under the cursor's row when that lies higher than the list's bottom.
        const LayoutRect view = focus.Room().Inside(rect);
        const int64_t line = focus.Cursor / std::max(1, focus.RowCells);
        const int64_t rowBottom = int64_t{view.Y} + int64_t{focus.RowHeight} * (line - focus.ScrollTop() + 1);
        y = std::min(y, rowBottom);
    }
    const LayoutPoint shift = HitTest::ShiftOf(focus);
    // The Rect is in the component's own geometry, so the shift is added back to give a screen
    // point, as RightPress sends. The sum is made in 64 bits and saturated.
    Event(RubyRef(RubyArray::Of({RubyRef(part.Id), RubyRef("context"),
                                 RubyRef(LayoutRect::Saturate(int64_t{rect.X} + shift.X)),
                                 RubyRef(LayoutRect::Saturate(y + shift.Y))})));
}

bool ComponentTree::FollowsPointer(Node& list) {
    // A list that leaves this unset follows the pointer, except inside a layer window, where the
    // pointer just marks a hovered row.
    return list.FollowPointer.value_or(!InLayerWindow(list));
}

// ---- tooltips ----

void ComponentTree::FollowTip(const Hit* target, const std::optional<LayoutPoint>& point, bool moved) {
    Node* owner = nullptr;
    if (target != nullptr) {
        // The nearest ancestor with a tooltip owns it, so moving between parts of one owner is no
        // change of owner, though the move itself restarts the wait.
        for (Node* at = target->Part; at != nullptr; at = ParentOf(*at)) {
            if (at->Tooltip) {
                owner = at;
                break;
            }
        }
    }
    if (moved || owner != Get(tipNode_)) {
        tipNode_ = owner != nullptr ? owner->weak_from_this() : NodeRef();
        rest_ = 0;
        HideTip();
        return;
    }
    if (owner == nullptr || rest_ < 0 || !point) {
        return;
    }
    // The count stops once the tip shows, so a pointer resting for ever never wraps it.
    if (rest_ >= TooltipFrames) {
        return;
    }
    // With TooltipFrames at 3, a move sets rest_ to 0 and the third tick of rest shows the tip.
    // rest_ then stands at 3, and the check above stops the count.
    if (rest_++ == TooltipFrames - 1) {
        tip_ = Tip{owner->Id, point->X, point->Y, false};
        tipChanged_ = true;
    }
}

void ComponentTree::ShowFocusTip(Node& node) {
    if (!node.Tooltip || !node.Rect) {
        return;
    }
    const LayoutPoint shift = HitTest::ShiftOf(node);
    const LayoutRect& rect = *node.Rect;
    // Shown at once, without a wait, at the component's lower left corner. The last value marks it
    // as the focus's tip, which Away leaves alone and HideFocusTip removes.
    tip_ = Tip{node.Id, LayoutRect::Saturate(int64_t{rect.X} + shift.X),
               LayoutRect::Saturate(int64_t{rect.Y} + rect.Height + shift.Y), true};
    tipChanged_ = true;
}

void ComponentTree::HideFocusTip() {
    if (tip_ && tip_->FocusTip) {
        HideTip();
    }
}

void ComponentTree::HideTip() {
    // The change is flagged only if a tip was showing, so the many calls made while none is up
    // report nothing.
    if (tip_) {
        tip_.reset();
        tipChanged_ = true;
    }
}

}  // namespace qw
