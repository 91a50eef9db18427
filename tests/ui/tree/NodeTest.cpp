/*
 * Checks how a node takes its properties from script values and what it derives from them. Small
 * helpers build arrays and hashes, hand them to a node and return the refusal texts. Tables then
 * go through the defaults of the kinds, the properties by the form of their value, and the
 * refusals with their exact wording. Later tests set fields directly to check dirty marks,
 * scrolling, visibility, rest and typing, arithmetic at the 32-bit limits, and which links between
 * nodes own their target. A refused value is a text in the result, whereas an array that is too
 * short throws.
 */
#include "ui/tree/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BridgeRequestException.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
const RubyRef Nil = RubyNil::Value();

RubyRef A(std::initializer_list<RubyRef> items) {
    return RubyArray::Of(items);
}

// Adds the pairs in the order given, so a test can write a property and what follows it in one
// expression.
RubyRef H(std::initializer_list<std::pair<RubyRef, RubyRef>> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Set(key, value);
    }
    return hash;
}

// Takes any script value and reads it as a Hash, so the tests can pass what H or Fixture returns.
std::vector<std::string> Apply(Node& node, const RubyRef& props) {
    return node.Apply(props->AsHash());
}

// The refusal of one property, or "" when it was taken.
std::string Refusal(Node& node, const char* key, const RubyRef& value) {
    // A hash with a single entry can give one refusal at most. More than one would mean that an
    // entry was reported twice.
    const std::vector<std::string> refusals = Apply(node, H({{key, value}}));
    EXPECT_LE(refusals.size(), 1u);
    return refusals.empty() ? std::string() : refusals[0];
}

