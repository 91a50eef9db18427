/*
 * Checks where a marker for a distant target stands, how its plate and arrow are laid out, and how
 * the bridge topics wrap this. Place finds the point and a stepped angle, Picture lays out the
 * plate behind the arrow for that angle, and Arrow gives the arrow's pixel rows, which FillRows
 * makes from corners. The first tests call these functions directly; the MarkerTopics tests send
 * the same figures as arrays and check the replies and refusals.
 */
#include "ui/markers/MarkerModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/UiTopicCalls.h"

namespace qw {
namespace {

using test::Array;

// Leaves the room on each side at its default, which the cases below show to reserve nothing: the
// borders are 0, 640 and 480.
MarkerAsk Ask(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    MarkerAsk ask;
    ask.FromX = fromX;
    ask.FromY = fromY;
    ask.ToX = toX;
    ask.ToY = toY;
    ask.ScreenWidth = 640;
    ask.ScreenHeight = 480;
    ask.PlateWidth = 60;
    return ask;
}

TEST(MarkerModel, PlacesTheMarkerOnTheLineToTheTargetInsideTheArea) {
    struct Case {
        const char* what;
        MarkerAsk ask;
        int32_t x, y, angle;
    };
    MarkerAsk freeRoom = Ask(320, 240, 320, -1000);
    freeRoom.TopRoom = 10;
    freeRoom.Top = 5;
    MarkerAsk freeRight = Ask(320, 240, 2000, 240);
    freeRight.Right = 40;
    // Angles grow clockwise, since y grows downwards, and are expected in steps of ten. On the
    // diagonal the direction is 1000,500: the right border is reached after 320 across and 160
    // down, at 640,400, before the bottom one. Its angle of about 26.6 degrees steps to 30.
    const Case cases[] = {
        {"a target inside the area is the place", Ask(320, 240, 400, 240), 400, 240, 0},
        {"far to the right stops at the border", Ask(320, 240, 2000, 240), 640, 240, 0},
        {"straight below", Ask(320, 240, 320, 1000), 320, 480, 90},
        {"straight above", Ask(320, 240, 320, -1000), 320, 0, -90},
        {"to the left", Ask(320, 240, -5, 240), 0, 240, 180},
        {"along the diagonal, the nearer border stops it", Ask(320, 240, 1320, 740), 640, 400, 30},
        {"a source beyond the border sits clamped into the area", Ask(700, 240, 800, 240), 640, 240, 0},
        {"a source beyond the border toward the target", Ask(700, 600, 900, 800), 640, 480, 50},
        {"top room and top add up", freeRoom, 320, 15, -90},
        {"right room", freeRight, 600, 240, 0},
    };
    for (const Case& c : cases) {
        const std::optional<MarkerPlace> place = MarkerModel::Place(c.ask);
        ASSERT_TRUE(place.has_value()) << c.what;
        EXPECT_EQ(place->X, c.x) << c.what;
        EXPECT_EQ(place->Y, c.y) << c.what;
        EXPECT_EQ(place->Angle, c.angle) << c.what;
        // The picture must be the one for the stepped angle, not for the exact direction.
        EXPECT_EQ(place->Picture, MarkerModel::Picture(c.angle, 60)) << c.what;
    }
}

TEST(MarkerModel, TheSamePointAnswersNothingEvenWithNoAreaLeft) {
    MarkerAsk ask = Ask(5, 5, 5, 5);
    EXPECT_FALSE(MarkerModel::Place(ask).has_value());
    // 400 + 300 is more than the 640 wide screen, so no area is left. Equal points are tested
    // first and still answer nothing; as soon as the points differ, the same area throws.
    ask.Left = 400;
    ask.Right = 300;
    EXPECT_FALSE(MarkerModel::Place(ask).has_value());
    ask.ToX = 6;
    EXPECT_THROW(MarkerModel::Place(ask), std::domain_error);
    ask.Left = 0;
    ask.Right = 0;
    ask.TopRoom = 300;
    // The area would run from row 300 to 480 - 181 = 299. With 180 both borders are row 300, and
    // the marker is held there.
    ask.Bottom = 181;
    EXPECT_THROW(MarkerModel::Place(ask), std::domain_error);
    ask.Bottom = 180;  // an area of one row is an area
    EXPECT_EQ(MarkerModel::Place(ask)->Y, 300);
}

TEST(MarkerModel, ExtremeRoomAndPointsStayInThirtyTwoBits) {
    MarkerAsk ask = Ask(-2147483647 - 1, 0, 2147483647, 0);
    ask.ScreenWidth = 2147483647;
    // A negative room widens the area, here to 2147483647 + 2147483648, so the border has to be
    // worked out in a wider type.
    ask.Right = -2147483647 - 1;  // the area reaches past 32 bits
    const auto place = MarkerModel::Place(ask);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->X, 2147483647);
    EXPECT_EQ(place->Angle, 0);
    const MarkerPicture wide = MarkerModel::Picture(180, 2147483647);
    EXPECT_GT(wide.Width, 0);
}

TEST(MarkerModel, AnglesStepToTensWithHalvesAwayFromZero) {
    // Plain rounding up would turn -45 into -40; the sign must not change the size of the step.
    // 180 and -180 both remain, and Picture gives the same layout for them.
    const std::pair<int32_t, int32_t> cases[] = {{45, 50}, {-45, -50}, {44, 40}, {-44, -40}, {5, 10}, {-5, -10},
                                                 {4, 0},   {0, 0},     {175, 180}, {-175, -180}, {180, 180}};
    for (const auto& [raw, stepped] : cases) {
        EXPECT_EQ(MarkerModel::StepAngle(raw), stepped) << raw;
    }
}

TEST(MarkerModel, PicturesOfTheMainDirections) {
    struct Case {
        int32_t angle, plate;
        MarkerPicture picture;
    };
    // The figures are the picture's corner relative to the point, its size, the plate's corner
    // inside it, and the reach along the direction. At 0 the plate spans -74 to -14 and the arrow
    // reaches to 10, hence the width 84. At 180 the plate starts at 14, which is 24 inside a
    // picture that starts at -10.
    const Case cases[] = {
        // The plate's centre 44 pixels left of the point: reach 10, gap 4, half width 30.
        {0, 60, {-74, -10, 84, 20, 0, 0, 10, 0}},
        {90, 60, {-30, -34, 60, 44, 0, 0, 0, 10}},
        // Quarter turns are exact: at 180 the picture mirrors the one at 0.
        {180, 60, {-10, -10, 84, 20, 24, 0, -10, 0}},
        {-180, 60, {-10, -10, 84, 20, 24, 0, -10, 0}},
        {270, 60, {-30, -10, 60, 44, 0, 24, 0, -10}},
        {-90, 60, {-30, -10, 60, 44, 0, 24, 0, -10}},
        {0, 61, {-74, -10, 84, 20, 0, 0, 10, 0}},  // half of 61 is 30
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkerModel::Picture(c.angle, c.plate), c.picture) << c.angle << " " << c.plate;
    }
}

