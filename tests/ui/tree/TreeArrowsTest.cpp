/*
 * Drives a component tree with scripted changes and arrow steps, then checks cursors, numbers,
 * scroll tops, focus and the events and cues it reports. The first fixture sends changes to the
 * layout topic as bytes and calls the step methods itself, while the derived one ticks whole
 * frames through the host, so that button bits find their way to the tree. Taking a report empties
 * it, so tests drop the one from their setup before they read the one they check.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/tree/TreeEntries.h"
#include "ui/UiHost.h"
#include "ui/tree/ComponentTree.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using test::Nil;
using test::Add;

RubyRef Numbers(const std::vector<int32_t>& numbers) {
    std::shared_ptr<RubyArray> array = RubyArray::Make(numbers.size());
    for (const int32_t n : numbers) {
        array->Add(RubyRef(n));
    }
    return RubyRef(array);
}

RubyRef OrNil(const std::optional<int32_t>& value) {
    return value ? RubyRef(*value) : Nil();
}

class TreeArrowsTest : public ::testing::Test {
protected:
    // The change goes out as bytes and the call answers the length of the reply it wrote into the
    // shared buffer, which the next call writes over.
    RubyRef Layout(const RubyRef& change) {
        const std::vector<uint8_t> bytes = test::Dump(change);
        const std::string_view topic = ComponentTree::LayoutTopic;
        const int32_t n = context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, bytes, buffer);
        EXPECT_GT(n, 0);
        const RubyRef envelope = test::Load(buffer, n);
        EXPECT_TRUE(envelope->AsHash()["ok"]->AsBool());
        return envelope->AsHash()["value"].Kept();
    }
    // The report's entry under a key as text, "none" when absent; the report is taken now.
    std::string Reported(std::string_view key) {
        const RubyRef report = Layout(Hash({}));
        RubyRef found;
        return report->AsHash().TryGetValue(RubyRef(key), found) ? found->ToString() : "none";
    }
    // A window 1 holding list 2 with the properties; the report of the add is dropped.
    Node& List(const RubyRef& props) {
        // The parent is listed before its child, which names it by id. The reference returned is
        // to the tree's own node, so it must not be used after window 1 is removed.
        Layout(Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "list", props)})}}));
        Reported("events");
        return *tree->Find(2);
    }

    // The order of these fields matters: the context takes the log, the host the context's
    // address, the input model the host, and the tree both the host and the input model. Moved
    // above what it uses, a field would be built from one not yet initialised.
    std::shared_ptr<test::RecordingLog> log = std::make_shared<test::RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<InputModel> input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);
};

// A slider's number is snapped onto its steps when it is added: halves away from zero, then held
// in the range; numbers at the ends of the 32-bit range snap without wrapping.
TEST_F(TreeArrowsTest, FitSnapsASliderOntoItsStepsAndRange) {
    struct Row {
        std::optional<int32_t> min, max;
        int32_t step;
        int32_t number;
        int32_t fitted;
    };
    // Steps are counted from the minimum: 10 with minimum 5 and step 10 is half a step up, which
    // rounds to one and gives 15, and -35 from -100 is 6.5 steps, rounded to 7, so -30. Without a
    // minimum the range starts at 0, and without a maximum it is the minimum alone. A step of
    // INT_MAX fits twice between the extremes, ending at INT_MAX - 1. A maximum below the minimum
    // gives way to it.
    const Row rows[] = {
        {0, 100, 10, 35, 40},
        {0, 100, 10, 34, 30},
        {0, 100, 10, 45, 50},
        {5, 100, 10, 10, 15},
        {0, 100, 10, 101, 100},
        {0, 100, 30, 101, 90},
        {0, 100, 10, -15, 0},
        {-100, 100, 10, -35, -30},
        {std::nullopt, std::nullopt, 10, 35, 0},
        {std::nullopt, 50, 20, 29, 20},
        {INT_MIN, INT_MAX, 1, INT_MAX, INT_MAX},
        {INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX - 1},
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
        {INT_MAX, INT_MIN, 3, INT_MIN, INT_MAX},
    };
    int32_t id = 10;
    for (const Row& row : rows) {
        ++id;
        Layout(Hash({{"add", Array({Add(id, Nil(), "window"),
                                    Add(id + 1000, id, "slider",
                                        Hash({{"number_min", OrNil(row.min)},
                                              {"number_max", OrNil(row.max)},
                                              {"number_step", row.step},
                                              {"number", row.number}}))})}}));
        EXPECT_EQ(row.fitted, tree->Find(id + 1000)->Number) << row.number << " step " << row.step;
    }
}

TEST_F(TreeArrowsTest, StepCursorHoldsTheTargetInTheRowsAndSkipsHeadings) {
    struct Row {
        int32_t cursor;
        int64_t rows;
        std::vector<int32_t> headings;
        int32_t expected;
        const char* events;
    };
    // A cursor of -1 steps as if from row 0, so 3 down is row 3. The target is held in 0 to 9; on
    // a heading it goes on in the direction of the step, as -2 from 5 passes heading 3 to row 2,
    // and turns back when nothing is left that way, as with heading 9 or 0. A cursor that stays
    // put reports no event.
    const Row rows[] = {
        {-1, 3, {}, 3, "[[2, \"change\", 3]]"},
        {5, 100, {}, 9, "[[2, \"change\", 9]]"},
        {5, -100, {}, 0, "[[2, \"change\", 0]]"},
        {5, 100, {9}, 8, "[[2, \"change\", 8]]"},
        {5, -2, {3}, 2, "[[2, \"change\", 2]]"},
        {5, 0, {}, 5, "none"},
        {9, 1, {}, 9, "none"},
        {INT_MAX, -1, {}, 9, "[[2, \"change\", 9]]"},
        {5, int64_t{1} << 62, {}, 9, "[[2, \"change\", 9]]"},
        {5, -(int64_t{1} << 62), {0}, 1, "[[2, \"change\", 1]]"},
    };
    for (const Row& row : rows) {
        const RubyRef headings = Numbers(row.headings);
        Node& list = List(Hash({{"rows", 10}, {"index", row.cursor}, {"heading_rows", headings}}));
        list.Cursor = row.cursor;  // as given, before any settle put it in range
        tree->StepCursor(list, row.rows);
        EXPECT_EQ(row.expected, list.Cursor) << row.cursor << " by " << row.rows;
        EXPECT_EQ(row.events, Reported("events")) << row.cursor << " by " << row.rows;
        // Window 1 takes its list with it, which frees both ids for the next row.
        Layout(Hash({{"remove", Array({1})}}));
    }
}

TEST_F(TreeArrowsTest, WrapLineStartsFromTheColumnAtTheOtherEnd) {
    struct Row {
        int32_t rows, cells, cursor, step;
        std::vector<int32_t> headings;
        int32_t expected;
    };
    // Ten rows in three cells make lines starting at 0, 3, 6 and 9. Going up from row 1 aims at
    // column 1 of the last line, row 10, which is lowered to 9, the last there is. If 9 is a
    // heading, the search goes on by a whole line from there, 9 - 3 = 6. Going down from 7 keeps
    // column 1 and lands on 1.
    const Row rows[] = {
        {10, 1, 0, -1, {}, 9},  {10, 1, 9, 1, {}, 0},  {10, 3, 1, -1, {}, 9},  {10, 3, 2, -1, {}, 9},
        {11, 3, 0, -1, {}, 9},  {10, 3, 7, 1, {}, 1},  {10, 1, 9, 1, {0}, 1},  {10, 3, 1, -1, {9}, 6},
        {10, 1, 0, -1, {9}, 8},
    };
    for (const Row& row : rows) {
        const RubyRef headings = Numbers(row.headings);
        Node& list =
            List(Hash({{"rows", row.rows}, {"row_cells", row.cells}, {"index", row.cursor}, {"heading_rows", headings}}));
        tree->WrapLine(list, row.step);
        EXPECT_EQ(row.expected, list.Cursor) << row.rows << "x" << row.cells << " from " << row.cursor;
        Layout(Hash({{"remove", Array({1})}}));
    }
}

TEST_F(TreeArrowsTest, StepCarriedKeepsTheRowWithinItsSpanElseBuzzes) {
    struct Row {
        int32_t cursor;
        int64_t rows;
        std::optional<std::pair<int32_t, int32_t>> span;
        std::vector<int32_t> headings;
        int32_t expected;
        const char* cues;
    };
    // Both ends of a span belong to it: two down from 5 within 3 to 6 is held at 6. A heading at
    // the end of the span leaves no row to go to, so the cursor stays and the buzzer sounds
    // instead of the cursor cue.
    const Row rows[] = {
        {5, 2, std::nullopt, {}, 7, "[\"cursor\"]"},
        {5, 100, std::nullopt, {}, 9, "[\"cursor\"]"},
        {5, -(int64_t{1} << 62), std::nullopt, {}, 0, "[\"cursor\"]"},
        {5, 2, std::pair{3, 6}, {}, 6, "[\"cursor\"]"},
        {6, 1, std::pair{3, 6}, {}, 6, "[\"buzzer\"]"},
        {6, 1, std::pair{3, 7}, {7}, 6, "[\"buzzer\"]"},
        {4, -1, std::pair{3, 7}, {3}, 4, "[\"buzzer\"]"},
        {9, 1, std::nullopt, {}, 9, "[\"buzzer\"]"},
        {5, 1, std::pair{INT_MIN, INT_MAX}, {}, 6, "[\"cursor\"]"},
    };
    for (const Row& row : rows) {
        const RubyRef headings = Numbers(row.headings);
        Node& list = List(Hash({{"rows", 10}, {"index", row.cursor}, {"heading_rows", headings}}));
        list.MoveSpan = row.span;
        tree->StepCarried(list, row.rows);
        EXPECT_EQ(row.expected, list.Cursor) << row.cursor << " by " << row.rows;
        EXPECT_EQ(row.cues, Reported("cues")) << row.cursor << " by " << row.rows;
        Layout(Hash({{"remove", Array({1})}}));
    }
}

// A focused node is scrolled into every scrolling view around it, measured from its rectangle
// before any of them moved.
TEST_F(TreeArrowsTest, RevealScrollsEachViewAroundTheNode) {
    // The y is where the button lies with the starting scrolls in force, and a top changes by the
    // distance the button sticks out. For y 250 and height 20 the bottom is 270: the inner view
    // ends at 90 and moves by 180, the outer ends at 200 and moves by 70, whatever the inner one
    // did.
    struct Row {
        int32_t y, height;
        int32_t innerTop, outerTop;
        int32_t innerAfter, outerAfter;
    };
    // inner view: y 10..90 inside padding 10 of [0, 0, 100, 100]; outer view: y 0..200.
    const Row rows[] = {
        {50, 20, 0, 0, 0, 0},      // inside both
        {150, 20, 0, 0, 80, 0},    // below the inner view only
        {250, 20, 0, 0, 180, 70},  // below both
        {-20, 10, 50, 40, 20, 20},  // above both
        {80, 20, 0, 0, 10, 0},     // its bottom just past the inner view
    };
    for (const Row& row : rows) {
        Layout(Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "box", Hash({{"scroll", true}})),
                                    Add(3, 2, "box", Hash({{"scroll", true}})), Add(4, 3, "button")})}}));
        Node& outer = *tree->Find(2);
        Node& inner = *tree->Find(3);
        Node& button = *tree->Find(4);
        // The geometry is written by hand, so the figures don't depend on the layout. Totals of
        // 1000 allow tops up to 800 and 920, so no expected top is cut short by the end of the
        // content.
        outer.Rect = LayoutRect{0, 0, 100, 200};
        outer.Padding = Insets{};
        outer.ScrollShown = 200;
        outer.ScrollTotal = 1000;
        outer.SetScrollTop(row.outerTop);
        inner.Rect = LayoutRect{0, 0, 100, 100};
        inner.Padding = Insets{10, 10, 10, 10};
        inner.ScrollShown = 80;
        inner.ScrollTotal = 1000;
        inner.SetScrollTop(row.innerTop);
        button.Rect = LayoutRect{0, row.y, 50, row.height};
        tree->Reveal(button);
        EXPECT_EQ(row.innerAfter, inner.ScrollTop()) << row.y;
        EXPECT_EQ(row.outerAfter, outer.ScrollTop()) << row.y;
        Layout(Hash({{"remove", Array({1})}}));
    }
}

TEST_F(TreeArrowsTest, NumbersStepAndBuzzAtTheirLimits) {
    Layout(Hash({{"add", Array({Add(1, Nil(), "window"),
                                Add(2, 1, "numeric_field",
                                    Hash({{"number", 5}, {"number_step", 2}, {"number_max", 6}})),
                                Add(3, 1, "slider",
                                    Hash({{"number", INT_MAX}, {"number_min", INT_MIN}, {"number_step", INT_MAX}}))})}}));
    Reported("events");
    Node& field = *tree->Find(2);
    // 5 + 2 would be 7, so the step is cut to the maximum 6 and still counts as a move; the second
    // finds the number at its limit and changes nothing.
    tree->StepNumeric(field, 1);
    EXPECT_EQ(6, field.Number);
    tree->StepNumeric(field, 1);
    Node& slider = *tree->Find(3);
    ASSERT_EQ(INT_MIN, slider.Number);  // no max: the range is the minimum alone
    tree->StepSlider(slider, 1);
    EXPECT_EQ(INT_MIN, slider.Number);
    // Both lists come from one report, since a second call would find it already emptied. The cues
    // hold a single buzzer although the field and the slider each had a step that changed nothing.
    const RubyRef report = Layout(Hash({}));
    EXPECT_EQ("[[2, \"number\", 6]]", report->AsHash()["events"]->ToString());
    EXPECT_EQ("[\"cursor\", \"buzzer\"]", report->AsHash()["cues"]->ToString());
}

TEST_F(TreeArrowsTest, TogglesFollowTheCursorAndStayInTheRow) {
    Node& list = List(Hash({{"rows", 4}, {"index", 0}, {"toggle_rows", Array({3, 1, 0, 2})}}));
    EXPECT_TRUE(tree->StepToggle(list, 1));
    EXPECT_TRUE(tree->StepToggle(list, 1));
    EXPECT_TRUE(tree->StepToggle(list, 1));
    EXPECT_FALSE(tree->StepToggle(list, 1));  // row 0 has three toggles: 0, 1, 2
    EXPECT_TRUE(tree->StepToggle(list, -1));
    tree->MoveCursor(list, 3, false);         // two toggles: held at 1
    EXPECT_EQ(1, list.ToggleCursor);
    tree->MoveCursor(list, 2, false);  // no toggles: none
    EXPECT_EQ(-1, list.ToggleCursor);
    EXPECT_FALSE(tree->StepToggle(list, 1));
    // The events name the node, then the row and the toggle. Moving to row 3 keeps toggle 1, so
    // only the change is reported; moving to row 2 loses it, so a toggle event with -1 follows the
    // change.
    EXPECT_EQ(
        "[[2, \"toggle_cursor\", 0, 0], [2, \"toggle_cursor\", 0, 1], [2, \"toggle_cursor\", 0, 2], "
        "[2, \"toggle_cursor\", 0, 1], [2, \"change\", 3], "
        "[2, \"change\", 2], [2, \"toggle_cursor\", 2, -1]]",
        Reported("events"));
}

TEST_F(TreeArrowsTest, BesideAndAtSide) {
    Node& list = List(Hash({{"rows", 6}, {"row_cells", 3}, {"index", 2}}));
    EXPECT_TRUE(ComponentTree::AtSide(list, 1));   // 3 is on the next line
    EXPECT_FALSE(ComponentTree::AtSide(list, -1));
    list.Cursor = 5;
    EXPECT_TRUE(ComponentTree::AtSide(list, 1));  // past the last row
    Node other(9, NodeKind::Button);
    EXPECT_TRUE(ComponentTree::Beside(list, other, 1));  // not laid out
    list.Rect = LayoutRect{100, 100, 50, 50};
    // The list spans 100 to 150 both ways. A node counts when it starts at or past the edge on the
    // step's side and shares at least one pixel of height: ending at y 101 is enough, ending at
    // 100 is not, and x 149 still overlaps the list.
    const struct {
        LayoutRect rect;
        int32_t step;
        bool beside;
    } rows[] = {
        {{150, 120, 10, 10}, 1, true},  {{149, 120, 10, 10}, 1, false}, {{150, 150, 10, 10}, 1, false},
        {{90, 90, 10, 11}, -1, true},   {{90, 90, 10, 10}, -1, false},  {{150, 120, 10, 10}, -1, false},
    };
    for (const auto& row : rows) {
        other.Rect = row.rect;
        EXPECT_EQ(row.beside, ComponentTree::Beside(list, other, row.step)) << row.rect.X << "," << row.rect.Y;
    }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// Frames ticked with the game's pad buttons: the arrows reach the tree through the key routing.
class TreeArrowsFrames : public TreeArrowsTest {
protected:
    // A button has one bit in each of three groups, eight apart. A fresh press sets all three,
    // while a repeat leaves out the lowest, which is how the tree tells a new press from a held
    // one.
    static constexpr int32_t Went(UiButton b) {
        return (1 << static_cast<int>(b)) | (1 << (static_cast<int>(b) + 8)) | (1 << (static_cast<int>(b) + 16));
    }
    static constexpr int32_t Repeated(UiButton b) {
        return (1 << (static_cast<int>(b) + 8)) | (1 << (static_cast<int>(b) + 16));
    }
    // A change or keys left null become an empty Hash or Array, so each request has the same
    // shape. The reply is dropped, and tests look at the tree's nodes and focus instead.
    void Tick(int32_t buttons, const RubyRef& change = RubyRef(), const RubyRef& keys = RubyRef()) {
        const RubyRef device = Hash({{"mouse", Nil()}, {"keys", keys ? keys : Array({})}});
        const std::vector<uint8_t> request = test::Dump(Hash({{"buttons", buttons},
                                                              {"extra_buttons", 0},
                                                              {"input", Hash({{"device", device}})},
                                                              {"tree", change ? change : Hash({})}}));
        std::vector<uint8_t> reply(1 << 16);
        const std::string_view topic = UiHost::TickTopic;
        context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, request, reply);
    }
    void SetUp() override {
        host->Add(input);
        host->Add(tree);
    }
};

TEST_F(TreeArrowsFrames, AHeldDownStopsOnTheLastRowOfALayerAndAFreshPressWraps) {
    Tick(0, Hash({{"add", Array({Add(1, Nil(), "window", Hash({{"layer", true}})),
                                 Add(2, 1, "list", Hash({{"rows", 10}, {"index", 8}}))})},
                  {"focus", 2}}));
    Node& list = *tree->Find(2);
    Tick(Repeated(UiButton::Down));
    EXPECT_EQ(9, list.Cursor);
    Tick(Repeated(UiButton::Down));
    EXPECT_EQ(9, list.Cursor);  // held: stops
    Tick(Went(UiButton::Down));
    EXPECT_EQ(0, list.Cursor);  // fresh: wraps
    Tick(Went(UiButton::Up));
    EXPECT_EQ(9, list.Cursor);
}

TEST_F(TreeArrowsFrames, RoundListsStepByTheRowsAndLeaveEndsMovesUpToTheField) {
    Tick(0, Hash({{"add", Array({Add(1, Nil(), "window"), Add(3, 1, "text_field"),
                                 Add(2, 1, "list",
                                     Hash({{"rows", 5}, {"index", 0}, {"round", true}, {"heading_rows", Array({4})}})),
                                 Add(4, 1, "list", Hash({{"rows", 5}, {"index", 0}, {"leave_ends", true}, {"up_to", 3}}))})},
                  {"focus", 2}}));
    // The window is no layer here, so the wrap comes from the list's round property. Row 4 is a
    // heading, so going up from 0 ends on 3.
    Tick(Went(UiButton::Up));
    EXPECT_EQ(3, tree->Find(2)->Cursor);  // the last selectable row
    Tick(0, Hash({{"focus", 4}}));
    Tick(Went(UiButton::Up));
    EXPECT_EQ(3, tree->FocusNode()->Id);
}

TEST_F(TreeArrowsFrames, GridCellsStepAcrossLinesAndWrapInALayer) {
    Tick(0, Hash({{"add", Array({Add(1, Nil(), "window", Hash({{"layer", true}})),
                                 Add(2, 1, "list", Hash({{"rows", 6}, {"row_cells", 3}, {"index", 2}}))})},
                  {"focus", 2}}));
    Node& list = *tree->Find(2);
    Tick(Went(UiButton::Right));
    EXPECT_EQ(3, list.Cursor);
    Tick(0, Hash({{"set", Array({Array({2, Hash({{"index", 5}})})})}}));
    Tick(Repeated(UiButton::Right));
    EXPECT_EQ(5, list.Cursor);
    Tick(Went(UiButton::Right));
    EXPECT_EQ(0, list.Cursor);
}

TEST_F(TreeArrowsFrames, SteppersAnswerTheSideArrows) {
    Tick(0, Hash({{"add", Array({Add(1, Nil(), "window"), Add(2, 1, "select"),
                                 Add(3, 1, "numeric_field",
                                     Hash({{"number", 5}, {"number_step", 2}, {"number_max", 6}, {"confirm_to_type", true}})),
                                 Add(4, 1, "slider", Hash({{"number", 35}, {"number_max", 100}, {"number_step", 10}}))})},
                  {"focus", 3}}));
    // 35 lies halfway between two steps and was rounded up on the add, so one step left later
    // gives 30, not 25.
    EXPECT_EQ(40, tree->Find(4)->Number);
    Tick(Went(UiButton::Right));
    EXPECT_EQ(6, tree->Find(3)->Number);
    Tick(0, Hash({{"focus", 4}}));
    Tick(Went(UiButton::Left));
    EXPECT_EQ(30, tree->Find(4)->Number);
}

TEST_F(TreeArrowsFrames, TabJumpsIntoALayerWindowsTextFieldAndBack) {
    Tick(0, Hash({{"add", Array({Add(1, Nil(), "window", Hash({{"layer", true}})), Add(2, 1, "button"),
                                 Add(3, 1, "text_field")})},
                  {"focus", 2}}));
    Tick(0, RubyRef(), Array({ComponentTree::TabKey}));
    EXPECT_EQ(3, tree->FocusNode()->Id);
    // A frame without keys lets Tab go, so the next one counts as a new press.
    Tick(0);
    Tick(0, RubyRef(), Array({ComponentTree::TabKey}));
    EXPECT_EQ(2, tree->FocusNode()->Id);
}

}  // namespace
}  // namespace qw