// Reads a marshalled value from the test data. The file is opened as binary so that no byte is
// translated on the way. A file that is missing gives no bytes, and that is reported together with
// the script that makes the fixtures.
RubyRef Fixture(const std::string& name) {
    std::ifstream in(std::string(QW_TEST_DATA_DIR) + "/ui/tree/fixtures/" + name + ".bin", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(bytes.empty()) << "fixture " << name << " is missing (run fixtures/generate.rb)";
    return RubyMarshal::Read(bytes);
}

// Sets no rectangle, since these tests do not lay anything out. The parent owns the child through
// Children, while the child's Parent does not own in return. The last test depends on that.
std::shared_ptr<Node> Adopt(const std::shared_ptr<Node>& parent, int32_t id, NodeKind kind) {
    auto child = std::make_shared<Node>(id, kind);
    child->Parent = parent;
    parent->Children.push_back(child);
    return child;
}

// ---- kinds and their defaults ----

TEST(NodeKindTest, EveryScriptNameGivesItsKindAndOthersAreRefused) {
    // The position of a name in NodeKindNames is the numeric value of its kind, so a name out of
    // order fails here.
    for (std::size_t i = 0; i < NodeKindNames.size(); ++i) {
        EXPECT_EQ(Node::KindOf(NodeKindNames[i]), static_cast<NodeKind>(i)) << NodeKindNames[i];
    }
    // Near misses: a capital letter, the empty text, a trailing space and an unknown word. Names
    // must match exactly.
    for (const char* name : {"Window", "", "label ", "radio"}) {
        // Caught by hand because the text of the exception is compared too. If nothing is thrown,
        // the next line after the call reports it.
        try {
            Node::KindOf(name);
            ADD_FAILURE() << name << " was taken";
        } catch (const BridgeRequestException& e) {
            EXPECT_EQ(e.what(), "No component kind is named " + std::string(name) + ".");
        }
    }
}

// What a fresh node of one kind must answer before any property is given. TakesTab is also the
// expected value of FocusesOnOpen, because the two differ only once a node is joined.
struct KindDefaults {
    NodeKind Kind;
    bool Focusable;
    bool Closable;
    bool Modal;
    bool Mouse;
    int32_t Z;
    bool TakesTab;
};

TEST(NodeKindTest, DefaultsOfAllKinds) {
    using K = NodeKind;
    // The columns follow KindDefaults. Most kinds have Z 1000; the window has 200, the dialog 1040
    // and the tooltip 1100. The tooltip is also the one kind that starts without Mouse, and the
    // dialog the one that starts modal.
    const std::vector<KindDefaults> rows = {
        {K::Window, false, true, false, true, 200, true},
        {K::Dialog, false, true, true, true, 1040, true},
        {K::Box, false, false, false, true, 1000, false},
        {K::TextField, true, false, false, true, 1000, false},
        {K::Tooltip, false, false, false, false, 1100, false},
        {K::Stack, false, false, false, true, 1000, false},
        {K::Grid, false, false, false, true, 1000, false},
        {K::Tabs, false, false, false, true, 1000, false},
        {K::Label, false, false, false, true, 1000, false},
        {K::Icon, false, false, false, true, 1000, false},
        {K::Picture, false, false, false, true, 1000, false},
        {K::Button, true, false, false, true, 1000, false},
        {K::IconButton, true, false, false, true, 1000, false},
        {K::Checkbox, true, false, false, true, 1000, false},
        {K::Select, true, false, false, true, 1000, false},
        {K::List, true, false, false, true, 1000, false},
        {K::Gauge, false, false, false, true, 1000, false},
        {K::Divider, false, false, false, true, 1000, false},
        {K::Stats, false, false, false, true, 1000, false},
        {K::Slides, false, false, false, true, 1000, false},
        {K::Custom, false, false, false, true, 1000, false},
        {K::NumericField, true, false, false, true, 1000, false},
        {K::Slider, true, false, false, true, 1000, false},
        {K::Adopted, false, false, false, true, 1000, false},
    };
    // A kind that is added without a row here fails at once instead of going untested.
    ASSERT_EQ(rows.size(), NodeKindNames.size());
    for (const KindDefaults& row : rows) {
        const Node node(7, row.Kind);
        const std::string kind(NodeKindNames[static_cast<std::size_t>(row.Kind)]);
        EXPECT_EQ(node.Focusable(), row.Focusable) << kind;
        EXPECT_EQ(node.Closable, row.Closable) << kind;
        EXPECT_EQ(node.Modal, row.Modal) << kind;
        EXPECT_EQ(node.Mouse, row.Mouse) << kind;
        EXPECT_EQ(node.Z, row.Z) << kind;
        EXPECT_EQ(node.TakesTab(), row.TakesTab) << kind;
        EXPECT_EQ(node.FocusesOnOpen(), row.TakesTab) << kind;
        // A list scrolls by its kind. Other kinds need the Scroll flag, as the test of Overflows
        // shows with a box.
        EXPECT_EQ(node.Scrolls(), row.Kind == K::List) << kind;
        EXPECT_EQ(node.TypesText(), row.Kind == K::TextField || row.Kind == K::NumericField) << kind;
        EXPECT_EQ(node.TypesNumber(), row.Kind == K::NumericField) << kind;
        // A fresh node neither rests nor waits for a confirm, so a text field types straight away.
        EXPECT_EQ(node.TypesNow(), node.TypesText()) << kind;
    }
}

// Defaults that must not depend on the kind, read from a box.
TEST(NodeKindTest, DefaultsCommonToEveryKind) {
    const Node node(3, NodeKind::Box);
    EXPECT_EQ(node.Id, 3);
    EXPECT_TRUE(node.IsRoot());
    EXPECT_TRUE(node.Children.empty());
    EXPECT_TRUE(node.ShownByScripts());
    EXPECT_TRUE(node.FormShown);
    EXPECT_TRUE(node.Visible());
    EXPECT_TRUE(node.Enabled);
    EXPECT_TRUE(node.Acts);
    EXPECT_TRUE(node.Flip);
    EXPECT_TRUE(node.ShoulderPages);
    EXPECT_EQ(node.Layout, FlowLayout::Column);
    EXPECT_EQ(node.Justify, FlowJustify::Start);
    EXPECT_EQ(node.Align, FlowAlign::Stretch);
    EXPECT_EQ(node.Span, 1);
    EXPECT_EQ(node.PagesShown, 1);
    EXPECT_EQ(node.NumberStep, 1);
    EXPECT_EQ(node.RowCells, 1);
    // Compared with the named constant, so a change of the default height needs no change here.
    EXPECT_EQ(node.RowHeight, Node::DefaultRowHeight);
    EXPECT_EQ(node.Resizable, LayoutResize::None);
    EXPECT_EQ(node.BesideSide, "right");
    // One column without a width, that is, one automatic column. It is not an empty list, which
    // the columns property refuses as well.
    EXPECT_EQ(node.Columns, std::vector<std::optional<int32_t>>{std::nullopt});
    // For the three indices -1 means none, since 0 is a real row.
    EXPECT_EQ(node.ToggleCursor, -1);
    EXPECT_EQ(node.Cursor, -1);
    EXPECT_EQ(node.OpenedAt, -1);
    EXPECT_EQ(node.ScrollTop(), 0);
    // Absent is different from empty for these values: an empty capture hash, for one, counts as
    // given.
    EXPECT_FALSE(node.Widths.has_value());
    EXPECT_FALSE(node.FormSteps.has_value());
    EXPECT_FALSE(node.CaptureTaken.has_value());
    EXPECT_FALSE(node.PointerOnly());
    // Building a node marks nothing. The mark comes from Apply, from MarkDirty or from a changed
    // scroll top.
    EXPECT_FALSE(node.LayoutDirty);
    EXPECT_FALSE(node.Rect.has_value());
    EXPECT_TRUE(node.ExtraButtons.none());
    EXPECT_TRUE(node.DisabledRows.Empty() && node.HeadingRows.Empty() && node.ValueRows.Empty());
    EXPECT_TRUE(node.ToggleRows.Empty() && node.BoxEnds.Empty());
    EXPECT_TRUE(node.Keys.empty() && node.RowGroups.empty());
}

// ---- properties, by the form of their value ----

struct FlagRow {
    const char* Key;
    // A pointer to the member, so one loop can read back whichever field the key sets.
    bool Node::*Field;
};

TEST(NodePropertyTest, FlagsTakeTrueAndFalseOnly) {
    const std::vector<FlagRow> rows = {
        {"wrap", &Node::Wrap},
        {"centered", &Node::Centered},
        {"tail", &Node::Tail},
        {"whole_rows", &Node::WholeRows},
        {"measures", &Node::Measures},
        {"corner", &Node::Corner},
        {"center", &Node::Center},
        {"shrink", &Node::Shrinks},
        {"aspect", &Node::KeepsAspect},
        {"escapes", &Node::Escapes},
        {"gives_room", &Node::GivesRoom},
        {"flip", &Node::Flip},
        {"column_hold", &Node::ColumnHold},
        {"layer", &Node::Layer},
        {"modal", &Node::Modal},
        {"closable", &Node::Closable},
        {"movable", &Node::Movable},
        {"joined", &Node::Joined},
        {"captures", &Node::Captures},
        {"autofocus", &Node::Autofocus},
        {"jump_only", &Node::JumpOnly},
        {"enabled", &Node::Enabled},
        {"inert", &Node::Inert},
        {"acts", &Node::Acts},
        {"repeats", &Node::Repeats},
        {"tab_page", &Node::TabPage},
        {"pages", &Node::Pages},
        {"pages_beside", &Node::PagesBeside},
        {"own_pages", &Node::OwnPages},
        {"shoulder", &Node::Shoulder},
        {"shoulder_pages", &Node::ShoulderPages},
        {"arrows", &Node::Arrows},
        {"steps", &Node::Steps},
        {"slide_keys", &Node::SlideKeys},
        {"slide_back", &Node::SlideBack},
        {"enter", &Node::Enter},
        {"cancel_guard", &Node::GuardsCancel},
        {"close_outside", &Node::CloseOutside},
        {"context_menu", &Node::ContextMenu},
        {"leave_told", &Node::TellsLeave},
        {"leave_ends", &Node::LeaveEnds},
        {"keep_ends", &Node::KeepEnds},
        {"leave_sides", &Node::LeaveSides},
        {"tells_cancelled", &Node::TellsCancelled},
        {"quiet", &Node::Quiet},
        {"wheel_told", &Node::WheelTold},
        {"held_under", &Node::HeldUnder},
        {"aside", &Node::Aside},
        {"mouse", &Node::Mouse},
        {"mouse_parts", &Node::MouseParts},
        {"clicks", &Node::Clicks},
        {"clickable", &Node::Clickable},
        {"click_picks", &Node::ClickPicks},
        {"tooltip", &Node::Tooltip},
        {"scroll", &Node::Scroll},
        {"sides", &Node::Sides},
        {"reorder", &Node::Reorder},
        {"move_hotkeys", &Node::MoveHotkeys},
        {"moving", &Node::Moving},
        {"drag", &Node::Drag},
        {"drop_zone", &Node::DropZone},
        {"drop_container", &Node::DropContainer},
        {"confirm_to_type", &Node::ConfirmToType},
    };
    for (const FlagRow& row : rows) {
        Node node(1, NodeKind::Box);
        // The defaults differ between flags, so both changes are tried, from false to true and
        // back. Ending on true lets the refusals below show that they do not clear the flag.
        for (const bool flag : {true, false, true}) {
            EXPECT_EQ(Refusal(node, row.Key, flag), "") << row.Key;
            EXPECT_EQ(node.*row.Field, flag) << row.Key;
        }
        // There is no truthiness: 1 does not count as true, and nil does not count as false or
        // reset the flag to its default.
        EXPECT_EQ(Refusal(node, row.Key, 1), "Expected true or false, found an Integer.") << row.Key;
        EXPECT_EQ(Refusal(node, row.Key, Nil), "Expected true or false, found nil.") << row.Key;
        EXPECT_TRUE(node.*row.Field) << row.Key << " changed on a refusal";
    }
}

// One integer property. Two rules are combined: whether a negative number is refused, and which
// floor a number that was taken is raised to.
struct NumberRow {
    const char* Key;
    int32_t Node::*Field;
    int32_t Least;  // a smaller whole number becomes this
    bool AnySign;   // integer rather than whole
};

TEST(NodePropertyTest, NumbersKeepTheirSignRulesAndLimits) {
    // For the keys with kMin as the floor the number is stored as it comes. A floor of 1 with
    // AnySign false means 0 is taken and becomes 1, while -3 is refused.
    const std::vector<NumberRow> rows = {
        {"gap", &Node::Gap, 0, false},
        {"fit_columns", &Node::FitColumns, 0, false},
        {"grow", &Node::Grow, 0, false},
        {"rows", &Node::Rows, 0, false},
        {"cells", &Node::Cells, 0, false},
        {"span", &Node::Span, 1, false},
        {"shown", &Node::PagesShown, 1, false},
        {"row_cells", &Node::RowCells, 1, false},
        {"row_height", &Node::RowHeight, 1, false},
        {"dock_order", &Node::DockOrder, kMin, true},
        {"load_order", &Node::LoadOrder, kMin, true},
        {"z", &Node::Z, kMin, true},
        {"most_lines", &Node::MostLines, kMin, true},
        {"number_step", &Node::NumberStep, 1, true},
        {"number_arrows", &Node::NumberArrows, 0, true},
    };
    for (const NumberRow& row : rows) {
        Node node(1, NodeKind::Box);
        // Runs from an ordinary number over the edge at 0 to the largest. For span, 5 stays 5, 0
        // becomes 1 and kMax stays.
        for (const int32_t n : {5, 0, kMax}) {
            EXPECT_EQ(Refusal(node, row.Key, n), "") << row.Key;
            EXPECT_EQ(node.*row.Field, std::max(n, row.Least)) << row.Key << " " << n;
        }
        // Puts a known value in place, so that the refusals below can be seen to leave it alone.
        EXPECT_EQ(Refusal(node, row.Key, 9), "");
        if (row.AnySign) {
            EXPECT_EQ(Refusal(node, row.Key, -3), "") << row.Key;
            // With -3 the z stays -3, while number_step becomes 1 and number_arrows becomes 0.
            EXPECT_EQ(node.*row.Field, std::max(-3, row.Least)) << row.Key;
            EXPECT_EQ(Refusal(node, row.Key, 9), "");
        } else {
            EXPECT_EQ(Refusal(node, row.Key, -3),
                      "The " + std::string(row.Key) + " of a component cannot be -3.");
        }
        // One above kMax. It has to be passed as 64 bits to get here, and it is refused rather
        // than wrapped around or cut to the limit.
        EXPECT_EQ(Refusal(node, row.Key, int64_t{kMax} + 1), "The Integer 2147483648 does not fit 32 bits.");
        EXPECT_EQ(Refusal(node, row.Key, "9"), "Expected an Integer, found a String.") << row.Key;
        EXPECT_EQ(node.*row.Field, 9) << row.Key << " changed on a refusal";
    }
}

// A property that can be absent. The fields have different types, so each row brings a function
// that turns its field into text.
struct OptionalRow {
    const char* Key;
    std::function<std::string(const Node&)> Read;  // "absent" or the value
    RubyRef Given;
    std::string Stored;
};

// The overloads give one text form to numbers, flags and texts. An empty text shows as "", which
// keeps it apart from "absent".
std::string Shown(const std::optional<int32_t>& v) {
    return v ? std::to_string(*v) : "absent";
}
std::string Shown(const std::optional<bool>& v) {
    return v ? (*v ? "true" : "false") : "absent";
}
std::string Shown(const std::optional<std::string>& v) {
    return v ? *v : "absent";
}

TEST(NodePropertyTest, OptionalValuesTakeNilAsAbsent) {
    // Most rows store what they are given. max_share is cut from 250 to 100. An empty focus_key
    // stays a present, empty text, whereas an empty hotkey counts as absent, as checked after the
    // loop.
    const std::vector<OptionalRow> rows = {
        {"font", [](const Node& n) { return Shown(n.Font); }, -2, "-2"},
        {"tabs_shown", [](const Node& n) { return Shown(n.TabsShown); }, 1, "1"},
        {"cancel_to", [](const Node& n) { return Shown(n.CancelTo); }, -9, "-9"},
        {"number_min", [](const Node& n) { return Shown(n.NumberMin); }, kMin, std::to_string(kMin)},
        {"number_max", [](const Node& n) { return Shown(n.NumberMax); }, kMax, std::to_string(kMax)},
        {"up_to", [](const Node& n) { return Shown(n.UpTo); }, 0, "0"},
        {"width", [](const Node& n) { return Shown(n.FixedWidth); }, 40, "40"},
        {"height", [](const Node& n) { return Shown(n.FixedHeight); }, 30, "30"},
        {"max_share", [](const Node& n) { return Shown(n.MaxShare); }, 250, "100"},
        {"tab_key", [](const Node& n) { return Shown(n.TabKey); }, false, "false"},
        {"pad_shoulders", [](const Node& n) { return Shown(n.PadShoulders); }, true, "true"},
        {"submits", [](const Node& n) { return Shown(n.TakesSubmit); }, false, "false"},
        {"round", [](const Node& n) { return Shown(n.Round); }, true, "true"},
        {"follow_pointer", [](const Node& n) { return Shown(n.FollowPointer); }, false, "false"},
        {"text", [](const Node& n) { return Shown(n.Text); }, "Sword ⚔", "Sword ⚔"},
        {"layout_id", [](const Node& n) { return Shown(n.LayoutId); }, "bag", "bag"},
        {"focus_key", [](const Node& n) { return Shown(n.FocusKey); }, "", ""},
        {"takes", [](const Node& n) { return Shown(n.Takes); }, "items", "items"},
        {"hotkey", [](const Node& n) { return Shown(n.Hotkey); }, "open_bag", "open_bag"},
    };
    for (const OptionalRow& row : rows) {
        Node node(1, NodeKind::Box);
        // The starting point is checked too, otherwise the return to absent at the end of the loop
        // would prove little.
        EXPECT_EQ(row.Read(node), "absent") << row.Key;
        EXPECT_EQ(Refusal(node, row.Key, row.Given), "") << row.Key;
        EXPECT_EQ(row.Read(node), row.Stored) << row.Key;
        // An empty array fits none of these properties, so it serves as the wrong type for all the
        // rows.
        EXPECT_NE(Refusal(node, row.Key, A({})), "") << row.Key;
        EXPECT_EQ(row.Read(node), row.Stored) << row.Key << " changed on a refusal";
        // Nil is a value that is taken, not a refusal, and it clears what was stored.
        EXPECT_EQ(Refusal(node, row.Key, Nil), "") << row.Key;
        EXPECT_EQ(row.Read(node), "absent") << row.Key;
    }
    Node node(1, NodeKind::Box);
    EXPECT_EQ(Refusal(node, "hotkey", ""), "");
    EXPECT_FALSE(node.Hotkey.has_value()) << "the empty text gives no hotkey";
    // A share or a size must not be negative. The text names the property and the number, as for
    // the plain whole numbers.
    EXPECT_EQ(Refusal(node, "max_share", -1), "The max_share of a component cannot be -1.");
    EXPECT_EQ(Refusal(node, "width", -1), "The width of a component cannot be -1.");
}

// ---- properties with readers and side effects of their own ----

struct ShapeRow {
    // A kind, the properties to apply and a check of the fields that result. The kind matters
    // where its defaults or its rules differ, for example for a button's focus.
    NodeKind Kind;
    RubyRef Props;
    std::function<void(const Node&)> Check;
};

// Some answers are derived until a script gives them. A button is focusable, but not when it does
// not act or when it repeats. An explicit focusable overrides both. In the same way aside makes a
// node pointer-only unless pointer_only is given.
TEST(NodePropertyTest, ReadersAndSideEffects) {
    using K = NodeKind;
    using Columns = std::vector<std::optional<int32_t>>;
    // Where a key is written twice in a row, the check looks at the state that the later value
    // must leave. Nil often brings back a default there, and the default can be absent, zero,
    // empty or a named side, depending on the property.
    const std::vector<ShapeRow> rows = {
        {K::Box, H({{"layout", "grid"}, {"justify", "between"}, {"align", "end"}}),
         [](const Node& n) {
             EXPECT_EQ(n.Layout, FlowLayout::Grid);
             EXPECT_EQ(n.Justify, FlowJustify::Between);
             EXPECT_EQ(n.Align, FlowAlign::End);
         }},
        {K::Box, H({{"padding", 6}, {"margin", A({1, 2, 3, 4})}}),
         [](const Node& n) {
             // A single number goes to all four sides, while an array of four gives top, right,
             // bottom and left.
             EXPECT_EQ(n.Padding, (Insets{6, 6, 6, 6}));
             EXPECT_EQ(n.PaddingGives, Insets{});
             EXPECT_EQ(n.Margin, (Insets{1, 2, 3, 4}));
         }},
        {K::Box, H({{"padding", A({10, 10, 10, 10, 4, 20, 4, 4})}}),
         [](const Node& n) {
             EXPECT_EQ(n.Padding, (Insets{10, 10, 10, 10}));
             // The last four of eight items say how much each side can give. A side cannot give
             // more than it has, so 20 on the right becomes 10.
             EXPECT_EQ(n.PaddingGives, (Insets{4, 10, 4, 4}));
             // What a side can give does not shrink the room by itself. Room takes off PaddingCut,
             // which is still zero here.
             EXPECT_EQ(n.Room(), (Insets{10, 10, 10, 10}));
         }},
        {K::Box, H({{"padding", A({10, 10, 10, 10, 4, 4, 4, 4})}, {"padding", A({2, 3, 4, 5})}}),
         [](const Node& n) {
             EXPECT_EQ(n.Padding, (Insets{2, 3, 4, 5}));
             EXPECT_EQ(n.PaddingGives, Insets{}) << "four sides clear what gave way";
         }},
        {K::Grid, H({{"columns", 3}}), [](const Node& n) { EXPECT_EQ(n.Columns, Columns(3)); }},
        {K::Grid, H({{"columns", A({Nil, 80})}}),
         [](const Node& n) { EXPECT_EQ(n.Columns, (Columns{std::nullopt, 80})); }},
        {K::Box, H({{"widths", A({300, 100, 200})}}),
         [](const Node& n) { EXPECT_EQ(n.Widths, (std::vector<int32_t>{100, 200, 300})); }},
        {K::Box, H({{"widths", Nil}}),
         [](const Node& n) {
             ASSERT_TRUE(n.Widths.has_value()) << "nil gives an empty array, not null";
             EXPECT_TRUE(n.Widths->empty());
         }},
        {K::Box, H({{"forms", A({3, 1, 2})}}),
         [](const Node& n) { EXPECT_EQ(n.FormSteps, (std::vector<int32_t>{3, 1, 2})); }},
        {K::Box, H({{"forms", A({1})}, {"forms", Nil}}), [](const Node& n) { EXPECT_FALSE(n.FormSteps); }},
        {K::Box, H({{"size", A({40, Nil})}, {"min", A({Nil, 7})}, {"max", A({90, 80})}, {"measured", Nil}}),
         [](const Node& n) {
             // Nil inside the pair affects its own half only: the width is set and the height
             // stays absent.
             EXPECT_EQ(n.FixedWidth, 40);
             EXPECT_FALSE(n.FixedHeight);
             // A minimum has no absent state, so nil means 0, unlike nil for a size.
             EXPECT_EQ(n.MinWidth, 0);
             EXPECT_EQ(n.MinHeight, 7);
             EXPECT_EQ(n.MaxWidth, 90);
             EXPECT_EQ(n.MaxHeight, 80);
             EXPECT_FALSE(n.MeasuredWidth || n.MeasuredHeight);
         }},
        {K::Box, H({{"measured", A({12, 0})}, {"min", Nil}}),
         [](const Node& n) {
             EXPECT_EQ(n.MeasuredWidth, 12);
             // A measured size of 0 is a real measurement and must not be confused with none.
             EXPECT_EQ(n.MeasuredHeight, 0);
             EXPECT_EQ(n.MinWidth, 0);
         }},
        {K::Box, H({{"at", A({-5, 7})}, {"offset", A({3, -4})}, {"move_span", A({2, 9})}}),
         [](const Node& n) {
             // Positions and offsets may be negative, unlike sizes.
             EXPECT_EQ(n.At, (LayoutPoint{-5, 7}));
             EXPECT_EQ(n.Offset, (LayoutPoint{3, -4}));
             EXPECT_EQ(n.MoveSpan, (std::pair<int32_t, int32_t>{2, 9}));
         }},
        {K::Box, H({{"at", A({1, 2})}, {"at", Nil}, {"offset", A({1, 2})}, {"offset", Nil}, {"move_span", Nil}}),
         [](const Node& n) {
             // Nil removes a place entirely, but an offset goes back to 0, 0 because a node has
             // one at all times.
             EXPECT_FALSE(n.At);
             EXPECT_EQ(n.Offset, LayoutPoint{});
             EXPECT_FALSE(n.MoveSpan);
         }},
        {K::Box, H({{"dock", "bottom_right"}, {"anchor", "top"}, {"edge", "left"}, {"side", "inside_left"}}),
         [](const Node& n) {
             EXPECT_EQ(n.Dock, "bottom_right");
             EXPECT_EQ(n.Anchor, "top");
             EXPECT_EQ(n.Edge, "left");
             EXPECT_EQ(n.BesideSide, "inside_left");
         }},
        {K::Box, H({{"dock", "top"}, {"dock", Nil}, {"side", "over"}, {"side", Nil}}),
         [](const Node& n) {
             EXPECT_FALSE(n.Dock);
             // Without a side the node goes back to lying on the right, whereas a dock simply goes
             // away.
             EXPECT_EQ(n.BesideSide, "right");
         }},
        {K::Box, H({{"line_up", "start"}}), [](const Node& n) { EXPECT_TRUE(n.LinesUpAtStart); }},
        {K::Box, H({{"line_up", "start"}, {"line_up", "center"}}),
         [](const Node& n) { EXPECT_FALSE(n.LinesUpAtStart); }},
        {K::Box, H({{"beside", 12}}),
         [](const Node& n) {
             // A number names another node to lie beside, and an array of four gives a rectangle.
             // At most one of the two is set.
             EXPECT_EQ(n.BesideNode, 12);
             EXPECT_FALSE(n.BesideRect);
         }},
        {K::Box, H({{"beside", 12}, {"beside", A({1, 2, 30, 40})}}),
         [](const Node& n) {
             EXPECT_FALSE(n.BesideNode) << "the rectangle clears the id";
             EXPECT_EQ(n.BesideRect, (LayoutRect{1, 2, 30, 40}));
         }},
        {K::Box, H({{"beside", A({1, 2, 30, 40})}, {"beside", Nil}}),
         [](const Node& n) { EXPECT_FALSE(n.BesideNode || n.BesideRect); }},
        {K::Box, H({{"column", A({"log", -3, 4, 6, Nil})}}),
         [](const Node& n) { EXPECT_EQ(n.Column, (ColumnPlace{"log", -3, 4, 6, "left"})); }},
        {K::Box, H({{"column", A({"log", 0, 0, 0, "right"})}}),
         [](const Node& n) { EXPECT_EQ(n.Column, (ColumnPlace{"log", 0, 0, 0, "right"})); }},
        {K::Box, H({{"column", A({"log", 0, 0, 0, "right"})}, {"column", Nil}}),
         [](const Node& n) { EXPECT_FALSE(n.Column); }},
        {K::Box, H({{"resizable", true}}), [](const Node& n) { EXPECT_EQ(n.Resizable, LayoutResize::Both); }},
        {K::Box, H({{"resizable", "width"}}), [](const Node& n) { EXPECT_EQ(n.Resizable, LayoutResize::Width); }},
        {K::Box, H({{"resizable", "height"}}),
         [](const Node& n) { EXPECT_EQ(n.Resizable, LayoutResize::Height); }},
        {K::Box, H({{"resizable", true}, {"resizable", false}}),
         [](const Node& n) { EXPECT_EQ(n.Resizable, LayoutResize::None); }},
        {K::Box, H({{"resizable", true}, {"resizable", Nil}}),
         [](const Node& n) { EXPECT_EQ(n.Resizable, LayoutResize::None); }},
        {K::Box, H({{"visible", false}}),
         [](const Node& n) {
             // Visible also depends on FormShown and sometimes on the children, so the scripts'
             // own flag is checked apart from it.
             EXPECT_FALSE(n.ShownByScripts());
             EXPECT_FALSE(n.Visible());
         }},
        {K::Button, H({{"acts", false}}), [](const Node& n) { EXPECT_FALSE(n.Focusable()); }},
        {K::Button, H({{"repeats", true}}), [](const Node& n) { EXPECT_FALSE(n.Focusable()); }},
        {K::Button, H({{"focusable", true}, {"repeats", true}, {"acts", false}}),
         [](const Node& n) { EXPECT_TRUE(n.Focusable()) << "the given value stays in place"; }},
        {K::Label, H({{"focusable", true}}), [](const Node& n) { EXPECT_TRUE(n.Focusable()); }},
        {K::Button, H({{"focusable", false}}), [](const Node& n) { EXPECT_FALSE(n.Focusable()); }},
        {K::Box, H({{"aside", true}}), [](const Node& n) { EXPECT_TRUE(n.PointerOnly()); }},
        {K::Box, H({{"pointer_only", false}, {"aside", true}}),
         [](const Node& n) { EXPECT_FALSE(n.PointerOnly()); }},
        {K::Box, H({{"pointer_only", true}}), [](const Node& n) { EXPECT_TRUE(n.PointerOnly()); }},
        {K::Box, H({{"keys", A({13, 321, 1, 254, 257, 510})}}),
         [](const Node& n) { EXPECT_EQ(n.Keys, (std::vector<int32_t>{13, 321, 1, 254, 257, 510})); }},
        {K::Box, H({{"keys", A({13})}, {"keys", Nil}}), [](const Node& n) { EXPECT_TRUE(n.Keys.empty()); }},
        {K::Box, H({{"extra_buttons", A({"Z", "A", "Z"})}}),
         [](const Node& n) {
             // The buttons are bits, so naming Z twice still sets one bit and the count is 2.
             EXPECT_TRUE(n.ExtraButtons.test(static_cast<std::size_t>(UiExtraButton::A)));
             EXPECT_TRUE(n.ExtraButtons.test(static_cast<std::size_t>(UiExtraButton::Z)));
             EXPECT_EQ(n.ExtraButtons.count(), 2u);
         }},
        {K::Box, H({{"extra_buttons", A({"X"})}, {"extra_buttons", Nil}}),
         [](const Node& n) { EXPECT_TRUE(n.ExtraButtons.none()); }},
        {K::Box, H({{"capture", H({{65, "A"}, {321, "Alt+A"}})}}),
         [](const Node& n) {
             // The assertion must stop the check here, because the next line reads through the
             // optional.
             ASSERT_TRUE(n.CaptureTaken);
             EXPECT_EQ(*n.CaptureTaken, (std::map<int32_t, std::string>{{65, "A"}, {321, "Alt+A"}}));
         }},
        {K::Box, H({{"capture", H({})}}),
         [](const Node& n) {
             ASSERT_TRUE(n.CaptureTaken) << "an empty Hash is not null";
             EXPECT_TRUE(n.CaptureTaken->empty());
         }},
        {K::Box, H({{"capture", H({})}, {"capture", Nil}}), [](const Node& n) { EXPECT_FALSE(n.CaptureTaken); }},
        {K::Box, H({{"shoulders", "tabs"}}), [](const Node& n) { EXPECT_TRUE(n.ShouldersStepTabsOnly); }},
        {K::Box, H({{"shoulders", "pages"}}), [](const Node& n) { EXPECT_FALSE(n.ShouldersStepTabsOnly); }},
        {K::Box, H({{"shoulders", "tabs"}, {"shoulders", Nil}}),
         [](const Node& n) { EXPECT_FALSE(n.ShouldersStepTabsOnly); }},
        {K::List, H({{"index", 4}}), [](const Node& n) { EXPECT_EQ(n.Cursor, 4); }},
        {K::List, H({{"index", -7}}), [](const Node& n) { EXPECT_EQ(n.Cursor, -7); }},
        {K::List, H({{"index", 4}, {"index", Nil}}), [](const Node& n) { EXPECT_EQ(n.Cursor, -1); }},
        {K::List, H({{"disabled_rows", A({5, 1, 5})}, {"heading_rows", A({0})}, {"value_rows", Nil}}),
         [](const Node& n) {
             // Row sets drop repeats: 5, 1, 5 holds two rows. The order in which they are given
             // does not matter.
             EXPECT_TRUE(n.DisabledRows.Contains(1) && n.DisabledRows.Contains(5));
             EXPECT_FALSE(n.DisabledRows.Contains(0));
             EXPECT_EQ(n.DisabledRows.Count(), 2u);
             EXPECT_TRUE(n.HeadingRows.Contains(0));
             EXPECT_TRUE(n.ValueRows.Empty());
         }},
        {K::List, H({{"toggle_rows", A({0, 2, -1, 1})}, {"box_ends", A({3})}, {"row_groups", A({4, 2, 4})}}),
         [](const Node& n) {
             // The position in the array is the row and the number there is its value. From 0, 2,
             // -1, 1 rows 1 and 3 remain, with 2 and 1, and rows 0 and 2 have no entry.
             EXPECT_EQ(n.ToggleRows.Count(), 2u) << "only numbers above 0";
             EXPECT_EQ(n.ToggleRows.Find(1), 2);
             EXPECT_EQ(n.ToggleRows.Find(3), 1);
             EXPECT_FALSE(n.ToggleRows.Find(0) || n.ToggleRows.Find(2));
             EXPECT_EQ(n.BoxEnds.Find(0), 3);
             // Unlike the row sets, the groups are kept as a plain list with their order and
             // repeats.
             EXPECT_EQ(n.RowGroups, (std::vector<int32_t>{4, 2, 4}));
         }},
        {K::NumericField, H({{"number", -40}}), [](const Node& n) { EXPECT_EQ(n.Number, -40); }},
        {K::Slider, H({{"number", -40}}), [](const Node& n) { EXPECT_EQ(n.Number, -40); }},
        {K::Gauge, H({{"number", 40}}), [](const Node& n) { EXPECT_EQ(n.Number, 40); }},
        {K::Box, H({{"number_step", -4}, {"number_arrows", -4}}),
         [](const Node& n) {
             // Negative numbers are taken and raised to the floor of each property, 1 for the step
             // and 0 for the arrows.
             EXPECT_EQ(n.NumberStep, 1);
             EXPECT_EQ(n.NumberArrows, 0);
         }},
        {K::Slider, H({{"track", A({Nil, 9})}}),
         [](const Node& n) { EXPECT_EQ(n.Track, (std::pair<int32_t, int32_t>{0, 9})); }},
        {K::Slider, H({{"track", A({3, 9})}, {"track", Nil}}),
         [](const Node& n) { EXPECT_EQ(n.Track, (std::pair<int32_t, int32_t>{0, 0})); }},
        {K::TextField, H({{"caret_ends", A({true, false})}}),
         [](const Node& n) { EXPECT_EQ(n.CaretEnds, (std::pair<bool, bool>{true, false})); }},
        {K::TextField, H({{"caret_ends", A({true, true})}, {"caret_ends", Nil}}),
         [](const Node& n) { EXPECT_EQ(n.CaretEnds, (std::pair<bool, bool>{false, false})); }},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The checks are lambdas in a table, so a failure inside one would not tell which row ran.
        // The trace adds the row number and its properties.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].Props->ToString());
        Node node(1, rows[i].Kind);
        // No refusal may occur, otherwise the check would read fields that were not set.
        EXPECT_EQ(Apply(node, rows[i].Props), std::vector<std::string>{});
        rows[i].Check(node);
    }
}

TEST(NodePropertyTest, SteadyResetsItsHeightAndTypingEndsRest) {
    Node field(1, NodeKind::TextField);
    // A height left over from before, so that the reset by the property can be seen.
    field.SteadyHeight = 80;
    EXPECT_EQ(Refusal(field, "steady", true), "");
    EXPECT_TRUE(field.Steady);
    EXPECT_EQ(field.SteadyHeight, 0);
    field.SteadyHeight = 80;
    EXPECT_EQ(Refusal(field, "steady", false), "");
    EXPECT_EQ(field.SteadyHeight, 0) << "setting steady again resets the height";

    // Rest is set directly, then typing is given both ways. False must leave the node resting, or
    // a script that reports no typing would wake the field.
    field.Rest();
    EXPECT_EQ(Refusal(field, "typing", false), "");
    EXPECT_TRUE(field.Resting) << "only a true typing ends the rest";
    EXPECT_EQ(Refusal(field, "typing", true), "");
    EXPECT_TRUE(field.Typing);
    EXPECT_FALSE(field.Resting);
}

// ---- refusals ----

struct RefusalRow {
    NodeKind Kind;
    const char* Key;
    RubyRef Value;
    std::string Text;
};

TEST(NodePropertyTest, EveryRefusalText) {
    using K = NodeKind;
    // A wrong shape is quoted whole, as in [1, 2, 3], but a bad number inside a good shape is
    // quoted alone, as in -4. Names are compared with case, so Top is not top. The key codes try
    // the edges: 1..254 and 257..510 are taken in the property table, and 0, 255, 256 and 511 are
    // refused here. The word both is refused for resizable although true means both directions. A
    // number of -1 is refused for a box, while numeric fields and sliders take negative ones.
    const std::vector<RefusalRow> rows = {
        {K::Box, "bogus", 1, "No component property is named bogus."},
        {K::Box, "Gap", 1, "No component property is named Gap."},
        {K::Box, "span", -1, "The span of a component cannot be -1."},
        {K::Box, "number", -1, "The number of a component cannot be -1."},
        {K::Box, "scroll_top", -2, "The scroll_top of a component cannot be -2."},
        {K::Box, "size", A({1, 2, 3}), "The size of a component cannot be [1, 2, 3]."},
        {K::Box, "size", 5, "The size of a component cannot be 5."},
        {K::Box, "size", A({-4, 2}), "The size of a component cannot be -4."},
        {K::Box, "min", "big", "The min of a component cannot be \"big\"."},
        {K::Box, "track", A({1}), "The track of a component cannot be [1]."},
        {K::Box, "margin", "wide", "The margin of a component cannot be \"wide\"."},
        {K::Box, "margin", A({1, 2}), "The margin of a component cannot be [1, 2]."},
        {K::Box, "margin", A({1, 2, -3, 4}), "The margin of a component cannot be -3."},
        {K::Box, "padding", Nil, "The padding of a component cannot be nil."},
        {K::Box, "padding", -1, "The padding of a component cannot be -1."},
        {K::Box, "dock", "middle", "No dock is named middle."},
        {K::Box, "dock", "Top", "No dock is named Top."},
        {K::Box, "anchor", "up", "No anchor is named up."},
        {K::Box, "edge", "center", "No edge is named center."},
        {K::Box, "side", "under", "No side is named under."},
        {K::Box, "line_up", "end", "No line_up is named end."},
        {K::Box, "column", A({"log", 0, 0, -1, Nil}), "The column gap of a component cannot be -1."},
        {K::Box, "column", A({"log", 0, 0, 0, "middle"}), "No column align is named middle."},
        {K::Box, "layout", "flex", "No layout is named flex."},
        {K::Box, "justify", "around", "No justify is named around."},
        {K::Box, "align", "baseline", "No align is named baseline."},
        {K::Box, "layout", Nil, "Expected a String, found nil."},
        {K::Box, "keys", A({0}), "There is no key code 0."},
        {K::Box, "keys", A({13, 255}), "There is no key code 255."},
        {K::Box, "keys", A({256}), "There is no key code 256."},
        {K::Box, "keys", A({511}), "There is no key code 511."},
        {K::Box, "keys", A({-3}), "There is no key code -3."},
        {K::Box, "extra_buttons", A({"A", "B"}), "No extra button of the game is named B."},
        {K::Box, "extra_buttons", A({"a"}), "No extra button of the game is named a."},
        {K::Grid, "columns", 0, "A grid cannot have 0 columns."},
        {K::Grid, "columns", -2, "A grid cannot have -2 columns."},
        {K::Grid, "columns", Node::MostColumns + 1, "A grid cannot have 4097 columns."},
        {K::Grid, "columns", A({}), "A grid cannot have no columns."},
        {K::Grid, "columns", A({Nil, -80}), "The columns of a component cannot be -80."},
        {K::Box, "beside", A({1, 2, 3}), "A place to lie beside takes [x, y, width, height]."},
        {K::Box, "beside", A({}), "A place to lie beside takes [x, y, width, height]."},
        {K::Box, "beside", "12", "Expected an Integer, found a String."},
        {K::Box, "resizable", "diagonal", "A component cannot resize by diagonal."},
        {K::Box, "resizable", "both", "A component cannot resize by both."},
        {K::Box, "resizable", 1, "Expected a String, found an Integer."},
        {K::Box, "capture", H({{"A", "A"}}), "Expected an Integer, found a String."},
        {K::Box, "capture", H({{65, 1}}), "Expected a String, found an Integer."},
        {K::Box, "heading_rows", 3, "Expected an Array, found an Integer."},
        {K::Box, "text", 3, "Expected a String, found an Integer."},
    };
    for (const RefusalRow& row : rows) {
        // A fresh node for each row, so no earlier value can affect the text.
        Node node(1, row.Kind);
        EXPECT_EQ(Refusal(node, row.Key, row.Value), row.Text) << row.Key << " " << row.Value;
    }
}

// Values with several parts must be read completely before any part is stored. Otherwise a node
// could end up with half of a refused value.
TEST(NodePropertyTest, ARefusedPropertyKeepsItsFields) {
    Node node(1, NodeKind::Grid);
    // Gives each property a good value first. The assertion stops the test if one is refused,
    // since the rest compares against these values.
    ASSERT_EQ(Apply(node, H({{"size", A({40, 30})},
                             {"columns", A({Nil, 80})},
                             {"beside", 4},
                             {"keys", A({13})},
                             {"margin", 2},
                             {"column", A({"c", 1, 2, 3, "right"})}})),
              std::vector<std::string>{});
    // In most of these values the first parts are good and a later one is bad, such as a width of
    // 50 before a height of -1. Storing part by part would therefore show up below.
    EXPECT_EQ(Apply(node, H({{"size", A({50, -1})},
                             {"columns", A({90, -1})},
                             {"beside", A({1})},
                             {"keys", A({14, 0})},
                             {"margin", A({5, 5, 5, -5})},
                             {"column", A({"d", 4, 5, 6, "up"})}}))
                  .size(),
              6u);
    // Still 40 and not 50, although 50 alone would have been taken.
    EXPECT_EQ(node.FixedWidth, 40);
    EXPECT_EQ(node.FixedHeight, 30);
    EXPECT_EQ(node.Columns, (std::vector<std::optional<int32_t>>{std::nullopt, 80}));
    // The array that was refused must not clear the id, even though a good rectangle would.
    EXPECT_EQ(node.BesideNode, 4);
    EXPECT_EQ(node.Keys, std::vector<int32_t>{13});
    EXPECT_EQ(node.Margin, (Insets{2, 2, 2, 2}));
    EXPECT_EQ(node.Column, (ColumnPlace{"c", 1, 2, 3, "right"}));
}

TEST(NodeApplyTest, RefusalsComeInTheHashOrderAndTheRestLands) {
    Node node(1, NodeKind::Box);
    node.Padding = Insets{1, 1, 1, 1};
    // Differs from zero on two sides, so that keeping the old values can be told from clearing
    // them.
    node.PaddingGives = Insets{1, 0, 1, 0};
    const std::vector<std::string> refusals = Apply(node, Fixture("refusals"));
    // The refusals are compared as a whole list, so their order counts as well as their texts. One
    // refusal does not stop the entries after it.
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "The span of a component cannot be -1.",
                            "No dock is named middle.",
                            "Expected a String, found an Integer.",
                            "There is no key code 255.",
                            "A grid cannot have 0 columns.",
                            "No component property is named bogus.",
                            "Expected true or false, found an Integer.",
                            "The padding of a component cannot be -2.",
                            "A component cannot resize by diagonal.",
                            "A place to lie beside takes [x, y, width, height].",
                            "The size of a component cannot be [1, 2, 3].",
                            "The margin of a component cannot be \"wide\".",
                            "No extra button of the game is named B.",
                            "No layout is named flex.",
                            "The Integer 2147483648 does not fit 32 bits.",
                        }));
    // Refused properties keep their defaults, as span does here, while those that were taken
    // between them hold their new values, such as the gap of 5.
    EXPECT_EQ(node.Span, 1);
    EXPECT_EQ(node.Gap, 5);
    EXPECT_EQ(node.BesideSide, "right");
    EXPECT_EQ(node.MaxShare, 100);
    EXPECT_FALSE(node.Hotkey);
    EXPECT_EQ(node.Text, "Sword");
    EXPECT_EQ(node.Grow, 0);
    // The eight-item padding refused among its last four keeps its new padding and the old give.
    EXPECT_EQ(node.Padding, (Insets{10, 10, 10, 10}));
    EXPECT_EQ(node.PaddingGives, (Insets{1, 0, 1, 0}));
    // Refusals do not hold back the mark, because other entries may have changed the layout.
    EXPECT_TRUE(node.LayoutDirty);
}

