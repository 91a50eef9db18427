#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "support/Values.h"
#include "ui/tree/TreeEntries.h"
#include "ui/layout/LayoutRect.h"
#include "ui/UiHost.h"
#include "ui/UiTopicCalls.h"
#include "ui/tree/ComponentTree.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using test::Nil;

// The pad's bits of a button that went down this frame (went down, repeated and held).
int32_t Went(UiButton button) {
    const int32_t bit = static_cast<int32_t>(button);
    return (1 << bit) | (1 << (bit + 8)) | (1 << (bit + 16));
}

RubyRef Part(int32_t id, RubyRef parent, std::string_view kind, RubyRef props) {
    return Array({id, parent, kind, Nil(), props});
}

RubyRef Window(int32_t id) {
    return Part(id, Nil(), "window", Hash({{"at", Array({0, 0})}, {"width", 200}}));
}

RubyRef Item(int32_t id, int32_t zone) {
    return Part(id, zone, "button", Hash({{"drag", true}, {"height", 20}}));
}

RubyRef Box(int32_t id, int32_t parent, std::string_view flag) {
    return Part(id, parent, "box", flag.empty() ? Hash({}) : Hash({{flag, true}}));
}

class TreeDragTest : public ::testing::Test {
protected:
    TreeDragTest() {
        host->Add(input);
        host->Add(tree);
    }

    // One frame with the pad's buttons and the tree's change; answers the report's "events" and
    // "cues" as text ("none" for either when absent), as "events | cues".
    std::string Frame(int32_t buttons, const RubyRef& change = Hash({})) { return Tick(buttons, change, false); }
    // One frame with the pointer at `mouse` (none: outside the window) and the left button held or
    // not; answers the drag events of the report as text ("none" for none).
    std::string Pointer(std::optional<LayoutPoint> mouse, bool left) {
        this->mouse = mouse;
        return Tick(0, Hash({}), left, true);
    }

    std::string Tick(int32_t buttons, const RubyRef& change, bool left, bool dragEvents = false) {
        const RubyRef device = Hash({{"mouse", mouse ? Array({mouse->X, mouse->Y, 640, 480}) : Nil()},
                                     {"keys", left ? Array({1}) : Array({})}});
        const RubyRef reply = calls.Call(UiHost::TickTopic, Hash({{"buttons", buttons},
                                                                  {"extra_buttons", 0},
                                                                  {"input", Hash({{"device", device}})},
                                                                  {"tree", change}}));
        EXPECT_FALSE(reply) << test::UiTopicCalls::ErrorOf(reply);  // a tick answers nothing
        std::string events = "none";
        std::string cues = "none";
        const RubyRef drained = calls.Drain(++frame);
        for (const RubyRef& pair : drained->AsArray()) {
            if (pair->AsArray()[0]->AsText() != ComponentTree::EventTopic) {
                continue;
            }
            RubyRef found;
            const RubyHash& report = pair->AsArray()[1]->AsHash();
            if (report.TryGetValue(RubyRef("events"), found)) {
                events = dragEvents ? DragEvents(found->AsArray()) : found->ToString();
            }
            if (report.TryGetValue(RubyRef("cues"), found)) {
                cues = found->ToString();
            }
        }
        return dragEvents ? events : events + " | " + cues;
    }
    static std::string DragEvents(const RubyArray& events) {
        std::string text;
        for (const RubyRef& event : events) {
            const std::string name = event->AsArray()[1]->AsText();
            if (name == "lift" || name == "target" || name == "unlift" || name == "drop") {
                if (!text.empty()) {
                    text += ' ';
                }
                text += event->ToString();
            }
        }
        return text.empty() ? "none" : text;
    }

    test::UiTopicCalls calls;
    std::shared_ptr<UiHost> host = UiHost::Make(&calls.context);
    std::shared_ptr<InputModel> input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
    int64_t frame = 0;
    std::optional<LayoutPoint> mouse;
};

