/*
 * Checks how a wheel's ring turns a point into a direction, and how a wheel model opens, selects,
 * takes and closes over a run of ticks. The ring tests call it directly, with radii alone or with
 * boxes that replace the angle. The model tests define a wheel through the bridge, then tick the
 * host with a device state and a wheel frame and compare the exact text of the events sent. A
 * wheel compares each tick with the one before, so within a test the order of ticks, and the ticks
 * that expect no event, are part of the check.
 */
#include "ui/wheels/WheelModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "input/ScriptInput.h"
#include "ui/UiHost.h"
#include "ui/wheels/WheelArrows.h"
#include "ui/wheels/WheelPlaces.h"

namespace qw {
namespace {

using test::Array;
using test::Hash;
using Ring = WheelModel::Ring;
using Box = WheelModel::WheelBox;

constexpr std::optional<int32_t> None = std::nullopt;
constexpr int32_t C = WheelModel::Center;

// With nullptr for the boxes, pointing goes by angle and distance alone. Radii that are refused
// throw from here.
Ring RingAt(int32_t x, int32_t y, int32_t inner, int32_t outer) {
    return Ring::Of(RubyArray({x, y, inner, outer}), nullptr);
}

// Expected directions from Python: (round(math.atan2(px - 100, 100 - py) / (math.pi / 4)) + 8) % 8,
// whose round takes halves to the even neighbour; "C" within the inner radius, none beyond the outer.
TEST(WheelRing, PointsByAngleAroundTheCentre) {
    // Screen y grows downwards, hence 100 - py in the formula: 0 is straight up and the numbers
    // run clockwise in steps of 45 degrees. For (65, 65), atan2(-35, 35) is -45 degrees, which
    // rounds to -1, and (-1 + 8) % 8 = 7.
    struct Row {
        int32_t x;
        int32_t y;
        std::optional<int32_t> pointed;
    };
    // Both radii belong to what they enclose: distance 10 is still the centre and distance 50
    // still a place. On the diagonal, (135, 135) has a squared distance of 2450 and is within
    // 2500, while (136, 136) has 2592 and is not.
    const Row rows[] = {
        {100, 50, 0},    {150, 100, 2},    {100, 150, 4},      {50, 100, 6},   // on the outer radius
        {130, 60, 1},    {135, 135, 3},    {70, 130, 5},       {65, 65, 7},    // the diagonals
        {140, 130, 3},   {130, 140, 3},    {119, 146, 4},      {81, 146, 4},   // 2.82, 3.18, 3.50, -3.50
        {54, 119, 6},    {54, 118, 6},     {60, 99, 6},        {60, 101, 6},   // -2.50, -2.47, -1.97, -2.03
        {88, 129, 4},    {83, 141, 5},     {59, 117, 5},       {71, 112, 6},   // either side of -3.5 and -2.5
        {71, 88, 6},     {59, 83, 7},      {83, 59, 7},        {88, 71, 0},    // of -1.5 and -0.5
        {112, 71, 0},    {117, 59, 1},     {141, 83, 1},       {129, 88, 2},   // of 0.5 and 1.5
        {129, 112, 2},   {141, 117, 3},    {117, 141, 3},      {112, 129, 4},  // of 2.5 and 3.5
        {100, 89, 0},    {100, 51, 0},     {80, 100, 6},        // just outside the inner radius
        {100, 90, C},    {100, 101, C},    {100, 100, C},       // on and within the inner radius
        {100, 49, None}, {136, 136, None}, {-100, -100, None},  // beyond the outer radius
    };
    // With all eight directions on offer, the angle alone decides the answer.
    const std::vector<WheelDirection> all = WheelPlaces::Of(8);
    const Ring ring = RingAt(100, 100, 10, 50);
    for (const Row& row : rows) {
        EXPECT_EQ(ring.Pointed({row.x, row.y}, all, true), row.pointed) << row.x << ", " << row.y;
    }
}

TEST(WheelRing, PointsOnlyAtPlacesOnOfferAndTheCentreOnlyWhenThereIsOne) {
    const std::vector<WheelDirection> three = WheelPlaces::Of(3);  // 0, 3, 5
    const Ring ring = RingAt(100, 100, 10, 50);
    EXPECT_EQ(ring.Pointed({135, 135}, three, false), 3);
    // This points at 2, which is not among 0, 3 and 5. The answer is none and not the nearest
    // place.
    EXPECT_EQ(ring.Pointed({150, 100}, three, true), None);
    EXPECT_EQ(ring.Pointed({100, 95}, three, false), None);
    EXPECT_EQ(ring.Pointed({100, 95}, three, true), C);
    // With both radii 0 only the exact middle is left, and it counts as the centre.
    const Ring point = RingAt(0, 0, 0, 0);
    EXPECT_EQ(point.Pointed({0, 0}, three, true), C);
    EXPECT_EQ(point.Pointed({0, 1}, three, true), None);
}

// From the ring's middle to y = 0 is 2147483647, exactly the outer radius; to y = -1 it is one
// more, which no longer fits 32 bits. In the far corner the x difference is 4294967294, whose
// square is beyond signed 64 bits.
TEST(WheelRing, FarCornersOfTheScreenAreMeasuredWithoutOverflow) {
    const std::vector<WheelDirection> all = WheelPlaces::Of(8);
    const Ring huge = RingAt(-2147483647, 2147483647, 0, 2147483647);
    EXPECT_EQ(huge.Pointed({-2147483647, 0}, all, false), 0);
    EXPECT_EQ(huge.Pointed({-2147483647, -1}, all, false), None);
    EXPECT_TRUE(huge.Holds({-2147483647, 0}));
    EXPECT_FALSE(huge.Holds({2147483647, 2147483647}));
}

TEST(WheelRing, BoxesDecideWhenGivenEvenAnEmptyList) {
    const std::vector<WheelDirection> four = WheelPlaces::Of(4);  // 0, 2, 4, 6
    // These radii would reach only 50 from (100, 100). The rows below show that they have no say
    // in pointing once boxes are given.
    const RubyRef values = Array({100, 100, 10, 50});
    // A box is a direction, then x, y, width and height. The left and top edges are inside, the
    // right and bottom ones outside: the first box covers x 90 to 109 and y 40 to 59.
    const RubyRef boxes = Array({Array({0, 90, 40, 20, 20}), Array({1, 120, 40, 20, 20}),
                                 Array({C, 90, 90, 20, 20}), Array({2, 89, 89, 200, 200})});
    const Ring ring = Ring::Of(values->AsArray(), &boxes->AsArray());
    ASSERT_EQ(ring.Boxes.size(), 4u);
    EXPECT_EQ(ring.Boxes[0], (Box{0, 90, 40, 20, 20}));
    struct Row {
        int32_t x;
        int32_t y;
        bool center;
        std::optional<int32_t> pointed;
    };
    // At (100, 100) the boxes of the centre and of place 2 overlap. The centre's box comes first
    // and ends the search even when the wheel has no centre, so the answer is then none and not 2.
    const Row rows[] = {
        {90, 40, true, 0},     {109, 59, true, 0},      {110, 50, true, None},  // right edge outside
        {125, 45, true, None},                                                  // a box of no place
        {100, 100, true, C},   {100, 100, false, None},                         // the first box wins
        {150, 150, true, 2},   {100, 10, true, None},                           // beyond every box
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ring.Pointed({row.x, row.y}, four, row.center), row.pointed) << row.x << ", " << row.y;
    }
    // The bounding rectangle of the boxes holds, whatever the radii say.
    EXPECT_TRUE(ring.Holds({90, 40}));
    // The boxes together span x 89 to 288 and y 40 to 288, so 289 is just past the right edge and
    // y 39 just above the top.
    EXPECT_TRUE(ring.Holds({288, 288}));
    EXPECT_FALSE(ring.Holds({289, 100}));
    EXPECT_FALSE(ring.Holds({89, 39}));

