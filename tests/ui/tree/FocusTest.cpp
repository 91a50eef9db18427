/*
 * Checks which node the Focus functions choose for tabbing, entering a container, moving along and
 * across rows, grids, slides and tabs. A test builds a small node tree by hand through Tree,
 * changes flags or Rects on it, asks Focus one question and compares the answer as text made by Id
 * or Ids. The table-driven tests run a list of cases through one loop; where a case changes the
 * tree, the loop builds a new one, so no change leaks into the next case. Changes are normally
 * applied once the whole tree stands, because they look nodes up by id. Position matters only
 * where a Rect was given; elsewhere the expected answers follow from tree order alone.
 */
#include "ui/tree/Focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/marshal/RubyValue.h"

namespace qw {
namespace {

using NodePtr = std::shared_ptr<Node>;

// A hand-built tree: nodes by id, Rects set by hand (no layout runs).
class Tree {
public:
    // Can be called more than once: a second root gives a node that is known by id but lies
    // outside the first tree, as node 99 does in the Nearest test.
    Node& Root(int32_t id, NodeKind kind = NodeKind::Window, std::optional<LayoutRect> rect = std::nullopt) {
        roots_.push_back(std::make_shared<Node>(id, kind));
        roots_.back()->Rect = rect;
        byId_[id] = roots_.back().get();
        return *roots_.back();
    }
    // The parent must have been added before, since the lookup throws std::out_of_range for an
    // unknown id. The returned reference stays valid while more nodes are added, because the
    // vectors hold shared pointers and the nodes themselves do not move.
    Node& Add(int32_t parent, int32_t id, NodeKind kind, std::optional<LayoutRect> rect = std::nullopt) {
        Node& up = (*this)[parent];
        auto child = std::make_shared<Node>(id, kind);
        child->Rect = rect;
        // Both links are set: the parent's Children owns the child, and Parent points back without
        // owning, which is why Remove has to lock it. shared_from_this works here because Root and
        // Add create their nodes with make_shared.
        child->Parent = up.shared_from_this();
        up.Children.push_back(child);
        byId_[id] = child.get();
        return *child;
    }
    // Takes the node out of its parent; the tree forgets it once nothing else holds it.
    void Remove(int32_t id) {
        // The id must not be that of a root, which has no parent to lock. Entries for nodes below
        // the removed one would stay in byId_, so the tests here take out a leaf only.
        Node& node = (*this)[id];
        Node& up = *node.Parent.lock();
        std::erase_if(up.Children, [&](const NodePtr& child) { return child.get() == &node; });
        // Erases by id and not through node, which may already be destroyed once its parent let go
        // of it.
        byId_.erase(id);
    }
    Node& operator[](int32_t id) { return *byId_.at(id); }
    // The pointer form of the lookup, for Focus functions that accept null for "no current node".
    // An unknown id, 0 included, throws and does not give null, so callers test for 0 first.
    Node* operator()(int32_t id) { return byId_.at(id); }

private:
    // Holds the roots; each other node is held by its parent's Children.
    std::vector<NodePtr> roots_;
    // Plain pointers into the nodes held above. Returning a Tree by value keeps them valid,
    // because only the shared pointers move and the nodes stay where they are.
    std::map<int32_t, Node*> byId_;
};

// Goes through Node::Take by property name, as the tests do for focusable, visible and
// pointer_only, while other switches are written straight to the fields. A bool argument becomes a
// temporary RubyRef that lives until the call has ended.
void Set(Node& node, const char* name, const RubyRef& value) {
    node.Take(name, *value);
}

// A focusable enterable box.
Node& EnterBox(Node& node) {
    // Both settings belong together for these tests: Enter makes the box enterable, and focusable
    // lets the box be a stop, which a plain Box is not.
    node.Enter = true;
    Set(node, "focusable", true);
    return node;
}

// Turning null into "none" lets a case state "no target" in the same text column as an id. Because
// the result is a std::string, EXPECT_EQ compares the characters and not the pointers of the
// expected literals.
std::string Id(const Node* node) {
    return node == nullptr ? "none" : std::to_string(node->Id);
}

// Joins the ids with single spaces and none at the ends, so the order of the nodes is part of the
// comparison; an empty list gives an empty string. The pointers must not be null.
std::string Ids(const std::vector<Node*>& nodes) {
    std::string text;
    for (const Node* node : nodes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(node->Id);
    }
    return text;
}

// Takes position, then size, not two corners: R(100, 30, 100, 20) covers x 100..200 and y 30..50.
// The edge figures in the cases below are worked out this way.
LayoutRect R(int32_t x, int32_t y, int32_t width, int32_t height) {
    return LayoutRect{x, y, width, height};
}

// ---- the focus order ----

// Window 1 > [button 2, box 3 > [button 4, button 5], button 6]; each case changes box 3.
struct OrderCase {
    const char* Name;
    // Runs on box 3 before buttons 4 and 5 are added, so it may touch the box but not its
    // children.
    std::function<void(Node&)> Box;
    int32_t Current;  // 0: no focus
    const char* Order;
};

TEST(FocusTest, CollectWalksTheTreeAroundTheCurrentNode) {
    // The place of the focus decides how box 3 is walked. With focus on 5 an enterable box is open
    // and gives 4 and 5 without itself; with focus on 2, on the box or nowhere, it is the single
    // stop 3. A disabled box hides its buttons, but a focused 4 stays listed alone, without 5, so
    // that a move has somewhere to start from. Pointer-only and hidden boxes drop out even with
    // the focus inside.
    const std::vector<OrderCase> cases = {
        {"plain", [](Node&) {}, 0, "2 4 5 6"},
        {"disabled box, no focus", [](Node& n) { n.Enabled = false; }, 0, "2 6"},
        {"disabled box, focus inside", [](Node& n) { n.Enabled = false; }, 4, "2 4 6"},
        {"disabled box, focus outside", [](Node& n) { n.Enabled = false; }, 2, "2 6"},
        {"enterable box, focus outside", [](Node& n) { EnterBox(n); }, 2, "2 3 6"},
        {"enterable box, no focus", [](Node& n) { EnterBox(n); }, 0, "2 3 6"},
        {"enterable box, focus inside", [](Node& n) { EnterBox(n); }, 5, "2 4 5 6"},
        {"enterable box, focus on it", [](Node& n) { EnterBox(n); }, 3, "2 3 6"},
        {"clickable hides its children",
         [](Node& n) {
             // Box 3 has to be made focusable to show up at all: in the "plain" case it is missing
             // from the order. Clickable then hides 4 and 5, even though 4 is the current node.
             Set(n, "focusable", true);
             n.Clickable = true;
         },
         4, "2 3 6"},
        {"pointer only", [](Node& n) { n.Aside = true; }, 4, "2 6"},
        {"explicit pointer only", [](Node& n) { Set(n, "pointer_only", true); }, 0, "2 6"},
        {"inert", [](Node& n) { n.Inert = true; }, 0, "2 6"},
        {"hidden", [](Node& n) { Set(n, "visible", false); }, 4, "2 6"},
    };
    for (const OrderCase& c : cases) {
        Tree t;
        t.Root(1);
        t.Add(1, 2, NodeKind::Button);
        c.Box(t.Add(1, 3, NodeKind::Box));
        t.Add(3, 4, NodeKind::Button);
        t.Add(3, 5, NodeKind::Button);
        t.Add(1, 6, NodeKind::Button);
        // Ids start at 1, so 0 is free to mean no focus and becomes a null pointer without a
        // lookup.
        EXPECT_EQ(Ids(Focus::Order(t[1], c.Current ? t(c.Current) : nullptr)), c.Order) << c.Name;
    }
}

TEST(FocusTest, ADisabledNodeItselfIsAStopOnlyWhileFocused) {
    Tree t;
    t.Root(1);
    t.Add(1, 2, NodeKind::Button).Enabled = false;
    t.Add(1, 3, NodeKind::Button);
    // The same disabled button 2 is left out without focus and kept while it is the current node,
    // which is the only difference between these two calls.
    EXPECT_EQ(Ids(Focus::Order(t[1], nullptr)), "3");
    EXPECT_EQ(Ids(Focus::Order(t[1], t(2))), "2 3");
    EXPECT_EQ(Id(Focus::Tab(t[1], t(2), false)), "3");
}

// ---- start, nearest, tab ----

TEST(FocusTest, StartPrefersAutofocusOutsideJumpOnlyPartsThenStopsThatAreNotJumpOnly) {
    struct Case {
        const char* Name;
        std::function<void(Tree&)> Make;
        const char* Start;
    };
    // The tree is 1 > [box 2 > [3, box 4 > [5]], 6], so the plain order of stops is 3 5 6.
    // JumpOnly on box 4 also covers button 5 below it, so an autofocus on 5 is ignored and the
    // answer falls back to 3, unless 6 asks for autofocus too. JumpOnly on the root where the
    // search begins has no such effect. If all three stops are jump-only, the first of them is
    // still better than none.
    const std::vector<Case> cases = {
        {"first stop", [](Tree&) {}, "3"},
        {"autofocus", [](Tree& t) { t[5].Autofocus = true; }, "5"},
        {"autofocus in a jump-only part is passed over",
         [](Tree& t) { t[4].JumpOnly = true, t[5].Autofocus = true; }, "3"},
        {"a later autofocus still wins",
         [](Tree& t) { t[4].JumpOnly = true, t[5].Autofocus = true, t[6].Autofocus = true; }, "6"},
        {"jump-only stops are passed over", [](Tree& t) { t[3].JumpOnly = true; }, "5"},
        {"only jump-only stops", [](Tree& t) { t[3].JumpOnly = t[5].JumpOnly = t[6].JumpOnly = true; }, "3"},
        {"a jump-only root does not count", [](Tree& t) { t[1].JumpOnly = true, t[5].Autofocus = true; }, "5"},
    };
    for (const Case& c : cases) {
        Tree t;
        t.Root(1);
        t.Add(1, 2, NodeKind::Box);
        t.Add(2, 3, NodeKind::Button);
        t.Add(2, 4, NodeKind::Box);
        t.Add(4, 5, NodeKind::Button);
        t.Add(1, 6, NodeKind::Button);
        c.Make(t);
        EXPECT_EQ(Id(Focus::Start(t[1])), c.Start) << c.Name;
    }
}

TEST(FocusTest, AnEmptyRootHasNowhereToGo) {
    Tree t;
    t.Root(1);
    // A label takes no focus, so the tree has a node to start from but no stop. Each of these
    // functions has to answer null here, whatever the start and the direction.
    t.Add(1, 2, NodeKind::Label);
    EXPECT_EQ(Focus::First(t[1]), nullptr);
    EXPECT_EQ(Focus::Start(t[1]), nullptr);
    EXPECT_EQ(Focus::Nearest(t[1], t(2)), nullptr);
    EXPECT_EQ(Focus::Tab(t[1], nullptr, false), nullptr);
    EXPECT_EQ(Focus::Tab(t[1], t(2), true), nullptr);
}

TEST(FocusTest, NearestIsTheFirstStopAfterTheNodeGoingAwayElseTheLast) {
    // 1 > [2, box 3 > [4, 5], 6]
    struct Case {
        const char* Name;
        int32_t From;
        std::function<void(Tree&)> Change;
        const char* Nearest;
    };
    // The starting point is a place in the tree, not in the list of stops: box 3 is no stop, yet
    // the search from it finds 4. With 4 disabled the next stop is 5; with the whole box disabled
    // 5 is gone as well, so it is 6. Nothing follows 6, so its loss leads back to the last
    // remaining stop, 5.
    const std::vector<Case> cases = {
        {"the last stop is disabled", 6, [](Tree& t) { t[6].Enabled = false; }, "5"},
        {"from the middle", 4, [](Tree& t) { t[4].Enabled = false; }, "5"},
        {"a stop hidden in the middle", 2, [](Tree& t) { Set(t[2], "visible", false); }, "4"},
        {"the focused box is disabled", 4, [](Tree& t) { t[3].Enabled = false; }, "6"},
        {"from a node that is no stop at all", 3, [](Tree&) {}, "4"},
        {"from a node outside the root", 99, [](Tree&) {}, "2"},
    };
    for (const Case& c : cases) {
        Tree t;
        t.Root(1);
        t.Add(1, 2, NodeKind::Button);
        t.Add(1, 3, NodeKind::Box);
        t.Add(3, 4, NodeKind::Button);
        t.Add(3, 5, NodeKind::Button);
        t.Add(1, 6, NodeKind::Button);
        // Gives the last case a start that exists but is not below node 1.
        t.Root(99, NodeKind::Button);
        c.Change(t);
        EXPECT_EQ(Id(Focus::Nearest(t[1], t(c.From))), c.Nearest) << c.Name;
    }
}

TEST(FocusTest, NearestFromANodeAlreadyTakenOutOfTheTree) {
    Tree t;
    t.Root(1);
    t.Add(1, 2, NodeKind::Button);
    // Added by hand and not with Add, so node 3 gets neither a Parent nor an entry in byId_. The
    // copy in gone keeps it alive after the erase below, and Nearest can still be given its
    // address.
    NodePtr gone = t[1].Children.emplace_back(std::make_shared<Node>(3, NodeKind::Button));
    t.Add(1, 4, NodeKind::Button);
    // The children are 2, 3, 4 at this point, so index 1 is node 3.
    t[1].Children.erase(t[1].Children.begin() + 1);
    EXPECT_EQ(Id(Focus::Nearest(t[1], gone.get())), "2");  // it counts as before every node
}

TEST(FocusTest, TabWrapsBothWays) {
    struct Case {
        int32_t Current;
        bool Back;
        const char* Next;
    };
    // The stops are 2 3 4. Forward from 4 wraps to 2 and back from 2 wraps to 4. Without a usable
    // current node, either none or label 5, forward starts at the first stop and back at the last.
    const std::vector<Case> cases = {
        {2, false, "3"}, {4, false, "2"}, {2, true, "4"}, {3, true, "2"},
        {0, false, "2"}, {0, true, "4"},  {5, false, "2"}, {5, true, "4"},  // 5 is no stop
    };
    // One tree serves all the cases, since none of them changes it.
    Tree t;
    t.Root(1);
    t.Add(1, 2, NodeKind::Button);
    t.Add(1, 3, NodeKind::Checkbox);
    t.Add(1, 4, NodeKind::TextField);
    t.Add(1, 5, NodeKind::Label);
    for (const Case& c : cases) {
        EXPECT_EQ(Id(Focus::Tab(t[1], c.Current ? t(c.Current) : nullptr, c.Back)), c.Next)
            << "from " << c.Current << (c.Back ? " back" : "");
    }
}

// ---- entering and remembering ----

TEST(FocusTest, IntoPrefersAutofocusThenTheRememberedNodeThenTheFirstThatPicks) {
    struct Case {
        const char* Name;
        std::function<void(Tree&)> Change;
        const char* Into;
    };
    // Box 2 > [list 3 (no cursor), button 4, button 5]
    const std::vector<Case> cases = {
        {"a list without a cursor is passed over", [](Tree&) {}, "4"},
        {"a list with a cursor picks", [](Tree& t) { t[3].Cursor = 0; }, "3"},
        {"autofocus", [](Tree& t) { t[5].Autofocus = true; }, "5"},
        {"autofocus on a list without a cursor", [](Tree& t) { t[3].Autofocus = true; }, "4"},
        {"remembered", [](Tree& t) { t[2].LastInner = t[5].shared_from_this(); }, "5"},
        {"autofocus before remembered",
         [](Tree& t) { t[2].LastInner = t[5].shared_from_this(), t[4].Autofocus = true; }, "4"},
        {"a remembered list without a cursor",
         [](Tree& t) { t[2].LastInner = t[3].shared_from_this(); }, "4"},
        {"a disabled container has no stops", [](Tree& t) { t[2].Enabled = false; }, "none"},
        {"a disabled container forgets too",
         [](Tree& t) { t[2].Enabled = false, t[2].LastInner = t[5].shared_from_this(); }, "none"},
        {"nothing picks, the container has children",
         [](Tree& t) { t[4].Enabled = t[5].Enabled = false, Set(t[2], "focusable", true); }, "none"},
        {"nothing picks, the scrolling container itself",
         [](Tree& t) { t[4].Enabled = t[5].Enabled = false, Set(t[2], "focusable", true), t[2].Scroll = true; },
         "2"},
    };
    for (const Case& c : cases) {
        Tree t;
        t.Root(1);
        t.Add(1, 2, NodeKind::Box);
        t.Add(2, 3, NodeKind::List);
        t.Add(2, 4, NodeKind::Button);
        t.Add(2, 5, NodeKind::Button);
        c.Change(t);
        EXPECT_EQ(Id(Focus::Into(t[2])), c.Into) << c.Name;
    }
}

TEST(FocusTest, IntoAnEmptyContainerIsTheContainerWhenItCanHoldFocus) {
    Tree t;
    t.Root(1);
    // Lists 2 and 3 differ only in Cursor, so the different answers below come from the cursor
    // alone.
    t.Add(1, 2, NodeKind::List).Cursor = 0;
    t.Add(1, 3, NodeKind::List);
    t.Add(1, 4, NodeKind::Box);
    EXPECT_EQ(Id(Focus::Into(t[2])), "2");
    EXPECT_EQ(Id(Focus::Into(t[3])), "none");  // no cursor: it does not pick
    EXPECT_EQ(Id(Focus::Into(t[4])), "none");  // not focusable
    t[2].Aside = true;
    EXPECT_EQ(Id(Focus::Into(t[2])), "none");  // keys do not reach it
}

TEST(FocusTest, InAnAdoptedRootOnlyTextFieldsHoldFocus) {
    Tree t;
    t.Root(1, NodeKind::Adopted);
    t.Add(1, 2, NodeKind::List).Cursor = 0;
    t.Add(1, 3, NodeKind::TextField);
    // The list has a cursor and would hold focus under an ordinary root; the kind of the root is
    // what rules it out.
    EXPECT_FALSE(Focus::CanHold(t[2]));
    EXPECT_TRUE(Focus::CanHold(t[3]));
    EXPECT_EQ(Id(Focus::Into(t[2])), "none");
    EXPECT_EQ(Id(Focus::Into(t[3])), "3");
    // The counterpart to the tree above: the same list with the same cursor, but under a Window
    // root, can hold focus.
    Tree plain;
    plain.Root(1);
    plain.Add(1, 2, NodeKind::List).Cursor = 0;
    EXPECT_TRUE(Focus::CanHold(plain[2]));
}

TEST(FocusTest, RememberedIsTheLastInnerNodeOnlyWhileItIsStillAStop) {
    struct Case {
        const char* Name;
        std::function<void(Tree&)> Change;
        const char* Remembered;
    };
    // Part 2 > [box 3 > [button 4], button 5]; the part remembers 4.
    const std::vector<Case> cases = {
        {"still a stop", [](Tree&) {}, "4"},
        {"inside an enterable box of the part", [](Tree& t) { EnterBox(t[3]); }, "4"},
        {"the part itself", [](Tree& t) { t[2].LastInner = t[2].shared_from_this(); }, "none"},
        {"disabled", [](Tree& t) { t[4].Enabled = false; }, "none"},
        {"under a disabled box", [](Tree& t) { t[3].Enabled = false; }, "none"},
        {"hidden", [](Tree& t) { Set(t[4], "visible", false); }, "none"},
        {"under an inert box", [](Tree& t) { t[3].Inert = true; }, "none"},
        {"under a pointer-only box", [](Tree& t) { t[3].Aside = true; }, "none"},
        {"under a clickable box", [](Tree& t) { t[3].Clickable = true; }, "none"},
        {"no longer focusable", [](Tree& t) { Set(t[4], "focusable", false); }, "none"},
        {"forgotten by the tree", [](Tree& t) { t.Remove(4); }, "none"},
        {"moved out of the part",
         [](Tree& t) {
             // This pointer keeps the node alive across Remove, which drops the hold its old
             // parent had on it.
             NodePtr node = t[4].shared_from_this();
             t.Remove(4);
             // Both directions have to be linked again, as Add does. Node 4 is then a working
             // button once more, so the answer "none" comes only from its no longer lying inside
             // part 2.
             node->Parent = t[1].shared_from_this();
             t[1].Children.push_back(node);
         },
         "none"},
    };
    for (const Case& c : cases) {
        Tree t;
        t.Root(1);
        t.Add(1, 2, NodeKind::Box);
        t.Add(2, 3, NodeKind::Box);
        t.Add(3, 4, NodeKind::Button);
        t.Add(2, 5, NodeKind::Button);
        // Set before the case runs, so that a case can replace what is remembered.
        t[2].LastInner = t[4].shared_from_this();
        c.Change(t);
        EXPECT_EQ(Id(Focus::Remembered(t[2])), c.Remembered) << c.Name;
    }
}

// ---- along rows and grids ----

// Row 1 > [column 2 > [row 3 > [4, 5, 6]], column 7 > [8, 9], 10]
Tree AlongTree() {
    Tree t;
    // Parts 2 and 7 keep the default layout and so count as columns; only nodes 1 and 3 are rows
    // that a move can go along.
    t.Root(1).Layout = FlowLayout::Row;
    t.Add(1, 2, NodeKind::Box);
    t.Add(2, 3, NodeKind::Box).Layout = FlowLayout::Row;
    t.Add(3, 4, NodeKind::Button);
    t.Add(3, 5, NodeKind::Button);
    t.Add(3, 6, NodeKind::Button);
    t.Add(1, 7, NodeKind::Box);
    t.Add(7, 8, NodeKind::Button);
    t.Add(7, 9, NodeKind::Button);
    t.Add(1, 10, NodeKind::Button);
    return t;
}

TEST(FocusTest, AlongWalksOutThroughTheRowsAroundTheCurrentNode) {
    struct Case {
        const char* Name;
        std::function<void(Tree&)> Change;
        int32_t From;
        int32_t Step;
        bool Jumping;
        const char* To;
    };
    // The move tries the innermost row first and then the rows further out. From 6 to the right,
    // row 3 has nothing left, column 2 is no row, and in row 1 the part after 2 is column 7, which
    // is landed on at 8. Going back from 10 also lands on 8, not on the nearer-looking 9, unless 9
    // is remembered. Jump-only stops are passed unless the caller is jumping or the move itself
    // starts on such a stop, as from 6 to 8.
    const std::vector<Case> cases = {
        {"middle to right", [](Tree&) {}, 5, 1, false, "6"},
        {"right to the next part further up", [](Tree&) {}, 6, 1, false, "8"},
        {"left from the first part", [](Tree&) {}, 4, -1, false, "none"},
        {"right from the last", [](Tree&) {}, 10, 1, false, "none"},
        {"back onto a part lands on its first stop", [](Tree&) {}, 10, -1, false, "8"},
        {"back onto a part lands on the remembered stop",
         [](Tree& t) { t[7].LastInner = t[9].shared_from_this(); }, 10, -1, false, "9"},
        {"a part without stops is passed", [](Tree& t) { t[7].Enabled = false; }, 6, 1, false, "10"},
        {"jump-only stops are passed", [](Tree& t) { t[8].JumpOnly = true; }, 6, 1, false, "9"},
        {"a part of jump-only stops is passed",
         [](Tree& t) { t[8].JumpOnly = t[9].JumpOnly = true; }, 6, 1, false, "10"},
        {"jumping lands on them", [](Tree& t) { t[8].JumpOnly = true; }, 6, 1, true, "8"},
        {"from a jump-only stop", [](Tree& t) { t[8].JumpOnly = t[6].JumpOnly = true; }, 6, 1, false, "8"},
        {"a remembered jump-only stop is not landed on",
         [](Tree& t) { t[9].JumpOnly = true, t[7].LastInner = t[9].shared_from_this(); }, 10, -1, false, "8"},
    };
    for (const Case& c : cases) {
        Tree t = AlongTree();
        c.Change(t);
        EXPECT_EQ(Id(Focus::Along(t[c.From], c.Step, c.Jumping)), c.To) << c.Name;
    }
}

TEST(FocusTest, OntoDescendsIntoEnterableBoxesUnlessTheMoveStartedOnOne) {
    // Row 1 > [box 2 (enterable) > [3, 4], column 5 > [box 6 (enterable) > [7]], box 8 (enterable)]
    Tree t;
    t.Root(1).Layout = FlowLayout::Row;
    EnterBox(t.Add(1, 2, NodeKind::Box));
    t.Add(2, 3, NodeKind::Button);
    t.Add(2, 4, NodeKind::Button);
    t.Add(1, 5, NodeKind::Box);
    EnterBox(t.Add(5, 6, NodeKind::Box));
    t.Add(6, 7, NodeKind::Button);
    EnterBox(t.Add(1, 8, NodeKind::Box));

    EXPECT_EQ(Id(Focus::Onto(t[2], false, false)), "3");  // into the box
    // Stays set for the rest of the test; the second argument then decides between this remembered
    // stop and the box as a whole.
    t[2].LastInner = t[4].shared_from_this();
    EXPECT_EQ(Id(Focus::Onto(t[2], false, false)), "4");  // its remembered stop
    EXPECT_EQ(Id(Focus::Onto(t[2], true, false)), "2");   // the box whole
    EXPECT_EQ(Id(Focus::Onto(t[8], false, false)), "8");  // an empty box stays itself

    // The part remembers a stop deep inside a box: moving whole lands on the outer box.
    t[5].LastInner = t[7].shared_from_this();
    EXPECT_EQ(Id(Focus::Onto(t[5], true, false)), "6");
    EXPECT_EQ(Id(Focus::Onto(t[5], false, false)), "7");
    EXPECT_EQ(Id(Focus::OuterBox(t[7], t[5])), "6");
    EXPECT_EQ(Id(Focus::OuterBox(t[7], t[6])), "6");  // the part itself counts
    // The node asked about does not count as its own outer box, and there is no other enterable
    // box between 6 and part 5.
    EXPECT_EQ(Id(Focus::OuterBox(t[6], t[5])), "none");

    // From an enterable box the move goes whole, box to box.
    EXPECT_EQ(Id(Focus::Along(t[2], 1, false)), "6");
    EXPECT_EQ(Id(Focus::Along(t[6], 1, false)), "8");
    // From a stop inside one it lands inside the next.
    EXPECT_EQ(Id(Focus::Along(t[4], 1, false)), "7");
}

TEST(FocusTest, AlongMovesThroughTheCellsOfAGrid) {
    // Column 1 > [grid 2 (2 columns) > [3, 4, 5], 6]
    Tree t;
    t.Root(1);
    Node& grid = t.Add(1, 2, NodeKind::Grid);
    grid.Layout = FlowLayout::Grid;
    // Two columns put 3 and 4 in the first row and 5 alone in the second.
    grid.Columns = {std::nullopt, std::nullopt};
    t.Add(2, 3, NodeKind::Button);
    t.Add(2, 4, NodeKind::Button);
    t.Add(2, 5, NodeKind::Button);
    t.Add(1, 6, NodeKind::Button);
    // Moves by the order of the cells, not by what is seen to the right: 4 ends its row, and the
    // next cell is 5 at the start of the row below.
    EXPECT_EQ(Id(Focus::Along(t[4], 1, false)), "5");
    EXPECT_EQ(Id(Focus::Along(t[5], 1, false)), "none");  // the column is no row
    // RowAround accepts a grid as a row, which is what lets Along step through cells. RowOf does
    // not, as the GridOf test further down shows.
    EXPECT_EQ(Id(Focus::RowAround(t[3])), "2");
}

// ---- across ----

TEST(FocusTest, AcrossPicksTheNearestPartOfTheRowBelowOverlapBeforeDistance) {
    struct Case {
        const char* Name;
        // Only the x range varies: R(205, 0, 10, 20) covers 205..215, 5 away from the right edge
        // of button 5 at 200 and 5 away from the left edge of button 6 at 220, so the tie goes to
        // the earlier one. R(200, 0, 30, 20) only touches button 5 but shares 220..230 with button
        // 6, and so picks 6.
        LayoutRect From;
        const char* Down;
    };
    // Column 1 > [button 2 (From), row 3 > [4 at 0..100, 5 at 100..200, 6 at 220..300]]
    const std::vector<Case> cases = {
        {"both halves overlap: the first wins", R(0, 0, 200, 20), "4"},
        {"the right half alone overlaps", R(120, 0, 60, 20), "5"},
        {"touching is no overlap", R(100, 0, 10, 20), "5"},
        {"the overlapping one beats the touching one", R(200, 0, 30, 20), "6"},
        {"no overlap: the nearest", R(400, 0, 10, 20), "6"},
        {"equal distance: the first in the row", R(205, 0, 10, 20), "5"},
        {"to the left of all", R(-50, 0, 10, 20), "4"},
    };
    for (const Case& c : cases) {
        Tree t;
        t.Root(1);
        t.Add(1, 2, NodeKind::Button, c.From);
        t.Add(1, 3, NodeKind::Box, R(0, 30, 300, 20)).Layout = FlowLayout::Row;
        t.Add(3, 4, NodeKind::Button, R(0, 30, 100, 20));
        t.Add(3, 5, NodeKind::Button, R(100, 30, 100, 20));
        t.Add(3, 6, NodeKind::Button, R(220, 30, 80, 20));
        EXPECT_EQ(Id(Focus::Across(t[2], 1, false)), c.Down) << c.Name;
        // Button 2 is the only stop above the row, so it is reached from 5 in each case, even
        // where it stands at x 400 and shares no part of the width.
        EXPECT_EQ(Id(Focus::Across(t[5], -1, false)), "2") << c.Name;  // up from a row to the lone button
    }
}

TEST(FocusTest, AcrossDescendsThroughNestedRowsOneLevelAtATime) {
    // Column 1 > [row 2 > [a 3], row 4 > [column 5 > [row 6 > [7, 8]], 9]]
    Tree t;
    t.Root(1, NodeKind::Window, R(0, 0, 400, 200));
    t.Add(1, 2, NodeKind::Box, R(0, 0, 400, 20)).Layout = FlowLayout::Row;
    t.Add(2, 3, NodeKind::Button, R(150, 0, 100, 20));
    t.Add(1, 4, NodeKind::Box, R(0, 40, 400, 20)).Layout = FlowLayout::Row;
    t.Add(4, 5, NodeKind::Box, R(0, 40, 300, 20));
    t.Add(5, 6, NodeKind::Box, R(0, 40, 300, 20)).Layout = FlowLayout::Row;
    t.Add(6, 7, NodeKind::Button, R(0, 40, 150, 20));
    t.Add(6, 8, NodeKind::Button, R(150, 40, 150, 20));
    t.Add(4, 9, NodeKind::Button, R(300, 40, 100, 20));
    // Column 5 overlaps 150..250 and wins over 9; inside it, 8 overlaps and 7 only touches.
    EXPECT_EQ(Id(Focus::Across(t[3], 1, false)), "8");
    // Now at 320..370, which lies within button 9 at 300..400 and clear of column 5, which ends at
    // 300.
    t[3].Rect = R(320, 0, 50, 20);
    EXPECT_EQ(Id(Focus::Across(t[3], 1, false)), "9");
    // At 0..50 it overlaps column 5 and, inside that, only button 7 at 0..150. It stays there for
    // the two upward checks, so 8 at 150..300 finds it without any overlap.
    t[3].Rect = R(0, 0, 50, 20);
    EXPECT_EQ(Id(Focus::Across(t[3], 1, false)), "7");
    // Up from 8: the stops of its own row are passed; 3 is the one stop above.
    EXPECT_EQ(Id(Focus::Across(t[8], -1, false)), "3");
    // Nothing lies above the first row, and the move does not wrap round to the bottom.
    EXPECT_EQ(Id(Focus::Across(t[3], -1, false)), "none");
}

TEST(FocusTest, AcrossKeepsToTheEnteredBoxAndPassesJumpOnlyStops) {
    // Column 1 > [2, box 3 (enterable) > [4, 5], 6]
    Tree t;
    t.Root(1, NodeKind::Window, R(0, 0, 100, 200));
    t.Add(1, 2, NodeKind::Button, R(0, 0, 100, 20));
    // The box spans y 30..90 and holds both of its buttons, while 6 starts at y 100. Only the
    // limits of the box, not the distance, keep a move from 5 away from it.
    EnterBox(t.Add(1, 3, NodeKind::Box, R(0, 30, 100, 60)));
    t.Add(3, 4, NodeKind::Button, R(0, 30, 100, 20));
    t.Add(3, 5, NodeKind::Button, R(0, 60, 100, 20));
    t.Add(1, 6, NodeKind::Button, R(0, 100, 100, 20));
    EXPECT_EQ(Id(Focus::Across(t[4], 1, false)), "5");
    EXPECT_EQ(Id(Focus::Across(t[5], 1, false)), "none");  // 6 lies outside the box
    EXPECT_EQ(Id(Focus::Across(t[4], -1, false)), "none");
    EXPECT_EQ(Id(Focus::Across(t[2], 1, false)), "3");     // from outside the box is one stop
    // From here the start is box 3 itself. Standing on the box is not being inside it, so 6 can be
    // reached, but as a jump-only stop it needs the third argument to be true.
    t[6].JumpOnly = true;
    EXPECT_EQ(Id(Focus::Across(t[3], 1, false)), "none");
    EXPECT_EQ(Id(Focus::Across(t[3], 1, true)), "6");
}

TEST(FocusTest, AcrossWithoutGeometryTakesTheNextStopInOrder) {
    Tree t;
    t.Root(1);
    t.Add(1, 2, NodeKind::Button);
    t.Add(1, 3, NodeKind::Button);
    t.Add(1, 4, NodeKind::Button);
    // No Rect is set, so places cannot be compared and the neighbours in the order 2 3 4 are
    // taken.
    EXPECT_EQ(Id(Focus::Across(t[3], 1, false)), "4");
    EXPECT_EQ(Id(Focus::Across(t[3], -1, false)), "2");
}

// Distance is the vertical gap from node 2, overlap the shared width. In "overlap beats nearness"
// the first rect is only 5 below but shares no width; the second is 60 below, shares 150..200 and
// wins. At an equal gap of 10, R(180, 130, 100, 20) shares 20 and R(120, 130, 100, 20) shares 80,
// so the second wins. A rect starting at y 110 reaches above the lower edge of node 2 at 120 and
// so is not below it at all.
TEST(FocusTest, PickAcrossRanksOverlapThenDistanceThenOverlapSizeThenOrder) {
    struct Case {
        const char* Name;
        std::vector<LayoutRect> Others;  // ids 3, 4, ...
        int32_t Step;
        const char* Pick;
    };
    // The current node 2 at 100..200, 100..120.
    const std::vector<Case> cases = {
        {"nearest below", {R(100, 150, 100, 20), R(100, 130, 100, 20)}, 1, "4"},
        {"touching below counts (distance 0)", {R(100, 120, 100, 20)}, 1, "3"},
        {"overlap beats nearness", {R(300, 125, 50, 20), R(150, 180, 50, 20)}, 1, "4"},
        {"equal distance: the larger overlap", {R(180, 130, 100, 20), R(120, 130, 100, 20)}, 1, "4"},
        {"a full tie keeps the first", {R(100, 130, 50, 20), R(150, 130, 50, 20)}, 1, "3"},
        {"no overlap at all: nearest", {R(300, 160, 10, 10), R(0, 130, 10, 10)}, 1, "4"},
        {"up", {R(100, 130, 100, 20), R(100, 50, 100, 20)}, -1, "4"},
        {"nothing that way", {R(100, 50, 100, 20)}, 1, "none"},
        {"overlapping vertically is skipped", {R(100, 110, 100, 20)}, 1, "none"},
    };
    for (const Case& c : cases) {
        Tree t;
        t.Root(1);
        t.Add(1, 2, NodeKind::Button, R(100, 100, 100, 20));
        // Ids follow the order of the rects, so "3" stands for the first one in a case and "4" for
        // the second.
        int32_t id = 3;
        for (const LayoutRect& rect : c.Others) {
            t.Add(1, id++, NodeKind::Button, rect);
        }
        EXPECT_EQ(Id(Focus::PickAcross(t[2], c.Step)), c.Pick) << c.Name;
    }
}

TEST(FocusTest, PickAcrossSkipsStopsWithoutRectsOutsideTheBoxAndJumpOnly) {
    Tree t;
    t.Root(1);
    EnterBox(t.Add(1, 2, NodeKind::Box));
    t.Add(2, 3, NodeKind::Button, R(0, 0, 100, 20));
    t.Add(2, 4, NodeKind::Button);  // never laid out
    t.Add(2, 5, NodeKind::Button, R(0, 60, 100, 20)).JumpOnly = true;
    t.Add(1, 6, NodeKind::Button, R(0, 30, 100, 20));  // outside the box
    // Each other stop fails for its own reason: 4 has no Rect, 5 is jump-only, and 6, though the
    // nearest at y 30, is outside the entered box.
    EXPECT_EQ(Id(Focus::PickAcross(t[3], 1)), "none");
    // A move that starts on a jump-only stop may land on another one, which brings 5 back. Stops 4
    // and 6 stay out.
    t[3].JumpOnly = true;
    EXPECT_EQ(Id(Focus::PickAcross(t[3], 1)), "5");
    // Without a Rect on the current node there is nothing to measure from, and PickAcross does not
    // fall back to the tree order as Across does.
    EXPECT_EQ(Id(Focus::PickAcross(t[4], 1)), "none");
}

// ---- grids ----

// Column 1 > [grid 2 (3 columns) > cells, 90 below]; each cell is a Box holding one button whose
// id is the cell's id + 1. The rows: [10, 20, 30], [40], [50 (span 3)], [60, 70].
Tree GridTree(const std::function<void(Node&)>& cell = [](Node&) {}) {
    Tree t;
    t.Root(1);
    Node& grid = t.Add(1, 2, NodeKind::Grid);
    grid.Layout = FlowLayout::Grid;
    grid.Columns = {std::nullopt, std::nullopt, std::nullopt};
    for (int32_t id : {10, 20, 30, 40, 50, 60, 70}) {
        Node& box = t.Add(2, id, NodeKind::Box);
        // Runs before the cell gets its button, so it can set up the box but not what goes into
        // it.
        cell(box);
        t.Add(id, id + 1, NodeKind::Button);
    }
    // The span shapes the rows: 40 takes the first column of the second row, the three columns of
    // 50 do not fit in the two left there, and so 50 gets a row to itself and 60 starts the next
    // one.
    t[50].Span = 3;
    t.Add(1, 90, NodeKind::Button);
    return t;
}

TEST(FocusTest, InGridMovesByColumnPastRowsMissingACell) {
    struct Case {
        int32_t From;
        int32_t Step;
        const char* To;
    };
    // The column is kept while rows without a cell in it are passed. From 31, in the third column,
    // the row with only cell 40 has nothing to offer, and cell 50 covers all three columns, so the
    // move ends at 51. From 51 down it is the first column, 61. Going down from the last row or up
    // from the first gives none; wrapping is left to GridWrap.
    const std::vector<Case> cases = {
        {31, 1, "51"},   // row 1 has no third cell; the spanning cell covers it
        {11, 1, "41"},   {41, 1, "51"}, {51, 1, "61"},   // from the spanning cell: its first column
        {61, -1, "51"},  {71, 1, "none"}, {21, -1, "none"}, {71, -1, "51"},
    };
    for (const Case& c : cases) {
        Tree t = GridTree();
        const std::optional<Focus::GridCell> at = Focus::GridOf(t[c.From]);
        // Has to come before at is dereferenced. A failed ASSERT leaves the whole test, so the
        // remaining cases do not run either.
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(at->Grid, t(2));
        EXPECT_EQ(Id(Focus::InGrid(*at->Grid, *at->Cell, t[c.From], c.Step)), c.To) << c.From << " by " << c.Step;
    }
}

TEST(FocusTest, InGridMovesInsideACellFirstAndSkipsEmptyCells) {
    Tree t = GridTree();
    t.Add(10, 12, NodeKind::Button);  // cell 10 holds 11 and 12
    // Cell 40 is still in the grid but has nothing to land on, so going down from 12 passes it and
    // reaches 51.
    t[41].Enabled = false;            // cell 40 has no stops
    EXPECT_EQ(Id(Focus::InGrid(t[2], t[10], t[11], 1)), "12");
    // Up and down first look for another stop within the same cell; only from the last one, 12,
    // does the move down leave it.
    EXPECT_EQ(Id(Focus::InGrid(t[2], t[10], t[12], -1)), "11");
    EXPECT_EQ(Id(Focus::InGrid(t[2], t[10], t[12], 1)), "51");
    EXPECT_EQ(Id(Focus::Across(t[12], 1, false)), "51");
}

TEST(FocusTest, AcrossLeavesTheGridWhenNoRowHasAMove) {
    Tree t = GridTree();
    // Button 71 is in the last row, so the grid has no move down and the search goes on below it,
    // to 90.
    EXPECT_EQ(Id(Focus::Across(t[71], 1, false)), "90");
    EXPECT_EQ(Id(Focus::Across(t[11], -1, false)), "none");
    EXPECT_EQ(Id(Focus::Across(t[90], -1, false)), "71");  // the first kept stop: no Rects to compare
}

TEST(FocusTest, GridWrapGoesRoundTheEnds) {
    struct Case {
        const char* Name;
        int32_t From;
        int32_t Vertical;
        int32_t Horizontal;
        const char* To;
    };
    // Answers only at an end of the grid; while an ordinary step is left it gives none, as from 11
    // downward or to the right. Up from 31 looks for the third column from the bottom: the last
    // row has only 60 and 70, so the spanning cell 50 above it is taken. Vertical wraps keep the
    // column, so 71 goes to 21, while horizontal ones join the last cell to the first.
    const std::vector<Case> cases = {
        {"up from the top, first column", 11, -1, 0, "61"},
        {"up from the top, last row lacks the column", 31, -1, 0, "51"},
        {"down from the bottom", 71, 1, 0, "21"},
        {"down while a move is left", 11, 1, 0, "none"},
        {"right from the last cell", 71, 0, 1, "11"},
        {"left from the first cell", 11, 0, -1, "71"},
        {"right while a cell follows", 11, 0, 1, "none"},
        {"no direction", 11, 0, 0, "none"},
    };
    for (const Case& c : cases) {
        Tree t = GridTree();
        EXPECT_EQ(Id(Focus::GridWrap(t[c.From], c.Vertical, c.Horizontal)), c.To) << c.Name;
        // Set after the first check, so the same tree is asked twice. Only the vertical cases are
        // checked again, where the flag has to stop the wrap.
        t[2].LeaveEnds = true;
        if (c.Vertical != 0) {
            EXPECT_EQ(Id(Focus::GridWrap(t[c.From], c.Vertical, c.Horizontal)), "none") << c.Name << " leave ends";
        }
    }
}

TEST(FocusTest, GridWrapNeedsACellThatIsABoxWithoutAnEnterableBoxOnTheWay) {
    // Cells of kind Stack: no Box on the way.
    Tree t = GridTree();
    Tree stacks;
    stacks.Root(1);
    Node& grid = stacks.Add(1, 2, NodeKind::Grid);
    grid.Layout = FlowLayout::Grid;
    stacks.Add(2, 10, NodeKind::Stack);
    stacks.Add(10, 11, NodeKind::Button);
    stacks.Add(2, 20, NodeKind::Stack);
    stacks.Add(20, 21, NodeKind::Button);
    // The same step from 11 in GridTree wraps to 61. Here the cell is a Stack and the button sits
    // directly in it, so there is no Box between them and the grid.
    EXPECT_EQ(Id(Focus::GridWrap(stacks[11], -1, 0)), "none");
    EXPECT_FALSE(Focus::InBox(stacks[11], stacks[10]));

    EXPECT_TRUE(Focus::InBox(t[11], t[10]));
    // Making the cell enterable turns the answer for button 11 from true to false, since the box
    // now lies on the way up from it, and that in turn stops the wrap. Asked about the cell
    // itself, InBox still says true.
    EnterBox(t[10]);
    EXPECT_TRUE(Focus::InBox(t[10], t[10]));  // the node itself may be one
    EXPECT_FALSE(Focus::InBox(t[11], t[10]));
    EXPECT_EQ(Id(Focus::GridWrap(t[11], -1, 0)), "none");
    EXPECT_FALSE(Focus::InBox(t[11], t[20]));  // not in that cell
}

TEST(FocusTest, GridOfGivesUpAtARow) {
    Tree t = GridTree();
    // The row goes below button 11, inside cell 10, so that 13 has a row nearer to it than the
    // grid.
    Node& row = t.Add(11, 12, NodeKind::Box);
    row.Layout = FlowLayout::Row;
    t.Add(12, 13, NodeKind::Button);
    // The search upward from 13 meets row 12 before grid 2 and ends there, so a move from 13 is
    // not treated as a move between cells.
    EXPECT_FALSE(Focus::GridOf(t[13]).has_value());
    EXPECT_EQ(Id(Focus::RowOf(t[13])), "12");
    EXPECT_EQ(Id(Focus::RowOf(t[10])), "none");  // a grid is no row here
    // Button 11 is above the row, so its own search still reaches the grid, with 10 as the cell.
    const std::optional<Focus::GridCell> at = Focus::GridOf(t[11]);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->Cell, t(10));
}

// ---- slides and levels ----

TEST(FocusTest, PageBesideLandsOnTheSameLevel) {
    // Slides 2 > [page 3 > [4 at y 0, 5 at y 40], page 6 > [7 at y 0, 8 at y 40], page 9 (hidden)]
    Tree t;
    t.Root(1);
    Node& slides = t.Add(1, 2, NodeKind::Slides);
    // SlidesOf finds the node only while this is set, as the last check of the test shows by
    // clearing it.
    slides.SlideKeys = true;
    t.Add(2, 3, NodeKind::Box);
    t.Add(3, 4, NodeKind::Button, R(0, 0, 100, 20));
    t.Add(3, 5, NodeKind::Button, R(0, 40, 100, 20));
    t.Add(2, 6, NodeKind::Box);
    t.Add(6, 7, NodeKind::Button, R(200, 0, 100, 20));
    t.Add(6, 8, NodeKind::Button, R(200, 40, 100, 20));
    Set(t.Add(2, 9, NodeKind::Box), "visible", false);
    // Level with 5 and 8 on purpose: only the hidden page keeps this button from being chosen from
    // 8.
    t.Add(9, 10, NodeKind::Button, R(400, 40, 100, 20));

    EXPECT_EQ(Id(Focus::SlidesOf(t[5])), "2");
    EXPECT_EQ(Id(Focus::PageBeside(slides, t[5], 1)), "8");
    EXPECT_EQ(Id(Focus::PageBeside(slides, t[4], 1)), "7");
    EXPECT_EQ(Id(Focus::PageBeside(slides, t[8], -1)), "5");
    EXPECT_EQ(Id(Focus::PageBeside(slides, t[5], -1)), "none");  // no page before
    EXPECT_EQ(Id(Focus::PageBeside(slides, t[8], 1)), "none");   // the next page is not shown
    // Button 8 now covers y 100..120 and 7 covers 0..20, so neither meets 5 at 40..60.
    t[8].Rect = R(200, 100, 100, 20);
    EXPECT_EQ(Id(Focus::PageBeside(slides, t[5], 1)), "7");  // nothing level: the first stop
    slides.SlideKeys = false;
    EXPECT_EQ(Id(Focus::SlidesOf(t[5])), "none");
}

TEST(FocusTest, LevelUsesAListsCursorBand) {
    struct Case {
        const char* Name;
        int32_t Cursor;
        int32_t ScrollTop;
        LayoutRect Other;
        // Whether the two share some height; edges that only touch do not count.
        bool Level;
    };
    // A list at y 100, 200 high, padding 10 on top, rows 20 high, two cells to a row.
    const std::vector<Case> cases = {
        {"no cursor: the whole list", -1, 0, R(0, 250, 10, 10), true},
        {"no cursor: below it", -1, 0, R(0, 300, 10, 10), false},
        {"cursor line 0", 1, 0, R(0, 110, 10, 20), true},
        {"cursor line 0, other just below", 1, 0, R(0, 130, 10, 20), false},
        {"cursor line 0, other just above", 0, 0, R(0, 90, 10, 20), false},
        {"cursor line 2", 5, 0, R(0, 155, 10, 10), true},
        {"cursor line 2 scrolled by 1", 5, 1, R(0, 135, 10, 10), true},
        {"cursor line 2 scrolled by 1, old place", 5, 1, R(0, 155, 10, 10), false},
    };
    for (const Case& c : cases) {
        Node list(1, NodeKind::List);
        list.Rect = R(0, 100, 100, 200);
        list.Padding = Insets{10, 0, 0, 0};
        list.RowCells = 2;
        list.RowHeight = 20;
        list.Cursor = c.Cursor;
        list.SetScrollTop(c.ScrollTop);
        Node other(2, NodeKind::Button);
        other.Rect = c.Other;
        EXPECT_EQ(Focus::Level(list, other), c.Level) << c.Name;
    }
    Node unplaced(3, NodeKind::Button);
    Node placed(4, NodeKind::Button);
    placed.Rect = R(0, 0, 10, 10);
    // A node without a Rect is level with nothing, whichever side of the comparison it is on.
    EXPECT_FALSE(Focus::Level(unplaced, placed));
    EXPECT_FALSE(Focus::Level(placed, unplaced));
}

// ---- tabs ----

TEST(FocusTest, SteppedTabsIsTheFirstAcceptedTabsThatHasTabsToStep) {
    // A Tabs node counts as it is created; TabsShown of 0 or 1 rules it out and 2 lets it in. A
    // switch on a parent removes the whole subtree, so disabling tabs 4 loses tabs 5 as well.
    struct Case {
        const char* Name;
        std::function<void(Tree&)> Change;
        const char* Found;
    };
    // Root 1 > [box 2 > [tabs 3], tabs 4 > [tabs 5]]
    const std::vector<Case> cases = {
        {"depth first", [](Tree&) {}, "3"},
        {"hidden subtree", [](Tree& t) { Set(t[2], "visible", false); }, "4"},
        {"disabled subtree", [](Tree& t) { t[2].Enabled = false; }, "4"},
        {"inert subtree", [](Tree& t) { t[2].Inert = true; }, "4"},
        {"pointer-only subtree", [](Tree& t) { t[2].Aside = true; }, "4"},
        {"one tab shown", [](Tree& t) { t[3].TabsShown = 1; }, "4"},
        {"two tabs shown", [](Tree& t) { t[3].TabsShown = 2; }, "3"},
        {"refused: the tabs below it", [](Tree& t) { t[3].TabsShown = 0, t[4].Quiet = true; }, "5"},
        {"none", [](Tree& t) { t[3].TabsShown = 0, t[4].Enabled = false; }, "none"},
    };
    for (const Case& c : cases) {
        Tree t;
        t.Root(1);
        t.Add(1, 2, NodeKind::Box);
        t.Add(2, 3, NodeKind::Tabs);
        t.Add(1, 4, NodeKind::Tabs);
        t.Add(4, 5, NodeKind::Tabs);
        c.Change(t);
        // The predicate refuses only the node it is asked about, not what is below it: with 3 out
        // and 4 quiet, the search goes on into 4 and finds 5.
        EXPECT_EQ(Id(Focus::SteppedTabs(t[1], [](const Node& tabs) { return !tabs.Quiet; })), c.Found) << c.Name;
    }
}

TEST(FocusTest, PageShownAndStepper) {
    Tree t;
    t.Root(1);
    Node& tabs = t.Add(1, 2, NodeKind::Tabs);
    // The three children differ so that just one fits: 3 is shown but no tab page, 4 is a tab page
    // but hidden, and 5 is both shown and a tab page.
    t.Add(2, 3, NodeKind::Box);
    Set(t.Add(2, 4, NodeKind::Box), "visible", false);
    t[4].TabPage = true;
    t.Add(2, 5, NodeKind::Box).TabPage = true;
    EXPECT_EQ(Id(Focus::PageShown(tabs)), "5");

    Node& slider = t.Add(5, 6, NodeKind::Slider);
    slider.Steps = true;
    Node& stepsButNotFocusable = t.Add(6, 7, NodeKind::Box);
    // Sits between button 8 and slider 6 and has Steps as well, so the search from 8 has to pass
    // it for not being focusable.
    stepsButNotFocusable.Steps = true;
    t.Add(7, 8, NodeKind::Button);
    EXPECT_EQ(Id(Focus::StepperAround(t[8])), "6");
    // The search begins at the parent, so a slider is not the stepper around itself.
    EXPECT_EQ(Id(Focus::StepperAround(t[6])), "none");
}

TEST(FocusTest, ShownEnabledAndKeysReachLookAtEveryAncestor) {
    Tree t;
    t.Root(1);
    t.Add(1, 2, NodeKind::Box);
    t.Add(2, 3, NodeKind::Button);
    EXPECT_TRUE(Focus::Shown(t[3]) && Focus::Enabled(t[3]) && Focus::KeysReach(t[3]));
    // The switches go on the root, two levels above the button that is asked about. They are not
    // undone, so each check calls only the function that its own switch is meant to change.
    t[1].Inert = true;
    EXPECT_FALSE(Focus::Shown(t[3]));
    t[1].Enabled = false;
    EXPECT_FALSE(Focus::Enabled(t[3]));
    Set(t[1], "pointer_only", true);
    EXPECT_FALSE(Focus::KeysReach(t[3]));
    EXPECT_EQ(Focus::RootOf(t[3]), t(1));
}

TEST(FocusTest, BeyondComparesEdgesAndPassesUnplacedNodes) {
    Node current(1, NodeKind::Button);
    current.Rect = R(0, 100, 10, 20);
    Node next(2, NodeKind::Button);
    struct Case {
        std::optional<LayoutRect> Next;
        int32_t Step;
        bool Beyond;
    };
    // The current node covers y 100..120. Forward, the next one has to start at 120 or lower down,
    // so 119 fails. Back, it has to end at 100 or higher up: 90 + 10 just fits and 91 + 10 does
    // not. A step of 0 does not compare at all, and a node without a Rect passes.
    const std::vector<Case> cases = {
        {std::nullopt, 1, true},     {R(0, 120, 10, 10), 1, true}, {R(0, 119, 10, 10), 1, false},
        {R(0, 90, 10, 10), -1, true}, {R(0, 91, 10, 10), -1, false}, {R(0, 90, 10, 10), 0, true},
    };
    for (const Case& c : cases) {
        next.Rect = c.Next;
        EXPECT_EQ(Focus::Beyond(current, next, c.Step), c.Beyond);
    }
}

}  // namespace
}  // namespace qw
