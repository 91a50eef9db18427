// Settling the roots: where each root goes on the screen (placed, moved by the player, docked,
// stacked in a named column or beside something) and which roots are laid out again.
#include <algorithm>

#include "input/InputModel.h"
#include "ui/layout/LayoutModel.h"
#include "ui/text/UiText.h"
#include "ui/tree/ComponentTree.h"
#include "ui/tree/Scroll.h"

namespace qw {

// Works in passes whose order matters. Every root gets its own place first, then docking and
// stacking replace some of those rectangles, and only the final ones are arranged. Roots beside
// something come last, because they read the rectangles and the Crowded flags that the earlier
// passes set.
void ComponentTree::Settle() {
    const std::pair<int32_t, int32_t> screen = screen_ ? *screen_ : input_->ScreenSize();
    const auto [width, height] = screen;
    const int64_t learned = text_ ? text_->WidthsLearned() : 0;
    // A new screen or newly learned glyph widths lay every root out again.
    const bool everything = !settledScreen_ || *settledScreen_ != screen || learned != settledLearned_;
    settledScreen_ = screen;
    settledLearned_ = learned;
    flow_.Begin();

    placed_.clear();
    beside_.clear();
    docked_.clear();
    dockedAt_.clear();
    stacked_.clear();
    stackedAt_.clear();
    for (const std::shared_ptr<Node>& held : roots_) {
        Node& root = *held;
        // A hidden root is skipped unless it holds its slot in a column; then it is still stacked,
        // so the roots sharing the column do not close the gap.
        if (!root.Visible() && !(root.Column && root.ColumnHold)) {
            continue;
        }
        if (root.BesideNode || root.BesideRect) {
            beside_.push_back(&root);
            continue;
        }
        const std::optional<LayoutRect> arranged =
            Arranges(root) && layout_ ? layout_->Arranged(*root.LayoutId, width, height) : std::nullopt;
        const bool dirty = everything || root.LayoutDirty || !root.Placed || arranged != root.ArrangedAt;
        // Placed keeps the rectangle from before docking or stacking. A clean root can therefore
        // reuse it as input next time without the earlier shift being applied twice.
        const LayoutRect rect = dirty ? flow_.PlaceRoot(root, width, height, arranged) : *root.Placed;
        root.Placed = rect;
        root.ArrangedAt = arranged;
        if (root.Column) {
            // The index of the entry about to be added to placed_ is noted, so that result i of
            // the stacking can be written back to the right root. dockedAt_ does the same for
            // docking. Indices stay valid while placed_ grows, where pointers would not.
            stackedAt_.push_back(placed_.size());
            stacked_.push_back(Stacked{*root.Column, root.Id, rect});
        } else if ((root.Dock || root.Edge) && (!arranged || !root.Movable)) {
            // A root the player has moved stays where it was moved.
            dockedAt_.push_back(placed_.size());
            Docked& docked = docked_.emplace_back();
            // A root that has only an Edge and no Dock is entered under the Top zone.
            docked.Zone = root.Dock ? *root.Dock : Docks::Top;
            if (root.Edge) {
                docked.Edge = std::string(*root.Edge);
            }
            docked.Order = root.DockOrder;
            docked.LoadOrder = root.LoadOrder;
            docked.Opened = root.Id;
            docked.Rect = rect;
            docked.GivesRoom = root.GivesRoom;
            // The margins count as part of the least height: a MinHeight of 40 with margins of 4
            // above and 6 below gives 50.
            docked.LeastHeight = root.MinHeight + root.Margin.Top + root.Margin.Bottom;
        }
        placed_.push_back(PlacedRoot{&root, dirty, rect, false});
    }

    // Docks::Place and Docks::Stack make new lists, so they run only when their input changed.
    if (!lastPlacement_ || docked_ != lastDocked_ || lastDockScreen_ != screen) {
        lastPlacement_ = Docks::Place(docked_, width, height);
        lastDocked_ = docked_;
        lastDockScreen_ = screen;
    }
    for (std::size_t i = 0; i < dockedAt_.size(); ++i) {
        PlacedRoot& entry = placed_[dockedAt_[i]];
        entry.Rect = lastPlacement_->Rects[i];
        entry.Crowded = lastPlacement_->Hidden[i];
    }
    if (!stacked_.empty()) {
        if (stacked_ != lastStacked_) {
            lastStack_ = Docks::Stack(stacked_);
            lastStacked_ = stacked_;
        }
        for (std::size_t i = 0; i < stackedAt_.size(); ++i) {
            placed_[stackedAt_[i]].Rect = lastStack_[i];
        }
    }

    // placed_ is in the order of roots_ with some left out, so one cursor pairs them up. With
    // roots A, B, C and B hidden, B does not match and the cursor waits at C. Roots that were left
    // out, hidden or beside something, count as not crowded.
    std::size_t next = 0;
    for (const std::shared_ptr<Node>& root : roots_) {
        bool crowded = false;
        if (next < placed_.size() && placed_[next].Root == root.get()) {
            crowded = placed_[next++].Crowded;
        }
        if (root->Crowded != crowded) {
            root->Crowded = crowded;
            crowdedChanged_ = true;
        }
    }
    for (const PlacedRoot& entry : placed_) {
        ArrangeRoot(*entry.Root, entry.Rect, entry.Dirty);
    }
    for (Node* root : beside_) {
        PlaceBeside(*root, width, height, everything);
    }

    const std::array<int32_t, 9>& rooms = lastPlacement_->Rooms;
    // On the first call dockRooms_ is empty, the sizes differ and the rooms are reported.
    bool same = dockRooms_.size() == rooms.size();
    for (std::size_t i = 0; same && i < rooms.size(); ++i) {
        same = dockRooms_[i].first == Docks::Names[i] && dockRooms_[i].second == rooms[i];
    }
    if (!same) {
        dockRooms_.clear();
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            dockRooms_.emplace_back(Docks::Names[i], rooms[i]);
        }
        docksChanged_ = true;
    }

