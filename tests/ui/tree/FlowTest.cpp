/*
 * Builds small node trees by hand, runs Flow over them and compares exact pixel rectangles, sizes
 * and fold steps with numbers worked out in advance. A test makes a parent with Root, hangs
 * children under it with Add, Sized or Label, and then asks Flow for a measure (Natural,
 * HeightFor, Needed) or a placement (Arrange, PlaceRoot, Fold). Arrange writes its answer into
 * each node's Rect, which RectOf reads back. The fixture's single Flow remembers measures between
 * calls, so a test that changes a node's size inputs after measuring it calls Begin before it
 * measures again. Insets are written top, right, bottom, left throughout.
 */
#include "ui/tree/Flow.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/UiHost.h"
#include "ui/layout/Docks.h"
#include "ui/text/TextLayout.h"
#include "ui/text/UiText.h"

namespace qw {
namespace {

using NodePtr = std::shared_ptr<Node>;
using test::Hash;

// A weight times a width of this size is close to 2 to the power of 62, so the sharing case that
// uses it passes only if the product is formed in more than 32 bits.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Hand-built trees over a real context's fonts: the cells font (key 0) and a font of key 1 whose
// letters "a" to "z" are 5 wide, its blank 3, and everything else unknown (measured as 8).
class FlowTest : public ::testing::Test {
protected:
    // Runs before each test body, so the font of key 1 is already defined when a label measures
    // with it. Its size of 8 is also the width that a letter outside the table counts for, which
    // the text test relies on.
    void SetUp() override {
        auto widths = RubyHash::Make();
        for (int32_t point = 'a'; point <= 'z'; ++point) {
            widths->Add(point, 5);
        }
        // 32 is the code point of the blank; a width other than the letters' 5 shows up in a sum
        // when a blank is measured as a letter.
        widths->Add(32, 3);
        text->Define(Hash({{"key", 1}, {"name", "Serif"}, {"size", 8}, {"bold", false}, {"widths", widths}}));
    }

    // The setup runs while the node has neither parent nor children, so a setup can only set the
    // node's own properties. Ids come from a counter and stay distinct within a test.
    NodePtr Root(NodeKind kind = NodeKind::Box, const std::function<void(Node&)>& setup = {}) {
        auto node = std::make_shared<Node>(next++, kind);
        if (setup) {
            setup(*node);
        }
        kept.push_back(node);  // no node of a test is freed, so no address is reused under the memo
        return node;
    }
    // Links both ways: the child needs its parent to reach the root, and the parent lays out its
    // children in the order they were added. The setup has already run inside Root by the time the
    // link is made.
    NodePtr Add(const NodePtr& parent, NodeKind kind = NodeKind::Box, const std::function<void(Node&)>& setup = {}) {
        auto child = Root(kind, setup);
        child->Parent = parent;
        parent->Children.push_back(child);
        return child;
    }
    // The extra setup runs after the two sizes are set, so it can add to them or override them.
    NodePtr Sized(const NodePtr& parent, int32_t width, int32_t height, const std::function<void(Node&)>& setup = {}) {
        return Add(parent, NodeKind::Box, [&](Node& n) {
            n.FixedWidth = width;
            n.FixedHeight = height;
            if (setup) {
                setup(n);
            }
        });
    }
    // The words are moved into the node, which works because Root runs the setup exactly once. The
    // extra setup comes last and may undo the font, as the test of a label without one does.
    NodePtr Label(const NodePtr& parent, std::string words, int32_t font, const std::function<void(Node&)>& setup = {}) {
        return Add(parent, NodeKind::Label, [&](Node& n) {
            n.Text = std::move(words);
            n.Font = font;
            if (setup) {
                setup(n);
            }
        });
    }
    // A node that was not arranged reads as four times -1. No test expects that rectangle, so a
    // forgotten node fails its comparison instead of throwing on an empty optional.
    static LayoutRect RectOf(const NodePtr& node) { return node->Rect.value_or(LayoutRect{-1, -1, -1, -1}); }
    // Sends the property through Take, as a value from the scripts would come. This is a separate
    // switch from FormShown, which folding sets, and Flow treats the two differently.
    static void Hide(const NodePtr& node) { node->Take("visible", *RubyRef(false)); }

