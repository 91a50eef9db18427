/*
 * Drives the theme topics through a BridgeContext, with requests and replies in their dumped form.
 * The fixture registers the topics on a fresh context for each test, and Call turns a request into
 * bytes, makes the call and loads the reply. The main test sends a table of requests to one
 * context in order, then reads back what they left behind. A refusal the script can act on arrives
 * as text in an ok envelope, a malformed request as an error envelope, and plain success as no
 * bytes.
 */
#include "ui/theme/ThemeTopics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "support/RecordingLog.h"
#include "support/Values.h"

namespace qw {
namespace {

using test::Array;
using test::ErrorEnvelope;
using test::Hash;
using test::OkEnvelope;

// One call through the context as the scripts make it: no reply bytes give an empty handle.
class ThemeTopicsTest : public ::testing::Test {
protected:
    void SetUp() override { ThemeTopics::Register(context); }

    RubyRef Call(std::string_view topic, const RubyRef& request) {
        const std::vector<std::uint8_t> bytes = test::Dump(request);
        // The context writes the reply into this buffer and returns its length, so an answer has
        // to fit in 65536 bytes.
        std::vector<std::uint8_t> reply(1 << 16);
        const std::int32_t n =
            context.Call({reinterpret_cast<const std::uint8_t*>(topic.data()), topic.size()}, bytes, reply);
        EXPECT_GE(n, 0);
        return n == 0 ? RubyRef() : test::Load(reply, n);
    }