// A padding of eight items is stored in two steps, first the sides and then what they give. It is
// the exception to the rule that a refused value leaves all its fields alone, and how much is kept
// depends on where the bad item stands.
TEST(NodeApplyTest, AnEightItemPaddingRefusedAmongItsFirstFourKeepsBoth) {
    Node node(1, NodeKind::Box);
    node.Padding = Insets{1, 1, 1, 1};
    node.PaddingGives = Insets{1, 1, 1, 1};
    // The bad item is the fourth, so the first step fails and nothing is stored.
    EXPECT_EQ(Refusal(node, "padding", A({9, 9, 9, -9, 2, 2, 2, 2})),
              "The padding of a component cannot be -9.");
    EXPECT_EQ(node.Padding, (Insets{1, 1, 1, 1}));
    EXPECT_EQ(node.PaddingGives, (Insets{1, 1, 1, 1}));
    // The bad item is the eighth. By then the sides are stored as 9, while the give keeps its old
    // 1 on each side.
    EXPECT_EQ(Refusal(node, "padding", A({9, 9, 9, 9, 2, 2, 2, "2"})),
              "Expected an Integer, found a String.");
    EXPECT_EQ(node.Padding, (Insets{9, 9, 9, 9}));
    EXPECT_EQ(node.PaddingGives, (Insets{1, 1, 1, 1}));
}

