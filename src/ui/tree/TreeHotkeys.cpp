// The hotkey table the scripts give the tree, and each tick's hotkeys: a hotkey whose key went down
// presses the topmost component that declares it, unless a reason keeps it quiet; quiet hotkeys and
// clashes with the game's extra buttons are reported. "list_move_up" and "list_move_down" move the
// cursor row of a reorderable list that has the focus.
#include <algorithm>
#include <string>
#include <utility>

#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyBool.h"
#include "bridge/marshal/RubyHash.h"
#include "bridge/marshal/RubyString.h"
#include "input/InputModel.h"
#include "options/KeyNames.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Focus.h"
#include "ui/tree/Scroll.h"

namespace qw {

namespace {

// Calls `each` on the node and its descendants that declare the hotkey, depth first in children
// order, until it answers true; answers whether it did.
template <class Each>
bool Declaring(Node& node, std::string_view name, Each& each) {
    // The node is offered before its children, so a parent and child with the same hotkey are
    // tried in that order.
    if (node.Hotkey && *node.Hotkey == name && each(node)) {
        return true;
    }
    for (const std::shared_ptr<Node>& child : node.Children) {
        if (Declaring(*child, name, each)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Nil means no change and keeps the present table, while an empty Hash replaces it with an empty
// one. Each value is an Array of the key code and, optionally, the text that keeps the hotkey
// quiet.
void ComponentTree::TakeHotkeys(const RubyRef& value) {
    if (value->IsNil()) {
        return;
    }
    const RubyHash& pairs = value->As<RubyHash>("a Hash");
    // The table is replaced only once every pair is read, so a bad pair leaves the old one.
    std::vector<std::pair<std::string, Hotkey>> table;
    table.reserve(pairs.Count());
    for (const auto& [key, entry] : pairs) {
        const RubyArray& item = entry->As<RubyArray>("an Array");
        Hotkey hotkey;
        hotkey.Code = item[0]->AsInt();
        std::string name = key->AsText();
        if (item.Count() > 1 && !item[1]->IsNil()) {
            hotkey.OffScene = item[1]->AsText();
        }
        input_->Watch(hotkey.Code);
        const auto same = [&name](const std::pair<std::string, Hotkey>& one) { return one.first == name; };
        // Different Hash keys can read as the same text. The later entry then wins but keeps the
        // earlier one's place, so each name stands in the table once.
        if (const auto known = std::find_if(table.begin(), table.end(), same); known != table.end()) {
            known->second = std::move(hotkey);
        } else {
            table.emplace_back(std::move(name), std::move(hotkey));
        }
    }
    hotkeys_ = std::move(table);
}

// For each hotkey whose key went down, notes a clash with the game's buttons, lets a focused
// reorderable list have the row-moving names, and otherwise searches the windows for a part to
// press. The key is taken only when something is pressed or MoveRowByHotkey takes it; a quiet
// hotkey leaves it alone.
void ComponentTree::FollowHotkeys() {
    // Only the table is read each tick; the components are walked for a key that went down.
    for (const auto& [name, hotkey] : hotkeys_) {
        if (!input_->WentDown(hotkey.Code)) {
            continue;
        }
        const std::optional<std::string> clash = GameButtonClash(hotkey.Code);
        // The clash is recorded whether or not a component declares the hotkey, and it also serves
        // below as a reason to stay quiet.
        if (clash) {
            if (!clashes_) {
                clashes_ = RubyHash::Make();
            }
            clashes_->Set(RubyRef(std::string_view(name)), RubyRef(std::string_view(*clash)));
        }
        // These views point into the table entry and the local clash text, so they hold only
        // within this round of the loop.
        const std::optional<std::string_view> offScene =
            hotkey.OffScene ? std::optional<std::string_view>(*hotkey.OffScene) : std::nullopt;
        const std::optional<std::string_view> clashText =
            clash ? std::optional<std::string_view>(*clash) : std::nullopt;
        if (name == MoveUpHotkey || name == MoveDownHotkey) {
            // A false answer means that no suitable list has the focus; the name is then looked up
            // among the components like any other hotkey.
            if (MoveRowByHotkey(name, name == MoveUpHotkey ? -1 : 1, hotkey.Code, offScene ? offScene : clashText)) {
                continue;
            }
        }
        Node* pressed = nullptr;
        std::optional<std::string_view> first;
        const int32_t code = hotkey.Code;
        auto each = [&](Node& candidate) {
            std::optional<std::string_view> reason = QuietReason(candidate, code, offScene);
            // A candidate's own reason goes before the clash, so the report names the clash only
            // when nothing else stands in the way.
            if (!reason) {
                reason = clashText;
            }
            if (!reason) {
                pressed = &candidate;
                return true;
            }
            // Only the reason of the first candidate met, the topmost, is kept. The search still
            // goes on, since a part further down may be free to answer.
            if (!first) {
                first = reason;
            }
            return false;
        };
        // Roots are walked from last to first, so the window in front is asked first, and the walk
        // ends at the first part that can be pressed.
        for (auto at = roots_.rbegin(); at != roots_.rend() && pressed == nullptr; ++at) {
            Node& root = **at;
            if (root.Visible() && !root.Crowded) {
                Declaring(root, name, each);
            }
        }
        if (pressed != nullptr) {
            PressHotkey(*pressed);
            Taken(hotkey.Code);
        } else if (first && !first->empty()) {
            // The flag tells a report caused by the game's button from the other reasons, by
            // comparing the texts.
            Quiet(name, *first, clash && *first == *clash);
        }
    }
}

// Answers why the hotkey must not press this part, or nothing when it may. The checks run in a
// fixed order and the first that applies gives the text, so a framework key is named as such even
// when the part is hidden too.
std::optional<std::string_view> ComponentTree::QuietReason(Node& part, int32_t code,
                                                           std::optional<std::string_view> offScene) {
    // Depends on the focus and not on the part, so while the focused component takes typing every
    // candidate is quiet.
    if (const Node* const focus = Get(focus_); focus != nullptr && focus->TypesNow()) {
        return SilentlyQuiet;
    }
    if (KeyNames::IsFrameworkKey(code, input_->Assignment())) {
        return "its key is one of the framework's own keys";
    }
    if (offScene) {
        return offScene;
    }
    if (!Focus::Shown(part)) {
        return "its part is hidden";
    }
    const Node& root = *Focus::RootOf(part);
    // Keeps a key that went down in the tick a window opened from also pressing something inside
    // that window.
    if (root.OpenedAt == ticks_) {
        return SilentlyQuiet;
    }
    if (root.HeldUnder) {
        return "a window above holds the game's buttons";
    }
    return std::nullopt;
}

// On a root the hotkey closes the window, without asking whether it is enabled. A disabled part
// only buzzes, but the caller takes the key all the same.
void ComponentTree::PressHotkey(Node& part) {
    if (part.IsRoot()) {
        Close(part, "hotkey");
    } else if (Focus::Enabled(part)) {
        Click(part);
    } else {
        Cue("buzzer");
    }
}

void ComponentTree::Quiet(std::string_view name, std::string_view reason, bool clash) {
    // Made on the first report, so it stays null as long as no hotkey was kept quiet.
    if (!quiet_) {
        quiet_ = RubyArray::Make(1);
    }
    quiet_->Add(RubyRef(RubyArray::Of({RubyRef(name), RubyRef(reason), RubyRef(clash)})));
}

// Answers true once the focused list has dealt with the hotkey, even if the move was refused or
// kept quiet, and the caller then looks no further. False means the focus is not on a list that
// takes these hotkeys now, for example because a row is already being carried.
bool ComponentTree::MoveRowByHotkey(std::string_view name, int32_t step, int32_t code,
                                    std::optional<std::string_view> offScene) {
    Node* const list = Get(focus_);
    if (list == nullptr || list->Kind != NodeKind::List || !list->Reorder || !list->MoveHotkeys || list->Moving ||
        !Focus::RootOf(*list)->Layer) {
        return false;
    }
    // Returns before Taken, so a quiet hotkey doesn't claim its key.
    if (const std::optional<std::string_view> reason = QuietReason(*list, code, offScene)) {
        if (!reason->empty()) {
            Quiet(name, *reason, false);
        }
        return true;
    }
    // From here on the list answers the key, with a move or with a buzzer, so it is taken in both
    // cases.
    Taken(code);
    const int32_t from = list->Cursor;
    // Summed in 64 bits and possibly out of range, such as -1 from row 0; MoveRefusal must judge
    // it before it is used as a row.
    const int64_t to = int64_t{from} + step;
    if (const std::optional<std::string_view> refusal = MoveRefusal(*list, from, to)) {
        Cue("buzzer");
        Event(RubyRef(RubyArray::Of({RubyRef(list->Id), RubyRef("move_refused"), RubyRef(name), RubyRef(*refusal)})));
        return true;
    }
    // The scripts move their own rows; the tree moves the cursor with the row.
    list->Cursor = static_cast<int32_t>(to);
    Scroll::ShowCursor(*list);
    Event(RubyRef(RubyArray::Of({RubyRef(list->Id), RubyRef("reorder"), RubyRef(from), RubyRef(list->Cursor)})));
    Cue("cursor");
    return true;
}

// Gives the reason a row can't move, or nothing when it can. The starting row is judged before the
// target, so a cursor on no row is reported as that and not as the end of a group.
std::optional<std::string_view> ComponentTree::MoveRefusal(const Node& list, int64_t from, int64_t to) {
    if (!Focus::Enabled(list)) {
        return "the list is turned off";
    }
    if (from < 0 || from >= list.Rows) {
        return "the cursor is on no row";
    }
    if (list.HeadingRows.Contains(from)) {
        return "the cursor's row is a heading";
    }
    if (list.DisabledRows.Contains(from)) {
        return "the cursor's row is turned off";
    }
    // The start of the list, its end, a heading and a change of group all count as the end of the
    // group. Only the starting row is checked for being turned off, so a row may trade places with
    // a disabled one.
    if (to < 0 || to >= list.Rows || list.HeadingRows.Contains(to) || !SameGroup(list, from, to)) {
        return "the row is at the end of its group";
    }
    return std::nullopt;
}

bool ComponentTree::SameGroup(const Node& list, int64_t one, int64_t other) {
    // Also guards the index below, where a negative row would turn into a huge unsigned one.
    if (std::min(one, other) < 0) {
        return false;  // no row is in a group
    }
    const int64_t larger = std::max(one, other);
    // Rows beyond the group table count as grouped with any other row, so a list without groups is
    // one whole. With groups 1, 1, 2, rows 1 and 2 differ, while rows 2 and 3 pass because row 3
    // has no entry.
    if (larger >= static_cast<int64_t>(list.RowGroups.size())) {
        return true;
    }
    return list.RowGroups[static_cast<std::size_t>(one)] == list.RowGroups[static_cast<std::size_t>(other)];
}

}  // namespace qw
