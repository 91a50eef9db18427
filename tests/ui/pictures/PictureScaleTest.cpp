/*
 * Checks how large a picture is drawn and how each of its sides is then scaled: copied, stretched
 * or given as a list of samples. The tests go from the parts to the whole: Fitted picks the size,
 * Side turns one axis into a way and its samples, Plan joins the two, and the topic puts a plan
 * into an array reply. Sizes of zero or less give no plan, while a side past the limit throws,
 * which the topic turns into a bad_request.
 */
#include "ui/pictures/PictureScale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/BridgeRequestException.h"
#include "ui/UiTopicCalls.h"

namespace qw {
namespace {

using test::Array;

std::vector<ScaleSample> Samples(std::initializer_list<ScaleSample> samples) {
    return samples;
}

// Puts a whole list into one string, so a failed comparison prints the samples as
// [from,toward,weight].
std::string Text(const std::vector<ScaleSample>& samples) {
    std::string text;
    for (const ScaleSample& s : samples) {
        text += '[';
        text += std::to_string(s.From);
        text += ',';
        text += std::to_string(s.Toward);
        text += ',';
        text += std::to_string(s.Weight);
        text += ']';
    }
    return text;
}

TEST(PictureScale, FittedSizes) {
    struct Case {
        int32_t width, height, roomWidth, roomHeight;
        PictureFit fit;
        int32_t drawnWidth, drawnHeight;
    };
    // Contain scales by the smaller of the two ratios and Cover by the larger: 300 x 200 in 100 x
    // 100 has 1/3 and 1/2, which gives 100 x 67 or 150 x 100. Fill takes the room as it is and
    // gives up the picture's shape.
    const Case cases[] = {
        {100, 50, 200, 200, PictureFit::Contain, 200, 100},
        {100, 50, 200, 200, PictureFit::Cover, 400, 200},
        {100, 50, 200, 200, PictureFit::Fill, 200, 200},
        {1000, 1, 10, 10, PictureFit::Contain, 10, 1},    // never below 1
        {2, 3, 3, 100, PictureFit::Contain, 3, 5},         // 4.5 rounds away from zero
        {300, 200, 100, 100, PictureFit::Contain, 100, 67},  // shrinking
        {300, 200, 100, 100, PictureFit::Cover, 150, 100},
        {1, 1, 16384, 16384, PictureFit::Fill, 16384, 16384},  // the largest side allowed
        {4, 2, 16384, 16384, PictureFit::Contain, 16384, 8192},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureScale::Fitted(c.width, c.height, c.roomWidth, c.roomHeight, c.fit),
                  std::make_pair(c.drawnWidth, c.drawnHeight))
            << c.width << "x" << c.height << " in " << c.roomWidth << "x" << c.roomHeight;
    }
}

TEST(PictureScale, SidesForEachSampling) {
    struct Case {
        int32_t from, to;
        PictureSampling sampling;
        ScaleWay way;
        std::vector<ScaleSample> samples;
    };
    // Smooth maps pixel centres: from 2 to 4, pixel 1 lies at 1.5 x 2 / 4 - 0.5 = 0.25, so 0 is
    // blended toward 1 with weight 0.25 x 255 = 63.75, rounded to 64. Positions outside the first
    // and last pixel are held at the edge with weight 0. Sharp takes the pixel under the centre:
    // from 3 to 2, 0.75 and 2.25 give 0 and 2. Equal sides are copied with either sampling, and a
    // smooth side that shrinks is stretched without samples.
    const Case cases[] = {
        {2, 4, PictureSampling::Smooth, ScaleWay::Samples, Samples({{0, 1, 0}, {0, 1, 64}, {0, 1, 191}, {1, 1, 0}})},
        {3, 5, PictureSampling::Smooth, ScaleWay::Samples,
         Samples({{0, 1, 0}, {0, 1, 102}, {1, 2, 0}, {1, 2, 153}, {2, 2, 0}})},
        {3, 2, PictureSampling::Sharp, ScaleWay::Samples, Samples({{0, 0, 0}, {2, 2, 0}})},
        {2, 4, PictureSampling::Sharp, ScaleWay::Samples, Samples({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}})},
        {1, 3, PictureSampling::Smooth, ScaleWay::Samples, Samples({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})},
        {7, 7, PictureSampling::Sharp, ScaleWay::Copy, {}},
        {7, 7, PictureSampling::Smooth, ScaleWay::Copy, {}},
        {9, 4, PictureSampling::Smooth, ScaleWay::Stretch, {}},
    };
    for (const Case& c : cases) {
        const SideScale side = PictureScale::Side(c.from, c.to, c.sampling);
        EXPECT_EQ(side.Way, c.way) << c.from << " to " << c.to;
        EXPECT_EQ(Text(side.Samples), Text(c.samples)) << c.from << " to " << c.to;
    }
}