    // An empty list is not the same as nullptr: (150, 100) would be place 2 by angle, but with a
    // list given only boxes can be pointed at.
    const RubyRef none = Array({});
    const Ring empty = Ring::Of(values->AsArray(), &none->AsArray());
    EXPECT_EQ(empty.Pointed({150, 100}, four, true), None);
    EXPECT_TRUE(empty.Holds({150, 100}));  // no boxes: the outer radius holds
    EXPECT_FALSE(empty.Holds({151, 100}));
}

TEST(WheelRing, RadiiOutOfOrderOrBelowZeroAreRefusedAndShortArraysFail) {
    struct Row {
        int32_t inner;
        int32_t outer;
        const char* refusal;
    };
    const Row rows[] = {
        {20, 10, "A wheel cannot show with the radii 20 and 10."},
        {-1, 10, "A wheel cannot show with the radii -1 and 10."},
        {-5, -6, "A wheel cannot show with the radii -5 and -6."},
    };
    for (const Row& row : rows) {
        try {
            RingAt(0, 0, row.inner, row.outer);
            // Reached only when nothing was thrown. The catch is written out because the message
            // is checked as well as the type.
            ADD_FAILURE() << row.refusal;
        } catch (const BridgeRequestException& e) {
            EXPECT_STREQ(e.what(), row.refusal);
        }
    }
    // Equal radii are allowed, and so is 0 for both.
    EXPECT_NO_THROW(RingAt(0, 0, 0, 0));
    EXPECT_NO_THROW(RingAt(0, 0, 7, 7));
    EXPECT_THROW(Ring::Of(RubyArray({1, 2, 3}), nullptr), std::out_of_range);
    const RubyRef shortBox = Array({Array({0, 1, 2, 3})});
    EXPECT_THROW(Ring::Of(RubyArray({1, 2, 3, 4}), &shortBox->AsArray()), std::out_of_range);
    EXPECT_THROW(Ring::Of(RubyArray({1, 2, "3", 4}), nullptr), RubyValueException);
}

// A wheel of a real host, input model and script input, ticked as the scripts tick it.
class WheelModelTest : public ::testing::Test {
protected:
    // The input model joins the host as a model of its own, under the name input, and the wheel
    // topics are registered with both.
    void SetUp() override {
        host->Add(input);
        WheelModel::RegisterTopics(host.get(), input);
    }