    // This waits until the roots are arranged. A cursor beyond the end goes to the last row: with
    // 5 rows, 7 becomes 4, and with no rows the target is -1.
    for (std::size_t i = 0; i < cursorsSet_.size(); ++i) {
        Node& list = *cursorsSet_[i];
        if (list.Cursor >= list.Rows) {
            MoveCursor(list, list.Rows - 1, false);
        }
        Scroll::ShowCursor(list);
    }
    cursorsSet_.clear();

    if (Node* focus = Get(focus_)) {
        KeepFocus(*focus);
    }
}

// Only a root with a LayoutId that can be moved or resized has a stored arrangement to ask for.
bool ComponentTree::Arranges(const Node& root) const {
    return root.LayoutId.has_value() && (root.Movable || root.Resizable != LayoutResize::None);
}

// Lays out the inside of a root, unless it is clean and its rectangle is the one it was last laid
// out at. A clean root that only changed place is laid out again too. Putting it in moved_ is what
// makes Report compare its nodes.
void ComponentTree::ArrangeRoot(Node& root, const LayoutRect& rect, bool dirty) {
    if (!dirty && root.LaidOutAt == rect) {
        root.LayoutDirty = false;  // the layout inside is still good
        return;
    }
    flow_.Fold(root, rect);
    flow_.Arrange(root, rect);
    root.LaidOutAt = rect;
    moved_.insert(&root);
    root.LayoutDirty = false;
}

// Settles one root that follows an anchor. A given rectangle comes before a node, and a node that
// is not shown gives no anchor. The place is then chosen in this order: where the player put it,
// beside the anchor, where it was last laid out, and otherwise the plain placement.
void ComponentTree::PlaceBeside(Node& root, int32_t width, int32_t height, bool everything) {
    std::optional<LayoutRect> anchor = root.BesideRect;
    if (!anchor && root.BesideNode) {
        if (const Node* target = Find(*root.BesideNode)) {
            anchor = ShownRect(*target);
        }
    }
    std::optional<LayoutRect> arranged;
    if (Arranges(root) && layout_) {
        // A stored "beside" place follows its anchor.
        layout_->Anchor(*root.LayoutId, anchor);
        arranged = layout_->Arranged(*root.LayoutId, width, height);
    }
    const bool dirty = everything || root.LayoutDirty || !root.Placed || arranged != root.ArrangedAt;
    const LayoutRect placed = dirty ? flow_.PlaceRoot(root, width, height, arranged) : *root.Placed;
    root.Placed = placed;
    root.ArrangedAt = arranged;
    LayoutRect final = placed;
    if (arranged && root.Movable) {
        final = placed;
    } else if (anchor) {
        // Only the size is taken from the plain placement; the position comes from the anchor.
        final = Docks::Beside(*anchor, placed.Width, placed.Height, root.BesideSide, root.Flip, root.LinesUpAtStart,
                              width, height);
    } else if (root.LaidOutAt) {
        final = *root.LaidOutAt;  // its anchor went: it stays where it was
    }
    ArrangeRoot(root, final, dirty);
}

// Gives nothing when the node or one of its ancestors is hidden or crowded. A node that is shown
// but not laid out yet also gives nothing, as its Rect is still empty.
std::optional<LayoutRect> ComponentTree::ShownRect(const Node& node) {
    for (const Node* at = &node; at != nullptr; at = at->Parent.lock().get()) {
        if (!at->Visible() || at->Crowded) {
            return std::nullopt;
        }
    }
    return node.Rect;
}

}  // namespace qw