TEST(NodeApplyTest, AShortArrayLeavesApplyWithTheEarlierEntriesTakenAndNoMark) {
    // The fixture to apply and the two numbers that must be found afterwards. Of gap and grow, the
    // one that is not 0 was taken before the error.
    struct Row {
        const char* Fixture;
        int32_t Gap;
        int32_t Grow;
    };
    for (const Row& row : {Row{"short_at", 3, 0}, Row{"short_column", 0, 1}}) {
        auto root = std::make_shared<Node>(1, NodeKind::Window);
        // Hung below a root, because the mark would go to the root and not to the node.
        auto node = Adopt(root, 2, NodeKind::Box);
        const RubyRef props = Fixture(row.Fixture);
        // An array that is too short is no refusal with a text. The exception leaves Apply, and
        // entries that were already taken are not undone.
        EXPECT_THROW(node->Apply(props->AsHash()), std::out_of_range) << row.Fixture;
        EXPECT_EQ(node->Gap, row.Gap) << row.Fixture;
        EXPECT_EQ(node->Grow, row.Grow) << row.Fixture;
        EXPECT_FALSE(node->At || node->Column) << row.Fixture;
        // The mark is not reached when Apply is left early, so a caller cannot rely on it after an
        // exception.
        EXPECT_FALSE(root->LayoutDirty) << row.Fixture;
    }
}

