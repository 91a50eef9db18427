// The tree's keys: the routing of a tick's pad buttons and watched keys, the keys of a typing text
// field, Confirm and Cancel with the cancel chain, closing a root, and the "late" report of a
// Confirm or Cancel the game delivers a tick after the key the tree already acted on.
//
// A key press can reach the tree twice: as the key itself (a watched key that went down) and, a
// tick later, as the game's pad button the key is assigned to. When the tree acted on the key
// first, the pad button that follows is dropped and reported under "late".
#include <algorithm>
#include <bitset>
#include <optional>

#include "input/InputModel.h"
#include "options/KeyNames.h"
#include "ui/edit/EditModel.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Focus.h"

namespace qw {

namespace {

constexpr int32_t kLeftAlt = 164;
// This bit lies in the lowest of the three groups, so clearing it takes away the fresh press
// alone. The repeated and held copies, 8 and 16 bits higher, stay set.
constexpr int32_t kConfirmBit = 1 << static_cast<int>(UiButton::Confirm);
constexpr int32_t kCancelBit = 1 << static_cast<int>(UiButton::Cancel);
// The eight pad buttons' bits of one group (went down, repeated, held).
constexpr uint32_t kPadBits = 0xFF;

// The locked pointer is dropped before the return, so the raw pointer lasts only as long as
// something else owns the parent. A node without a parent gives null, which ends the upward walks.
Node* ParentOf(const Node& node) {
    return node.Parent.lock().get();
}

// The first root of the roots not blocked by a modal one, from the top, for which `wanted` holds;
// walked in place, so that a tick asking allocates nothing.
template <class Wanted>
Node* FirstUnblocked(const std::vector<std::shared_ptr<Node>>& roots, Wanted wanted) {
    for (auto at = roots.rbegin(); at != roots.rend(); ++at) {
        Node* root = at->get();
        // Hidden and crowded roots are passed over before the modal check, so a hidden modal root
        // blocks nothing.
        if (!root->Visible() || root->Crowded) {
            continue;
        }
        if (wanted(*root)) {
            return root;
        }
        // Asked after `wanted`, so a modal root can itself be the answer and blocks only the roots
        // below it.
        if (root->Modal) {
            return nullptr;
        }
    }
    return nullptr;
}

bool AnyWentDown(const InputModel& input, const std::vector<int32_t>& codes) {
    return std::any_of(codes.begin(), codes.end(), [&input](int32_t code) { return input.WentDown(code); });
}

void AddOnce(std::vector<int32_t>& codes, int32_t code) {
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
        codes.push_back(code);
    }
}

std::optional<std::string_view> TakesOf(const Node& field) {
    return field.Takes ? std::optional<std::string_view>(*field.Takes) : std::nullopt;
}

}  // namespace

// The sets are kept until the input hands out a different assignment object; the test compares
// pointers, not contents. The returned reference points into keys_, so a later call that rebuilds
// the sets replaces what it shows.
const ComponentTree::KeySets& ComponentTree::Keys() {
    const std::shared_ptr<const ButtonAssignment>& assignment = input_->AssignmentShared();
    if (keys_ && keys_->Assignment == assignment) {
        return *keys_;
    }
    KeySets sets;
    sets.Assignment = assignment;
    sets.Confirm = assignment->KeysOf("C");
    sets.B = assignment->KeysOf("B");
    // Cancel holds the B keys and two fixed ones, and AddOnce keeps a key assigned to both from
    // standing twice. B is also kept apart because FieldKeys tries its keys at their own place in
    // the order.
    for (const int32_t code : sets.B) {
        AddOnce(sets.Cancel, code);
    }
    AddOnce(sets.Cancel, NumpadZero);
    AddOnce(sets.Cancel, InsertKey);
    for (const std::string_view letter : {"L", "R"}) {
        for (const int32_t code : assignment->KeysOf(letter)) {
            AddOnce(sets.Shoulders, code);
        }
    }
    // B needs no pass of its own, since each of its codes was copied into Cancel above.
    for (const std::vector<int32_t>* codes : {&sets.Confirm, &sets.Cancel, &sets.Shoulders}) {
        for (const int32_t code : *codes) {
            input_->Watch(code);
        }
    }
    keys_ = std::move(sets);
    return *keys_;
}

