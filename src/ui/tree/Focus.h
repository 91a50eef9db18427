#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ui/layout/LayoutRect.h"
#include "ui/tree/Node.h"

namespace qw {

// Where keyboard and pad focus may rest in the component tree and where it goes next. Pure
// queries: nothing here changes a node; the tree moves the focus itself. Geometry is the Rect that
// layout stored; a node without one has not been laid out. A null answer means "nowhere".
//
// A stop is a node that can take focus in the current walk; the focus order of a scope is the
// list Collect builds, in tree order. An enterable box has Enter set and Clickable not set: it is
// one stop while the focus is outside it, and its inside is walked instead while the focus is
// inside it. Rows and grids for navigation are nodes whose Layout is Row or Grid.
// Script thread only.
class Focus {
public:
    // A grid and its child on the way down to a node.
    struct GridCell {
        Node* Grid = nullptr;
        Node* Cell = nullptr;
    };

    // The topmost ancestor (the node itself when it is a root).
    static Node* RootOf(Node& node);
    // The node and every ancestor are Visible and not Inert.
    static bool Shown(const Node& node);
    // The node and every ancestor are Enabled.
    static bool Enabled(const Node& node);
    // No node from this one up to its root is pointer-only.
    static bool KeysReach(const Node& node);
    // Focusable, shown, reached by keys, and a text field or in a root that is not adopted.
    static bool CanHold(Node& node);
    // The nearest ancestor that steps a value and is focusable.
    static Node* StepperAround(Node& node);

    // Appends the stops of a subtree to `order`; `current` is the focused node, or null.
    static void Collect(Node& node, Node* current, bool enabled, std::vector<Node*>& order);
    // The focus order of a scope around the focused node.
    static std::vector<Node*> Order(Node& scope, Node* current);
    static Node* First(Node& root);
    // Where focus starts in a root: the first autofocus stop not in a jump-only part, else the
    // first stop that is not jump-only, else the first stop.
    static Node* Start(Node& root);
    // Some ancestor strictly between the node and the root is jump-only.
    static bool InJumpOnly(const Node& node, const Node& root);
    // The stop to take the focus from a node that is going away: the first stop after it in tree
    // order, else the last stop.
    static Node* Nearest(Node& root, Node* from);
    // The first stop among the container's children.
    static Node* FirstInside(Node& container);
    // The stop to focus on entering a container: an autofocus stop, the remembered one, the first
    // that picks, else the container itself when it may hold the focus.
    static Node* Into(Node& container);
    // The first tab page child that is visible.
    static Node* PageShown(Node& tabs);
    // A list picks only with a cursor; every other node picks.
    static bool Picks(const Node& node);

    // The next (or with `back` the previous) stop of the root's order, wrapping.
    static Node* Tab(Node& root, Node* current, bool back);
    // The next stop left (step -1) or right (step +1) along the enclosing rows and grids.
    static Node* Along(Node& current, int32_t step, bool jumping);
    // The stop to land on when moving onto a part; `whole` keeps to the outermost box.
    static Node* Onto(Node& part, bool whole, bool jumpOnly);
    // The outermost focusable enterable box strictly above the node and inside the part.
    static Node* OuterBox(Node& node, Node& part);
    // The part's remembered inner node while it is still one of the part's stops.
    static Node* Remembered(Node& part);
    static Node* SlidesOf(Node& node);
    // The stop on the page `step` pages away from the current one's, on its level when it can.
    static Node* PageBeside(Node& slides, Node& current, int32_t step);
    // Whether the other node overlaps the band of the leaving one (a list's cursor row).
    static bool Level(const Node& leaving, const Node& other);
    // The first Tabs below the root, depth first, that `steps` accepts and that has tabs to step.
    static Node* SteppedTabs(Node& root, const std::function<bool(const Node&)>& steps);
    static bool HasTabsToStep(const Node& tabs);
    // The nearest ancestor that is a row or a grid.
    static Node* RowAround(Node& node);

    // The stop up (step below 0) or down (step above 0) from the current one.
    static Node* Across(Node& current, int32_t step, bool jumping);
    // Of the kept stops, the one nearest the current node, one row level at a time.
    static Node* IntoRow(Node& current, std::span<Node* const> stops);
    // The outermost row or grid above the stop, below `within` (or below the common ancestor
    // with the current node when `within` is null).
    static Node* OuterRow(Node& stop, Node& current, Node* within);
    // The child of a row nearest `from` across that holds a kept stop.
    static Node* NearestPart(Node& row, Node& stop, const LayoutRect& from, std::span<Node* const> stops);
    // The stop nearest up or down by geometry alone.
    static Node* PickAcross(Node& current, int32_t step);
    // The node is an enterable box.
    static bool Picked(const Node& node);
    // The nearest ancestor that is an enterable box.
    static Node* EnteredBox(Node& node);
    // The next node lies wholly above (step 0 or below) or below the current one, or either has
    // not been laid out.
    static bool Beyond(const Node& current, const Node& next, int32_t step);

    // A move up or down within a grid: inside the cell, else to the cell of the same column in
    // the next row that has stops.
    static Node* InGrid(Node& grid, Node& cell, Node& current, int32_t step);
    // The move around a grid's ends after a normal move found nothing.
    static Node* GridWrap(Node& current, int32_t vertical, int32_t horizontal);
    // From the node up to the cell no ancestor is an enterable box, and some node is a Box.
    static bool InBox(Node& node, Node& cell);
    // The first grid above the node, and its child on the way; none past a row.
    static std::optional<GridCell> GridOf(Node& node);
    // The parent when it is a row.
    static Node* RowOf(Node& node);
    // The node is the other one or lies below it.
    static bool Inside(const Node* node, const Node* other);
};

}  // namespace qw