    // Sends the request through the bridge, where a refusal comes back as a reply with "ok" false.
    // Tick goes to the host directly, so there a refusal arrives as an exception. Without reply
    // bytes the result is a default RubyRef.
    RubyRef Call(const std::string& topic, RubyRef request) {
        std::vector<uint8_t> reply(4096);
        const std::vector<uint8_t> bytes = test::Dump(request);
        const int32_t n = context.Call(test::Bytes(topic), bytes, reply);
        return n > 0 ? test::Load(reply, n) : RubyRef();
    }

    // A failed ASSERT leaves only this helper; the calling test runs on.
    void Define(const std::string& name, bool center, bool closes) {
        ASSERT_EQ(Call("ui.wheel.define", Array({name, center, closes}))->ToString(),
                  "{\"ok\"=>true, \"value\"=>true}");
    }

    // One frame: the device as given, then the wheel; answers the wheel's events in text form.
    std::vector<std::string> Tick(RubyRef wheel, std::vector<int32_t> keys = {}) {
        auto held = RubyArray::Make();
        for (const int32_t key : keys) {
            held->Add(key);
        }
        const RubyRef device = Hash({{"mouse", Array({mouse_x, mouse_y, 640, 480})}, {"keys", held}});
        host->Tick(Hash({{"input", Hash({{"device", device}})}, {"w", std::move(wheel)}}));
        std::vector<std::string> events;
        for (const BridgeEvent& e : context.Events().TakeAll()) {
            if (e.Topic == WheelModel::EventTopic) {
                events.push_back(e.Payload->ToString());
            }
        }
        return events;
    }

    // The array holds reason, key, cancel, confirm, arrows, count and ring. The parameters take
    // confirm before cancel, the other way round from the array, so mind the order when passing
    // both.
    static RubyRef Frame(bool key, int32_t arrows = 0, int64_t count = 8, bool confirm = false,
                         bool cancel = false, RubyRef ring = RubyNil::Value()) {
        return Array({RubyNil::Value(), key, cancel, confirm, arrows, count, std::move(ring)});
    }

    // Needs a wheel defined as "w" first, since the result of the cast is dereferenced unchecked.
    WheelModel& Wheel() { return *dynamic_cast<WheelModel*>(host->Find("w")); }