    // The order of these members matters: each is built from one above it (log, context, host,
    // text, flow), and C++ builds members in declaration order and destroys them in reverse.
    std::shared_ptr<test::RecordingLog> log = std::make_shared<test::RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<UiText> text = UiText::Make(host.get());
    Flow flow{text};
    int32_t next = 1;
    std::vector<NodePtr> kept;
};

// ---- sharing and shrinking ----

TEST_F(FlowTest, RowGrowersShareTheFreeWidthAndTheLastGrowerTakesTheRest) {
    // One row per case; Grows, MaxWidths, Widths and Xs must have the same length, because they
    // are read with the same index.
    struct Case {
        std::vector<int32_t> Grows;
        std::vector<std::optional<int32_t>> MaxWidths;
        int32_t Width;
        std::vector<int32_t> Widths;
        std::vector<int32_t> Xs;
    };
    const std::vector<Case> cases{
        {{1, 1, 1}, {std::nullopt, std::nullopt, std::nullopt}, 10, {3, 3, 4}, {0, 3, 6}},
        {{1, 2}, {std::nullopt, std::nullopt}, 10, {3, 7}, {0, 3}},
        {{1, 0, 1}, {std::nullopt, std::nullopt, std::nullopt}, 11, {5, 0, 6}, {0, 5, 5}},
        // A capped share is not passed on: the cut pixels stay unused.
        {{1, 1}, {2, std::nullopt}, 10, {2, 5}, {0, 2}},
        {{0, 0}, {std::nullopt, std::nullopt}, 10, {0, 0}, {0, 0}},
        // Weights and widths at the 32-bit limit share without overflowing.
        {{kMax, kMax}, {std::nullopt, std::nullopt}, kMax, {kMax / 2, kMax - kMax / 2}, {0, kMax / 2}},
    };
    // A grower gets width * weight / total weight, rounded down, and the last one gets what is
    // left. For weights 1, 1, 1 in 10 that is 3, 3 and 10 - 6 = 4. With weights 1, 0, 1 in 11 the
    // middle child gets no width but still has its place at 5.
    for (const Case& c : cases) {
        auto row = Root(NodeKind::Box, [](Node& n) { n.Layout = FlowLayout::Row; });
        std::vector<NodePtr> children;
        for (std::size_t i = 0; i < c.Grows.size(); ++i) {
            children.push_back(Add(row, NodeKind::Box, [&](Node& n) {
                n.Grow = c.Grows[i];
                n.MaxWidth = c.MaxWidths[i];
            }));
        }
        flow.Begin();
        flow.Arrange(*row, LayoutRect{0, 0, c.Width, 20});
        for (std::size_t i = 0; i < children.size(); ++i) {
            // The children set no height, so they stretch over the row's full 20. In the capped
            // case the first share of 5 is cut to 2, the second child starts right after it at 2
            // with its own 5, and 3 pixels remain.
            EXPECT_EQ(RectOf(children[i]), (LayoutRect{c.Xs[i], 0, c.Widths[i], 20})) << c.Width << " child " << i;
        }
    }
}

TEST_F(FlowTest, ShrinkingPartsGiveBackTheOverflowByTheirRoom) {
    // Width is the room for the two shrinking parts alone; the fixed child's 5 is added when the
    // row is arranged.
    struct Case {
        int32_t Width;
        int32_t First;
        int32_t Second;
    };
    // Natural widths 50 and 20 with least widths 20 and 10: rooms 30 and 10.
    for (const Case& c : {Case{62, 44, 18}, Case{20, 20, 10}, Case{70, 50, 20}, Case{100, 50, 20}}) {
        // At 62 the overflow is 70 - 62 = 8, split 30 to 10 into 6 and 2, which leaves 44 and 18.
        // At 20 the overflow of 50 is more than the 40 of room, so both stop at their least widths
        // and the row overflows. At 70 and 100 nothing has to shrink, and without a grower the
        // spare width stays empty.
        auto row = Root(NodeKind::Box, [](Node& n) { n.Layout = FlowLayout::Row; });
        auto first = Add(row, NodeKind::Box, [](Node& n) {
            n.MeasuredWidth = 50;
            n.MinWidth = 20;
            n.Shrinks = true;
        });
        auto second = Add(row, NodeKind::Box, [](Node& n) {
            n.MeasuredWidth = 20;
            n.MinWidth = 10;
            n.Shrinks = true;
        });
        // Shrinks is set on purpose: the fixed width has to win over it.
        auto fixed = Sized(row, 5, 5, [](Node& n) { n.Shrinks = true; });
        flow.Begin();
        flow.Arrange(*row, LayoutRect{0, 0, c.Width + 5, 20});
        EXPECT_EQ(RectOf(first).Width, c.First) << c.Width;
        EXPECT_EQ(RectOf(second).Width, c.Second) << c.Width;
        EXPECT_EQ(RectOf(second).X, c.First) << c.Width;
        EXPECT_EQ(RectOf(fixed).Width, 5) << "a fixed width never shrinks";
    }
}

TEST_F(FlowTest, ColumnSharesGrowsShrinksAndCapsShares) {
    // A box stacks its children in a column unless told otherwise. The head takes 20 of the 100,
    // and the 80 left is split evenly between the body and the holder, 40 each.
    auto column = Root(NodeKind::Box);
    auto head = Sized(column, 10, 20);
    auto body = Add(column, NodeKind::Box, [](Node& n) { n.Grow = 1; });
    // A box that holds a grower grows in a column itself.
    auto holder = Add(column, NodeKind::Box);
    auto inner = Add(holder, NodeKind::Box, [](Node& n) { n.Grow = 1; });
    flow.Begin();
    flow.Arrange(*column, LayoutRect{0, 0, 50, 100});
    EXPECT_EQ(RectOf(head), (LayoutRect{0, 0, 10, 20}));
    EXPECT_EQ(RectOf(body), (LayoutRect{0, 20, 50, 40}));
    EXPECT_EQ(RectOf(holder), (LayoutRect{0, 60, 50, 40}));
    EXPECT_EQ(RectOf(inner), (LayoutRect{0, 60, 50, 40}));

    // Rooms 30 and 10 over least heights 30 and 20: an overflow of 8 gives 6 and 2.
    auto tight = Root(NodeKind::Box);
    auto a = Add(tight, NodeKind::Box, [](Node& n) {
        n.MeasuredHeight = 60;
        n.MinHeight = 30;
        n.Shrinks = true;
    });
    auto b = Add(tight, NodeKind::Box, [](Node& n) {
        n.MeasuredHeight = 30;
        n.MinHeight = 20;
        n.Shrinks = true;
    });
    flow.Begin();
    flow.Arrange(*tight, LayoutRect{0, 0, 50, 82});
    EXPECT_EQ(RectOf(a).Height, 54);
    // The second part starts where the shrunk first one ends, and 54 + 28 fills the 82 exactly.
    EXPECT_EQ(RectOf(b), (LayoutRect{0, 54, 50, 28}));

    // A share of the area height caps a child, never below its least height.
    auto shared = Root(NodeKind::Box);
    // MaxShare is a percentage of the area's height. Of 200, 30 percent allows 60, and 10 percent
    // would allow 20, but the second child's least height of 45 wins.
    auto capped = Add(shared, NodeKind::Box, [](Node& n) {
        n.MeasuredHeight = 100;
        n.MaxShare = 30;
    });
    auto floor = Add(shared, NodeKind::Box, [](Node& n) {
        n.MeasuredHeight = 100;
        n.MinHeight = 45;
        n.MaxShare = 10;
    });
    flow.Begin();
    flow.Arrange(*shared, LayoutRect{0, 0, 50, 200});
    EXPECT_EQ(RectOf(capped).Height, 60);
    EXPECT_EQ(RectOf(floor), (LayoutRect{0, 60, 50, 45}));
}

// ---- spacing and alignment ----

TEST_F(FlowTest, JustifySpacesARowAndAlignPlacesEachChildAcross) {
    // Xs holds the expected left edge of each of Count children, so its length must equal Count.
    struct Case {
        FlowJustify Justify;
        int32_t Count;
        std::vector<int32_t> Xs;
    };
    for (const Case& c : {Case{FlowJustify::Start, 2, {0, 15}}, Case{FlowJustify::Center, 2, {37, 52}},
                          Case{FlowJustify::End, 2, {75, 90}}, Case{FlowJustify::Between, 2, {0, 90}},
                          Case{FlowJustify::Between, 1, {0}}, Case{FlowJustify::Center, 1, {45}},
                          Case{FlowJustify::Between, 3, {0, 45, 90}}}) {
        // Two children of 10 with a gap of 5 use 25 of 100, leaving 75 free. Center leads with 75
        // / 2 = 37 and End with 75. Between adds the free width to the gaps: three children leave
        // 60, so each gap is 5 + 30 and the steps are 45. A single child under Between stays at
        // the start, since there is no gap to widen.
        auto row = Root(NodeKind::Box, [&](Node& n) {
            n.Layout = FlowLayout::Row;
            n.Justify = c.Justify;
            n.Gap = 5;
        });
        std::vector<NodePtr> children;
        for (int32_t i = 0; i < c.Count; ++i) {
            children.push_back(Sized(row, 10, 10));
        }
        flow.Begin();
        flow.Arrange(*row, LayoutRect{0, 0, 100, 30});
        for (std::size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(RectOf(children[i]).X, c.Xs[i]) << static_cast<int>(c.Justify) << " of " << c.Count;
        }
    }

    // The height of 31 is odd to show the rounding: the centered child sits at (31 - 10) / 2 = 10,
    // rounded down. Stretch, the default, changes only a child without a fixed height, so the
    // fourth keeps its 10 and the fifth takes all 31.
    auto row = Root(NodeKind::Box, [](Node& n) { n.Layout = FlowLayout::Row; });
    auto start = Sized(row, 10, 10, [](Node& n) { n.Align = FlowAlign::Start; });
    auto center = Sized(row, 10, 10, [](Node& n) { n.Align = FlowAlign::Center; });
    auto end = Sized(row, 10, 10, [](Node& n) { n.Align = FlowAlign::End; });
    auto fixedStretch = Sized(row, 10, 10);
    auto stretch = Add(row, NodeKind::Box, [](Node& n) { n.FixedWidth = 10; });
    flow.Begin();
    flow.Arrange(*row, LayoutRect{0, 0, 100, 31});
    EXPECT_EQ(RectOf(start), (LayoutRect{0, 0, 10, 10}));
    EXPECT_EQ(RectOf(center), (LayoutRect{10, 10, 10, 10}));
    EXPECT_EQ(RectOf(end), (LayoutRect{20, 21, 10, 10}));
    EXPECT_EQ(RectOf(fixedStretch), (LayoutRect{30, 0, 10, 10}));
    EXPECT_EQ(RectOf(stretch), (LayoutRect{40, 0, 10, 31}));

    // Across a column: a child's own align, and a centered child at the widest width that fits.
    auto column = Root(NodeKind::Box);
    auto narrow = Add(column, NodeKind::Box, [](Node& n) {
        n.MeasuredWidth = 20;
        n.MeasuredHeight = 5;
        n.Align = FlowAlign::Center;
    });
    // Of the widths 50, 80 and 120 the widest that fits in 100 is 80, which leaves 10 on either
    // side.
    auto centered = Add(column, NodeKind::Box, [](Node& n) {
        n.MeasuredHeight = 5;
        n.Centered = true;
        n.Widths = std::vector<int32_t>{50, 80, 120};
    });
    auto right = Add(column, NodeKind::Box, [](Node& n) {
        n.MeasuredWidth = 30;
        n.MeasuredHeight = 5;
        n.Align = FlowAlign::End;
        // The right margin of 4 is kept free at the end edge: 100 - 4 - 30 = 66.
        n.Margin = Insets{0, 4, 0, 0};
    });
    flow.Begin();
    flow.Arrange(*column, LayoutRect{0, 0, 100, 50});
    EXPECT_EQ(RectOf(narrow), (LayoutRect{40, 0, 20, 5}));
    EXPECT_EQ(RectOf(centered), (LayoutRect{10, 5, 80, 5}));
    EXPECT_EQ(RectOf(right), (LayoutRect{66, 10, 30, 5}));
    // Centered widths round a natural width up to the first width that holds it.
    EXPECT_EQ(flow.Natural(*centered).Width, 50);
}

TEST_F(FlowTest, JustifiedAndAcrossFollowTheirTables) {
    Node node(1, NodeKind::Box);
    node.Gap = 4;
    node.Justify = FlowJustify::Center;
    // The arguments are the number of children and the free space once the gaps are taken off; the
    // result is the space before the first child and the space between neighbours. Half of 9
    // rounds down to 4.
    EXPECT_EQ(Flow::Justified(node, 3, 9), (Flow::Spacing{4, 4}));
    // Negative free space must not push the first child out before the start, so the lead is 0 and
    // the gap stays as it was.
    EXPECT_EQ(Flow::Justified(node, 3, -9), (Flow::Spacing{0, 4}));
    node.Justify = FlowJustify::Between;
    // The 9 is divided over two gaps, 4 each on top of the gap of 4; the odd pixel is not used.
    EXPECT_EQ(Flow::Justified(node, 3, 9), (Flow::Spacing{0, 8}));
    // Across is not held at zero as Justified is: a child of 15 centered in 10 starts at -5 / 2 =
    // -2, rounded toward zero, and sticks out on both sides.
    EXPECT_EQ(Flow::Across(FlowAlign::Center, 10, 15), -2);
    EXPECT_EQ(Flow::Across(FlowAlign::End, 10, 4), 6);
    EXPECT_EQ(Flow::Across(FlowAlign::Stretch, 10, 4), 0);
}

// ---- padding, margins and aspect ----

TEST_F(FlowTest, PaddingGivesWayWhenTheBoxIsTooSmall) {
    // PaddingGives says how much of each side's padding may be given up: all 8 on top, 3 on the
    // right, none at the bottom, 1 on the left.
    auto box = Root(NodeKind::Box, [](Node& n) {
        n.Padding = Insets{8, 10, 8, 10};
        n.PaddingGives = Insets{8, 3, 0, 1};
    });
    auto content = Sized(box, 90, 40);
    EXPECT_EQ(flow.Natural(*box), (Flow::Size{110, 56}));
    // 110 in 106: 4 of the 4 that may give; 56 in 50: 6 of the 8 on top.
    EXPECT_EQ(flow.CutAcross(*box, 106), 4);
    // The cut goes back to the content: 106 less the full padding of 20, plus the 4 that gave way,
    // is the 90 the child needs.
    EXPECT_EQ(flow.InnerWidth(*box, 106), 90);
    flow.Arrange(*box, LayoutRect{0, 0, 106, 50});
    EXPECT_EQ(box->PaddingCut, (Insets{6, 3, 0, 1}));
    // The child starts at the padding that is left, 10 - 1 across and 8 - 6 down.
    EXPECT_EQ(RectOf(content), (LayoutRect{9, 2, 90, 40}));
    // Wide enough: nothing gives.
    flow.Begin();
    flow.Arrange(*box, LayoutRect{0, 0, 200, 100});
    // Each Arrange writes PaddingCut anew, so a cut from a tighter pass must not survive into a
    // roomy one.
    EXPECT_EQ(box->PaddingCut, Insets{});
    EXPECT_EQ(RectOf(content), (LayoutRect{10, 8, 90, 40}));
    // More than may give: the cut stops at what may give.
    flow.Begin();
    flow.Arrange(*box, LayoutRect{0, 0, 50, 10});
    EXPECT_EQ(box->PaddingCut, (Insets{8, 3, 0, 1}));

    // Margins are outside the border box.
    auto outer = Root(NodeKind::Box, [](Node& n) { n.Margin = Insets{1, 2, 3, 4}; });
    Sized(outer, 10, 10);
    // Natural sizes include the margins: 10 + 2 + 4 across and 10 + 1 + 3 down. The Rect set by
    // Arrange leaves them out.
    EXPECT_EQ(flow.Natural(*outer), (Flow::Size{16, 14}));
    flow.Arrange(*outer, LayoutRect{0, 0, 40, 40});
    EXPECT_EQ(RectOf(outer), (LayoutRect{4, 1, 34, 36}));
}

// With one side fixed, the other follows from the measured proportion. 3 wide at 2 to 1 gives 1.5,
// so 2; 5 tall at 3 to 2 gives 7.5, so 8; 101 wide at 300 to 200 gives 67.33, so 67. With neither
// side fixed the measured size stands.
TEST_F(FlowTest, AspectRoundsHalvesAwayFromZero) {
    struct Case {
        std::optional<int32_t> FixedWidth;
        std::optional<int32_t> FixedHeight;
        int32_t MeasuredWidth;
        int32_t MeasuredHeight;
        Flow::Size Natural;
    };
    for (const Case& c : {Case{101, std::nullopt, 300, 200, {101, 67}}, Case{3, std::nullopt, 2, 1, {3, 2}},
                          Case{std::nullopt, 50, 300, 200, {75, 50}}, Case{std::nullopt, 5, 3, 2, {8, 5}},
                          Case{std::nullopt, std::nullopt, 300, 200, {300, 200}}}) {
        auto picture = Root(NodeKind::Picture, [&](Node& n) {
            n.KeepsAspect = true;
            n.FixedWidth = c.FixedWidth;
            n.FixedHeight = c.FixedHeight;
            n.MeasuredWidth = c.MeasuredWidth;
            n.MeasuredHeight = c.MeasuredHeight;
        });
        flow.Begin();
        EXPECT_EQ(flow.Natural(*picture), c.Natural) << c.MeasuredWidth << "x" << c.MeasuredHeight;
    }
    auto picture = Root(NodeKind::Picture, [](Node& n) {
        n.KeepsAspect = true;
        n.MeasuredWidth = 2;
        n.MeasuredHeight = 1;
        n.Padding = Insets{1, 1, 1, 1};
    });
    EXPECT_EQ(flow.HeightFor(*picture, 7), 5);  // inner 5 gives 2.5, so 3, plus padding
    // An inner width of 8 gives exactly 4, plus 2 of padding.
    EXPECT_EQ(flow.HeightFor(*picture, 10), 6);
}

// ---- text ----

TEST_F(FlowTest, TextMeasuresWithItsFontAndWrapsOnlyWhenAsked) {
    // In the cells font each of these letters is one unit wide, so a width equals a letter count,
    // and a line is 24 tall unless RowHeight says otherwise.
    auto cells = Label(Root(), "hello world", UiText::CellsKey);
    EXPECT_EQ(flow.Natural(*cells), (Flow::Size{11, 24}));
    EXPECT_EQ(flow.HeightFor(*cells, 5), 24) << "no wrap";
    cells->Wrap = true;
    // Wrap was changed after the label had been measured, so the remembered height has to be
    // dropped first.
    flow.Begin();
    EXPECT_EQ(flow.HeightFor(*cells, 5), 48);
    // Wrapping changes only the height for a given width; the natural width is still that of the
    // unbroken line.
    EXPECT_EQ(flow.Natural(*cells), (Flow::Size{11, 24}));

    // The words wrap into three lines at width 5. A MostLines of 0 sets no limit, 2 cuts to two
    // lines, 5 has nothing to cut, and a negative value still leaves one line.
    struct Case {
        int32_t MostLines;
        int32_t Height;
    };
    for (const Case& c : {Case{0, 72}, Case{2, 48}, Case{5, 72}, Case{-1, 24}}) {
        auto label = Label(Root(), "one two three", UiText::CellsKey, [&](Node& n) {
            n.Wrap = true;
            n.MostLines = c.MostLines;
        });
        EXPECT_EQ(flow.HeightFor(*label, 5), c.Height) << c.MostLines;
    }

    // Learned widths, and unknown points measured as the size and asked for.
    auto learned = Label(Root(), "ab c\xE2\x82\xAC", 1);
    EXPECT_EQ(flow.Natural(*learned), (Flow::Size{5 + 5 + 3 + 5 + 8, 24}));
    // Measuring has a lasting effect: the unknown code point is noted in the font, so that its
    // width can be asked for.
    EXPECT_EQ(text->Font(1).Missing(), (std::set<int32_t>{0x20AC}));
    // No font, or a font nobody defined: no glyphs, so no width and one line.
    auto none = Label(Root(), "hello world", 0, [](Node& n) {
        // Label always sets a font, so the reset is what makes this the case without one.
        n.Font.reset();
        n.Wrap = true;
    });
    auto unknown = Label(Root(), "hello world", 9, [](Node& n) { n.Wrap = true; });
    EXPECT_EQ(flow.Natural(*none), (Flow::Size{0, 24}));
    EXPECT_EQ(flow.HeightFor(*unknown, 1), 24);

    // Escape-coded text counts its paragraphs and its widest line.
    auto escaped = Label(Root(), "ab\nlonger", UiText::CellsKey, [](Node& n) { n.Escapes = true; });
    EXPECT_EQ(flow.Natural(*escaped), (Flow::Size{6, 48}));

    // A list without text is as tall as its lines.
    auto list = Root(NodeKind::List, [](Node& n) {
        n.Rows = 5;
        n.RowCells = 2;
        n.RowHeight = 10;
    });
    // Five rows with two cells to a line need three lines, the last half full: 3 * 10 = 30.
    EXPECT_EQ(flow.Natural(*list), (Flow::Size{0, 30}));
}

TEST_F(FlowTest, WrappedLineCountsAreThoseOfTheTextWrap) {
    // The texts cover what can make a line count go wrong: no text, blanks at both ends, empty
    // paragraphs, a word wider than the line, letters of several bytes, and tab and carriage
    // return.
    const std::vector<std::string> texts{"",
                                         "a",
                                         "hello world",
                                         "  lead and trail  ",
                                         "one\ntwo three\n\nfour",
                                         "superlongword x",
                                         "a b c d e f g",
                                         "caf\xC3\xA9 \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC word",
                                         "tab\tseparated\rwords"};
    for (int32_t font : {0, 1}) {
        for (const std::string& words : texts) {
            for (int32_t width : {-3, 0, 1, 5, 8, 13, 21, 40, 1000}) {
                auto label = Label(Root(), words, font, [](Node& n) {
                    n.Wrap = true;
                    // With lines one pixel tall, HeightFor returns the line count itself and can
                    // be compared directly with the number of lines from TextLayout::Wrap.
                    n.RowHeight = 1;
                });
                flow.Begin();
                // HeightFor is given the raw width, even a negative one, and must answer as the
                // wrap does at 0; that is why only this side is clamped.
                const auto expected =
                    static_cast<int32_t>(TextLayout::Wrap(text->Font(font), words, std::max(0, width)).size());
                EXPECT_EQ(flow.HeightFor(*label, width), expected) << font << " '" << words << "' at " << width;
            }
        }
    }
}

// ---- lists, scrolling, stacks and tails ----

TEST_F(FlowTest, ListsKeepWholeRowsAndStacksTrimWithThem) {
    // The scroll top of 9 is set before the list has a size, so only Arrange can find it too
    // large. Four whole rows of 24 fit in 100, giving 96, and the furthest top is 10 - 4 = 6.
    auto list = Root(NodeKind::List, [](Node& n) {
        n.WholeRows = true;
        n.Rows = 10;
        n.SetScrollTop(9);
    });
    flow.Arrange(*list, LayoutRect{0, 0, 100, 100});
    EXPECT_EQ(RectOf(list), (LayoutRect{0, 0, 100, 96}));
    EXPECT_EQ(list->ScrollShown, 4);
    EXPECT_EQ(list->ScrollTotal, 10);
    EXPECT_EQ(list->ScrollTop(), 6) << "the top is clamped to the lines that can be shown";
    // Less than one row: nothing is trimmed.
    flow.Arrange(*list, LayoutRect{0, 0, 100, 20});
    EXPECT_EQ(RectOf(list).Height, 20);

    auto root = Root(NodeKind::Window);
    // The list in the stack is trimmed to 96, and the stack must follow it, or it would keep an
    // empty strip of 4 under the last row.
    auto stack = Add(root, NodeKind::Stack, [](Node& n) { n.Grow = 1; });
    auto inner = Add(stack, NodeKind::List, [](Node& n) {
        n.WholeRows = true;
        n.Rows = 10;
        n.Grow = 1;
    });
    flow.Begin();
    flow.Arrange(*root, LayoutRect{0, 0, 200, 100});
    EXPECT_EQ(RectOf(inner), (LayoutRect{0, 0, 200, 96}));
    EXPECT_EQ(RectOf(stack), (LayoutRect{0, 0, 200, 96}));
    // A root stack is not trimmed.
    auto rootStack = Root(NodeKind::Stack);
    Add(rootStack, NodeKind::List, [](Node& n) {
        n.WholeRows = true;
        n.Rows = 10;
        n.Grow = 1;
    });
    flow.Arrange(*rootStack, LayoutRect{0, 0, 200, 100});
    EXPECT_EQ(RectOf(rootStack).Height, 100);
}

TEST_F(FlowTest, ScrollingNodesMoveTheirContentUpByTheTop) {
    auto root = Root(NodeKind::Window);
    // The pane gets a parent because the mark for a new layout is looked for on the root, not on
    // the pane itself.
    auto pane = Add(root, NodeKind::Box, [](Node& n) {
        n.Scroll = true;
        n.Padding = Insets{2, 2, 2, 2};
    });
    auto first = Sized(pane, 10, 200);
    auto second = Sized(pane, 10, 100);
    pane->SetScrollTop(50);
    // Cleared after the scroll top is set, so that a mark found later can only come from Arrange.
    root->LayoutDirty = false;
    flow.Arrange(*pane, LayoutRect{0, 0, 100, 104});
    EXPECT_EQ(pane->ScrollShown, 100);
    EXPECT_EQ(pane->ScrollTotal, 300);
    // Padding of 2 less the top of 50 gives -48, and the second child follows 200 lower at 152.
    // Sizes are untouched by scrolling.
    EXPECT_EQ(RectOf(first), (LayoutRect{2, -48, 10, 200}));
    EXPECT_EQ(RectOf(second), (LayoutRect{2, 152, 10, 100}));
    EXPECT_FALSE(root->LayoutDirty);
    pane->SetScrollTop(400);
    root->LayoutDirty = false;
    flow.Arrange(*pane, LayoutRect{0, 0, 100, 104});
    // The content of 300 in a view of 100 can move up by at most 200.
    EXPECT_EQ(pane->ScrollTop(), 200);
    EXPECT_TRUE(root->LayoutDirty) << "a clamped top marks the root";
}

TEST_F(FlowTest, ATailStacksUpwardAndCutsALabelToTheRowsThatFit) {
    auto tail = Root(NodeKind::Box, [](Node& n) {
        n.Tail = true;
        n.Gap = 2;
    });
    auto early = Sized(tail, 50, 30);
    auto label = Label(tail, "a\nb\nc", UiText::CellsKey, [](Node& n) { n.Wrap = true; });
    flow.Arrange(*tail, LayoutRect{0, 0, 100, 60});
    // The label is placed first, from the bottom: its three lines need 72, only two whole rows fit
    // in 60, so it is 48 tall and starts at 12.
    EXPECT_EQ(RectOf(label), (LayoutRect{0, 12, 100, 48}));
    // Above the label and the gap of 2 only 10 pixels are left for a box of 30. It is not shown in
    // part: it gets height 0 at the edge where it would have ended.
    EXPECT_EQ(RectOf(early), (LayoutRect{0, 10, 50, 0}));
    flow.Begin();
    flow.Arrange(*tail, LayoutRect{0, 0, 100, 200});
    // With enough room nothing is cut: 200 - 72 = 128 for the label, then 128 - 2 - 30 = 96 for
    // the box above it.
    EXPECT_EQ(RectOf(label), (LayoutRect{0, 128, 100, 72}));
    EXPECT_EQ(RectOf(early), (LayoutRect{0, 96, 50, 30}));
    // Less than one row left: the label gets nothing.
    flow.Begin();
    flow.Arrange(*tail, LayoutRect{0, 0, 100, 20});
    EXPECT_EQ(RectOf(label).Height, 0);
}

// ---- wrapped lines, slides, absolute places, corners and hidden children ----

TEST_F(FlowTest, WrappedRowsBreakIntoLinesAndJustifyEachLine) {
    // Two children with their gap need 90 and a third would need 140, so the lines hold two, two
    // and one.
    auto row = Root(NodeKind::Box, [](Node& n) {
        n.Layout = FlowLayout::Row;
        n.Wrap = true;
        n.Gap = 10;
        n.Justify = FlowJustify::Center;
    });
    std::vector<NodePtr> children;
    for (int32_t i = 0; i < 5; ++i) {
        children.push_back(Sized(row, 40, 20 + i));
    }
    // Each line is as tall as its tallest child, 21, 23 and 24, with the gap of 10 counted twice
    // between the lines.
    EXPECT_EQ(flow.HeightFor(*row, 100), 21 + 23 + 24 + 20);
    flow.Arrange(*row, LayoutRect{0, 0, 100, 200});
    EXPECT_EQ(RectOf(children[0]), (LayoutRect{5, 0, 40, 20}));
    EXPECT_EQ(RectOf(children[1]), (LayoutRect{55, 0, 40, 21}));
    EXPECT_EQ(RectOf(children[2]), (LayoutRect{5, 31, 40, 22}));
    // Each line is centered by itself: a full one leads with 5, the last, with a single child,
    // with (100 - 40) / 2 = 30. The third line starts at 31 + 23 + 10 = 64.
    EXPECT_EQ(RectOf(children[4]), (LayoutRect{30, 64, 40, 24}));
    // The natural width is that of all five children in one unbroken line.
    EXPECT_EQ(flow.Natural(*row).Width, 5 * 40 + 4 * 10);
}

TEST_F(FlowTest, SlidesAbsoluteCornersAndHiddenChildren) {
    auto slides = Root(NodeKind::Slides, [](Node& n) {
        n.PagesShown = 2;
        n.Gap = 10;
    });
    auto p0 = Sized(slides, 30, 40);
    auto hidden = Sized(slides, 30, 40);
    Hide(hidden);
    auto p2 = Sized(slides, 60, 20);
    auto folded = Sized(slides, 30, 40, [](Node& n) { n.FormShown = false; });
    // The width is that of two pages as wide as the widest, 60 + 10 + 60, and the height that of
    // the tallest page.
    EXPECT_EQ(flow.Natural(*slides), (Flow::Size{130, 40}));
    flow.Arrange(*slides, LayoutRect{0, 0, 210, 50});
    // Each page is the parent's to size: (210 - 10) / 2 wide, at its index.
    EXPECT_EQ(RectOf(p0), (LayoutRect{0, 0, 100, 50}));
    // The page's place is its index among all children, the hidden one included: 2 * (100 + 10) =
    // 220, which is beyond the visible 210.
    EXPECT_EQ(RectOf(p2), (LayoutRect{220, 0, 100, 50}));
    EXPECT_FALSE(hidden->Rect) << "hidden by the scripts: left alone";
    EXPECT_EQ(RectOf(folded), (LayoutRect{0, 0, 0, 0})) << "shown by the scripts but not visible";

    auto board = Root(NodeKind::Box, [](Node& n) {
        n.Layout = FlowLayout::Absolute;
        n.Padding = Insets{5, 5, 5, 5};
    });
    auto piece = Sized(board, 20, 10, [](Node& n) { n.At = LayoutPoint{30, 40}; });
    auto origin = Sized(board, 8, 8);
    auto corner = Sized(board, 6, 6, [](Node& n) { n.Corner = true; });
    // The size reaches to the far edge of the furthest piece: 30 + 20 across and 40 + 10 down,
    // each plus 10 of padding.
    EXPECT_EQ(flow.Natural(*board), (Flow::Size{60, 60}));
    flow.Arrange(*board, LayoutRect{100, 100, 200, 200});
    EXPECT_EQ(RectOf(piece), (LayoutRect{135, 145, 20, 10}));
    // A child without a place of its own goes to the corner of the content box, inside the
    // padding.
    EXPECT_EQ(RectOf(origin), (LayoutRect{105, 105, 8, 8}));
    // A corner child ignores the padding and sits at the top right of the whole box: 100 + 200 - 6
    // = 294.
    EXPECT_EQ(RectOf(corner), (LayoutRect{294, 100, 6, 6}));
}

// ---- grids ----

TEST_F(FlowTest, GridColumnsShareTheInnerWidthAndLeaveTheRemainder) {
    // The fixed column and two gaps leave 301 - 80 - 8 = 213 for two automatic columns, 106 each,
    // and the last pixel stays free.
    auto grid = Root(NodeKind::Grid, [](Node& n) {
        n.Layout = FlowLayout::Grid;
        n.Columns = {std::nullopt, 80, std::nullopt};
        n.Gap = 4;
    });
    std::vector<NodePtr> cells;
    for (int32_t i = 0; i < 4; ++i) {
        cells.push_back(Add(grid, NodeKind::Box, [&](Node& n) { n.MeasuredHeight = 10 + i; }));
    }
    cells.push_back(Add(grid, NodeKind::Box, [](Node& n) {
        n.Span = 2;
        n.MeasuredHeight = 5;
        n.Align = FlowAlign::Center;
        n.MeasuredWidth = 50;
    }));
    flow.Arrange(*grid, LayoutRect{0, 0, 301, 100});
    // A stretched cell takes the height of its row, which is that of the tallest cell in it: 12 in
    // the first row and 13 in the second.
    EXPECT_EQ(RectOf(cells[0]), (LayoutRect{0, 0, 106, 12}));
    EXPECT_EQ(RectOf(cells[1]), (LayoutRect{110, 0, 80, 12}));
    EXPECT_EQ(RectOf(cells[2]), (LayoutRect{194, 0, 106, 12}));
    EXPECT_EQ(RectOf(cells[3]), (LayoutRect{0, 16, 106, 13}));
    // Spanning columns 1 and 2 (80 + 4 + 106 = 190), centred both ways in its slot.
    EXPECT_EQ(RectOf(cells[4]), (LayoutRect{110 + 70, 16 + 4, 50, 5}));
    EXPECT_EQ(flow.HeightFor(*grid, 301), 12 + 4 + 13);
}

TEST_F(FlowTest, GridNaturalWidthsAndFittedColumns) {
    auto grid = Root(NodeKind::Grid, [](Node& n) {
        n.Layout = FlowLayout::Grid;
        n.Columns = {std::nullopt, std::nullopt};
        n.Gap = 4;
    });
    Sized(grid, 50, 10);
    Sized(grid, 30, 20);
    Sized(grid, 110, 7, [](Node& n) { n.Span = 2; });
    // Automatic columns are as wide as the widest need: ceil((110 - 4) / 2) = 53.
    EXPECT_EQ(flow.Natural(*grid), (Flow::Size{53 + 4 + 53, 20 + 4 + 7}));

    // Columns is the count that Arrange should settle on. With children 100 wide it is the
    // smallest of the number of children, FitColumns and the columns that fit, but at least one:
    // five children in 250 give 2, and in 50 still 1.
    struct Case {
        int32_t Children;
        int32_t FitColumns;
        int32_t Width;
        std::size_t Columns;
    };
    for (const Case& c : {Case{2, 3, 1000, 2}, Case{5, 3, 250, 2}, Case{5, 3, 1000, 3}, Case{5, 3, 50, 1}}) {
        auto fitted = Root(NodeKind::Grid, [&](Node& n) {
            n.Layout = FlowLayout::Grid;
            n.FitColumns = c.FitColumns;
        });
        std::vector<NodePtr> cells;
        for (int32_t i = 0; i < c.Children; ++i) {
            cells.push_back(Sized(fitted, 100, 10));
        }
        flow.Begin();
        flow.Arrange(*fitted, LayoutRect{0, 0, c.Width, 100});
        // Arrange writes the chosen columns back into the node, so they can be read here after the
        // pass.
        EXPECT_EQ(fitted->Columns.size(), c.Columns) << c.Children << " at " << c.Width;
        // With one column the second child moves to the next row and starts at 0 again.
        EXPECT_EQ(RectOf(cells[1]).X, c.Columns > 1 ? c.Width / static_cast<int32_t>(c.Columns) : 0);
    }
}

TEST_F(FlowTest, GridRowsCellsAndStarts) {
    Node grid(1, NodeKind::Grid);
    grid.Layout = FlowLayout::Grid;
    grid.Columns = {std::nullopt, std::nullopt, std::nullopt};
    // The rows hold bare pointers, so this vector has to keep the nodes alive until the last
    // check.
    std::vector<std::unique_ptr<Node>> owned;
    std::vector<Node*> cells;
    for (int32_t span : {1, 1, 1, 2, 2, 7}) {
        owned.push_back(std::make_unique<Node>(static_cast<int32_t>(owned.size()) + 2, NodeKind::Box));
        owned.back()->Span = span;
        cells.push_back(owned.back().get());
    }
    // A cell that no longer fits starts a new row: after the three single cells, 2 + 2 exceeds
    // three columns, so each double stands alone, and the span of 7 counts as 3.
    const auto rows = Flow::GridRows(grid, cells);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<Node*>{cells[0], cells[1], cells[2]}));
    EXPECT_EQ(rows[1], (std::vector<Node*>{cells[3]}));
    EXPECT_EQ(rows[2], (std::vector<Node*>{cells[4]}));
    EXPECT_EQ(rows[3], (std::vector<Node*>{cells[5]}));
    EXPECT_EQ(Flow::CellAt(grid, rows[0], 1), cells[1]);
    // A spanning cell answers for each column it covers, here 0 and 1; the column left empty after
    // it gives null.
    EXPECT_EQ(Flow::CellAt(grid, rows[1], 1), cells[3]);
    EXPECT_EQ(Flow::CellAt(grid, rows[1], 2), nullptr);
    EXPECT_EQ(Flow::CellAt(grid, rows[3], 2), cells[5]) << "a span is at most every column";
    EXPECT_EQ(Flow::StartOf(grid, rows[0], cells[2]), 2);
    EXPECT_EQ(Flow::StartOf(grid, rows[0], cells[0]), 0);
    EXPECT_TRUE(Flow::GridRows(grid, {}).empty());
}

