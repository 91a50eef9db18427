// The tree's plain keys once the routing has passed them on: Tab, the shoulder buttons with Page Up
// and Page Down, the arrows, and the steppers (selects, numeric fields, sliders, typed numbers). The
// list cursor lives in TreeCursor.cpp. Each picks among the focus queries and tells the scripts by
// events and cues; the scripts switch pages and tabs themselves.
#include <string>

#include "input/InputModel.h"
#include "ui/UiHost.h"
#include "ui/edit/EditModel.h"
#include "ui/edit/NumberRule.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Focus.h"
#include "ui/tree/Scroll.h"

namespace qw {

namespace {

Node* ParentOf(const Node& node) {
    // The pointer owns nothing once the temporary lock is gone; it is good only while something
    // else, such as the tree, keeps the parent alive. A root gives null.
    return node.Parent.lock().get();
}

const Node& RootOf(const Node& node) {
    const Node* at = &node;
    while (const Node* up = ParentOf(*at)) {
        at = up;
    }
    return *at;
}

// -1 for the first button, +1 for the second, else 0.
int32_t Either(bool first, bool second) {
    // When both are down the first wins, so Left with Right reads as Left and Up with Down as Up.
    return first ? -1 : second ? 1 : 0;
}

int32_t Shoulder(const UiButtons& buttons) {
    return Either(buttons.Repeated(UiButton::L), buttons.Repeated(UiButton::R));
}

int32_t TriggeredShoulder(const UiButtons& buttons) {
    return Either(buttons.Triggered(UiButton::L), buttons.Triggered(UiButton::R));
}

// The arrow of a direction went down this tick (not a repeat): Up or Down for v, else Left or Right.
bool ArrowTriggered(const UiButtons& buttons, int32_t v, int32_t h) {
    // The vertical direction outranks the horizontal one when both are given.
    if (v != 0) {
        return buttons.Triggered(v < 0 ? UiButton::Up : UiButton::Down);
    }
    return h != 0 && buttons.Triggered(h < 0 ? UiButton::Left : UiButton::Right);
}

std::string_view UpOrDown(int32_t v) {
    return v < 0 ? "up" : "down";
}

bool IsTabs(const Node& node) {
    return node.Kind == NodeKind::Tabs;
}

}  // namespace

// ---- directions ----

int32_t ComponentTree::PadShoulder(const UiButtons& buttons) {
    // L is looked at first and settles the answer: if it came from the keyboard the result is 0,
    // even when R went down in the same tick.
    if (buttons.Triggered(UiButton::L)) {
        return input_->FromKeyboard(UiButton::L) ? 0 : -1;
    }
    if (buttons.Triggered(UiButton::R)) {
        return input_->FromKeyboard(UiButton::R) ? 0 : 1;
    }
    return 0;
}

int32_t ComponentTree::PadVertical(const UiButtons& buttons) {
    // One keyboard arrow, up or down, silences the pad's vertical direction altogether, so a mix
    // of both devices gives 0.
    if (input_->FromKeyboard(UiButton::Up) || input_->FromKeyboard(UiButton::Down)) {
        return 0;
    }
    return Either(buttons.Repeated(UiButton::Up), buttons.Repeated(UiButton::Down));
}

bool ComponentTree::StepsByTab(const Node& tabs) {
    // An explicit setting on the tabs wins, false included; only an unset one falls back to
    // whether the root is a layer.
    return tabs.TabKey.value_or(RootOf(tabs).Layer);
}

bool ComponentTree::StepsByPad(const Node& tabs) {
    return tabs.PadShoulders.value_or(RootOf(tabs).Layer);
}

// ---- Tab ----

void ComponentTree::TabKeys(Node* root, bool split, bool carrying) {
    // Returning here leaves the key untaken. Past this point Tab is marked taken even when no tabs
    // were stepped and the focus stayed where it was.
    if (carrying || root == nullptr || !input_->WentDown(TabKey) || !root->TakesTab()) {
        return;
    }
    if (split) {
        TabRule(*root);
    } else if (Node* const tabs = Focus::SteppedTabs(*root, StepsByTab)) {
        StepTabs(*tabs, input_->KeyDown(ShiftKey) ? -1 : 1);
    } else {
        MoveTab(*root);
    }
    Taken(TabKey);
}

// Tab in a split root tries its meanings in order: leave a numeric field, step the nearest tabs,
// go back from a text field to where the focus was, or go to the first text field. The first that
// applies ends the call.
void ComponentTree::TabRule(Node& root) {
    Node* f = Get(focus_);
    // A focus under another root counts as none here, so Tab acts on this root only.
    if (f != nullptr && Focus::RootOf(*f) != &root) {
        f = nullptr;
    }
    const bool back = input_->KeyDown(ShiftKey);
    if (f != nullptr && f->Kind == NodeKind::NumericField) {
        MoveFocus(Focus::Tab(root, f, back));
        return;
    }
    if (Node* const tabs = NearestTabs(f != nullptr ? *f : root, StepsByTab)) {
        StepTabs(*tabs, back ? -1 : 1);
        return;
    }
    if (f != nullptr && f->Kind == NodeKind::TextField) {
        Node* const left = Get(tabLeft_);
        // The remembered component may have been removed, moved to another root or disabled since,
        // so each is checked again. It is forgotten before the move, so it serves for one return
        // only.
        if (Known(left) && Focus::RootOf(*left) == &root && Focus::CanHold(*left) && Focus::Enabled(*left)) {
            tabLeft_.reset();
            MoveFocus(left);
            return;
        }
    }
    std::vector<Node*> stops;
    Focus::Collect(root, nullptr, true, stops);
    Node* first = nullptr;
    for (Node* const stop : stops) {
        if (stop->Kind == NodeKind::TextField) {
            first = stop;
            break;
        }
    }
    // Nothing to do without a text field, or when the focus is already on the first one; the
    // remembered component is left as it was.
    if (first == nullptr || first == f) {
        return;
    }
    // Remembered before the focus moves, so that the next Tab in the text field can go back. With
    // no focus an empty reference replaces any earlier one.
    tabLeft_ = f != nullptr ? f->weak_from_this() : NodeRef();
    MoveFocus(first);
}

// Walks up from the starting component, itself included, and takes the first tabs that can be
// stepped right now. Only when no ancestor qualifies does it search from the root, so inner tabs
// win over outer ones.
Node* ComponentTree::NearestTabs(Node& from, const std::function<bool(const Node&)>& steps) {
    for (Node* at = &from; at != nullptr; at = ParentOf(*at)) {
        if (IsTabs(*at) && steps(*at) && Focus::HasTabsToStep(*at) && Focus::Shown(*at) && Focus::KeysReach(*at) &&
            Focus::Enabled(*at)) {
            return at;
        }
    }
    return Focus::SteppedTabs(*Focus::RootOf(from), steps);
}

void ComponentTree::MoveTab(Node& root) {
    Node* focus = Get(focus_);
    if (focus != nullptr && Focus::RootOf(*focus) != &root) {
        focus = nullptr;
    }
    MoveFocus(Focus::Tab(root, focus, input_->KeyDown(ShiftKey)));
}

void ComponentTree::StepTabs(Node& tabs, int32_t step) {
    // Only an event and a cue: the selected tab is not changed here, since the scripts answer the
    // step.
    Event(tabs.Id, "step", RubyRef(step));
    Cue("cursor");
}

// ---- shoulders ----

bool ComponentTree::ShoulderKeys(const UiButtons& buttons, Node* root, bool split, bool shoulders, bool carrying) {
    if (split && shoulders && root != nullptr) {
        // While something is carried, the shoulders act here only with Page Up or Page Down held.
        if (!carrying || input_->KeyDown(PageUpKey) || input_->KeyDown(PageDownKey)) {
            SplitShoulders(*root, buttons);
        }
    }
    Node* const focus = Get(focus_);
    if (focus == nullptr || split || !shoulders || carrying) {
        return false;
    }
    const int32_t s = PadShoulder(buttons);
    if (s == 0) {
        return false;
    }
    Node* const tabs = Focus::SteppedTabs(*Focus::RootOf(*focus), StepsByPad);
    if (tabs == nullptr) {
        return false;
    }
    StepTabs(*tabs, s);
    return true;
}

void ComponentTree::SplitShoulders(Node& root, const UiButtons& buttons) {
    // Page Up and Page Down share the L and R buttons, so the held key tells them apart from other
    // sources of the button. They page with repeats and are settled before any tabs are looked at.
    const int32_t page = buttons.Repeated(UiButton::L) && input_->KeyDown(PageUpKey)     ? -1
                         : buttons.Repeated(UiButton::R) && input_->KeyDown(PageDownKey) ? 1
                                                                                         : 0;
    Node* const focus = Get(focus_);
    Node& r = focus != nullptr ? *focus : root;
    if (page != 0) {
        PageFocused(r, page);
        return;
    }
    const int32_t s = PadShoulder(buttons);
    if (s == 0) {
        // A keyboard L or R (or no shoulder at all): only a component with pages hears it.
        if (const int32_t t = TriggeredShoulder(buttons); t != 0) {
            StepPage(r, t, false);
        }
        return;
    }
    // A pad shoulder goes to the nearest tabs first, then to a component with pages, and last
    // scrolls a page. ShouldersStepTabsOnly on the root cuts off the last two.
    if (Node* const tabs = NearestTabs(r, StepsByPad)) {
        StepTabs(*tabs, s);
        return;
    }
    if (!root.ShouldersStepTabsOnly && !StepPage(r, s, true)) {
        PageFocused(r, s);
    }
}

// Gives back the paging step left for the arrow handling. Without tabs that listen to shoulders
// the step passes through unchanged; when tabs were stepped the answer is 0, so the same press
// does not page as well.
int32_t ComponentTree::Shoulders(Node& focus, int32_t step) {
    if (step == 0) {
        return 0;
    }
    Node* const tabs = Focus::SteppedTabs(*Focus::RootOf(focus), [](const Node& node) { return node.Shoulder; });
    if (tabs == nullptr) {
        return step;
    }
    if (input_->WentDown(PageUpKey)) {
        return -1;
    }
    if (input_->WentDown(PageDownKey)) {
        return 1;
    }
    StepTabs(*tabs, step);
    return 0;
}

// ---- pages ----

bool ComponentTree::StepPage(Node& from, int32_t step, bool pad) {
    // The event goes to the closest shown component with pages, the starting one included. Its
    // last value tells the scripts whether the step came from the pad.
    for (Node* at = &from; at != nullptr; at = ParentOf(*at)) {
        if (at->Pages && Focus::Shown(*at)) {
            Event(RubyRef(RubyArray::Of({RubyRef(at->Id), RubyRef("page"), RubyRef(step), RubyRef(pad)})));
            return true;
        }
    }
    return false;
}

void ComponentTree::PageUnused(Node& focus, const UiButtons& buttons) {
    // Asks for a fresh press rather than a repeat, so holding a shoulder tells the root once.
    if (const int32_t t = TriggeredShoulder(buttons); t != 0) {
        Event(RubyRef(RubyArray::Of({RubyRef(Focus::RootOf(focus)->Id), RubyRef("page"), RubyRef(t),
                                     RubyRef(PadShoulder(buttons) != 0)})));
    }
}

void ComponentTree::PageFocused(Node& from, int32_t step) {
    Node* p = &from;
    // Finds the nearest component that scrolls, starting with the given one. If that one is
    // disabled the press ends here; no outer one is tried.
    while (p != nullptr && !p->Scrolls()) {
        p = ParentOf(*p);
    }
    if (p == nullptr || !Focus::Enabled(*p)) {
        return;
    }
    if (p->Kind != NodeKind::List) {
        Page(*p, step);
        return;
    }
    Node& list = *p;
    // A list marked this way gives its paging to the first shown sibling that scrolls. If there is
    // none, the list pages itself.
    if (list.PagesBeside) {
        if (Node* const parent = ParentOf(list)) {
            for (const std::shared_ptr<Node>& child : parent->Children) {
                if (child.get() != &list && child->Scroll && Focus::Shown(*child)) {
                    Page(*child, step);
                    return;
                }
            }
        }
    }
    if (list.Moving) {
        // While a row is being moved, a page carries it by a view's worth of rows instead of
        // moving the cursor: 10 lines of 2 cells make 20 rows.
        StepCarried(list, int64_t{step} * std::max(1, list.ScrollShown) * list.RowCells);
        return;
    }
    PageList(list, step);
}

void ComponentTree::PageList(Node& list, int32_t step) {
    // A list with its own pages moves neither its top nor its cursor here; the scripts get the
    // step and decide.
    if (list.OwnPages) {
        Event(RubyRef(RubyArray::Of({RubyRef(list.Id), RubyRef("page_step"), RubyRef(step)})));
        return;
    }
    const int64_t lines = int64_t{step} * std::max(1, list.ScrollShown);
    // The view and the cursor move by the same number of lines. Scroll::To is called directly and
    // not through Scrolled, which could first pull the cursor into the new view and so add to the
    // step that StepCursor makes.
    Scroll::To(list, int64_t{list.ScrollTop()} + lines);
    StepCursor(list, lines * list.RowCells);
}

void ComponentTree::Page(Node& node, int32_t step) {
    // Before layout has given a shown size this counts as 1, so a page still moves by something.
    const int64_t n = node.ScrollShown > 0 ? node.ScrollShown : 1;
    Scrolled(node, Scroll::To(node, int64_t{node.ScrollTop()} + step * n));
}

// What must follow a change of top: a list may have its cursor moved to a row in the new view,
// while other components need a new layout because their children shift. Whoever scrolls without
// it must see to this itself.
void ComponentTree::Scrolled(Node& node, bool moved) {
    if (!moved) {
        return;
    }
    if (node.Kind == NodeKind::List) {
        if (const std::optional<int32_t> row = Scroll::CursorInSight(node)) {
            MoveCursor(node, *row, false);
        }
        return;
    }
    relayout_ = true;
}

bool ComponentTree::ScrollBy(Node& node, int64_t pixels) {
    const bool moved = Scroll::To(node, int64_t{node.ScrollTop()} + pixels);
    Scrolled(node, moved);
    return moved;
}

// ---- arrows ----

void ComponentTree::ArrowKeys(Node& focus, const UiButtons& buttons, bool split, bool shoulders, bool carrying) {
    const bool enabled = Focus::Enabled(focus);
    const int32_t v = Either(buttons.Repeated(UiButton::Up), buttons.Repeated(UiButton::Down));
    const int32_t h = Either(buttons.Repeated(UiButton::Left), buttons.Repeated(UiButton::Right));
    // Worked out before anything else, so the shoulders can step tabs even in a tick whose arrows
    // are then used for carrying or jumping.
    const int32_t page = split || !shoulders ? 0 : Shoulders(focus, Shoulder(buttons));
    if (CarryArrows(v, h)) {
        return;
    }
    // Shoulders may have stepped tabs, and the scripts' answer may remove the focus later; the
    // node itself stays alive for this call.
    Node& root = *Focus::RootOf(focus);
    if ((v != 0 || h != 0) && !carrying && root.Layer && JumpHeld(root)) {
        Jump(focus, v, h);
        return;
    }
    // A stepping component takes left and right before its kind is looked at; up and down go on to
    // the switch.
    if (enabled && focus.Steps && h != 0) {
        StepAlong(focus, h);
        return;
    }
    switch (focus.Kind) {
    case NodeKind::Select:
        if (enabled && h != 0) {
            Event(focus.Id, "step", RubyRef(h));
            Cue("cursor");
            return;
        }
        break;
    case NodeKind::List:
        // A carried row takes up and down, or a page if the list pages by shoulders. Left and
        // right still go on to ListArrows, which is told about the carrying so that the focus
        // stays.
        if (carrying && enabled) {
            if (v != 0) {
                StepCarried(focus, int64_t{v} * focus.RowCells);
                return;
            }
            if (page != 0 && focus.ShoulderPages) {
                StepCarried(focus, int64_t{page} * std::max(1, focus.ScrollShown) * focus.RowCells);
                return;
            }
        }
        if (enabled) {
            ListArrows(focus, buttons, v, h, page, carrying);
            return;
        }
        break;
    case NodeKind::NumericField:
        if (enabled && (h != 0 || v != 0)) {
            // Left and right win over up and down. Up is -1 as a direction but should raise the
            // number, hence the minus sign.
            StepNumeric(focus, h != 0 ? h : -v);
            return;
        }
        break;
    case NodeKind::Slider:
        if (enabled && h != 0) {
            StepSlider(focus, h);
            return;
        }
        break;
    default:
        break;
    }
    // Reached by plain components, by disabled ones of the kinds above, and by selects and sliders
    // for the directions they do not use.
    OtherArrows(focus, buttons, v, h, page);
}

void ComponentTree::ListArrows(Node& list, const UiButtons& buttons, int32_t v, int32_t h, int32_t page,
                               bool carrying) {
    // A page step uses up the tick: arrows held with it are ignored.
    if (page != 0) {
        if (list.ShoulderPages) {
            PageList(list, page);
        } else if (!carrying) {
            PageUnused(list, buttons);
        }
        return;
    }
    // StepLine comes first, so the rest applies only when the cursor could not move by a line.
    // After a successful step the code goes on to the horizontal arrow, so a diagonal can do both.
    if (v != 0 && !StepLine(list, v) && !carrying && (list.Round.value_or(false) || list.LeaveEnds || LayerWraps(list))) {
        if (list.Round.value_or(false)) {
            // Goes round by asking for a full list's length the other way: Up at the top of 12
            // rows asks for +12, Down at the end for -12.
            StepCursor(list, v < 0 ? int64_t{list.Rows} : -int64_t{list.Rows});
        } else if (list.LeaveEnds) {
            // Upward, the field that steers the list is preferred to whatever lies above it. With
            // no target at all MoveFocus does nothing.
            Node* target = v < 0 ? SteeringField(list) : nullptr;
            if (target == nullptr) {
                target = Focus::Across(list, v, false);
            }
            MoveFocus(target);
        } else if (ArrowTriggered(buttons, v, 0)) {
            WrapLine(list, v);
        }
        return;
    }
    if (h == 0) {
        return;
    }
    if (!carrying && StepToggle(list, h)) {
        return;
    }
    // In a layer, left or right on a row with a toggle state above 0 stops here even if the toggle
    // did not step, so the focus does not slip out of the list.
    if (Focus::RootOf(list)->Layer && list.Cursor >= 0 && list.ToggleRows.Find(list.Cursor).value_or(0) > 0) {
        return;
    }
    if (list.Sides && list.Cursor >= 0 && list.ValueRows.Contains(list.Cursor)) {
        // While carrying, the arrow is still used up on a value row, but the scripts are not told.
        if (!carrying) {
            Event(RubyRef(RubyArray::Of({RubyRef(list.Id), RubyRef("side"), RubyRef(list.Cursor), RubyRef(h)})));
        }
        return;
    }
    if (list.LeaveSides && !carrying && AtSide(list, h)) {
        Node* const w = Focus::Along(list, h, false);
        // The neighbour must really lie beside the list; otherwise a page of the surrounding
        // slides is tried. Either way the arrow ends here.
        if (w != nullptr && Beside(list, *w, h)) {
            MoveFocus(w);
        } else if (Node* const slides = Focus::SlidesOf(list)) {
            MoveIntoPage(*slides, list, h);
        }
        return;
    }
    if (!StepCell(list, h) && !carrying) {
        // Wrapping within the cells needs more than one cell and a layer that wraps; any other
        // list passes the focus on sideways.
        if (list.RowCells == 1 || !LayerWraps(list)) {
            MoveAlong(list, h, false);
        } else if (ArrowTriggered(buttons, 0, h)) {
            WrapCell(list, h);
        }
    }
}

void ComponentTree::OtherArrows(Node& focus, const UiButtons& buttons, int32_t v, int32_t h, int32_t page) {
    // The order decides what a mixed press does: grid wrapping, then left and right, then paging,
    // then up and down.
    if (WrapGrid(focus, buttons, v, h)) {
        return;
    }
    if (h != 0) {
        MoveAlong(focus, h, false);
        return;
    }
    if (page != 0) {
        if (focus.Scroll) {
            Page(focus, page);
        } else {
            PageUnused(focus, buttons);
        }
        return;
    }
    if (v == 0) {
        return;
    }
    // Scrolling comes before leaving: only when the view is at its end and did not move does the
    // arrow go on to the next component.
    if (focus.Scroll && ScrollBy(focus, int64_t{v} * 24)) {
        return;
    }
    // The arrow is dropped at the end of the view, without a leave event.
    if (focus.KeepEnds) {
        return;
    }
    Node* target = Focus::Picked(focus) ? Focus::PickAcross(focus, v) : nullptr;
    if (target == nullptr) {
        target = Focus::Across(focus, v, false);
    }
    MoveFocusOrLeave(focus, target, UpOrDown(v));
}

bool ComponentTree::WrapGrid(Node& focus, const UiButtons& buttons, int32_t v, int32_t h) {
    if ((v == 0 && h == 0) || !Focus::RootOf(focus)->Layer) {
        return false;
    }
    Node* const w = Focus::GridWrap(focus, v, h);
    if (w == nullptr) {
        return false;
    }
    // A held arrow stops at the grid's edge; a fresh press wraps.
    if (ArrowTriggered(buttons, v, h)) {
        MoveFocus(w);
    }
    // True even when a held arrow wrapped nothing, so that the caller does not move the focus out
    // of the grid instead.
    return true;
}

void ComponentTree::Jump(Node& focus, int32_t v, int32_t h) {
    if (v == 0) {
        MoveAlong(focus, h, true);
        return;
    }
    MoveFocusOrLeave(focus, Focus::Across(focus, v, true), UpOrDown(v));
}

bool ComponentTree::JumpHeld(Node& root) {
    // Ctrl is the default until a hotkey of the jump's name replaces it. A replacement with a code
    // of 0 or less matches no key, which leaves only the pad button.
    int32_t key = CtrlKey;
    for (const auto& [name, hotkey] : hotkeys_) {
        if (name == JumpHotkey) {
            key = hotkey.Code;
            break;
        }
    }
    if (key > 0 && input_->KeyDown(key)) {
        return true;
    }
    return PadJumpHeld(root);
}

bool ComponentTree::PadJumpHeld(Node& root) {
    // A set low bit in the root's HeldExtraAtOpen rules the pad button out, as does a press that
    // came from the keyboard.
    return host_->ExtraButtons().Pressed(UiExtraButton::A) && (root.HeldExtraAtOpen & 1) == 0 &&
           !input_->FromKeyboard(UiExtraButton::A);
}

bool ComponentTree::LayerWraps(Node& list) {
    // Tests whether Round is set, not its value: an explicit false turns the layer's wrapping off
    // just as true replaces it.
    if (list.Round || list.LeaveEnds) {
        return false;
    }
    return Focus::RootOf(list)->Layer;
}

// ---- moving the focus ----

void ComponentTree::StepAlong(Node& node, int32_t step) {
    const int64_t p = int64_t{node.Cursor} + step;
    if (p >= 0 && p < node.Rows) {
        // The cursor is stored before the event goes out, so the event carries the new position.
        node.Cursor = static_cast<int32_t>(p);
        Event(node.Id, "move", RubyRef(node.Cursor));
        Cue("cursor");
        ShowFocusTip(node);
        return;
    }
    // Past either end the focus moves on, except in a layer, where the arrow is swallowed.
    if (!Focus::RootOf(node)->Layer) {
        MoveAlong(node, step, false);
    }
}

// Tries a neighbour in the direction, then the page beside within slides, then tabs that listen to
// arrows, and last reports leaving the root.
void ComponentTree::MoveAlong(Node& focus, int32_t step, bool jumping) {
    if (Node* const w = Focus::Along(focus, step, jumping)) {
        MoveFocus(w);
        return;
    }
    if (Node* const slides = Focus::SlidesOf(focus)) {
        MoveIntoPage(*slides, focus, step);
        return;
    }
    // The tabs get the arrow only if there is no neighbour the other way either. At the right end
    // of a row of three, Right therefore does not switch tabs, while a component alone in its row
    // does.
    if (Focus::Along(focus, -step, jumping) == nullptr) {
        if (Node* const tabs =
                Focus::SteppedTabs(*Focus::RootOf(focus), [](const Node& node) { return node.Arrows; })) {
            StepTabs(*tabs, step);
            return;
        }
    }
    MoveFocusOrLeave(focus, nullptr, step < 0 ? "left" : "right");
}

void ComponentTree::MoveIntoPage(Node& slides, Node& focus, int32_t step) {
    // If the page beside offers a component it gets the focus at once; otherwise the scripts are
    // asked to slide.
    if (Node* const q = Focus::PageBeside(slides, focus, step)) {
        MoveFocus(q);
        return;
    }
    Event(slides.Id, "slide", RubyRef(step));
}

void ComponentTree::MoveFocus(Node* node) {
    // No target and the present focus are both ignored without a cue, so callers can pass the
    // result of a query unchecked.
    if (node == nullptr || node == Get(focus_)) {
        return;
    }
    // A refused focus gives no cue, scrolls nothing and shows no tip.
    if (TryFocus(node, false)) {
        Cue("cursor");
        Reveal(*node);
        ShowFocusTip(*node);
    }
}

void ComponentTree::MoveFocusOrLeave(Node& focus, Node* node, std::string_view way) {
    if (node != nullptr) {
        MoveFocus(node);
        return;
    }
    Node& root = *Focus::RootOf(focus);
    if (root.TellsLeave) {
        Event(root.Id, "leave", RubyRef(way));
    }
}

void ComponentTree::Reveal(Node& node) {
    if (!node.Rect) {
        return;
    }
    // Taken once: scrolling an inner view does not move the rectangle layout stored.
    const int64_t y = node.Rect->Y;
    const int64_t height = node.Rect->Height;
    for (Node* p = ParentOf(node); p != nullptr; p = ParentOf(*p)) {
        if (!p->Scroll || !p->Rect) {
            continue;
        }
        const LayoutRect view = p->Room().Inside(*p->Rect);
        const int64_t top = view.Y;
        const int64_t bottom = top + view.Height;
        // Negative when the component starts above the view, positive when it ends below, 0 when
        // it fits. In a view from 100 to 150, one at 140 with height 20 gives 160 - 150 = 10
        // pixels.
        const int64_t by = y < top ? y - top : std::max<int64_t>(0, y + height - bottom);
        if (by != 0) {
            Scrolled(*p, Scroll::To(*p, int64_t{p->ScrollTop()} + by));
        }
    }
}

// ---- numbers ----

void ComponentTree::StepNumeric(Node& field, int32_t by) {
    const NumberRule rule{field.NumberMin, field.NumberMax};
    const int32_t n = rule.Step("", field.Number, by, field.NumberStep);
    // An unchanged number means the step had nowhere to go: the buzzer sounds and the scripts get
    // no event.
    if (n == field.Number) {
        Cue("buzzer");
        return;
    }
    field.Number = n;
    Event(field.Id, "number", RubyRef(n));
    Cue("cursor");
}

void ComponentTree::StepSlider(Node& slider, int32_t by) {
    // Unlike a numeric field, a slider already at its end stays silent.
    if (SlideTo(slider, Fit(slider, int64_t{slider.Number} + int64_t{by} * slider.NumberStep))) {
        Cue("cursor");
    }
}

int32_t ComponentTree::Fit(const Node& slider, int64_t number) {
    const int64_t lo = slider.NumberMin.value_or(0);
    // A missing maximum, or one below the minimum, becomes the minimum, which pins the slider
    // there and keeps the clamps' bounds in order.
    const int64_t hi = std::max(lo, int64_t{slider.NumberMax.value_or(static_cast<int32_t>(lo))});
    const int64_t step = std::max(1, slider.NumberStep);
    // A number a whole step or more past an end snaps past that end too, so holding it there first
    // changes no answer and keeps the sums below well inside 64 bits.
    const int64_t x = std::clamp(number, lo - step, hi + step);
    const int64_t d = x - lo;
    // d / step rounded to the nearest whole, halves away from zero.
    const int64_t steps = d >= 0 ? (2 * d + step) / (2 * step) : -((-2 * d + step) / (2 * step));
    // The last clamp lets the maximum be reached off the step grid. With 0 to 100 by 30, 120 snaps
    // to 120 and is held at 100; a step down from there asks for 70, which snaps to 60.
    return static_cast<int32_t>(std::clamp(steps * step + lo, lo, hi));
}

bool ComponentTree::SlideTo(Node& slider, int32_t number) {
    // The event goes out only for a real change, and the answer lets the caller give its cue only
    // then.
    if (number == slider.Number) {
        return false;
    }
    slider.Number = number;
    Event(slider.Id, "number", RubyRef(number));
    return true;
}

void ComponentTree::StepTyped(Node& field, int32_t by) {
    TextEditor* const editor = edit_ ? edit_->Editor() : nullptr;
    if (editor == nullptr || !editor->Number()) {
        return;
    }
    const std::string text = editor->Text();
    // Steps from the text being typed, which may differ from field.Number. Only the editor is
    // changed here: field.Number stays as it is and no number event is sent from this method.
    const int32_t n = editor->Number()->Step(text, field.Number, by, field.NumberStep);
    const std::string stepped = std::to_string(n);
    // Texts are compared, not numbers, so an equal value spelled differently, such as 07 for 7, is
    // still rewritten without the buzzer.
    if (stepped == text) {
        Cue("buzzer");
        return;
    }
    editor->Edit(stepped, static_cast<int64_t>(stepped.size()));
    Cue("cursor");
}

int32_t ComponentTree::CaretSide(Node& field, const UiButtons& buttons) {
    // Only a fresh press counts, so a held arrow does not carry on out of the field. An arrow
    // button that the numpad produced by typing is left out.
    if (field.CaretEnds.first && buttons.Triggered(UiButton::Left) && !input_->NumpadTyped(UiButton::Left)) {
        return -1;
    }
    if (field.CaretEnds.second && buttons.Triggered(UiButton::Right) && !input_->NumpadTyped(UiButton::Right)) {
        return 1;
    }
    return 0;
}

}  // namespace qw
