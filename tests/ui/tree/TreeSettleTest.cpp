/*
 * Drives a component tree through changes and checks where its components come to rest and what
 * the report tells. A change is applied, the tree settles, and the report is read as text, so a
 * test can compare both the report and the rectangles kept on the components. Entries that did not
 * change are left out of the report, which is why several tests send an empty change and expect an
 * entry to be gone. The fixture's tree keeps its state across the changes of one test, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/tree/TreeEntries.h"
#include "ui/UiHost.h"
#include "ui/layout/LayoutModel.h"
#include "ui/text/UiText.h"
#include "ui/tree/ComponentTree.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using test::Nil;
using test::Add;

// A change to one existing component: "set" holds a list of [id, properties] pairs, here a single
// pair.
RubyRef Set(int32_t id, RubyRef props) {
    return Hash({{"set", Array({Array({id, props})})}});
}

// A window of a fixed size with the given placing properties.
RubyRef Panel(int32_t id, int32_t width, int32_t height, std::initializer_list<std::pair<std::string_view, RubyRef>> more) {
    // The hash becomes the properties of a window whose parent is nil, which makes it a root;
    // children name their parent's id in that place instead.
    auto props = RubyHash::Make();
    props->Set("width", width);
    props->Set("height", height);
    for (const auto& [key, value] : more) {
        props->Set(key, value);
    }
    return Add(id, Nil(), "window", props);
}

// Settling through a tree with the fonts of its context; reports are read as text.
class TreeSettleTest : public ::testing::Test {
protected:
    // The change is written to marshalled bytes and read back, so the tree gets rebuilt values and
    // not the objects the test made. Settle runs before Report because the report tells what
    // settling did. A null report reads as "{}", so a silent step can be compared directly.
    std::string Change(const RubyRef& change) {
        tree->TryChange(RubyMarshal::Read(RubyMarshal::Write(change)));
        tree->Settle();
        const std::shared_ptr<RubyHash> report = tree->Report();
        return report ? RubyRef(report)->ToString() : "{}";
    }
    // One entry of a report, as text; "none" when it is absent.
    static std::string Entry(const std::string& report, const std::string& key) {
        // The first match in the text counts, at whatever depth it stands.
        const std::size_t at = report.find("\"" + key + "\"=>");
        if (at == std::string::npos) {
            return "none";
        }
        // The 4 covers two quotes and the arrow: "docks"=> has 5 + 4 = 9 characters, and the value
        // starts right after them.
        std::size_t from = at + key.size() + 4;
        int depth = 0;
        std::size_t to = from;
        // A comma ends the value only outside brackets: in "crowded"=>[3, 4], "rects"=>{} the
        // comma after 3 is at depth 1 and kept, the one after the list is at depth 0 and stops the
        // scan.
        for (; to < report.size(); ++to) {
            const char c = report[to];
            if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                // A closing bracket at depth 0 belongs to the hash around the entry, so the value
                // was its last one.
                if (depth == 0) {
                    break;
                }
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        return report.substr(from, to - from);
    }

    // Members are built in this order and destroyed in reverse. The host is given a plain pointer
    // to the context, and the models and the tree one to the host, so each is declared after what
    // it points to.
    std::shared_ptr<test::RecordingLog> log = std::make_shared<test::RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<InputModel> input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<UiText> text = UiText::Make(host.get());
    // The first nullptr is the layout model's place: stored places play no part here, and the test
    // that needs them builds its own tree.
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, text, nullptr);
};

// Three panels 200 high would need 600 of a screen 480 high, so the third is left out. Once the
// first is removed the other two need 400 and the third comes back.
TEST_F(TreeSettleTest, CrowdedDockedRootsLeaveAndComeBack) {
    std::string report = Change(Hash({{"screen", Array({640, 480})},
                                      {"add", Array({Panel(1, 150, 200, {{"dock", "right"}}),
                                                     Panel(2, 150, 200, {{"dock", "right"}}),
                                                     Panel(3, 150, 200, {{"dock", "right"}})})}}));
    EXPECT_EQ("[3]", Entry(report, "crowded"));
    EXPECT_TRUE(tree->Find(3)->Crowded);
    // An unchanged list is absent from the report, while a list that has just become empty is told
    // as [].
    EXPECT_EQ("none", Entry(Change(Hash({})), "crowded"));
    report = Change(Hash({{"remove", Array({1})}}));
    EXPECT_EQ("[]", Entry(report, "crowded"));
    EXPECT_FALSE(tree->Find(3)->Crowded);
    EXPECT_NE("none", Entry(report, "rects"));
}

TEST_F(TreeSettleTest, AnEdgeTakesItsRoomFromTheDocks) {
    const std::string report = Change(Hash({{"screen", Array({640, 480})},
                                            {"add", Array({Panel(1, 100, 40, {{"edge", "top"}})})}}));
    // The width of 100 gives way to the full 640 of the screen; the height of 40 is kept and is
    // the room told under "top".
    EXPECT_EQ((LayoutRect{0, 0, 640, 40}), *tree->Find(1)->Rect);
    EXPECT_NE(std::string::npos, Entry(report, "docks").find("\"top\"=>40")) << report;
    EXPECT_EQ("none", Entry(Change(Hash({})), "docks"));
}

// Each row: whether the newest member of a column holds its slot while hidden.
struct HoldRow {
    bool hold;
    // Y of the older member once the newest is hidden: 10 + 50 + 4 = 64 below a held slot, or 10
    // when it moves up to the column's start.
    int32_t olderY;
};

TEST_F(TreeSettleTest, AHiddenColumnMemberKeepsItsSlotOnlyWhenItHoldsIt) {
    for (const HoldRow row : {HoldRow{true, 64}, HoldRow{false, 10}}) {
        SCOPED_TRACE(row.hold ? "holding" : "not holding");
        // Both rows add the ids 1 and 2, so the second needs an empty tree.
        tree->Reset();
        const RubyRef column = Array({"notes", 10, 10, 4, "left"});
        Change(Hash({{"add", Array({Panel(1, 100, 50, {{"column", column}}),
                                    Panel(2, 100, 50, {{"column", column}, {"column_hold", row.hold}})})}}));
        // The newest stands at the top.
        ASSERT_EQ(10, tree->Find(2)->Rect->Y);
        ASSERT_EQ(64, tree->Find(1)->Rect->Y);
        Change(Set(2, Hash({{"visible", false}})));
        EXPECT_EQ(row.olderY, tree->Find(1)->Rect->Y);
    }
}

// Root 5 is tied to the button inside panel 1. Its X is the panel's right edge, 10 + 200 = 210,
// and then 100 + 200 = 300, although the second change names only panel 1.
TEST_F(TreeSettleTest, ARootBesideAComponentFollowsItAndStaysWhenItHides) {
    Change(Hash({{"screen", Array({640, 480})},
                 {"add", Array({Panel(1, 200, 100, {{"at", Array({10, 10})}}),
                                Add(2, 1, "button", Hash({{"height", 20}})),
                                Panel(5, 50, 30, {{"beside", 2}, {"side", "right"}})})}}));
    // A copy, so the next layout cannot alter the value compared later.
    const LayoutRect first = *tree->Find(5)->Rect;
    EXPECT_EQ(210, first.X);
    Change(Set(1, Hash({{"at", Array({100, 50})}})));
    const LayoutRect moved = *tree->Find(5)->Rect;
    EXPECT_EQ(300, moved.X);
    EXPECT_GT(moved.Y, first.Y);
    Change(Set(2, Hash({{"visible", false}})));
    EXPECT_EQ(moved, *tree->Find(5)->Rect);
}

TEST_F(TreeSettleTest, ANewScreenLaysEveryRootOutAgain) {
    Change(Hash({{"screen", Array({640, 480})},
                 {"add", Array({Panel(1, 200, 100, {{"center", true}}), Panel(2, 100, 50, {{"at", Array({0, 0})}})})}}));
    EXPECT_EQ("none", Entry(Change(Hash({})), "rects"));
    // The centred panel lands at (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
    const std::string report = Change(Hash({{"screen", Array({800, 600})}}));
    // Only what moved is told; the root at (0, 0) lies where it lay.
    EXPECT_EQ("{1=>[300, 250, 200, 100]}", Entry(report, "rects"));
}

TEST_F(TreeSettleTest, NewlyLearnedGlyphWidthsLayEveryRootOutAgain) {
    auto font = RubyHash::Make();
    font->Set("key", 1);
    font->Set("name", "Serif");
    font->Set("size", 8);
    font->Set("bold", false);
    auto widths = RubyHash::Make();
    widths->Set(static_cast<int32_t>('a'), 5);
    font->Set("widths", RubyRef(widths));
    text->Define(RubyRef(font));
    Change(Hash({{"add", Array({Panel(1, 200, 100, {{"at", Array({0, 0})}}),
                                Add(2, 1, "label", Hash({{"text", "aab"}, {"font", 1}})),
                                Add(3, 1, "label", Hash({{"text", "aab"}, {"font", 1}, {"align", "start"}}))})}}));
    const int32_t before = tree->Find(3)->Rect->Width;
    // A quiet step first, so that rectangles told later can only come from the new width.
    EXPECT_EQ("none", Entry(Change(Hash({})), "rects"));
    auto more = RubyHash::Make();
    more->Set("key", 1);
    more->Set("name", "Serif");
    more->Set("size", 8);
    more->Set("bold", false);
    auto learned = RubyHash::Make();
    learned->Set(static_cast<int32_t>('b'), 9);
    more->Set("widths", RubyRef(learned));
    // The same font key now brings a width for b, which "aab" uses. No component is touched, so
    // the empty change below has to lay out again because of the font alone.
    text->Define(RubyRef(more));
    const std::string report = Change(Hash({}));
    EXPECT_NE("none", Entry(report, "rects")) << report;
    EXPECT_NE(before, tree->Find(3)->Rect->Width);
}

// A docked root the player moved (a stored place of the layout model) is no longer docked.
TEST_F(TreeSettleTest, AStoredPlaceFromTheLayoutModelWinsOverTheDock) {
    BridgeContext own(2, log, 1024);
    const std::shared_ptr<UiHost> ownHost = UiHost::Make(&own);
    const auto ownInput = std::make_shared<InputModel>(ownHost.get(), std::make_shared<ScriptInput>());
    const std::shared_ptr<LayoutModel> layout = LayoutModel::Make(ownHost.get(), ownInput);
    const std::shared_ptr<ComponentTree> placed = ComponentTree::Make(ownHost.get(), ownInput, layout, nullptr, nullptr);
    // The stored place, 30, 40, 120, 80 from the top left, goes with a 640 by 480 screen. It is
    // registered before the tree settles, under the id both panels give as layout_id.
    const RubyRef request = Array({"panel", "the panel", 0, 0, 0, 0, "both", true, "top_left,30,40,120,80", 640, 480, true});
    const std::string_view topic = LayoutModel::RegisterTopic;
    std::vector<uint8_t> reply(1 << 12);
    ASSERT_GT(own.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, test::Dump(request), reply), 0);
    placed->TryChange(Hash({{"screen", Array({640, 480})},
                            {"add", Array({Panel(1, 120, 80, {{"dock", "right"}, {"layout_id", "panel"}, {"movable", true}}),
                                           Panel(2, 120, 80, {{"dock", "right"}, {"layout_id", "panel"}})})}}));
    placed->Settle();
    EXPECT_EQ((LayoutRect{30, 40, 120, 80}), *placed->Find(1)->Rect);
    // Not movable: it stays docked.
    EXPECT_EQ(640 - 8 - 120, placed->Find(2)->Rect->X);
}

TEST_F(TreeSettleTest, TheReportTellsScrollingOnlyWhenItChanges) {
    std::string report = Change(Hash({{"add", Array({Panel(1, 200, 100, {{"at", Array({0, 0})}}),
                                                     Add(2, 1, "list", Hash({{"rows", 50}, {"grow", 1}}))})}}));
    // The first number follows scroll_top and the last is the row count.
    EXPECT_EQ("{2=>[0, 4, 50]}", Entry(report, "scroll"));
    EXPECT_EQ("none", Entry(report, "padding_cut"));
    report = Change(Set(2, Hash({{"scroll_top", 3}})));
    EXPECT_EQ("{2=>[3, 4, 50]}", Entry(report, "scroll"));
    // Laid out again at the same place: no rectangle is told.
    EXPECT_EQ("none", Entry(report, "rects"));
    // Setting the value it already has leaves nothing to tell, not even the scroll entry.
    EXPECT_EQ("{}", Change(Set(2, Hash({{"scroll_top", 3}}))));
}

// The report tells only what moved, so a needless layout that ends in the same place would not
// show there. The planted rectangle makes it visible.
TEST_F(TreeSettleTest, AnIdleSettleLaysNothingOut) {
    Change(Hash({{"add", Array({Panel(1, 200, 100, {}), Add(2, 1, "button", Hash({{"height", 20}}))})}}));
    tree->Find(2)->Rect = LayoutRect{1, 2, 3, 4};  // a layout would put it back
    Change(Hash({}));
    EXPECT_EQ((LayoutRect{1, 2, 3, 4}), *tree->Find(2)->Rect);
}

}  // namespace
}  // namespace qw