    BridgeContext context{1, std::make_shared<test::RecordingLog>(), 1024};
};

// Answers carry four parts even where the request gave three, hence the default alpha of 255.
RubyRef Color(int r, int g, int b, int a = 255) {
    return Array({r, g, b, a});
}

TEST_F(ThemeTopicsTest, RegistersTheSevenTopicsInOrder) {
    // batch heads the list without being one of the seven theme topics.
    EXPECT_EQ(context.Topics(), (std::vector<std::string>{
                                    "batch", "ui.theme.preset", "ui.theme.color", "ui.theme.names",
                                    "ui.theme.pick", "ui.theme.resolve", "ui.theme.look", "ui.theme.game"}));
}

TEST_F(ThemeTopicsTest, EachTopicAnswersItsMainPath) {
    struct Row {
        const char* label;
        const char* topic;
        RubyRef request;
        RubyRef answer;  // empty: no reply bytes
    };
    // The later rows look up this preset, so it has to be added first. It leaves out motion,
    // elevation and spacing, and gives rows one number too many, so that the resolve checks below
    // can show what becomes of each.
    const RubyRef base = Hash({{"name", "base"},
                               {"mod", "Looks"},
                               {"palette", Hash({{"primary", Array({200, 30, 30})}, {"text", "#e6e6e6"}})},
                               {"rows", Array({30, 22, 99})}});
    // The rows build on one another: glow must be added before a look can use it, and base before
    // night can be refused for lack of from:. In the filled look, lit is the fill moved 5% toward
    // white, so 200 gives 202.75 and then 203, and 30 gives 41.25 and then 41. Its text is white,
    // which has a contrast of 5.74 with that fill against 3.66 for black.
    const std::vector<Row> rows = {
        {"preset added", "ui.theme.preset", base, RubyRef()},
        {"preset refused", "ui.theme.preset", Hash({{"name", "night"}, {"mod", "Looks"}}),
         OkEnvelope("night needs from:, the preset it starts from, such as base.")},
        {"palette value no colour", "ui.theme.preset",
         Hash({{"name", "night"}, {"from", "base"}, {"mod", "Looks"}, {"palette", Hash({{"back", "red"}})}}),
         ErrorEnvelope("bad_request", "night gives back \"red\", which is no color.")},
        {"colour added", "ui.theme.color", Hash({{"name", "quest"}, {"value", "gold"}, {"mod", "Quests"}}),
         RubyRef()},
        {"effect added", "ui.theme.color",
         Hash(
             {{"name", "glow"}, {"moves", Array({"red", "#00ff00", Array({0, 0, 255})})}, {"mod", "Quests"}}),
         RubyRef()},
        {"stop refusal", "ui.theme.color", Hash({{"name", "sky"}, {"value", 5}}),
         OkEnvelope(
             "The color sky is given 5, which is no color; give \"#RRGGBB\", [r, g, b] or a color name.")},
        {"pick", "ui.theme.pick", "nope",
         OkEnvelope(Array({"base", "nope is no preset now, so the look is base."}))},
        {"pick nil", "ui.theme.pick", RubyNil::Value(), OkEnvelope(Array({"base", RubyNil::Value()}))},
        {"look filled", "ui.theme.look", Array({"base", "filled", RubyNil::Value()}),
         OkEnvelope(Hash({{"fill", Color(200, 30, 30)},
                          {"edge", RubyNil::Value()},
                          {"text", Color(255, 255, 255)},
                          {"lit", Color(203, 41, 41)},
                          {"focus", "title"}}))},
        {"look of an effect", "ui.theme.look", Array({"base", "filled", "glow"}),
         OkEnvelope(Hash({{"fill", "glow"},
                          {"edge", RubyNil::Value()},
                          {"text", Color(0, 0, 0)},
                          {"lit", Hash({{"name", "glow"}, {"lift", 5}})},
                          {"focus", "title"}}))},
        {"look of no preset", "ui.theme.look", Array({"nope", "filled", "red"}), RubyRef()},
        {"game refused", "ui.theme.game", Hash({{"tilte", Array({1, 2, 3})}}),
         OkEnvelope("The game's window gives tilte, which is no surface; did you mean title?")},
        {"game set", "ui.theme.game", Hash({{"title", "#010203"}}), RubyRef()},
        {"resolve nothing", "ui.theme.resolve", "nope", RubyRef()},
        {"resolve nil", "ui.theme.resolve", RubyNil::Value(),
         ErrorEnvelope("bad_request", "Expected a String, found nil.")},
    };
    for (const Row& row : rows) {
        const RubyRef answer = Call(row.topic, row.request);
        // An empty expected answer means that no reply bytes may come at all, which is not the
        // same as a reply holding nil.
        if (!row.answer) {
            EXPECT_FALSE(answer) << row.label << ": " << answer;
        } else {
            EXPECT_EQ(answer, row.answer) << row.label;
        }
    }

    // A look Array shorter than three is malformed, not refused.
    const RubyRef short_look = Call("ui.theme.look", Array({"base", "filled"}));
    // The next line reads through the handle, so an empty one has to end the test here.
    ASSERT_TRUE(short_look);
    EXPECT_EQ(short_look->AsHash()["error"], RubyRef("internal"));

    const RubyRef names = Call("ui.theme.names", RubyNil::Value());
    const RubyArray& lists = names->AsHash()["value"]->AsArray();
    // Both attempts to add night were turned down, and neither left a name behind.
    EXPECT_EQ(lists[0], Array({"base"}));
    // The refused color sky is missing from this count too.
    EXPECT_EQ(lists[1]->AsArray().Count(), 15u);  // twelve basic colours, quest, rainbow, glow

    const RubyRef resolved = Call("ui.theme.resolve", " BASE ");
    const RubyHash& value = resolved->AsHash()["value"]->AsHash();
    EXPECT_EQ(value["name"], RubyRef("base"));
    EXPECT_EQ(value["game"], RubyRef(false));
    // base gave no default color; the answer fills it with the text color, where e6 is 230.
    EXPECT_EQ(value["palette"], Hash({{"primary", Color(200, 30, 30)},
                                      {"text", Color(230, 230, 230)},
                                      {"default", Color(230, 230, 230)}}));
    // The third number given for rows, 99, is dropped.
    EXPECT_EQ(value["rows"], Array({30, 22}));
    // base said nothing of motion, elevation or spacing, so these three are the values a preset
    // has when it leaves them out.
    EXPECT_EQ(value["motion"], Array({12, 8}));
    EXPECT_EQ(value["elevation"], Array({}));
    EXPECT_EQ(value["spacing"], RubyRef(4));
    EXPECT_EQ(value["colors"]->AsHash().Count(),
              12u);  // quest names gold, which base leaves without a colour
}

}  // namespace
}  // namespace qw