// Settles first which pad buttons are late echoes of last tick's keys, then hands the remaining
// buttons to FieldKeys while a field is typing and to PlainKeys otherwise. The two KeyFirst flags
// carry over to the next tick and must be set again on each way out.
void ComponentTree::FollowKeys(const UiButtons& frame) {
    const KeySets& keys = Keys();
    const bool cancelWent = AnyWentDown(*input_, keys.Cancel);
    const bool confirmWent = AnyWentDown(*input_, keys.Confirm);

    // Late means that the key came first last tick, the pad button comes now and no key of that
    // set went down again. A second key press in this tick makes the button count as a new press.
    const bool lateCancel = cancelKeyFirst_ && !cancelWent && frame.Triggered(UiButton::Cancel);
    const bool lateConfirm = confirmKeyFirst_ && !confirmWent && frame.Triggered(UiButton::Confirm);
    // Confirm is 1 and Cancel is 2, so both late in one tick add 3. The bits are gathered with
    // "or", so an earlier report is not lost.
    late_ |= (lateConfirm ? 1 : 0) | (lateCancel ? 2 : 0);

    // Without a focus, a Cancel would close the topmost unblocked closable root, so that root is
    // the one asked whether it has just opened.
    Node* const focus = Get(focus_);
    Node* const root = focus != nullptr ? Focus::RootOf(*focus)
                                        : FirstUnblocked(roots_, [](const Node& one) { return one.Closable; });
    if (root != nullptr && root->OpenedAt == ticks_) {
        // A root takes no keys in the tick it opens.
        cancelKeyFirst_ = false;
        confirmKeyFirst_ = false;
        return;
    }

    // The changes go to a copy. The flags below still need the whole frame, to see whether the pad
    // button came in the same tick as its key.
    UiButtons buttons = frame;
    buttons.bits &= ~((lateConfirm ? kConfirmBit : 0) | (lateCancel ? kCancelBit : 0));
    buttons.bits &= ~HeldSinceOpen(buttons);

    if (focus != nullptr && focus->TypesNow()) {
        FieldKeys(*focus, buttons);
        // The flag is set whether or not FieldKeys used the key: a key that merely went down while
        // the field was typing still has its pad button dropped a tick later.
        confirmKeyFirst_ = confirmWent && !frame.Triggered(UiButton::Confirm);
        cancelKeyFirst_ = cancelWent && !frame.Triggered(UiButton::Cancel);
        return;
    }
    // Outside a field, Confirm waits for the pad button, so its key never comes first. Cancel can,
    // through the keys that CancelKeys reads directly.
    const bool own = PlainKeys(buttons);
    confirmKeyFirst_ = false;
    PressExtraButtons();
    cancelKeyFirst_ = own && !frame.Triggered(UiButton::Cancel);
}

int32_t ComponentTree::HeldSinceOpen(const UiButtons& buttons) {
    // The host's bits are signed: the held group is masked after the shift, so that no stray high
    // bit counts as a held button.
    const int32_t held = static_cast<int32_t>((static_cast<uint32_t>(buttons.bits) >> 16) & kPadBits);
    // Every root is narrowed, not just the one asked about. A button let go once loses its bit for
    // good, so its next press counts as a new one even if the root was covered meanwhile.
    for (const std::shared_ptr<Node>& root : roots_) {
        root->HeldAtOpen &= held;
    }
    Node* const focus = Get(focus_);
    Node* const root = focus != nullptr ? Focus::RootOf(*focus) : FirstUnblocked(roots_, [](const Node&) {
        return true;
    });
    if (root == nullptr) {
        return 0;
    }
    // The same button is masked in all three groups. With 0x10 held since the root opened, the
    // result is 0x101010, which removes its press, its repeats and its hold.
    const int32_t h = root->HeldAtOpen & static_cast<int32_t>(kPadBits);
    return h | (h << 8) | (h << 16);
}