TEST(NodeApplyTest, EvenAnEmptyHashMarksTheRootDirty) {
    auto root = std::make_shared<Node>(1, NodeKind::Window);
    auto box = Adopt(root, 2, NodeKind::Box);
    auto label = Adopt(box, 3, NodeKind::Label);
    // Apply does not look at whether anything changed. Even no entries at all lead to a mark.
    EXPECT_EQ(Apply(*label, H({})), std::vector<std::string>{});
    EXPECT_TRUE(root->LayoutDirty);
    // The mark is kept at the top of the tree. The nodes on the way up stay unmarked, so a reader
    // must ask the root.
    EXPECT_FALSE(box->LayoutDirty);
    EXPECT_FALSE(label->LayoutDirty);

    // Not held by a shared pointer, and without a parent, so the walk up ends at the node itself.
    Node alone(4, NodeKind::Window);
    Apply(alone, H({{"bogus", 1}}));
    EXPECT_TRUE(alone.LayoutDirty) << "a root marks itself, also after a refusal";
}

// ---- scroll top, columns, rest ----

TEST(NodeTest, AScrollTopMarksTheRootOnlyWhenItChanges) {
    auto root = std::make_shared<Node>(1, NodeKind::Window);
    auto list = Adopt(root, 2, NodeKind::List);
    // The scroll top starts at 0, so this sets what is already there and must not ask for a new
    // layout.
    list->SetScrollTop(0);
    EXPECT_FALSE(root->LayoutDirty);
    list->SetScrollTop(3);
    EXPECT_EQ(list->ScrollTop(), 3);
    EXPECT_TRUE(root->LayoutDirty);
    // Cleared by hand, so that the next mark can only come from the calls below.
    root->LayoutDirty = false;
    // The property goes by the same rule as SetScrollTop. Take handles a single property and does
    // not mark the root by itself, unlike Apply.
    list->Take("scroll_top", *RubyRef(3));
    EXPECT_FALSE(root->LayoutDirty);
    list->Take("scroll_top", *RubyRef(4));
    EXPECT_EQ(list->ScrollTop(), 4);
    EXPECT_TRUE(root->LayoutDirty);
}

