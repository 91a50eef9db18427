/*
 * Works out which node keyboard focus goes to next in a tree of components. The moves rest on one
 * tree walk that lists the stops, the nodes keys can land on, and treats the currently focused
 * node specially so that its place in the list can be found. Tabbing steps through that list,
 * sideways moves go through the children of the rows and grids around a node, and up and down
 * moves also compare the rectangles that layout has stored, so they need an arranged tree to
 * choose by place. Nothing here writes to a node: a move hands back a node, or null when there is
 * nowhere to go.
 */
#include "ui/tree/Focus.h"

#include <algorithm>

#include "ui/tree/Flow.h"

namespace qw {

namespace {

// The parent of a node, or null for a root. The tree owns every node it holds, so the parent
// outlives the lock.
Node* Up(const Node& node) {
    return node.Parent.lock().get();
}

bool IsRow(const Node& node) {
    return node.Layout == FlowLayout::Row;
}

bool IsGrid(const Node& node) {
    return node.Layout == FlowLayout::Grid;
}

// The index of the child of `parent` that holds `node` (the node itself or an ancestor), or -1.
int64_t ChildIndexHolding(const Node& parent, const Node& node) {
    // `child` trails one step behind `up`, so when the walk reaches `parent` it is the direct
    // child on the path. The walk starts above `node`, so asking a parent for itself gives -1.
    const Node* child = &node;
    for (const Node* up = Up(node); up != nullptr; child = up, up = Up(*up)) {
        if (up == &parent) {
            const auto& children = parent.Children;
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (children[i].get() == child) {
                    return static_cast<int64_t>(i);
                }
            }
            return -1;
        }
    }
    return -1;
}

int64_t IndexOf(std::span<Node* const> order, const Node* node) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == node) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// The rows of a grid's cells as layout arranges them.
std::vector<std::vector<Node*>> RowsOf(const Node& grid) {
    std::vector<Node*> shown;
    Flow::ShownInto(grid, shown);
    return Flow::GridRows(grid, shown);
}

// Gives -1 for a cell that is in no row, such as a child that takes no part in the layout; callers
// must test for it before they index.
int64_t RowHolding(const std::vector<std::vector<Node*>>& rows, const Node* cell) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (std::find(rows[r].begin(), rows[r].end(), cell) != rows[r].end()) {
            return static_cast<int64_t>(r);
        }
    }
    return -1;
}

// The horizontal overlap of two rectangles (negative when they are apart).
int64_t Overlap(const LayoutRect& one, const LayoutRect& other) {
    // Spans 0 to 100 and 80 to 200 give 20. Spans that only touch give 0, which callers count as
    // no overlap.
    return std::min(one.Right(), other.Right()) - std::max<int64_t>(one.X, other.X);
}

}  // namespace

Node* Focus::RootOf(Node& node) {
    Node* top = &node;
    while (Node* up = Up(*top)) {
        top = up;
    }
    return top;
}

// One hidden or inert ancestor is enough to hide the node, so the walk goes up to the root.
bool Focus::Shown(const Node& node) {
    for (const Node* at = &node; at != nullptr; at = Up(*at)) {
        if (!at->Visible() || at->Inert) {
            return false;
        }
    }
    return true;
}

bool Focus::Enabled(const Node& node) {
    for (const Node* at = &node; at != nullptr; at = Up(*at)) {
        if (!at->Enabled) {
            return false;
        }
    }
    return true;
}

bool Focus::KeysReach(const Node& node) {
    for (const Node* at = &node; at != nullptr; at = Up(*at)) {
        if (at->PointerOnly()) {
            return false;
        }
    }
    return true;
}

// Under an adopted root only a text field may hold focus. Being disabled is not asked about here.
bool Focus::CanHold(Node& node) {
    return node.Focusable() && Shown(node) && KeysReach(node) &&
           (node.Kind == NodeKind::TextField || RootOf(node)->Kind != NodeKind::Adopted);
}

// The search starts at the parent, so a node with steps of its own is never its own answer. The
// nearest one above wins.
Node* Focus::StepperAround(Node& node) {
    for (Node* up = Up(node); up != nullptr; up = Up(*up)) {
        if (up->Steps && up->Focusable()) {
            return up;
        }
    }
    return nullptr;
}