// Goes from the field's own keys to cancelling, confirming, shoulders, Tab and arrows. A code
// marked in `handled` is no longer fresh for the later steps, so a key the field claimed cannot
// also cancel or confirm. The claimed keys themselves do not end the call.
void ComponentTree::FieldKeys(Node& field, const UiButtons& buttons) {
    // The key codes are 1 to 254; one bit each.
    std::bitset<256> handled;
    const bool altHeld = input_->KeyDown(kLeftAlt);
    const auto fresh = [this, &handled](int32_t code) {
        return code > 0 && code < 256 && !handled[static_cast<std::size_t>(code)] && input_->WentDown(code);
    };
    // The field's own keys, with or without Alt as each says.
    for (const int32_t key : field.Keys) {
        // An entry of AltFlag + 65 means code 65 with Alt held. The comparison is exact both ways,
        // so a plain entry does not fire while Alt is down.
        const bool alt = key >= Node::AltFlag;
        const int32_t code = alt ? key - Node::AltFlag : key;
        if (alt == altHeld && fresh(code)) {
            handled.set(static_cast<std::size_t>(code));
            Event(field.Id, "key", RubyRef(key));
            Taken(code);
        }
    }

    const KeySets& keys = Keys();
    const std::optional<std::string_view> takes = TakesOf(field);
    const auto leaves = [&](int32_t code) { return fresh(code) && KeyNames::LeavesField(takes, code); };
    // A Cancel that came from the keyboard is left out here. Its key is judged by `leaves` below,
    // where a key that the field takes as text can stay in the field.
    const bool padCancel = buttons.Triggered(UiButton::Cancel) && !input_->FromKeyboard(UiButton::Cancel);
    int32_t cancelKey = 0;
    // The first fresh key that leaves the field wins, in the order Escape, Insert, the B keys,
    // numpad zero. The others are neither used nor dropped from the text in this tick.
    for (const int32_t code : {EscapeKey, InsertKey}) {
        if (cancelKey == 0 && leaves(code)) {
            cancelKey = code;
        }
    }
    for (const int32_t code : keys.B) {
        if (cancelKey == 0 && leaves(code)) {
            cancelKey = code;
        }
    }
    if (cancelKey == 0 && leaves(NumpadZero)) {
        cancelKey = NumpadZero;
    }

    Node& root = *Focus::RootOf(field);
    int32_t used = 0;
    if (padCancel || cancelKey != 0) {
        // Such a field is only told to revert; neither its typing state nor its root is touched
        // here.
        if (field.ConfirmToType) {
            Event(field.Id, "revert");
            Cue("cancel");
        } else {
            // Told before the next step, so "cancelled" stands ahead of the events that resting or
            // closing sends.
            if (field.TellsCancelled) {
                Event(field.Id, "cancelled");
            }
            if (root.Layer) {
                StopTyping(field);
            } else {
                Cancel();  // may close the field's root
            }
        }
        // A pad button typed no character, so there is nothing to drop from the edit.
        if (cancelKey == 0) {
            return;
        }
        used = cancelKey;
    } else {
        for (const int32_t code : keys.Confirm) {
            if (leaves(code)) {
                used = code;
                break;
            }
        }
        if (used != 0) {
            Event(field.Id, "enter");
        }
    }

    if (used == 0) {
        // A Confirm from the pad sends "submit", while a confirming key sends "enter" above. The
        // call goes on afterwards, so a shoulder or direction in the same tick still counts.
        if (buttons.Triggered(UiButton::Confirm) && !input_->FromKeyboard(UiButton::Confirm)) {
            Event(field.Id, "submit");
        }
        if (const int32_t s = PadShoulder(buttons); s != 0) {
            // In a layer root the tabs nearest to the field are stepped, and without them the page
            // is stepped instead, unless ShouldersStepTabsOnly forbids it. Other roots have no
            // such fallback.
            Node* const tabs = root.Layer ? NearestTabs(field, StepsByPad) : Focus::SteppedTabs(root, StepsByPad);
            if (tabs != nullptr) {
                StepTabs(*tabs, s);
            } else if (root.Layer && !root.ShouldersStepTabsOnly) {
                StepPage(field, s, true);
            }
        }
        const int32_t v = PadVertical(buttons);
        if (fresh(TabKey) && root.TakesTab()) {
            if (root.Layer) {
                TabRule(root);
            } else if (Node* const tabs = Focus::SteppedTabs(root, StepsByTab)) {
                StepTabs(*tabs, input_->KeyDown(ShiftKey) ? -1 : 1);
            } else {
                MoveTab(root);
            }
            Taken(TabKey);
            return;
        }
        const bool up = fresh(UpKey);
        const bool down = fresh(DownKey);
        if (field.Kind == NodeKind::NumericField && (up || down || v != 0) && !(root.Layer && JumpHeld(root))) {
            // Up raises the number, while the pad's up is negative: v = -1 steps by +1. A key wins
            // over the pad, and the up key over the down key.
            StepTyped(field, up ? 1 : down ? -1 : v < 0 ? 1 : -1);
            return;
        }
        if (field.Rows <= 1 && (up || down)) {
            MoveFocus(Focus::Across(field, up ? -1 : 1, false));
            return;
        }
        if (field.Rows <= 1 && field.LeaveSides) {
            if (const int32_t side = CaretSide(field, buttons); side != 0) {
                MoveAlong(field, side, false);
                return;
            }
        }
        if (v != 0) {
            // The pad's direction is turned into a key code, so a field that lists the arrow among
            // its Keys gets the same event from the pad. An entry with AltFlag does not match
            // here.
            const int32_t code = v < 0 ? UpKey : DownKey;
            if (std::find(field.Keys.begin(), field.Keys.end(), code) != field.Keys.end()) {
                Event(field.Id, "key", RubyRef(code));
                return;
            }
        }
        if (field.Rows > 1 || v == 0) {
            return;
        }
        MoveFocus(Focus::Across(field, v, false));
        return;
    }
    if (edit_) {
        // The key acted here, so the character it would type is not typed.
        edit_->Drop(used);
    }
}