    // The context is declared before the host, which holds a pointer to it, and so outlives it.
    BridgeContext context{1, std::make_shared<test::RecordingLog>(), 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<InputModel> input =
        std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    // The mouse stays where a test puts it until the test moves it again.
    int32_t mouse_x = 0;
    int32_t mouse_y = 0;
};

using Events = std::vector<std::string>;

TEST_F(WheelModelTest, OpensOnItsKeyFollowsTheArrowsAndTakesTheChoice) {
    Define("w", true, true);
    EXPECT_EQ(Tick(Frame(false)), Events{});
    // The opening tick selects the centre, -1, although Right is held; the arrow takes effect on
    // the next tick. The places are sent on opening and left out while they stay the same.
    EXPECT_EQ(
        Tick(Frame(true, WheelArrows::Right)),
        Events{"{\"wheel\"=>\"w\", \"open\"=>true, \"selected\"=>-1, \"places\"=>[0, 1, 2, 3, 4, 5, 6, 7], "
               "\"cues\"=>[\"cursor\"]}"});
    EXPECT_EQ(Tick(Frame(false, WheelArrows::Right)),
              Events{"{\"wheel\"=>\"w\", \"open\"=>true, \"selected\"=>2, \"cues\"=>[\"cursor\"]}"});
    EXPECT_EQ(Tick(Frame(false, WheelArrows::Right)), Events{});
    // The confirm takes the selection made earlier, with no arrow held any more. The wheel closes
    // because it was defined to close on a choice.
    EXPECT_EQ(Tick(Frame(false, WheelArrows::None, 8, true)),
              Events{"{\"wheel\"=>\"w\", \"open\"=>false, \"selected\"=>2, \"take\"=>2, \"reason\"=>\"took a "
                     "choice\", "
                     "\"cues\"=>[]}"});
    EXPECT_FALSE(Wheel().IsOpen());
}

TEST_F(WheelModelTest, NumpadZeroAndInsertCancelAnOpenWheel) {
    Define("w", false, true);
    for (const int32_t key : {WheelModel::NumpadZero, WheelModel::InsertKey}) {
        Tick(Frame(true));
        EXPECT_EQ(Tick(Frame(false), {key}),
                  Events{"{\"wheel\"=>\"w\", \"open\"=>false, \"selected\"=>nil, \"reason\"=>\"cancel\", "
                         "\"cues\"=>[\"cancel\"]}"})
            << key;
        // Lets go of the key before the next round opens the wheel again.
        Tick(Frame(false));
    }
    // A key held while the wheel opens has not gone down by the next tick.
    Tick(Frame(true), {WheelModel::InsertKey});
    EXPECT_EQ(Tick(Frame(false), {WheelModel::InsertKey}), Events{});
}

TEST_F(WheelModelTest, ACountOutsideTheRangeSettlesAsTheNearestOne) {
    Define("w", true, false);
    // 9 settles as 8 and -1 as 0. The settled counts are what is compared, so going from 9 to 8 or
    // from -1 to 0 sends nothing.
    Tick(Frame(true, 0, 9));
    EXPECT_EQ(Wheel().Places().size(), 8u);
    EXPECT_EQ(Tick(Frame(false, 0, 9)), Events{});
    EXPECT_EQ(Tick(Frame(false, 0, 8)), Events{});
    EXPECT_EQ(Tick(Frame(false, 0, -1)),
              Events{"{\"wheel\"=>\"w\", \"open\"=>true, \"selected\"=>-1, \"places\"=>[], \"cues\"=>[]}"});
    EXPECT_EQ(Tick(Frame(false, 0, -1)), Events{});
    EXPECT_EQ(Tick(Frame(false, 0, 0)), Events{});
}

TEST_F(WheelModelTest, PlacesThatChangeOnAConfirmOfAWheelThatStaysOpenAreSent) {
    Define("w", false, false);
    Tick(Frame(true, 0, 4));
    Tick(Frame(false, WheelArrows::Down, 4));
    // The new places arrive together with the confirm. The selection is gone by then, so "take" is
    // there but nil, and the wheel stays open.
    EXPECT_EQ(
        Tick(Frame(false, 0, 2, true)),
        Events{"{\"wheel\"=>\"w\", \"open\"=>true, \"selected\"=>nil, \"places\"=>[0, 4], \"take\"=>nil, "
               "\"cues\"=>[]}"});
}

TEST_F(WheelModelTest, TheRingIsMeasuredInTheScreensPixelsExactlyOnItsRadii) {
    Define("w", false, false);
    Tick(Frame(true, 0, 8, false, false, Array({100, 100, 10, 50})));
    // 30 across and 40 down give exactly 50, at 3.18 steps of 45 degrees, which rounds to place 3.
    mouse_x = 130;
    mouse_y = 140;  // 50 from the centre
    EXPECT_EQ(Tick(Frame(false, 0, 8, false, false, Array({100, 100, 10, 50}))),
              Events{"{\"wheel\"=>\"w\", \"open\"=>true, \"selected\"=>3, \"cues\"=>[\"cursor\"]}"});
    // Pressing exactly on the outer radius is a click inside: it takes the place and stays open.
    EXPECT_EQ(Tick(Frame(false, 0, 8, false, false, Array({100, 100, 10, 50})), {1}),
              Events{"{\"wheel\"=>\"w\", \"open\"=>true, \"selected\"=>3, \"take\"=>3, \"cues\"=>[]}"});
    // 31 across and 40 down give a squared distance of 1561 + 1000 = 2561, just over 2500. Leaving
    // the ring keeps place 3 selected, so no event is sent. This tick also releases key 1, so that
    // the next one is a new press.
    mouse_x = 131;
    EXPECT_EQ(Tick(Frame(false, 0, 8, false, false, Array({100, 100, 10, 50}))), Events{});
    EXPECT_EQ(
        Tick(Frame(false, 0, 8, false, false, Array({100, 100, 10, 50})), {1}),
        Events{"{\"wheel\"=>\"w\", \"open\"=>false, \"selected\"=>3, \"reason\"=>\"a click outside it\", "
               "\"cues\"=>[\"cancel\"]}"});
}

TEST_F(WheelModelTest, ARefusedTickChangesNothing) {
    Define("w", true, false);
    Tick(Frame(true, 0, 4));
    // The radii 5 and 4 are refused before the count of 2 takes hold, so the four places remain.
    EXPECT_THROW(Tick(Frame(false, 0, 2, false, false, Array({0, 0, 5, 4}))), BridgeRequestException);
    EXPECT_EQ(Wheel().Places().size(), 4u);
    // Five items, so the count and the ring are missing.
    EXPECT_THROW(Tick(Array({RubyNil::Value(), false, false, false, 0})), std::out_of_range);
    // A reason is handled before the rest is read, once the key is read.
    EXPECT_THROW(Tick(Array({"done"})), std::out_of_range);
    EXPECT_THROW(Tick(Array({"done", 1})), RubyValueException);
    EXPECT_TRUE(Wheel().IsOpen());
    // Two items are enough when a reason is given. This is the only event here, so the refused
    // ticks before it left none behind.
    EXPECT_EQ(
        Tick(Array({"", false})),
        Events{"{\"wheel\"=>\"w\", \"open\"=>false, \"selected\"=>-1, \"reason\"=>\"\", \"cues\"=>[]}"});
    // A reason also keeps a closed wheel from opening, even with its key down.
    EXPECT_EQ(Tick(Array({"again", true})), Events{});
}

TEST_F(WheelModelTest, DefiningKeepsOneModelPerNameAndRefusesOthers) {
    Define("w", true, false);
    // Defining again with the same settings succeeds and changes nothing.
    Define("w", true, false);
    struct Row {
        RubyRef request;
        const char* text;
    };
    // The input model added in SetUp already holds the name input. The host's tick request is a
    // hash keyed by model name, so a wheel also cannot share a key that the tick reads as
    // something else.
    const Row rows[] = {
        {Array({"w", false, false}), "The wheel w is defined already with other settings."},
        {Array({"w", true, true}), "The wheel w is defined already with other settings."},
        {Array({"input", true, true}), "Another ui model is named input."},
        {Array({"buttons", true, true}),
         "A wheel cannot be named buttons: ui.tick reads that key as the game's buttons."},
        {Array({"extra_buttons", true, true}),
         "A wheel cannot be named extra_buttons: ui.tick reads that key as the game's buttons."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Call("ui.wheel.define", row.request)->ToString(),
                  std::string("{\"ok\"=>false, \"error\"=>\"bad_request\", \"text\"=>\"") + row.text + "\"}");
    }
    // The refused definitions left the first wheel's settings as they were.
    EXPECT_TRUE(Wheel().HasCenter());
    EXPECT_EQ(host->Find("W"), nullptr);
    Define("W", false, false);  // names are case-sensitive
    EXPECT_NE(host->Find("W"), nullptr);
}

}  // namespace
}  // namespace qw