// ---- placing a root ----

TEST_F(FlowTest, PlaceRootCentresAnchorsAndTakesTheStoredPlace) {
    auto centred = Root(NodeKind::Window, [](Node& n) {
        n.Center = true;
        n.FixedWidth = 101;
        n.FixedHeight = 50;
    });
    // The odd width leaves 539, and half of it is rounded down to 269.
    EXPECT_EQ(flow.PlaceRoot(*centred, 640, 480, std::nullopt), (LayoutRect{269, 215, 101, 50}));

    auto anchored = Root(NodeKind::Window, [](Node& n) {
        n.Anchor = Docks::Names[8];
        n.FixedWidth = 100;
        n.FixedHeight = 60;
    });
    const LayoutPoint corner = Docks::Align(Docks::Names[8], 100, 60, 640, 480);
    EXPECT_EQ(flow.PlaceRoot(*anchored, 640, 480, std::nullopt), (LayoutRect{corner.X, corner.Y, 100, 60}));

    // At beats the anchor; a place off the screen is moved onto it; a size is capped by the screen.
    anchored->At = LayoutPoint{600, 10};
    // A left edge at 600 would put 60 pixels off the screen, so it moves to 640 - 100 = 540; the
    // vertical place already fits and stays.
    EXPECT_EQ(flow.PlaceRoot(*anchored, 640, 480, std::nullopt), (LayoutRect{540, 10, 100, 60}));
    auto huge = Root(NodeKind::Window, [](Node& n) { n.FixedWidth = 900; });
    Label(huge, "x", UiText::CellsKey);
    EXPECT_EQ(flow.PlaceRoot(*huge, 640, 480, std::nullopt), (LayoutRect{0, 0, 640, 24}));

    // A stored place: its size when the root resizes, its corner less the margins when it moves.
    auto stored = Root(NodeKind::Window, [](Node& n) {
        n.FixedWidth = 100;
        n.FixedHeight = 60;
        n.MinWidth = 150;
        n.Margin = Insets{5, 5, 5, 5};
        n.Resizable = LayoutResize::Both;
        n.Movable = true;
    });
    const LayoutRect place{100, 120, 120, 200};
    // The stored place describes the border box, while the result includes the margins. The stored
    // width of 120 is raised to the least width of 150, plus 10 makes 160; the height is 200 + 10;
    // the corner moves out by 5 each way.
    EXPECT_EQ(flow.PlaceRoot(*stored, 640, 480, place), (LayoutRect{95, 115, 160, 210}));
    stored->Resizable = LayoutResize::Height;
    stored->Movable = false;
    stored->At = LayoutPoint{7, 8};
    flow.Begin();
    // Only the height is now taken from the stored place. The width comes from the fixed 100,
    // raised to 150 plus margins, and since the root no longer moves, its own At gives the corner.
    EXPECT_EQ(flow.PlaceRoot(*stored, 640, 480, place), (LayoutRect{7, 8, 160, 210}));
    stored->Resizable = LayoutResize::None;
    flow.Begin();
    EXPECT_EQ(flow.PlaceRoot(*stored, 640, 480, place), (LayoutRect{7, 8, 160, 70}));
}