// Cancel comes first and ends the tick's work if it was pressed. The result is true only when one
// of the tree's own cancel keys acted, which FollowKeys needs to spot the pad button that follows.
bool ComponentTree::PlainKeys(const UiButtons& buttons) {
    if (const std::optional<bool> own = CancelKeys(buttons)) {
        return *own;
    }
    ConfirmKeys(buttons);
    // Read after ConfirmKeys, because a Confirm can move the focus into a component.
    Node* const focus = Get(focus_);
    const bool carrying = focus != nullptr && focus->Moving;
    Node* const root = focus != nullptr ? Focus::RootOf(*focus)
                                        : FirstUnblocked(roots_, [](const Node& one) { return one.TakesTab(); });
    const bool split = root != nullptr && root->Layer && root->TakesTab();
    const bool shoulders = root != nullptr && !root->Joined;
    TabKeys(root, split, carrying);
    if (!ShoulderKeys(buttons, root, split, shoulders, carrying)) {
        // Looked up again, as the tab and shoulder steps may have moved or removed the focus.
        if (Node* const now = Get(focus_)) {
            ArrowKeys(*now, buttons, split, shoulders, carrying);
        }
    }
    return false;
}

// An empty result means no Cancel was pressed and the other keys may go on. False means it was
// dealt with but not by an own key that acted, and true that such a key did.
std::optional<bool> ComponentTree::CancelKeys(const UiButtons& buttons) {
    const bool own = input_->WentDown(NumpadZero) || input_->WentDown(InsertKey);
    if (!own && !buttons.Triggered(UiButton::Cancel)) {
        return std::nullopt;
    }
    // A Confirm still being held is forgotten, so that letting it go after the Cancel does not
    // confirm.
    heldConfirm_.reset();
    // Raised just around the call below: Close reads it to tell a guarding root that the Cancel
    // came from the pad.
    padCancel_ = !own && buttons.Triggered(UiButton::Cancel) && !input_->FromKeyboard(UiButton::Cancel);
    const bool acted = Cancel();
    padCancel_ = false;
    return own && acted;
}

void ComponentTree::ConfirmKeys(const UiButtons& buttons) {
    // HoldsConfirm must be asked first. It returns true when it has dealt with the button itself,
    // perhaps by calling Confirm, and a second call here would confirm twice.
    if (!HoldsConfirm(buttons) && buttons.Triggered(UiButton::Confirm)) {
        if (Node* const focus = Get(focus_)) {
            Confirm(*focus);
        }
    }
    if (!input_->WentDown(MenuKey)) {
        return;
    }
    Node* const focus = Get(focus_);
    if (focus == nullptr || !Focus::RootOf(*focus)->Layer) {
        return;
    }
    if (Node* const part = ContextPart(*focus)) {
        OpenContext(*part, *focus);
        Taken(MenuKey);
    }
}

