/*
 * Checks the text.match and text.find topics through the bridge, from marshalled request to
 * decoded answer. Every test gets a fresh context, registers the topics on it and then calls them.
 * The table covers good answers and refusals for wrong types, and a separate test covers requests
 * that are too short.
 */
#include "options/TextTopics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyMarshal.h"
#include "support/RecordingLog.h"
#include "support/Values.h"

namespace qw {
namespace {

using test::Array;
using test::RecordingLog;

// Builds the expected answer. The code is used only when ok is false, so rows that expect success
// pass an empty one; the last argument is then the value, and otherwise the text of the refusal.
RubyRef Envelope(bool ok, std::string_view code_or_empty, const RubyRef& value_or_text) {
    auto hash = RubyHash::Make();
    hash->Add("ok", ok);
    if (ok) {
        hash->Add("value", value_or_text);
    } else {
        hash->Add("error", code_or_empty);
        hash->Add("text", value_or_text);
    }
    return hash;
}

struct TopicCase {
    const char* name;
    const char* topic;
    RubyRef request;
    RubyRef answer;
};

class TextTopicsCall : public ::testing::TestWithParam<TopicCase> {
protected:
    // Marshals the request, calls the topic and decodes only the n bytes written to the reply
    // buffer.
    RubyRef Call(std::string_view topic, const RubyRef& request) {
        const std::vector<uint8_t> bytes = RubyMarshal::Write(request);
        std::vector<uint8_t> reply(1 << 16);
        const int32_t n =
            context.Call({reinterpret_cast<const uint8_t*>(topic.data()), topic.size()}, bytes, reply);
        EXPECT_GT(n, 0);
        return RubyMarshal::Read(std::span<const uint8_t>(reply.data(), static_cast<std::size_t>(n)));
    }

    BridgeContext context{1, std::make_shared<RecordingLog>(), 1024};
};

TEST_P(TextTopicsCall, AnswersThroughTheBridge) {
    // The fixture does not register the topics itself, so each test has to do so before its first
    // Call.
    TextTopics::Register(context);
    EXPECT_EQ(context.Topics(), (std::vector<std::string>{"batch", "text.match", "text.find"}));
    EXPECT_EQ(Call(GetParam().topic, GetParam().request), GetParam().answer);
}

// Shared by the rows for a normal and an empty query, so that only the query accounts for their
// different answers.
const RubyRef kSwords = Array({"Sword", "sword", "Swamp", "Longsword", "sw", "SW", "Bow"});

// Two rows fix the order of the checks for an empty query. Candidates that are not an array are
// still refused, but the items of an array are not looked at, so an integer and nil among them do
// no harm. A binary string holding UTF-8 bytes matches like text and comes back equal to an
// ordinary string. Places arrive as arrays of start and length: after an emoji of two units, "X"
// is found at 2.
INSTANTIATE_TEST_SUITE_P(
    Requests, TextTopicsCall,
    ::testing::Values(
        TopicCase{"match", "text.match", Array({"sw", kSwords}),
                  Envelope(true, "", Array({"Sword", "sword", "Swamp", "Longsword"}))},
        TopicCase{"match_empty_query", "text.match", Array({"", kSwords}), Envelope(true, "", Array({}))},
        TopicCase{"empty_query_never_reads_candidates", "text.match",
                  Array({"", Array({1, RubyNil::Value()})}), Envelope(true, "", Array({}))},
        TopicCase{"binary_candidate_of_utf8_bytes", "text.match",
                  Array({"\xC3\xA9", Array({RubyString::Binary("caf\xC3\x89")})}),
                  Envelope(true, "", Array({"caf\xC3\x89"}))},
        TopicCase{"candidate_not_a_string", "text.match", Array({"a", Array({"ab", 7})}),
                  Envelope(false, "bad_request", "Expected a String, found an Integer.")},
        TopicCase{"candidates_not_an_array", "text.match", Array({"", "ab"}),
                  Envelope(false, "bad_request", "Expected an Array, found a String.")},
        TopicCase{"match_not_an_array", "text.match", RubyRef("sw"),
                  Envelope(false, "bad_request", "Expected an Array, found a String.")},
        TopicCase{"find", "text.find", Array({"aaaa", "aa"}),
                  Envelope(true, "", Array({Array({0, 2}), Array({2, 2})}))},
        TopicCase{"find_ignores_case", "text.find", Array({"Hello hello", "HELLO"}),
                  Envelope(true, "", Array({Array({0, 5}), Array({6, 5})}))},
        TopicCase{"find_empty_query", "text.find", Array({"abc", ""}), Envelope(true, "", Array({}))},
        TopicCase{"find_counts_utf16_units", "text.find", Array({"\xF0\x9F\x98\x80x", "X"}),
                  Envelope(true, "", Array({Array({2, 1})}))},
        TopicCase{"find_query_not_a_string", "text.find", Array({"abc", RubyNil::Value()}),
                  Envelope(false, "bad_request", "Expected a String, found nil.")}),
    [](const ::testing::TestParamInfo<TopicCase>& info) { return std::string(info.param.name); });

// Runs once and without a parameter, so it must not use GetParam. The missing second item is
// reported as "internal" and not as "bad_request", which is kept for items of the wrong type.
TEST_F(TextTopicsCall, ShortRequestIsAnInternalFailure) {
    TextTopics::Register(context);
    for (const char* topic : {"text.match", "text.find"}) {
        const RubyRef answer = Call(topic, Array({"a"}));
        EXPECT_EQ(answer->AsHash()["error"], RubyRef("internal")) << topic;
    }
}

}  // namespace
}  // namespace qw