// ---- forms and folding ----

class FoldTest : public FlowTest {
protected:
    // A root of a fixed width holding one box of two forms: big at step 0, small at step 1.
    void Build(int32_t bigHeight, int32_t smallHeight) {
        // Each call makes a new tree and points the four members at it. The vertical padding adds
        // 10 to every height a form needs.
        root = Root(NodeKind::Window, [](Node& n) {
            n.FixedWidth = 200;
            n.Padding = Insets{5, 0, 5, 0};
        });
        forms = Add(root, NodeKind::Box, [](Node& n) { n.FormSteps = std::vector<int32_t>{0, 1}; });
        big = Sized(forms, 200, bigHeight);
        small = Sized(forms, 200, smallHeight);
    }
    NodePtr root;
    NodePtr forms;
    NodePtr big;
    NodePtr small;
};

TEST_F(FoldTest, FoldFindsTheFirstStepThatFits) {
    struct Case {
        int32_t Big;
        int32_t Small;
        int32_t Height;
        int32_t Step;
    };
    // The big form needs 300 + 10: it fits at 400 and exactly at 310, but not at 309. In the last
    // case even the small form, 210, is too tall for 150, and the fold stays at the last step
    // there is.
    for (const Case& c : {Case{300, 100, 400, 0}, Case{300, 100, 310, 0}, Case{300, 100, 309, 1},
                          Case{300, 200, 150, 1}}) {
        Build(c.Big, c.Small);
        flow.Begin();
        flow.Fold(*root, LayoutRect{0, 0, 200, c.Height});
        EXPECT_EQ(root->FoldStep, c.Step) << c.Big << "/" << c.Small << " in " << c.Height;
        EXPECT_EQ(big->FormShown, c.Step == 0);
        EXPECT_EQ(small->FormShown, c.Step == 1);
        // The size is stored with the step, which lets a later Fold tell whether it is asked about
        // the same size again.
        EXPECT_EQ(root->FoldSize, (std::pair<int32_t, int32_t>{200, c.Height}));
    }
}