TEST(NodeTest, FitToGivesAtLeastOneAutomaticColumn) {
    Node grid(1, NodeKind::Grid);
    // A mix of fixed and automatic widths, to show that FitTo replaces the fixed ones too and does
    // not just add or remove columns.
    grid.Columns = {40, std::nullopt, 80};
    for (const auto& [count, columns] :
         std::vector<std::pair<int32_t, std::size_t>>{{4, 4}, {0, 1}, {-3, 1}, {2, 2}}) {
        // The counts run on the same node: 4 columns, then 1 for both 0 and -3, then 2. A grid is
        // left with at least one column each time.
        grid.FitTo(count);
        EXPECT_EQ(grid.Columns, std::vector<std::optional<int32_t>>(columns)) << count;
    }
}

TEST(NodeTest, TypingNowFollowsRestAndConfirmToType) {
    // Typing is the value set after the rest has begun, and Now is the answer expected from
    // TypesNow.
    struct Row {
        NodeKind Kind;
        bool ConfirmToType;
        bool Rests;
        bool Typing;
        bool Now;
    };
    // A text or numeric field types when Typing is set, or when it neither rests nor waits for a
    // confirm. So a resting numeric field with Typing true still types. A button does not type
    // even with Typing true.
    const std::vector<Row> rows = {
        {NodeKind::TextField, false, false, false, true},
        {NodeKind::TextField, true, false, false, false},
        {NodeKind::TextField, true, false, true, true},
        {NodeKind::NumericField, false, true, false, false},
        {NodeKind::NumericField, false, true, true, true},
        {NodeKind::Button, false, false, true, false},
    };
    for (const Row& row : rows) {
        Node node(1, row.Kind);
        node.ConfirmToType = row.ConfirmToType;
        // Set first, so that Rest can be seen to clear it.
        node.Typing = true;
        if (row.Rests) {
            node.Rest();
            EXPECT_FALSE(node.Typing);
        }
        // Written to the field and not through the property, since the property would also end the
        // rest.
        node.Typing = row.Typing;
        EXPECT_EQ(node.TypesNow(), row.Now) << static_cast<int>(row.Kind) << row.ConfirmToType << row.Rests;
        node.EndRest();
        EXPECT_FALSE(node.Resting);
    }
}