// Whichever side or corner of the plate comes nearest, it lies reach + gap from the point.
TEST(MarkerModel, ThePlatesNearestPointIsReachPlusGapAway) {
    for (int angle = -180; angle <= 180; angle += 5) {
        // A half width of 0 makes the plate a vertical line, and 100 makes it much wider than
        // high, so both the sides and the corners come nearest in turn.
        for (double hw : {0.0, 5.0, 30.0, 100.0}) {
            const double a = angle * std::numbers::pi / 180;
            const double ux = std::cos(a);
            const double uy = std::sin(a);
            const double d = MarkerModel::PlateDistance(ux, uy, hw, 10, 10);
            // On an axis where the point lies within the plate's span the gap is 0. At angle 0
            // with half width 30 the centre is 44 away, so gapX is 14 and gapY is 0.
            const double gapX = std::max(0.0, d * std::abs(ux) - hw);
            const double gapY = std::max(0.0, d * std::abs(uy) - 10);
            EXPECT_NEAR(std::hypot(gapX, gapY), 14, 1e-9) << angle << " " << hw;
        }
    }
}

TEST(MarkerModel, TheArrowAtZeroPointsRightWithItsOutlineFirst) {
    // The reach covers the farthest corner: from the centre 11,11 the base corner 4,5 is 7 across
    // and 6 up, about 9.2 pixels away.
    EXPECT_EQ(MarkerModel::Reach(14, 12), 10);
    const std::vector<MarkerRow> rows = MarkerModel::Arrow(0);
    // The body: tip at (18, 11), base from (4, 5) to (4, 17); 13 rows, each triangle the same.
    ASSERT_EQ(rows.size(), 5u * 13u);
    // The body is the last of the five triangles, after four outline copies shifted by one pixel.
    // Drawn in this order, it covers all of them but a thin rim.
    const std::vector<MarkerRow> body(rows.end() - 13, rows.end());
    EXPECT_EQ(body.front(), (MarkerRow{4, 5, 1, 1}));
    // The row through the tip holds the pixels 4 to 18, both included, so it is 15 wide.
    EXPECT_EQ(body[6], (MarkerRow{4, 11, 15, 1}));
    EXPECT_EQ(body.back(), (MarkerRow{4, 17, 1, 1}));
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(body[i].X, body[12 - i].X);
        EXPECT_EQ(body[i].Width, body[12 - i].Width);
    }
    // Outline: left, right, up, down.
    EXPECT_EQ(rows[6], (MarkerRow{3, 11, 15, 0}));
    EXPECT_EQ(rows[13 + 6], (MarkerRow{5, 11, 15, 0}));
    EXPECT_EQ(rows[26], (MarkerRow{4, 4, 1, 0}));
    EXPECT_EQ(rows[39], (MarkerRow{4, 6, 1, 0}));
}