TEST_F(FoldTest, FoldKeepsItsStepForTheSameSizeAndStartsAgainForAnother) {
    Build(300, 100);
    flow.Fold(*root, LayoutRect{0, 0, 200, 150});
    EXPECT_EQ(root->FoldStep, 1);
    // The content shrinks: the same size keeps the step found before.
    big->FixedHeight = 100;
    flow.Begin();
    // Placing the root between the two folds must leave the stored step alone.
    flow.PlaceRoot(*root, 640, 480, std::nullopt);
    flow.Fold(*root, LayoutRect{0, 0, 200, 150});
    EXPECT_EQ(root->FoldStep, 1);
    EXPECT_TRUE(small->FormShown);
    // Another size starts again from step 0, which now fits.
    flow.Begin();
    flow.Fold(*root, LayoutRect{0, 0, 200, 151});
    EXPECT_EQ(root->FoldStep, 0);
    EXPECT_TRUE(big->FormShown);
    EXPECT_FALSE(small->FormShown);
    // PlaceRoot shows the stored step before it measures.
    root->FoldStep = 1;
    flow.Begin();
    // Both forms are 100 tall by now, so 110 proves that just one was counted, and the check on
    // the small form tells which.
    EXPECT_EQ(flow.PlaceRoot(*root, 640, 480, std::nullopt).Height, 110);
    EXPECT_TRUE(small->FormShown);
}