// ---- derived values ----

TEST(NodeTest, FoldingAndMeasuringNodesAreVisibleThroughAChild) {
    // Both properties tie the visibility of a box to its children: it shows while at least one of
    // them does.
    for (const char* key : {"forms", "measures"}) {
        auto box = std::make_shared<Node>(1, NodeKind::Box);
        Apply(*box, H({{key, std::string(key) == "forms" ? A({0, 1}) : RubyRef(true)}}));
        EXPECT_FALSE(box->Visible()) << key << ": no child";
        auto first = Adopt(box, 2, NodeKind::Label);
        auto second = Adopt(box, 3, NodeKind::Label);
        // The two children are hidden in different ways, one folded away and one hidden by the
        // scripts. Neither may count as visible.
        first->FormShown = false;
        Apply(*second, H({{"visible", false}}));
        EXPECT_FALSE(box->Visible()) << key << ": no visible child";
        second->Take("visible", *RubyRef(true));
        EXPECT_TRUE(box->Visible()) << key;
        // The box's own flag comes first: the visible child cannot bring back a box that the
        // scripts hid.
        Apply(*box, H({{"visible", false}}));
        EXPECT_FALSE(box->Visible()) << key << ": hidden itself";
    }
    auto plain = std::make_shared<Node>(1, NodeKind::Box);
    // Without forms or measures a box does not look at its children, so it stays visible when its
    // one child is folded away.
    Adopt(plain, 2, NodeKind::Label)->FormShown = false;
    EXPECT_TRUE(plain->Visible()) << "a plain box is visible without a visible child";
    plain->FormShown = false;
    EXPECT_FALSE(plain->Visible());
}