TEST(MarkerModel, EveryArrowLiesInItsPictureWithTheOutlineBeforeTheBody) {
    // Covers each angle that StepAngle can give within a full turn.
    for (int angle = -180; angle <= 180; angle += 10) {
        const std::vector<MarkerRow> rows = MarkerModel::Arrow(angle);
        ASSERT_FALSE(rows.empty());
        bool body = false;
        for (const MarkerRow& row : rows) {
            EXPECT_GE(row.X, 0) << angle;
            EXPECT_GE(row.Y, 0) << angle;
            EXPECT_GE(row.Width, 1) << angle;
            EXPECT_LE(row.X + row.Width, 23) << angle;
            EXPECT_LT(row.Y, 23) << angle;
            EXPECT_TRUE(row.Fill == 0 || row.Fill == 1);
            // Once a body row is seen, no outline row may follow, or it would be drawn over the
            // body.
            EXPECT_FALSE(body && row.Fill == 0) << angle << ": an outline row after the body";
            body = body || row.Fill == 1;
        }
        EXPECT_TRUE(body) << angle;
    }
}

TEST(MarkerModel, FillRowsTakeCornersExactly) {
    // A square with whole corners: each crossing at a corner is the corner itself.
    const MarkerModel::Corner square[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    std::vector<MarkerRow> rows;
    MarkerModel::FillRows(square, 1, rows);
    // Both end rows and both end pixels count, so corners at 1 and 3 give three rows of width 3.
    EXPECT_EQ(rows, (std::vector<MarkerRow>{{1, 1, 3, 1}, {1, 2, 3, 1}, {1, 3, 3, 1}}));
    // Fractional corners reach out to the whole pixels they touch.
    const MarkerModel::Corner sliver[] = {{0.5, 0.5}, {2.25, 1.5}, {0.5, 1.5}};
    rows.clear();
    MarkerModel::FillRows(sliver, 0, rows);
    // Only the whole row 1 lies between 0.5 and 1.5. There the edges are at x = 0.5 and 1.375,
    // which reach out to pixels 0 and 2, a width of 3.
    EXPECT_EQ(rows, (std::vector<MarkerRow>{{0, 1, 3, 0}}));
}

class MarkerTopics : public ::testing::Test {
protected:
    void SetUp() override { MarkerModel::Register(calls.context); }
    test::UiTopicCalls calls;
};

TEST_F(MarkerTopics, PlaceAnswersElevenIntegersOrNothing) {
    // The request holds both points, the screen's size, five rooms and the plate's width. The
    // reply is the point and angle, then the eight picture figures, the same as Picture(0, 60).
    EXPECT_EQ(calls.Call(MarkerModel::PlaceTopic, Array({320, 240, 400, 240, 640, 480, 0, 0, 0, 0, 0, 60})),
              test::OkEnvelope(Array({400, 240, 0, -74, -10, 84, 20, 0, 0, 10, 0})));
    // Equal points give no reply at all, not an envelope with nil in it, and this holds even when
    // the room of 999 leaves no area.
    EXPECT_FALSE(calls.Call(MarkerModel::PlaceTopic, Array({1, 1, 1, 1, 640, 480, 0, 0, 0, 0, 0, 60})));
    EXPECT_FALSE(calls.Call(MarkerModel::PlaceTopic, Array({1, 1, 1, 1, 640, 480, 0, 0, 0, 0, 999, 60})));
}

TEST_F(MarkerTopics, RefusalsAndMalformedRequests) {
    struct Case {
        std::string_view topic;
        RubyRef request;
        std::string outcome;
    };
    // The missing area, which Place reports by throwing, and a short array both come out as
    // "internal". Only a wrong type or an oversized number is a "bad_request" that names the item.
    const Case cases[] = {
        {MarkerModel::PlaceTopic, Array({1, 1, 2, 1, 640, 480, 0, 0, 0, 0, 999, 60}), "internal"},
        {MarkerModel::PlaceTopic, Array({1, 1, 2, 1, 640, 480, 0, 0, 0, 0, 0}), "internal"},
        {MarkerModel::PlaceTopic, Array({1, 1, 2, 1, 640, 480, 0, 0, 0, 0, 0, "60"}),
         "bad_request: Expected an Integer, found a String."},
        {MarkerModel::PlaceTopic, Array({1, 1, 2, 1, 640, 480, 0, 0, 0, 0, 0, 2147483648LL}),
         "bad_request: The Integer 2147483648 does not fit 32 bits."},
        {MarkerModel::PlaceTopic, 7, "bad_request: Expected an Array, found an Integer."},
        {MarkerModel::ArrowTopic, Array({}), "internal"},
        {MarkerModel::ArrowTopic, Array({RubyNil::Value()}), "bad_request: Expected an Integer, found nil."},
    };
    for (const Case& c : cases) {
        const std::string outcome = test::UiTopicCalls::ErrorOf(calls.Call(c.topic, c.request));
        // Compares only the beginning, so an expected "internal" also matches when a message
        // follows it.
        EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << c.request;
    }
}

TEST_F(MarkerTopics, ArrowAnswersItsPictureAndRowsIgnoringFurtherItems) {
    const RubyRef reply = calls.Call(MarkerModel::ArrowTopic, Array({90, "more", 1}));
    ASSERT_EQ(test::UiTopicCalls::ErrorOf(reply), "ok");
    const RubyArray& value = reply->AsHash()["value"]->AsArray();
    ASSERT_EQ(value.Count(), 5u);
    // The arrow's picture does not depend on the angle: 23 by 23 pixels with the point in the
    // middle, 11 from each side.
    EXPECT_EQ(Array({value[0], value[1], value[2], value[3]}), Array({-11, -11, 23, 23}));
    const std::vector<MarkerRow> rows = MarkerModel::Arrow(90);
    ASSERT_EQ(value[4]->AsArray().Count(), rows.size());
    EXPECT_EQ(value[4]->AsArray()[0], Array({rows[0].X, rows[0].Y, rows[0].Width, rows[0].Fill}));
}

}  // namespace
}  // namespace qw