// Confirm lifts a focused drag item only when its zone lies in a drop container, however deep;
// any other Confirm goes on as for any component.
TEST_F(TreeDragTest, ConfirmLiftsOnlyAnItemWhoseZoneLiesInAContainer) {
    struct Row {
        const char* name;
        std::vector<RubyRef> parts;  // below window 1; item 10 has the focus
        const char* confirmed;
    };
    const Row rows[] = {
        {"zone in a container",
         {Box(2, 1, "drop_container"), Box(3, 2, "drop_zone"), Item(10, 3)},
         "[[10, \"lift\"], [3, \"target\", 0]] | [\"ok\"]"},
        {"zone deep in a container",
         {Box(2, 1, "drop_container"), Box(4, 2, ""), Box(3, 4, "drop_zone"), Box(5, 3, ""), Item(10, 5)},
         "[[10, \"lift\"], [3, \"target\", 0]] | [\"ok\"]"},
        {"zone in no container", {Box(3, 1, "drop_zone"), Item(10, 3)}, "[[10, \"click\"]] | [\"ok\"]"},
        {"container without a zone", {Box(2, 1, "drop_container"), Item(10, 2)}, "[[10, \"click\"]] | [\"ok\"]"},
        {"a container inside the zone is none of its",
         {Box(3, 1, "drop_zone"), Box(2, 3, "drop_container"), Item(10, 2)},
         "[[10, \"click\"]] | [\"ok\"]"},
    };
    for (const Row& row : rows) {
        std::shared_ptr<RubyArray> adds = RubyArray::Make(row.parts.size() + 1);
        adds->Add(Window(1));
        for (const RubyRef& part : row.parts) {
            adds->Add(part);
        }
        Frame(0, Hash({{"add", RubyRef(adds)}, {"focus", 10}}));
        EXPECT_EQ(row.confirmed, Frame(Went(UiButton::Confirm))) << row.name;
        Frame(0, Hash({{"remove", Array({1})}}));
    }
}

// An item's place is its index among the zone's visible drag items; other children do not count.
TEST_F(TreeDragTest, ALiftedItemTargetsItsIndexAmongTheVisibleDragItems) {
    Frame(0, Hash({{"add", Array({Window(1), Box(2, 1, "drop_container"), Box(3, 2, "drop_zone"),
                                  Part(9, 3, "label", Hash({{"text", "a heading"}, {"height", 20}})),
                                  Item(10, 3), Part(11, 3, "button", Hash({{"drag", true}, {"visible", false}})),
                                  Item(12, 3), Item(13, 3)})},
                   {"focus", 12}}));
    EXPECT_EQ("[[12, \"lift\"], [3, \"target\", 1]] | [\"ok\"]", Frame(Went(UiButton::Confirm)));
    // Two places are left after it: the other visible items are 10 and 13.
    EXPECT_EQ("[[3, \"target\", 2]] | [\"cursor\"]", Frame(Went(UiButton::Down)));
    EXPECT_EQ("none | [\"buzzer\"]", Frame(Went(UiButton::Down)));
}

// The container's zones run depth first; a hidden box is skipped with its zones, and a zone inside
// a zone is none of the container's.
TEST_F(TreeDragTest, TheArrowsAcrossZonesFollowTheContainersZonesInOrder) {
    Frame(0, Hash({{"add", Array({Window(1), Box(2, 1, "drop_container"), Box(30, 2, ""), Box(3, 30, "drop_zone"),
                                  Item(10, 3), Box(4, 2, "drop_zone"), Box(40, 4, "drop_zone"), Item(41, 40),
                                  Part(31, 2, "box", Hash({{"visible", false}})), Box(5, 31, "drop_zone"),
                                  Item(50, 5), Box(6, 2, "drop_zone"), Item(60, 6)})},
                   {"focus", 10}}));
    Frame(Went(UiButton::Confirm));
    const char* const steps[][2] = {
        {"[[3, \"target\", -1], [4, \"target\", 0]] | [\"cursor\"]", "right into the zone holding a zone"},
        {"[[4, \"target\", -1], [6, \"target\", 0]] | [\"cursor\"]", "right past the hidden zone"},
        {"none | [\"buzzer\"]", "right past the last zone"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step[0], Frame(Went(UiButton::Right))) << step[1];
    }
    EXPECT_EQ("[[6, \"target\", -1], [4, \"target\", 0]] | [\"cursor\"]", Frame(Went(UiButton::Left)));
}