// Adds the stops of a subtree in tree order, a parent before its children. `current` is listed
// even when it is disabled, and the boxes around it count as open; without that, callers could not
// find its index to step from.
void Focus::Collect(Node& node, Node* current, bool enabled, std::vector<Node*>& order) {
    if (!node.Visible() || node.Inert || node.PointerOnly()) {
        return;
    }
    // Being disabled passes down: once a node on the path is off, everything below it is off too.
    const bool on = enabled && node.Enabled;
    const bool isCurrent = current == &node;
    // Asked only where the answer matters: a walk up from the current node per box.
    const bool currentInBox = node.Enter && current != nullptr && !isCurrent && Inside(current, &node);
    // A box with Enter is one closed stop while `current` is outside it. With `current` inside,
    // the box itself drops out and its contents are listed instead.
    if (node.Focusable() && !currentInBox && (on || isCurrent)) {
        order.push_back(&node);
    }
    // A clickable node is a single stop, so its children are not visited. An Enter box is closed
    // in the same way, also when it is itself `current`.
    if (node.Clickable || (node.Enter && !currentInBox)) {
        return;
    }
    // A disabled subtree is entered only on the way to `current`; the other nodes in it are still
    // refused, because `on` stays false.
    if (!on && !(current != nullptr && Inside(current, &node))) {
        return;
    }
    for (const std::shared_ptr<Node>& child : node.Children) {
        Collect(*child, current, on, order);
    }
}

// The walk begins as enabled, so a disabled ancestor above `scope` is not noticed here.
// FirstInside and Into ask Enabled first for that reason.
std::vector<Node*> Focus::Order(Node& scope, Node* current) {
    std::vector<Node*> order;
    Collect(scope, current, true, order);
    return order;
}

Node* Focus::First(Node& root) {
    const std::vector<Node*> order = Order(root, nullptr);
    return order.empty() ? nullptr : order.front();
}

// Takes the first Autofocus stop that has no JumpOnly node between it and the root, then the first
// stop that is not JumpOnly, then any first stop. So a root whose stops are all JumpOnly still
// gets a focus.
Node* Focus::Start(Node& root) {
    const std::vector<Node*> order = Order(root, nullptr);
    for (Node* stop : order) {
        if (stop->Autofocus && !InJumpOnly(*stop, root)) {
            return stop;
        }
    }
    for (Node* stop : order) {
        if (!stop->JumpOnly) {
            return stop;
        }
    }
    return order.empty() ? nullptr : order.front();
}

// Only the nodes strictly between the two are looked at: a JumpOnly flag on `node` or on `root`
// does not count.
bool Focus::InJumpOnly(const Node& node, const Node& root) {
    for (const Node* up = Up(node); up != nullptr && up != &root; up = Up(*up)) {
        if (up->JumpOnly) {
            return true;
        }
    }
    return false;
}