void ComponentTree::Confirm(Node& focus) {
    if (ConfirmDrag(focus)) {
        return;
    }
    if (!Focus::Enabled(focus)) {
        Cue("buzzer");
        return;
    }
    if (focus.Enter) {
        // Goes back to the part that last had the focus inside this one, provided it still exists,
        // lies inside and can take the focus. Failing that, the first part inside is taken.
        Node* inner = Get(focus.LastInner);
        if (!(Known(inner) && Focus::Inside(inner, &focus) && Focus::CanHold(*inner) &&
              Focus::Enabled(*inner))) {
            inner = Focus::FirstInside(focus);
        }
        if (inner != nullptr) {
            MoveFocus(inner);
        } else {
            Cue("buzzer");
        }
        return;
    }
    if (focus.Kind == NodeKind::List) {
        // A disabled row goes on to Submit even with a ToggleCursor set, and is refused there. A
        // list without a cursor does nothing, not even a sound.
        if (focus.Cursor >= 0 && focus.ToggleCursor >= 0 && !focus.DisabledRows.Contains(focus.Cursor)) {
            Event(RubyRef(RubyArray::Of(
                {RubyRef(focus.Id), RubyRef("toggle"), RubyRef(focus.Cursor), RubyRef(focus.ToggleCursor)})));
            if (!focus.Quiet) {
                Cue("ok");
            }
        } else if (focus.Cursor >= 0) {
            Submit(focus, focus.Cursor);
        }
        return;
    }
    Click(focus);
}

void ComponentTree::Click(Node& node) {
    Event(node.Id, "click");
    if (Pressable(node) && !node.Quiet) {
        Cue("ok");
    }
}

void ComponentTree::Submit(Node& list, int32_t row) {
    // A carried row is put down where the cursor stands, so `row` is ignored, and so are disabled
    // rows.
    if (list.Moving) {
        list.Moving = false;
        Event(list.Id, "drop", RubyRef(list.Cursor));
        Cue("ok");
        return;
    }
    if (list.DisabledRows.Contains(row)) {
        Event(list.Id, "refuse", RubyRef(row));
        Cue("buzzer");
        return;
    }
    Node& taker = *SubmitTaker(list);
    if (&taker == &list) {
        Event(list.Id, "submit", RubyRef(row));
    } else {
        Event(RubyRef(RubyArray::Of({RubyRef(taker.Id), RubyRef("submit"), RubyRef(row), RubyRef(list.Id)})));
    }
    if (!list.Quiet) {
        Cue("ok");
    }
    // Remembered for SubmitOnce, which uses it to swallow the second click of a double click.
    // Drops and refusals return earlier and leave the previous entry in place.
    lastSubmit_ = ListRow{list.weak_from_this(), row};
}

Node* ComponentTree::SubmitTaker(Node& list) {
    // An unset TakesSubmit means yes for the list itself and no for its ancestors. If no shown and
    // enabled ancestor takes the submit, the list does, so the result is never null.
    if (list.TakesSubmit.value_or(true)) {
        return &list;
    }
    for (Node* up = ParentOf(list); up != nullptr; up = ParentOf(*up)) {
        if (up->TakesSubmit.value_or(false) && Focus::Shown(*up) && Focus::Enabled(*up)) {
            return up;
        }
    }
    return &list;
}

// Does the first thing that applies: end a drag, close a capturing layer above, put down a carried
// row, step back, close the root, or blur. False comes back only with no drag, no focus and no
// closable root.
bool ComponentTree::Cancel() {
    if (CancelDrag()) {
        return true;
    }
    Node* const focus = Get(focus_);
    if (focus == nullptr) {
        if (Node* const root = FirstUnblocked(roots_, [](const Node& one) { return one.Closable; })) {
            Close(*root, std::nullopt);
            return true;
        }
        return false;
    }
    Node& root = *Focus::RootOf(*focus);
    if (Node* const above = ClosableAbove(root)) {
        Close(*above, std::nullopt);
        return true;
    }
    if (focus->Moving) {
        focus->Moving = false;
        Event(focus->Id, "uncarry");
        Cue("cancel");
        return true;
    }
    if (CancelStep(*focus)) {
        Cue("cancel");
        return true;
    }
    if (root.Closable) {
        Close(root, std::nullopt);
        return true;
    }
    Blur(true);
    Cue("cancel");
    Restore(&root);
    return true;
}