TEST_F(FoldTest, MeasureCopiesMakeTheTallestCopyCount) {
    // One visible copy and two hidden ones, the tallest of them hidden. Each copy's height is
    // counted in turn, so that the layout still fits when another copy is shown.
    root = Root(NodeKind::Window, [](Node& n) { n.FixedWidth = 200; });
    auto measures = Add(root, NodeKind::Box, [](Node& n) { n.Measures = true; });
    auto first = Sized(measures, 100, 50);
    auto second = Sized(measures, 100, 120);
    auto third = Sized(measures, 100, 80);
    Hide(second);
    Hide(third);
    auto forms = Add(root, NodeKind::Box, [](Node& n) { n.FormSteps = std::vector<int32_t>{0, 2}; });
    Sized(forms, 10, 40);
    Sized(forms, 10, 10);

    EXPECT_EQ(Flow::CopiesIn(*root), 3);
    EXPECT_EQ(Flow::StepsIn(*root), (std::vector<int32_t>{0, 2}));
    // True means that something changed: the second form was still marked as shown from its
    // creation.
    EXPECT_TRUE(Flow::ShowForms(*root, 0));
    // Only the visible copy counts here: 50 plus the 40 of the first form.
    EXPECT_EQ(flow.Needed(*root, 200), 90);
    // The tallest of the three copies decides: 120 + 40. The copy being measured must be back at 0
    // afterwards, or later measures would keep using the wrong copy.
    EXPECT_EQ(flow.Tallest(*root, 200, 3), 160);
    EXPECT_EQ(measures->CopyMeasured, 0);
    EXPECT_EQ(flow.Needed(*root, 200), 90) << "the memo is cleared after the copies";

    // The visible copy alone, 90, would fit in 140 at step 0. Step 2 is reached only because the
    // tallest copy counts: 160 is too much, while 120 + 10 fits.
    flow.Fold(*root, LayoutRect{0, 0, 200, 140});
    EXPECT_EQ(root->FoldStep, 2);
    flow.Begin();
    flow.Fold(*root, LayoutRect{0, 0, 200, 160});
    EXPECT_EQ(root->FoldStep, 0);

    // Copies are arranged over the whole content box; the shown one by the layout.
    flow.Begin();
    flow.Arrange(*root, LayoutRect{0, 0, 200, 160});
    EXPECT_EQ(RectOf(first), (LayoutRect{0, 0, 100, 50}));
    // A copy hidden by the scripts still gets a rectangle, unlike an ordinary hidden child, and
    // its fixed size gives way to the box's 200 by 50.
    EXPECT_EQ(RectOf(second), (LayoutRect{0, 0, 200, 50}));

    // An index past the end is held at the last copy, which is 2 of three.
    Flow::MeasureCopy(*root, 9);
    EXPECT_EQ(measures->CopyMeasured, 2);
}

TEST_F(FlowTest, ShowFormsPicksTheLastStepNotAboveAndTellsAChange) {
    // The steps are out of order on purpose. The choice goes by position in the list and not by
    // the greatest step: at 3 both the first child (3) and the second (1) qualify, and the second
    // wins because it comes later. At 0 none qualifies and the first child is shown.
    auto forms = Root(NodeKind::Box, [](Node& n) { n.FormSteps = std::vector<int32_t>{3, 1, 5}; });
    auto a = Add(forms);
    auto b = Add(forms);
    auto c = Add(forms);
    auto extra = Add(forms);  // no step of its own: never chosen
    struct Case {
        int32_t Step;
        NodePtr Shown;
    };
    for (const Case& k : {Case{0, a}, Case{1, b}, Case{3, b}, Case{4, b}, Case{5, c}, Case{kMax, c}}) {
        Flow::ShowForms(*forms, k.Step);
        for (const NodePtr& child : {a, b, c, extra}) {
            EXPECT_EQ(child->FormShown, child == k.Shown) << k.Step;
        }
        // Asking for the same step again changes no child, so the answer is false.
        EXPECT_FALSE(Flow::ShowForms(*forms, k.Step));
    }
}

}  // namespace
}  // namespace qw