Node* Focus::Nearest(Node& root, Node* from) {
    // Passing `from` keeps the box around it open, so a neighbour in the same box can be found. It
    // is then removed, since it must not be its own replacement.
    std::vector<Node*> order = Order(root, from);
    std::erase(order, from);
    if (order.empty()) {
        return nullptr;
    }
    // One walk in tree order: the stops come in the same order, so the first stop met after
    // `from` is the answer. A `from` outside the subtree counts as before every node.
    bool passed = from == nullptr || !Inside(from, &root);
    std::size_t next = 0;
    Node* found = nullptr;
    std::vector<Node*> pending{&root};
    while (!pending.empty() && found == nullptr) {
        Node* node = pending.back();
        pending.pop_back();
        // The walk also visits hidden and disabled nodes, so a `from` that is no stop any more
        // still marks its place in the tree.
        if (node == from) {
            passed = true;
        } else if (next < order.size() && order[next] == node) {
            ++next;
            if (passed) {
                found = node;
            }
        }
        // Pushed last to first so that the stack hands out the first child first. This must match
        // the order of Collect, as `next` only moves on when the stops are met in sequence.
        for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    // With no stop after `from`, the last one before it is taken: for stops A and B followed by
    // `from`, the answer is B.
    return found != nullptr ? found : order.back();
}

// Stops at the first child that yields a stop, so later children are not walked.
Node* Focus::FirstInside(Node& container) {
    const bool enabled = Enabled(container);
    std::vector<Node*> stops;
    for (const std::shared_ptr<Node>& child : container.Children) {
        Collect(*child, nullptr, enabled, stops);
        if (!stops.empty()) {
            return stops.front();
        }
    }
    return nullptr;
}

// The order of preference is an Autofocus stop, the remembered one, the first stop, then the
// container itself. Each must pass Picks, which turns down a list without a cursor.
Node* Focus::Into(Node& container) {
    const bool enabled = Enabled(container);
    std::vector<Node*> stops;
    for (const std::shared_ptr<Node>& child : container.Children) {
        Collect(*child, nullptr, enabled, stops);
    }
    for (Node* stop : stops) {
        if (stop->Autofocus && Picks(*stop)) {
            return stop;
        }
    }
    if (Node* remembered = Remembered(container); remembered != nullptr && Picks(*remembered)) {
        return remembered;
    }
    for (Node* stop : stops) {
        if (Picks(*stop)) {
            return stop;
        }
    }
    // The container is a last resort, and only when it has no children or can scroll; otherwise
    // null tells the caller that nothing inside can take focus.
    if ((container.Children.empty() || container.Scroll) && CanHold(container) && Picks(container)) {
        return &container;
    }
    return nullptr;
}

Node* Focus::PageShown(Node& tabs) {
    for (const std::shared_ptr<Node>& child : tabs.Children) {
        if (child->TabPage && child->Visible()) {
            return child.get();
        }
    }
    return nullptr;
}

bool Focus::Picks(const Node& node) {
    return node.Kind != NodeKind::List || node.Cursor >= 0;
}

Node* Focus::Tab(Node& root, Node* current, bool back) {
    const std::vector<Node*> order = Order(root, current);
    if (order.empty()) {
        return nullptr;
    }
    // An index of -1 stands for no current node or one that is not in the order. Going back then
    // gives the last stop and going forward the first.
    const int64_t i = current != nullptr ? IndexOf(order, current) : -1;
    const auto last = static_cast<int64_t>(order.size()) - 1;
    if (back) {
        // Both directions wrap round: with three stops, back from index 0 gives 2 and forward from
        // 2 gives 0.
        return order[static_cast<std::size_t>(i > 0 ? i - 1 : last)];
    }
    return order[static_cast<std::size_t>(i == -1 || i == last ? 0 : i + 1)];
}

// Tries the nearest row or grid first and moves to the next one outward when no child on that side
// gives a stop. A grid is walked in child order, so the step after the last cell of one line goes
// to the first cell of the next. `step` must not be 0, or the index would not advance.
Node* Focus::Along(Node& current, int32_t step, bool jumping) {
    const bool jumpOnly = jumping || current.JumpOnly;
    // From a closed box the move goes to whole boxes; from a plain stop it goes into them.
    const bool whole = Picked(current);
    for (Node* row = RowAround(current); row != nullptr; row = RowAround(*row)) {
        const int64_t index = ChildIndexHolding(*row, current);
        if (index < 0) {
            continue;
        }
        const auto count = static_cast<int64_t>(row->Children.size());
        for (int64_t i = index + step; i >= 0 && i < count; i += step) {
            if (Node* stop = Onto(*row->Children[static_cast<std::size_t>(i)], whole, jumpOnly)) {
                return stop;
            }
        }
    }
    return nullptr;
}

// Picks where focus lands in a part that is entered from the side: the remembered node if it may
// be used, else the first allowed stop.
Node* Focus::Onto(Node& part, bool whole, bool jumpOnly) {
    Node* stop = Remembered(part);
    if (stop == nullptr || (stop->JumpOnly && !jumpOnly)) {
        stop = nullptr;
        std::vector<Node*> order;
        Collect(part, nullptr, true, order);
        for (Node* candidate : order) {
            if (jumpOnly || !candidate->JumpOnly) {
                stop = candidate;
                break;
            }
        }
    }
    if (stop == nullptr) {
        return nullptr;
    }
    // The remembered node may lie deep in nested boxes, so a whole move goes back out to the
    // outermost box in the part.
    if (whole) {
        Node* box = OuterBox(*stop, part);
        return box != nullptr ? box : stop;
    }
    // Opens box after box until a plain stop is reached. Each inner node lies below the one
    // before, so this ends; a box with nothing to focus is kept as the stop itself.
    while (Picked(*stop)) {
        Node* inner = Remembered(*stop);
        if (inner == nullptr) {
            inner = FirstInside(*stop);
        }
        if (inner == nullptr) {
            break;
        }
        stop = inner;
    }
    return stop;
}

// Overwriting `outer` on the way up leaves the outermost box, which may be the part itself. Null
// means no box lies around the node, and Onto then uses the node.
Node* Focus::OuterBox(Node& node, Node& part) {
    if (&node == &part) {
        return nullptr;
    }
    Node* outer = nullptr;
    for (Node* up = Up(node); up != nullptr; up = Up(*up)) {
        if (up->Focusable() && Picked(*up)) {
            outer = up;
        }
        if (up == &part) {
            return outer;
        }
    }
    return nullptr;  // the node is not below the part
}

Node* Focus::Remembered(Node& part) {
    // The weak reference gives null once the node is gone, and the checks below turn down one that
    // was moved, hidden or disabled since.
    const std::shared_ptr<Node> held = part.LastInner.lock();
    Node* inner = held.get();
    if (inner == nullptr || inner == &part || !inner->Focusable() || !Enabled(*inner)) {
        return nullptr;
    }
    // The question Collect(part, inner, true) would answer for this one node, asked on the way
    // up: every node from it to the part is shown to keys, and nothing above it hides its children.
    for (Node* at = inner; at != nullptr; at = Up(*at)) {
        if (!at->Visible() || at->Inert || at->PointerOnly()) {
            return nullptr;
        }
        // Collect does not look below a clickable node, so one on the way, the part included,
        // rules the memory out. An Enter box on the way does not, because Collect opens the boxes
        // around its current node.
        if (at != inner && at->Clickable) {
            return nullptr;
        }
        if (at == &part) {
            return inner;
        }
    }
    return nullptr;  // no longer below the part
}

Node* Focus::SlidesOf(Node& node) {
    for (Node* up = Up(node); up != nullptr; up = Up(*up)) {
        if (up->Kind == NodeKind::Slides && up->SlideKeys) {
            return up;
        }
    }
    return nullptr;
}

// Does not wrap: before the first page and after the last the answer is null. On the new page the
// first stop level with the current one wins, else the page's first stop.
Node* Focus::PageBeside(Node& slides, Node& current, int32_t step) {
    const int64_t index = ChildIndexHolding(slides, current);
    const int64_t target = index + step;
    if (index < 0 || target < 0 || target >= static_cast<int64_t>(slides.Children.size())) {
        return nullptr;
    }
    Node& page = *slides.Children[static_cast<std::size_t>(target)];
    if (!Shown(page)) {
        return nullptr;
    }
    const std::vector<Node*> order = Order(page, nullptr);
    for (Node* stop : order) {
        if (Level(current, *stop)) {
            return stop;
        }
    }
    return order.empty() ? nullptr : order.front();
}

bool Focus::Level(const Node& leaving, const Node& other) {
    if (!leaving.Rect || !other.Rect) {
        return false;
    }
    int64_t top = leaving.Rect->Y;
    int64_t height = leaving.Rect->Height;
    if (leaving.Kind == NodeKind::List && leaving.Cursor >= 0) {
        const LayoutRect content = leaving.Room().Inside(*leaving.Rect);
        const int64_t line = leaving.Cursor / std::max(leaving.RowCells, 1);
        top = content.Y + int64_t{leaving.RowHeight} * (line - leaving.ScrollTop());
        height = leaving.RowHeight;
    }
    // The spans must truly overlap: a band from 100 to 120 is not level with a node that starts at
    // 120.
    return other.Rect->Y < top + height && top < other.Rect->Bottom();
}

// Goes depth first and asks a node before its children, so outer tabs win over tabs nested in
// them. `root` itself is not tested.
Node* Focus::SteppedTabs(Node& root, const std::function<bool(const Node&)>& steps) {
    for (const std::shared_ptr<Node>& child : root.Children) {
        Node& node = *child;
        if (!node.Visible() || node.Inert || !node.Enabled || node.PointerOnly()) {
            continue;
        }
        if (node.Kind == NodeKind::Tabs && steps(node) && HasTabsToStep(node)) {
            return &node;
        }
        if (Node* below = SteppedTabs(node, steps)) {
            return below;
        }
    }
    return nullptr;
}

bool Focus::HasTabsToStep(const Node& tabs) {
    // An unset count passes as enough tabs; a known count of 0 or 1 does not.
    return !(tabs.TabsShown && *tabs.TabsShown < 2);
}

Node* Focus::RowAround(Node& node) {
    for (Node* up = Up(node); up != nullptr; up = Up(*up)) {
        if (IsRow(*up) || IsGrid(*up)) {
            return up;
        }
    }
    return nullptr;
}

// Moves up or down. Inside a grid the same cell and column are tried first; after that the stops
// on that side of the current one are gathered and IntoRow chooses among them by horizontal place.
Node* Focus::Across(Node& current, int32_t step, bool jumping) {
    Node* line = nullptr;
    if (const std::optional<GridCell> grid = GridOf(current)) {
        if (Node* stop = InGrid(*grid->Grid, *grid->Cell, current, step)) {
            return stop;
        }
        line = grid->Grid;
    } else {
        // Only a row that is the direct parent is left out as a whole; farther rows are judged by
        // Beyond alone.
        line = RowOf(current);
    }
    const std::vector<Node*> order = Order(*RootOf(current), &current);
    const int64_t index = IndexOf(order, &current);
    if (index < 0) {
        return nullptr;
    }
    Node* box = EnteredBox(current);
    const bool jumpOnly = jumping || current.JumpOnly;
    const int64_t by = step < 0 ? -1 : 1;
    std::vector<Node*> kept;
    for (int64_t i = index + by; i >= 0 && i < static_cast<int64_t>(order.size()); i += by) {
        Node* stop = order[static_cast<std::size_t>(i)];
        // Drops stops outside the entered box, so arrows do not leave it, those reserved for
        // jumping, those in the line being left, and those not fully past the current node.
        if ((box != nullptr && !Inside(stop, box)) || (stop->JumpOnly && !jumpOnly) ||
            (line != nullptr && Inside(stop, line)) || !Beyond(current, *stop, step)) {
            continue;
        }
        kept.push_back(stop);
    }
    return kept.empty() ? nullptr : IntoRow(current, kept);
}

// Starts from the first kept stop and narrows down: the outermost row around it that does not hold
// `current` is found, the part nearest in horizontal place is chosen, and the search repeats
// inside that part. Each turn goes deeper, so it ends. Without a rectangle the first stop stands.
Node* Focus::IntoRow(Node& current, std::span<Node* const> stops) {
    if (stops.empty()) {
        return nullptr;
    }
    Node* chosen = stops.front();
    Node* within = nullptr;
    while (current.Rect) {
        Node* row = OuterRow(*chosen, current, within);
        if (row == nullptr) {
            break;
        }
        Node* part = NearestPart(*row, *chosen, *current.Rect, stops);
        if (part == nullptr) {
            break;
        }
        // The stops come in walking order, so the first match is the one met soonest in the
        // direction of the move.
        for (Node* stop : stops) {
            if (Inside(stop, part)) {
                chosen = stop;
                break;
            }
        }
        within = part;
    }
    return chosen;
}

Node* Focus::OuterRow(Node& stop, Node& current, Node* within) {
    Node* outer = nullptr;
    for (Node* up = Up(stop); up != nullptr; up = Up(*up)) {
        // The first search ends at the ancestor shared with `current`, since a row holding both is
        // not being entered. Later ones end on leaving `within`, which may itself be the row
        // found.
        if (within != nullptr ? !Inside(up, within) : Inside(&current, up)) {
            break;
        }
        if (IsRow(*up) || IsGrid(*up)) {
            outer = up;
        }
    }
    return outer;
}

Node* Focus::NearestPart(Node& row, Node& stop, const LayoutRect& from, std::span<Node* const> stops) {
    const int64_t at = ChildIndexHolding(row, stop);
    if (at < 0) {
        return nullptr;
    }
    Node* fallback = row.Children[static_cast<std::size_t>(at)].get();

    // The children of the row that hold a kept stop, in child order (the stops are in tree order).
    std::vector<Node*> holding;
    for (Node* kept : stops) {
        Node* child = kept;
        Node* up = Up(*kept);
        for (; up != nullptr && up != &row; up = Up(*up)) {
            child = up;
        }
        // Stops of one child follow each other in either walking direction, so comparing with the
        // last entry is enough to avoid duplicates.
        if (up == &row && (holding.empty() || holding.back() != child)) {
            holding.push_back(child);
        }
    }

    std::vector<Node*> candidates;
    // In a grid only the cells on the line of the chosen stop compete; otherwise a better aligned
    // cell farther off could skip a line.
    if (IsGrid(row)) {
        const std::vector<std::vector<Node*>> rows = RowsOf(row);
        const int64_t r = RowHolding(rows, fallback);
        if (r >= 0) {
            candidates = rows[static_cast<std::size_t>(r)];
        } else {
            candidates.push_back(fallback);
        }
    } else {
        candidates.reserve(row.Children.size());
        for (const std::shared_ptr<Node>& child : row.Children) {
            candidates.push_back(child.get());
        }
    }

    Node* best = nullptr;
    bool bestOverlaps = false;
    int64_t bestDistance = 0;
    for (Node* candidate : candidates) {
        if (!candidate->Rect || std::find(holding.begin(), holding.end(), candidate) == holding.end()) {
            continue;
        }
        const LayoutRect& rect = *candidate->Rect;
        const int64_t overlap = Overlap(rect, from);
        const int64_t distance = std::max<int64_t>(0, std::max<int64_t>(rect.X, from.X) -
                                                          std::min(rect.Right(), from.Right()));
        const bool overlaps = overlap > 0;
        // Any overlap beats none, then the smaller gap wins, and ties keep the earlier child.
        // Leaving a node at 100 to 200, a part at 150 to 250 wins over one at 0 to 90, whose gap
        // is 10.
        if (best == nullptr || (overlaps && !bestOverlaps) ||
            (overlaps == bestOverlaps && distance < bestDistance)) {
            best = candidate;
            bestOverlaps = overlaps;
            bestDistance = distance;
        }
    }
    return best != nullptr ? best : fallback;
}

// Chooses by rectangles alone, without regard to rows or tree order, and needs one on both the
// current node and the stop.
Node* Focus::PickAcross(Node& current, int32_t step) {
    if (!current.Rect) {
        return nullptr;
    }
    const LayoutRect& here = *current.Rect;
    const std::vector<Node*> order = Order(*RootOf(current), &current);
    Node* box = EnteredBox(current);
    Node* best = nullptr;
    bool bestOverlaps = false;
    int64_t bestDistance = 0;
    int64_t bestOverlap = 0;
    for (Node* stop : order) {
        if (stop == &current || !stop->Rect || (box != nullptr && !Inside(stop, box)) ||
            (stop->JumpOnly && !current.JumpOnly)) {
            continue;
        }
        const LayoutRect& rect = *stop->Rect;
        // The gap between facing edges: going down from a node that ends at 120, a stop at 130 has
        // distance 10. A negative gap means the stop is beside the node or on the other side.
        const int64_t distance = step < 0 ? int64_t{here.Y} - rect.Bottom() : int64_t{rect.Y} - here.Bottom();
        if (distance < 0) {
            continue;
        }
        const int64_t overlap = Overlap(rect, here);
        const bool overlaps = overlap > 0;
        // A stop that overlaps sideways wins even over a nearer one that does not. Then the
        // smaller distance counts, then the wider overlap.
        const bool better = best == nullptr || (overlaps && !bestOverlaps) ||
                            (overlaps == bestOverlaps &&
                             (distance < bestDistance || (distance == bestDistance && overlap > bestOverlap)));
        if (better) {
            best = stop;
            bestOverlaps = overlaps;
            bestDistance = distance;
            bestOverlap = overlap;
        }
    }
    return best;
}

bool Focus::Picked(const Node& node) {
    return node.Enter && !node.Clickable;
}

// The node itself is not considered, so a focused but closed box does not confine its own moves.
Node* Focus::EnteredBox(Node& node) {
    for (Node* up = Up(node); up != nullptr; up = Up(*up)) {
        if (Picked(*up)) {
            return up;
        }
    }
    return nullptr;
}

bool Focus::Beyond(const Node& current, const Node& next, int32_t step) {
    // Without both rectangles nothing can be compared, so the stop is let through and tree order
    // decides. Edges that touch count as beyond.
    if (!current.Rect || !next.Rect) {
        return true;
    }
    if (step <= 0) {
        return next.Rect->Bottom() <= current.Rect->Y;
    }
    return next.Rect->Y >= current.Rect->Bottom();
}

// Steps through the stops of the cell first and leaves it only at its end. Then it looks for the
// next line with a stop in the cell's first column.
Node* Focus::InGrid(Node& grid, Node& cell, Node& current, int32_t step) {
    std::vector<Node*> stops;
    Collect(cell, &current, true, stops);
    const int64_t moved = IndexOf(stops, &current) + step;
    if (moved >= 0 && moved < static_cast<int64_t>(stops.size())) {
        return stops[static_cast<std::size_t>(moved)];
    }
    const std::vector<std::vector<Node*>> rows = RowsOf(grid);
    const int64_t r = RowHolding(rows, &cell);
    if (r < 0 || step == 0) {
        return nullptr;
    }
    const int32_t column = Flow::StartOf(grid, rows[static_cast<std::size_t>(r)], &cell);
    for (int64_t k = r + step; k >= 0 && k < static_cast<int64_t>(rows.size()); k += step) {
        Node* other = Flow::CellAt(grid, rows[static_cast<std::size_t>(k)], column);
        if (other == nullptr) {
            continue;
        }
        stops.clear();
        Collect(*other, nullptr, true, stops);
        if (!stops.empty()) {
            // Going up enters a cell at its last stop and going down at its first, so the walk
            // carries on without a jump.
            return step < 0 ? stops.back() : stops.front();
        }
    }
    return nullptr;
}

// Answers only when a move would run off the grid and should come round to the other side; null
// leaves the move to others. A vertical step takes precedence over a horizontal one.
Node* Focus::GridWrap(Node& current, int32_t vertical, int32_t horizontal) {
    const std::optional<GridCell> found = GridOf(current);
    if (!found || !InBox(current, *found->Cell)) {
        return nullptr;
    }
    Node& grid = *found->Grid;
    Node& cell = *found->Cell;
    if (vertical != 0) {
        if (grid.LeaveEnds || InGrid(grid, cell, current, vertical) != nullptr) {
            return nullptr;
        }
        const std::vector<std::vector<Node*>> rows = RowsOf(grid);
        const int64_t r = RowHolding(rows, &cell);
        if (r < 0) {
            return nullptr;
        }
        const int32_t column = Flow::StartOf(grid, rows[static_cast<std::size_t>(r)], &cell);
        const int64_t by = vertical < 0 ? -1 : 1;
        std::vector<Node*> stops;
        // Scans from the far side: down starts at the first line, up at the last. Lines without a
        // stop in the column are passed over, and the scan may come back to the cell it left.
        for (int64_t k = by < 0 ? static_cast<int64_t>(rows.size()) - 1 : 0;
             k >= 0 && k < static_cast<int64_t>(rows.size()); k += by) {
            Node* other = Flow::CellAt(grid, rows[static_cast<std::size_t>(k)], column);
            if (other == nullptr) {
                continue;
            }
            stops.clear();
            Collect(*other, &current, true, stops);
            if (!stops.empty()) {
                return by < 0 ? stops.back() : stops.front();
            }
        }
        return nullptr;
    }
    if (horizontal == 0) {
        return nullptr;
    }
    // Only a stop inside the grid prevents the wrap; one that Along finds in an outer row does
    // not.
    if (Node* along = Along(current, horizontal, false); along != nullptr && Inside(along, &grid)) {
        return nullptr;
    }
    const std::vector<Node*> order = Order(grid, &current);
    if (order.empty()) {
        return nullptr;
    }
    return horizontal <= 0 ? order.back() : order.front();
}

// True when the node, the cell or a node between them is a Box. An Enter box above the node, up to
// and including the cell, makes it false, so moves inside an entered box do not wrap round the
// grid.
bool Focus::InBox(Node& node, Node& cell) {
    bool box = false;
    for (Node* at = &node; at != nullptr; at = Up(*at)) {
        if (at != &node && Picked(*at)) {
            return false;
        }
        box = box || at->Kind == NodeKind::Box;
        if (at == &cell) {
            return box;
        }
    }
    return false;  // the node is not in the cell
}

// The cell is the grid's direct child on the path. A row met before the grid ends the search, so a
// node in a row within a cell does not move by the grid's columns.
std::optional<Focus::GridCell> Focus::GridOf(Node& node) {
    Node* child = &node;
    for (Node* up = Up(node); up != nullptr; child = up, up = Up(*up)) {
        if (IsGrid(*up)) {
            return GridCell{up, child};
        }
        if (IsRow(*up)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Node* Focus::RowOf(Node& node) {
    Node* parent = Up(node);
    return parent != nullptr && IsRow(*parent) ? parent : nullptr;
}

// A node counts as inside itself, which callers rely on when the stop is the part or box being
// tested.
bool Focus::Inside(const Node* node, const Node* other) {
    if (node == nullptr || other == nullptr) {
        return false;
    }
    for (const Node* at = node; at != nullptr; at = Up(*at)) {
        if (at == other) {
            return true;
        }
    }
    return false;
}

}  // namespace qw