// Searches from the top down to `root`, which ends the search without being a candidate. A visible
// modal root on the way ends it too.
Node* ComponentTree::ClosableAbove(Node& root) {
    for (auto at = roots_.rbegin(); at != roots_.rend(); ++at) {
        Node* const one = at->get();
        if (one == &root) {
            return nullptr;
        }
        if (!one->Visible() || one->Crowded) {
            continue;
        }
        if (one->Layer && one->Captures && one->Closable) {
            return one;
        }
        if (one->Modal) {
            return nullptr;
        }
    }
    return nullptr;
}

bool ComponentTree::CancelStep(Node& focus) {
    Node& root = *Focus::RootOf(focus);
    // At the layer's home the ways back are switched off. An explicit CancelTo and leaving an
    // Enter container still work there, and otherwise Cancel can go on to close the root.
    const bool home = root.Layer && Get(root.Home) == &focus;
    for (Node* r = &focus; r != nullptr; r = ParentOf(*r)) {
        if (r->CancelTo) {
            Node* const to = Find(*r->CancelTo);
            // A target that contains the focus is refused, as going there would lead nowhere.
            if (to != nullptr && !Focus::Inside(&focus, to) && TryFocus(to, true)) {
                return true;
            }
        }
        if (!home) {
            // A CancelTo replaces this node's ways back even when its target could not be reached;
            // the walk then goes on to the parent.
            if (!r->CancelTo) {
                if (Node* const back = HandedBack(*r, focus); back != nullptr && TryFocus(back, true)) {
                    // Cleared once used, so the next Cancel does not hand the focus to the same
                    // place again.
                    r->HandedFrom.reset();
                    return true;
                }
                if (Node* const back = WayBack(*r); back != nullptr && TryFocus(back, true)) {
                    return true;
                }
            }
            if (r->Kind == NodeKind::Slides && r->SlideBack) {
                Event(r->Id, "back");
                return true;
            }
        }
        // Cancelling inside an Enter container puts the focus back on the container, the reverse
        // of what Confirm does.
        if (r != &focus && r->Enter && TryFocus(r, false)) {
            return true;
        }
    }
    return false;
}

Node* ComponentTree::HandedBack(Node& list, Node& focus) {
    if (list.Kind != NodeKind::List) {
        return nullptr;
    }
    Node* const from = Get(list.HandedFrom);
    return Known(from) && !Focus::Inside(&focus, from) ? from : nullptr;
}

Node* ComponentTree::WayBack(Node& page) {
    const Node* const up = ParentOf(page);
    // Only a tab page or a direct child of a Slides component has a way back, and only in a layer
    // root. Other nodes return null even when CameFrom is set.
    if (!(page.TabPage || (up != nullptr && up->Kind == NodeKind::Slides)) || !Focus::RootOf(page)->Layer) {
        return nullptr;
    }
    Node* const came = Get(page.CameFrom);
    return Known(came) && !Focus::Inside(came, &page) ? came : nullptr;
}

void ComponentTree::StopTyping(Node& field) {
    if (field.ConfirmToType) {
        Event(field.Id, "revert");
    } else {
        field.Rest();
        Event(field.Id, "rest");
    }
    Cue("cancel");
}

void ComponentTree::Close(Node& root, std::optional<std::string_view> why) {
    // A guarding root is only asked, through "cancel", and stays open. Giving a reason overrides
    // the guard and closes without a sound.
    if (!root.GuardsCancel || why) {
        if (why) {
            Event(root.Id, "close", RubyRef(*why));
        } else {
            Event(root.Id, "close");
            Cue("cancel");
        }
        Remove(root);
        return;
    }
    if (padCancel_) {
        Event(root.Id, "cancel", RubyRef("pad"));
    } else {
        Event(root.Id, "cancel");
    }
}

bool ComponentTree::Pressable(const Node& node) {
    return node.Clickable || node.Kind == NodeKind::Button || node.Kind == NodeKind::IconButton ||
           node.Kind == NodeKind::Checkbox || node.Kind == NodeKind::Select;
}

void ComponentTree::Taken(int32_t code) {
    if (!taken_) {
        taken_ = RubyArray::Make(2);
    }
    taken_->Add(RubyRef(code));
}

}  // namespace qw