// A carry whose item or zone went, or whose zone left its container, ends without a word: the next
// key does what it does without a carry (and no put-down of the old one).
TEST_F(TreeDragTest, ACarryWhoseItemZoneOrContainerWentEndsSilently) {
    struct Row {
        const char* name;
        RubyRef change;
        int32_t buttons;
        const char* after;
    };
    const Row rows[] = {
        {"the item removed", Hash({{"remove", Array({10})}}), Went(UiButton::Confirm),
         "[[11, \"lift\"], [3, \"target\", 0]] | [\"ok\"]"},
        {"the zone removed", Hash({{"remove", Array({3})}}), Went(UiButton::Cancel),
         "[[1, \"close\"]] | [\"cancel\"]"},
        {"the container taken away", Hash({{"set", Array({Array({2, Hash({{"drop_container", false}})})})}}),
         Went(UiButton::Confirm), "[[10, \"click\"]] | [\"ok\"]"},
        {"the zone taken away", Hash({{"set", Array({Array({3, Hash({{"drop_zone", false}})})})}}), Went(UiButton::Down),
         "[[10, \"blur\"], [11, \"focus\"]] | [\"cursor\"]"},
    };
    for (const Row& row : rows) {
        Frame(0, Hash({{"add", Array({Window(1), Box(2, 1, "drop_container"), Box(3, 2, "drop_zone"), Item(10, 3),
                                      Item(11, 3), Box(4, 2, "drop_zone"), Item(20, 4)})},
                       {"focus", 10}}));
        EXPECT_EQ("[[10, \"lift\"], [3, \"target\", 0]] | [\"ok\"]", Frame(Went(UiButton::Confirm))) << row.name;
        const std::string changed = Frame(0, row.change);
        EXPECT_EQ(std::string::npos, changed.find("lift")) << row.name << ": " << changed;
        EXPECT_EQ(std::string::npos, changed.find("target")) << row.name << ": " << changed;
        EXPECT_EQ(row.after, Frame(row.buttons)) << row.name;
        Frame(0, Hash({{"remove", Array({1})}}));
    }
}

// The pointer targets the first zone of the container whose rectangle, moved by the zone's offset,
// holds it (right and bottom edges outside), and the place before the first other item whose
// centre lies at or past it along the zone's axis: y in a column, x in a row.
TEST_F(TreeDragTest, ThePointerTargetsTheZoneAndPlaceUnderIt) {
    struct Step {
        LayoutPoint at;
        const char* events;
    };
    struct Row {
        const char* name;
        RubyRef rowZone;  // zone 4's properties
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"in place",
         Hash({{"drop_zone", true}, {"layout", "row"}}),
         {{{30, 25}, "none"},
          {{30, 31}, "[3, \"target\", 1]"},
          {{30, 51}, "[3, \"target\", 2]"},
          {{100, 70}, "[3, \"target\", -1] [4, \"target\", 2]"},
          {{20, 70}, "[4, \"target\", 0]"},
          {{300, 70}, "none"},
          {{199, 79}, "[4, \"target\", 3]"},
          {{199, 80}, "none"},
          {{200, 60}, "none"},
          {{0, 59}, "[4, \"target\", -1] [3, \"target\", 2]"}}},
        {"shifted down",
         Hash({{"drop_zone", true}, {"layout", "row"}, {"offset", Array({0, 100})}}),
         {{{100, 70}, "none"}, {{100, 170}, "[3, \"target\", -1] [4, \"target\", 2]"}}},
    };
    for (const Row& row : rows) {
        const RubyRef wide = Hash({{"drag", true}, {"width", 60}, {"height", 20}});
        Frame(0, Hash({{"add", Array({Window(1), Box(2, 1, "drop_container"), Box(3, 2, "drop_zone"), Item(10, 3),
                                      Item(11, 3), Item(12, 3), Part(4, 2, "box", row.rowZone),
                                      Part(20, 4, "button", wide), Part(21, 4, "button", wide),
                                      Part(22, 4, "button", wide)})}}));
        ASSERT_EQ((LayoutRect{0, 60, 200, 20}), tree->Find(4)->Rect) << row.name;
        Pointer(LayoutPoint{30, 10}, true);
        EXPECT_EQ("[10, \"lift\"] [3, \"target\", 0]", Pointer(LayoutPoint{30, 14}, true)) << row.name;
        for (const Step& step : row.steps) {
            EXPECT_EQ(step.events, Pointer(step.at, true)) << row.name << " at " << step.at.ToString();
        }
        Pointer(std::nullopt, false);
        Frame(0, Hash({{"remove", Array({1})}}));
    }
}