TEST(PictureScale, PlanOfAPictureGrownIntoItsBox) {
    const auto plan = PictureScale::Plan(100, 50, 200, 200, PictureFit::Contain, PictureSampling::Sharp);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->Width, 200);
    EXPECT_EQ(plan->Height, 100);
    ASSERT_EQ(plan->Across.Samples.size(), 200u);
    EXPECT_EQ(Text({plan->Across.Samples.begin(), plan->Across.Samples.begin() + 6}),
              "[0,0,0][0,0,0][1,1,0][1,1,0][2,2,0][2,2,0]");
    // Drawn pixel 199 has its centre at 199.5 / 2 = 99.75, so the last sample stays on the last
    // source pixel, 99.
    EXPECT_EQ(plan->Across.Samples.back(), (ScaleSample{99, 99, 0}));
    EXPECT_EQ(plan->Down.Samples.size(), 100u);
    // Each of the four sizes is tried in turn while the others are 1; one bad size is enough for
    // an empty answer instead of an exception.
    for (int32_t size : {0, -1}) {
        EXPECT_FALSE(PictureScale::Plan(size, 1, 1, 1, PictureFit::Fill, PictureSampling::Sharp));
        EXPECT_FALSE(PictureScale::Plan(1, size, 1, 1, PictureFit::Fill, PictureSampling::Sharp));
        EXPECT_FALSE(PictureScale::Plan(1, 1, size, 1, PictureFit::Fill, PictureSampling::Sharp));
        EXPECT_FALSE(PictureScale::Plan(1, 1, 1, size, PictureFit::Fill, PictureSampling::Sharp));
    }
}

// A drawn side past 16384 pixels would list that many samples; extreme ratios would not even fit 32 bits.
TEST(PictureScale, DrawnSidesPastTheLimitAreRefusedBeforeAnySample) {
    struct Case {
        int32_t width, height, roomWidth, roomHeight;
        PictureFit fit;
    };
    // 16385 is the first side that is too long. The Cover cases multiply a side of 2147483647 by a
    // ratio just as large, about 2^62, so the limit has to be checked before the result is
    // narrowed to 32 bits. Contain is caught too: 1 x 1 becomes 20000 x 20000.
    const Case cases[] = {
        {1, 1, 16385, 1, PictureFit::Fill},
        {1, 1, 1, 100000000, PictureFit::Fill},
        {1, 2147483647, 2147483647, 1, PictureFit::Cover},
        {2147483647, 1, 1, 2147483647, PictureFit::Cover},
        {1, 1, 20000, 30000, PictureFit::Contain},
    };
    for (const Case& c : cases) {
        for (PictureSampling sampling : {PictureSampling::Sharp, PictureSampling::Smooth}) {
            try {
                PictureScale::Plan(c.width, c.height, c.roomWidth, c.roomHeight, c.fit, sampling);
                // Reached only if nothing was thrown; without it, a plan that was accepted would
                // pass unnoticed.
                ADD_FAILURE() << c.width << "x" << c.height << " was planned";
            } catch (const BridgeRequestException& e) {
                EXPECT_STREQ(e.what(), "The picture would be drawn larger than 16384 pixels on a side.");
            }
        }
    }
}

class PictureScaleTopic : public ::testing::Test {
protected:
    void SetUp() override { PictureScale::Register(calls.context); }
    RubyRef Call(const RubyRef& request) { return calls.Call(PictureScale::Topic, request); }
    test::UiTopicCalls calls;
};

TEST_F(PictureScaleTopic, AnswersTheDrawnSizeAndEachAxis) {
    // The reply holds the width, the height, then the axis across and the axis down. The axes are
    // judged separately: 3 to 3 is copied although 3 to 6 needs samples.
    EXPECT_EQ(Call(Array({3, 3, 3, 6, "fill", "smooth"})),
              test::OkEnvelope(Array({3, 6, Array({"copy", Array({})}),
                                         Array({"samples", Array({Array({0, 1, 0}), Array({0, 1, 64}),
                                                                  Array({0, 1, 191}), Array({1, 2, 64}),
                                                                  Array({1, 2, 191}), Array({2, 2, 0})})})})));
    EXPECT_EQ(Call(Array({6, 4, 3, 2, "contain", "smooth"})),
              test::OkEnvelope(Array({3, 2, Array({"stretch", Array({})}), Array({"stretch", Array({})})})));
}

TEST_F(PictureScaleTopic, WordsAreJudgedBeforeSizesAndSizesOfZeroAnswerNothing) {
    struct Case {
        RubyRef request;
        std::string outcome;
    };
    // The fit is judged first, then the sampling, then the sizes. So stretch with 7 reports only
    // the fit, and a wrong word is reported even where sizes of 0 would have answered nothing.
    const Case cases[] = {
        {Array({0, 1, 1, 1, "contain", "sharp"}), "no reply"},
        {Array({1, 1, 1, -5, "cover", "smooth"}), "no reply"},
        {Array({0, 0, 0, 0, "Contain", "sharp"}), "bad_request: No fit is named Contain."},
        {Array({0, 0, 0, 0, "contain", "Sharp"}), "bad_request: No sampling is named Sharp."},
        {Array({0, 0, 0, 0, "stretch", 7}), "bad_request: No fit is named stretch."},
        {Array({0, 0, 0, 0, "fill", 7}), "bad_request: Expected a String, found an Integer."},
        {Array({1, 1, 99999, 1, "fill", "sharp"}),
         "bad_request: The picture would be drawn larger than 16384 pixels on a side."},
        {Array({1, 1, 1, "1", "fill", "sharp"}), "bad_request: Expected an Integer, found a String."},
        {Array({4294967296LL, 1, 1, 1, "fill", "sharp"}), "bad_request: The Integer 4294967296 does not fit 32 bits."},
        {"contain", "bad_request: Expected an Array, found a String."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::UiTopicCalls::ErrorOf(Call(c.request)), c.outcome) << c.request;
    }
    // The sampling at index 5 is not there, and a short array is an internal error, not a
    // bad_request.
    EXPECT_EQ(test::UiTopicCalls::ErrorOf(Call(Array({1, 1, 1, 1, "fill"}))).substr(0, 9), "internal:");
}

}  // namespace
}  // namespace qw
