/*
 * Checks the option and key topics as a caller of the bridge meets them. Each request is
 * marshalled to bytes, sent through BridgeContext::Call, and the reply bytes are read back and
 * compared with an expected hash. That hash holds either ok and value, or ok, error and text. The
 * fixture registers the topics before each test with a callback that supplies the current button
 * assignment.
 */
#include "options/OptionsTopics.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyMarshal.h"
#include "options/KeyNames.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

RubyRef Array(std::initializer_list<RubyRef> items) {
    return RubyArray::Of(items);
}

RubyRef Ok(const RubyRef& value) {
    auto hash = RubyHash::Make();
    hash->Add("ok", true);
    hash->Add("value", value);
    return hash;
}

RubyRef Error(std::string_view code, std::string_view text) {
    auto hash = RubyHash::Make();
    hash->Add("ok", false);
    hash->Add("error", code);
    hash->Add("text", text);
    return hash;
}

class OptionsTopicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback reads the pointer each time it runs, so a test can swap the assignment
        // after registering. It captures the fixture, which outlives the context it owns.
        OptionsTopics::Register(context, [this]() -> const ButtonAssignment& { return *assignment; });
    }

    // Sends one request the whole way through the bridge and reads back the answer.
    RubyRef Call(std::string_view topic, const RubyRef& request) {
        const std::vector<uint8_t> bytes = RubyMarshal::Write(request);
        // Room for 64 KiB, of which only the first n bytes are the reply.
        std::vector<uint8_t> reply(1 << 16);
        const int32_t n =
            context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, bytes, reply);
        EXPECT_GT(n, 0);
        return RubyMarshal::Read(std::span<const uint8_t>(reply.data(), static_cast<std::size_t>(n)));
    }

    BridgeContext context{1, std::make_shared<QuietLog>(), 1024};
    const ButtonAssignment* assignment = &ButtonAssignment::Default();
};

// The five topics of the name are those after "batch", which heads the list.
TEST_F(OptionsTopicsTest, RegistersTheFiveTopicsInOrder) {
    EXPECT_EQ(context.Topics(),
              (std::vector<std::string>{"batch", "options.groups", "keys.names", "keys.bindable",
                                        "keys.judge", "keys.leave_field"}));
}

// The same code gets "game" and then "bind" on one context, which would fail if the topic kept the
// assignment it saw first.
TEST_F(OptionsTopicsTest, JudgeAsksForTheAssignmentAtEachCall) {
    EXPECT_EQ(Call("keys.judge", 65), Ok("game"));
    std::array<uint8_t, ButtonAssignment::Length> bytes = ButtonAssignment::DefaultBytes();
    bytes[20] = 0;  // key A gives nothing
    const ButtonAssignment changed(bytes);
    // The local object has to live until the last Call of this test, since the callback hands out
    // a reference to it.
    assignment = &changed;
    EXPECT_EQ(Call("keys.judge", 65), Ok("bind"));
}

// A keys.leave_field request pairs the field's characters, or nil for a field that takes anything,
// with a list of codes. The answer holds just the codes that leave, in request order: of 96, 48,
// 65, 32 and 97, a digits field gives 65 and 32. In options.groups, Global comes first even though
// its line has the later index.
TEST_F(OptionsTopicsTest, AnswersAndRefusals) {
    struct Case {
        const char* topic;
        RubyRef request;
        RubyRef answer;
    };
    const Case cases[] = {
        {"keys.names", Array({0, 13, 16, 105}), Ok(Array({"None", "Enter", "Key 16", "Num 9"}))},
        {"keys.names", Array({}), Ok(Array({}))},
        {"keys.names", RubyRef(13), Error("bad_request", "Expected an Array, found an Integer.")},
        {"keys.names", Array({"A"}), Error("bad_request", "Expected an Integer, found a String.")},
        {"keys.judge", 27, Ok("keep")},
        {"keys.judge", "27", Error("bad_request", "Expected an Integer, found a String.")},
        {"keys.leave_field", Array({"0123456789", Array({96, 48, 65, 32, 97})}), Ok(Array({65, 32}))},
        {"keys.leave_field", Array({RubyNil::Value(), Array({32, 65, 96})}), Ok(Array({96}))},
        {"keys.leave_field", Array({7, Array({})}),
         Error("bad_request", "Expected a String, found an Integer.")},
        {"keys.leave_field", Array({"a", 5}), Error("bad_request", "Expected an Array, found an Integer.")},
        {"options.groups", Array({"[M] a", "b"}),
         Ok(Array({Array({"Global", Array({Array({1, "b"})})}), Array({"M", Array({Array({0, "a"})})})}))},
        {"options.groups", Array({"a", 1}), Error("bad_request", "Expected a String, found an Integer.")},
        {"options.groups", RubyRef("a"), Error("bad_request", "Expected an Array, found a String.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.topic, c.request), c.answer) << c.topic << " " << c.request;
    }
}

TEST_F(OptionsTopicsTest, BindableIgnoresItsRequestAndAShortLeaveFieldIsInternal) {
    const RubyRef bindable = Call("keys.bindable", RubyNil::Value());
    // An ASSERT, because a refusal carries no "value" for the next line to read.
    ASSERT_EQ(bindable->AsHash()["ok"], RubyRef(true));
    EXPECT_EQ(bindable->AsHash()["value"]->AsArray().Count(), KeyNames::Bindable().size());
    EXPECT_EQ(Call("keys.bindable", "anything"), bindable);
    // The array has the right type but lacks its second item, and this is answered as "internal"
    // where a wrong type gives "bad_request".
    const RubyRef short_request = Call("keys.leave_field", Array({"a"}));
    EXPECT_EQ(short_request->AsHash()["error"], RubyRef("internal"));
}

}  // namespace
}  // namespace qw