// A drag starts at 4 pixels of |dx| + |dy| from the press, only on an enabled item whose zone lies
// in a container, and only while the left button stays down.
TEST_F(TreeDragTest, APressBecomesADragAtFourPixels) {
    struct Row {
        const char* name;
        RubyRef itemProps;
        bool container;
        LayoutPoint to;
        bool held;
        const char* events;
    };
    const RubyRef item = Hash({{"drag", true}, {"height", 20}});
    const RubyRef disabled = Hash({{"drag", true}, {"height", 20}, {"enabled", false}});
    const Row rows[] = {
        {"3 pixels", item, true, {32, 11}, true, "none"},
        {"4 pixels across", item, true, {34, 10}, true, "[10, \"lift\"] [3, \"target\", 0]"},
        {"4 pixels up and left", item, true, {28, 8}, true, "[10, \"lift\"] [3, \"target\", 0]"},
        {"far away", item, true, {500, 400}, true, "[10, \"lift\"] [3, \"target\", 0]"},
        {"the button up", item, true, {40, 10}, false, "none"},
        {"no container", item, false, {40, 10}, true, "none"},
        {"a disabled item", disabled, true, {40, 10}, true, "none"},
    };
    for (const Row& row : rows) {
        Frame(0, Hash({{"add", Array({Window(1), Part(2, 1, "box", Hash({{"drop_container", row.container}})),
                                      Box(3, 2, "drop_zone"), Part(10, 3, "button", row.itemProps), Item(11, 3)})}}));
        Pointer(LayoutPoint{30, 10}, true);
        EXPECT_EQ(row.events, Pointer(row.to, row.held)) << row.name;
        Pointer(std::nullopt, false);
        Frame(0, Hash({{"remove", Array({1})}}));
    }
}

// The drop names the container and the zone the item came from as they stand when it is put down;
// an item whose own zone stopped being one names none, and the target's container hears it.
TEST_F(TreeDragTest, ADropNamesTheZoneTheItemLiesInNow) {
    Frame(0, Hash({{"add", Array({Window(1), Box(2, 1, "drop_container"), Box(3, 2, "drop_zone"), Item(10, 3),
                                  Box(4, 2, "drop_zone"), Item(20, 4)})},
                   {"focus", 10}}));
    Frame(Went(UiButton::Confirm));
    EXPECT_EQ("[[3, \"target\", -1], [4, \"target\", 0]] | [\"cursor\"]", Frame(Went(UiButton::Right)));
    Frame(0, Hash({{"set", Array({Array({3, Hash({{"drop_zone", false}})})})}}));
    EXPECT_EQ("[[10, \"unlift\"], [4, \"target\", -1], [2, \"drop\", 10, nil, 4, 0]] | [\"ok\"]",
              Frame(Went(UiButton::Confirm)));
}

}  // namespace
}  // namespace qw