TEST(NodeTest, TabsAndOpeningFocus) {
    Node box(1, NodeKind::Box);
    // Being a layer is not enough to take Tab. It takes Captures as well, which is set next.
    box.Layer = true;
    EXPECT_FALSE(box.TakesTab());
    box.Captures = true;
    EXPECT_TRUE(box.TakesTab());
    EXPECT_TRUE(box.FocusesOnOpen());
    // A joined node keeps taking Tab but does not pull the focus to itself when it opens, so the
    // two answers part here.
    box.Joined = true;
    EXPECT_FALSE(box.FocusesOnOpen());
    EXPECT_TRUE(box.TakesTab());
}

TEST(NodeTest, RowLinesRoundUpWithoutOverflow) {
    struct Row {
        int32_t Rows;
        int32_t Cells;
        int32_t Lines;
    };
    // 5 rows in pairs need 3 lines, and 1 row of 4 cells still needs a whole one. For kMax rows in
    // pairs, 2147483647 / 2 is rounded up to 1073741824. Adding the cells to the rows before
    // dividing would overflow 32 bits in several of these rows.
    for (const Row& row : {Row{0, 1, 0}, Row{5, 2, 3}, Row{6, 2, 3}, Row{1, 4, 1}, Row{kMax, 1, kMax},
                           Row{kMax, 2, 1073741824}, Row{kMax, kMax, 1}, Row{kMax - 1, kMax, 1}}) {
        Node list(1, NodeKind::List);
        list.Rows = row.Rows;
        list.RowCells = row.Cells;
        EXPECT_EQ(list.RowLines(), row.Lines) << row.Rows << " / " << row.Cells;
    }
}

TEST(NodeTest, RoomIsPaddingLessItsCut) {
    Node node(1, NodeKind::Box);
    node.Padding = Insets{10, 8, 6, 4};
    node.PaddingCut = Insets{1, 2, 3, 4};
    // Side by side: 10 - 1, 8 - 2, 6 - 3 and 4 - 4.
    EXPECT_EQ(node.Room(), (Insets{9, 6, 3, 0}));
    node.Padding = Insets{kMin, 0, 0, 0};
    node.PaddingCut = Insets{1, 0, 0, 0};
    // kMin - 1 does not fit, so the result stays at kMin instead of wrapping to a large positive
    // number.
    EXPECT_EQ(node.Room().Top, kMin);
}

TEST(NodeTest, OverflowingNeedsScrollingAndMoreThanIsShown) {
    Node list(1, NodeKind::List);
    Node box(2, NodeKind::Box);
    // Both nodes have one line more than they show. The list overflows because its kind scrolls,
    // but the box needs its Scroll flag first.
    for (Node* node : {&list, &box}) {
        node->ScrollShown = 10;
        node->ScrollTotal = 11;
    }
    EXPECT_TRUE(list.Overflows());
    EXPECT_FALSE(box.Overflows());
    box.Scroll = true;
    EXPECT_TRUE(box.Overflows());
    // Exactly as much as is shown is no overflow.
    box.ScrollTotal = 10;
    EXPECT_FALSE(box.Overflows());
}

TEST(InsetsTest, InsideNeverOverflowsAndStopsAtZero) {
    struct Row {
        Insets Sides;
        LayoutRect Rect;
        LayoutRect Inside;
    };
    // Top, right, bottom and left are 1, 2, 3 and 4 in the first row, so x is 10 + 4, y is 20 + 1,
    // the width 100 - 6 and the height 50 - 4. In the second row 60 + 60 is more than 100 and 30 +
    // 30 more than 50, so both sizes stop at 0 while the corner still moves in. The rows with kMax
    // and kMin must stay at the limits, and a width of -2 comes out as 0.
    const std::vector<Row> rows = {
        {{1, 2, 3, 4}, {10, 20, 100, 50}, {14, 21, 94, 46}},
        {{30, 60, 30, 60}, {0, 0, 100, 50}, {60, 30, 0, 0}},
        {{kMax, kMax, kMax, kMax}, {kMax, kMax, kMax, kMax}, {kMax, kMax, 0, 0}},
        {{-5, -5, -5, -5}, {kMin, kMin, kMax, kMax}, {kMin, kMin, kMax, kMax}},
        {{0, 0, 0, 0}, {3, 4, -2, 5}, {3, 4, 0, 5}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.Sides.Inside(row.Rect), row.Inside) << row.Sides << " in " << row.Rect;
    }
    // The sum of two sides is 64 bits wide, since twice kMax does not fit 32.
    EXPECT_EQ((Insets{kMax, kMax, kMax, kMax}).Horizontal(), 2 * int64_t{kMax});
    EXPECT_EQ((Insets{1, 2, 3, 4}).Vertical(), 4);
}

// ---- ownership ----

TEST(NodeTest, AForgottenNodeIsNeverReadThroughAReference) {
    auto root = std::make_shared<Node>(1, NodeKind::Window);
    auto button = Adopt(root, 5, NodeKind::Button);
    // These links must not own the button. If they did, the node would live on after the tree has
    // let it go, and expired would be false below.
    root->LastFocus = button;
    root->Home = button;
    button->HandedFrom = root;
    // The tree forgets the button: out of its parent's children and out of the id map.
    root->Children.clear();
    // The local pointer is the last owner once the children are cleared, so the node ends here.
    button.reset();
    EXPECT_TRUE(root->LastFocus.expired());
    EXPECT_TRUE(root->Home.expired());
    // A later button with the same id is another node.
    auto again = Adopt(root, 5, NodeKind::Button);
    // The links follow the node and not its id, so a new button with id 5 is not taken for the old
    // one.
    EXPECT_EQ(root->LastFocus.lock(), nullptr);
    EXPECT_FALSE(again->IsRoot());

    // Children are owned: a forgotten parent takes its subtree with it.
    std::weak_ptr<Node> child = again;
    // Drops the test's own hold, which leaves the root's Children as the one owner.
    again.reset();
    root.reset();
    // This holds just because Parent does not own the root. Otherwise root and child would keep
    // each other alive.
    EXPECT_TRUE(child.expired());
}

}  // namespace
}  // namespace qw
