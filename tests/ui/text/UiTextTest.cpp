/*
 * Drives the text topics as scripts do: a request is written as Marshal bytes, called on a real
 * context, and the reply is read back. Layout answers and refusals are hashes with an ok flag,
 * while a successful ui.glyphs call sends no reply. State builds up within a test: measuring
 * unknown points records them, the next drain sends them out as ui.glyphs.wanted events, and a
 * later ui.glyphs call teaches their widths. Fonts are chosen by integer keys, and key 0 is a
 * cells font until a script defines it.
 */
#include "ui/text/UiText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyMarshal.h"
#include "support/RecordingLog.h"
#include "support/Values.h"
#include "ui/UiHost.h"

namespace qw {
namespace {

using test::Array;
using test::RecordingLog;

#define ESC "\x1b"

// Pairs are added in the order written, which matters where replies are compared as bytes.
RubyRef Hash(std::initializer_list<std::pair<RubyRef, RubyRef>> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Add(key, value);
    }
    return hash;
}

RubyRef Ok(const RubyRef& value) {
    return Hash({{"ok", true}, {"value", value}});
}
RubyRef Error(std::string_view code, std::string_view text) {
    return Hash({{"ok", false}, {"error", code}, {"text", text}});
}

// A real context with the ui host and the text topics on it, called with
// Marshal bytes as the scripts call it.
class UiTextTopics : public ::testing::Test {
protected:
    // The decoded reply of one call, or an empty handle for no reply.
    RubyRef Call(std::string_view topic, const RubyRef& request) {
        const std::vector<uint8_t> bytes = RubyMarshal::Write(request);
        const std::span<const uint8_t> name(reinterpret_cast<const uint8_t*>(topic.data()), topic.size());
        const int32_t n = context.Call(name, bytes, buffer);
        // The fatal ASSERT macros need a function returning void, so a negative length is reported
        // here and then handled as no reply.
        EXPECT_GE(n, 0);
        if (n <= 0) {
            return RubyRef();
        }
        // Only the first n bytes belong to this reply; calls and drains share the buffer, which
        // may hold older bytes after them.
        return RubyMarshal::Read(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    }
    // The events of one drain, as [topic, payload] pairs.
    RubyRef Drain(int64_t frame) {
        const int32_t n = context.Drain(frame, buffer);
        EXPECT_GE(n, 0);
        // Nothing to drain becomes an empty list, so that tests can compare it like a list of
        // events.
        if (n <= 0) {
            return Array({});
        }
        return RubyMarshal::Read(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    }
    // Points are compared as an ordered list, and the tests give them in rising order, whatever
    // order they were measured in.
    static RubyRef Wanted(int32_t key, std::initializer_list<RubyRef> points) {
        return Array({"ui.glyphs.wanted", Hash({{"key", key}, {"points", RubyArray::Of(points)}})});
    }

    // The order of these members matters: the host is given the context's address and the text the
    // host's, so each is built after what it is given and, as members are destroyed in reverse,
    // goes before it.
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    std::shared_ptr<UiText> text = UiText::Make(host.get());
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
};

TEST_F(UiTextTopics, RegistersItsTopicsInOrderAfterTheFrameStep) {
    // The first two names are there before the six text topics because the fixture makes the
    // context and the host first.
    const std::vector<std::string> topics{"batch",        "ui.tick",       "ui.glyphs",   "ui.text.cut",
                                          "ui.text.wrap", "ui.text.spans", "ui.text.log", "ui.text.runs"};
    EXPECT_EQ(context.Topics(), topics);
    EXPECT_THROW(UiText::Make(nullptr), std::invalid_argument);
}

// The answer is the bare value, which the test wraps in Ok; a refusal row holds the whole reply
// instead.
struct TopicCase {
    const char* name;
    const char* topic;
    RubyRef request;
    RubyRef answer;
};

class UiTextAnswers : public UiTextTopics, public ::testing::WithParamInterface<TopicCase> {};

TEST_P(UiTextAnswers, WithTheCellsFont) {
    const RubyRef answer = Call(GetParam().topic, GetParam().request);
    ASSERT_TRUE(answer);
    // Bytes, not only Ruby equality: key order and the UTF-8 marks count.
    EXPECT_EQ(RubyMarshal::Write(answer), RubyMarshal::Write(Ok(GetParam().answer))) << answer;
}

// Requests start with key 0, the cells font, so a width counts points, plus 24 for an icon: icon
// and a make 25. A log piece is an array of x, part index, text and width. Run hashes leave out
// what is not set: a plain run has no color key, and an icon run has neither text nor color. A nil
// width asks for no wrapping, and the widths element at the end of a request may be nil too.
INSTANTIATE_TEST_SUITE_P(
    Topics, UiTextAnswers,
    ::testing::Values(
        TopicCase{"wrap_at_5", "ui.text.wrap", Array({0, 5, "aaa bbb cc"}), Array({"aaa", "bbb", "cc"})},
        TopicCase{"wrap_at_7", "ui.text.wrap", Array({0, 7, "aaa bbb cc"}), Array({"aaa bbb", "cc"})},
        TopicCase{"wrap_keeps_empty_lines", "ui.text.wrap", Array({0, 9, "a\n\nb"}), Array({"a", "", "b"})},
        TopicCase{"wrap_of_nothing", "ui.text.wrap", Array({0, 9, ""}), Array({""})},
        TopicCase{"wrap_with_nil_widths", "ui.text.wrap", Array({0, 4, "abcdefghij", RubyNil::Value()}),
                  Array({"abcd", "efgh", "ij"})},
        TopicCase{"cut_fits_with_tail", "ui.text.cut", Array({0, 10, "hello", " (2)"}), RubyRef("hello (2)")},
        TopicCase{"cut_with_dots", "ui.text.cut", Array({0, 8, "hello world", ""}), RubyRef("hello...")},
        TopicCase{"cut_drops_the_blank", "ui.text.cut", Array({0, 6, "ab cdef", ""}), RubyRef("ab...")},
        TopicCase{"spans", "ui.text.spans", Array({0, 4, "ab cd"}), Array({Array({0, 3}), Array({3, 2})})},
        TopicCase{"spans_of_nothing", "ui.text.spans", Array({0, 4, ""}), Array({Array({0, 0})})},
        TopicCase{"spans_across_a_feed", "ui.text.spans", Array({0, 99, "a\nb"}), Array({Array({0, 3})})},
        TopicCase{"log_rows", "ui.text.log",
                  Array({0, 12, Array({Array({"Name: ", "hello there"}), Array({})})}),
                  Array({Array({Array({Array({0, 0, "Name: ", 6}), Array({6, 1, "hello ", 6})}),
                                Array({Array({0, 1, "there", 5})})}),
                         Array({Array({})})})},
        TopicCase{"runs_coloured", "ui.text.runs", Array({0, RubyNil::Value(), ESC "C[2]Hi " ESC "C[0]you"}),
                  Array({Hash({{"width", 6},
                               {"runs", Array({Hash({{"x", 0}, {"text", "Hi "}, {"color", 2}}),
                                               Hash({{"x", 3}, {"text", "you"}, {"color", 0}})})}})})},
        TopicCase{"runs_icon_and_name", "ui.text.runs",
                  Array({0, RubyNil::Value(), ESC "I[5]" ESC "c[Gold]a"}),
                  Array({Hash({{"width", 25},
                               {"runs", Array({Hash({{"x", 0}, {"icon", 5}}),
                                               Hash({{"x", 24}, {"text", "a"}, {"color", "gold"}})})}})})},
        TopicCase{"runs_plain_wrapped", "ui.text.runs", Array({0, 6, "aaa bbb"}),
                  Array({Hash({{"width", 3}, {"runs", Array({Hash({{"x", 0}, {"text", "aaa"}})})}}),
                         Hash({{"width", 3}, {"runs", Array({Hash({{"x", 0}, {"text", "bbb"}})})}})})}),
    [](const ::testing::TestParamInfo<TopicCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    const char* topic;
    RubyRef request;
    RubyRef answer;
};

class UiTextRefusals : public UiTextTopics, public ::testing::WithParamInterface<RefusalCase> {};

// The message is compared as well, since with several wrong elements it shows which one was read
// first.
TEST_P(UiTextRefusals, AnswerTheFailureOfWhatIsReadFirst) {
    EXPECT_EQ(Call(GetParam().topic, GetParam().request), GetParam().answer);
}

// In [0, "wide", 5] both width and text have the wrong type, and the complaint about a missing
// String shows that the text is read first. In [0, "wide", "text", 5] the width is reported ahead
// of the tail. 4294967296 is 2 to the power of 32, which would become 0 if cut to 32 bits, so it
// must be refused. Widths sent without a name do not define a font, so key 5 stays unknown.
INSTANTIATE_TEST_SUITE_P(
    Topics, UiTextRefusals,
    ::testing::Values(RefusalCase{"widths_for_an_undefined_font", "ui.glyphs",
                                  Hash({{"key", 5}, {"widths", Hash({{97, 3}})}}),
                                  Error("bad_request", "No font has the key 5.")},
                      RefusalCase{"unknown_font_key", "ui.text.wrap", Array({-7, 10, "a"}),
                                  Error("bad_request", "No font has the key -7.")},
                      RefusalCase{"glyphs_not_a_hash", "ui.glyphs", Array({0}),
                                  Error("bad_request", "Expected a Hash, found an Array.")},
                      RefusalCase{"glyphs_without_key", "ui.glyphs", Hash({}),
                                  Error("bad_request", "Expected an Integer, found nil.")},
                      RefusalCase{"bold_not_a_flag", "ui.glyphs",
                                  Hash({{"key", 3}, {"name", "F"}, {"size", 9}, {"bold", 1}}),
                                  Error("bad_request", "Expected true or false, found an Integer.")},
                      RefusalCase{"widths_not_a_hash", "ui.text.spans", Array({0, 4, "a", Array({})}),
                                  Error("bad_request", "Expected a Hash, found an Array.")},
                      RefusalCase{"width_past_32_bits", "ui.glyphs",
                                  Hash({{"key", 0}, {"widths", Hash({{97, 4294967296LL}})}}),
                                  Error("bad_request", "The Integer 4294967296 does not fit 32 bits.")},
                      RefusalCase{"request_not_an_array", "ui.text.cut", Hash({}),
                                  Error("bad_request", "Expected an Array, found a Hash.")},
                      RefusalCase{"text_read_before_width", "ui.text.wrap", Array({0, "wide", 5}),
                                  Error("bad_request", "Expected a String, found an Integer.")},
                      RefusalCase{"width_read_before_tail", "ui.text.cut", Array({0, "wide", "text", 5}),
                                  Error("bad_request", "Expected an Integer, found a String.")},
                      RefusalCase{"rows_not_strings", "ui.text.log", Array({0, 10, Array({Array({1})})}),
                                  Error("bad_request", "Expected a String, found an Integer.")},
                      RefusalCase{"runs_width_not_nil_or_integer", "ui.text.runs", Array({0, "x", "a"}),
                                  Error("bad_request", "Expected an Integer, found a String.")}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(UiTextTopics, ShortRequestIsAnInternalFailure) {
    // The request ends after the text, with no tail. A missing element is answered with internal,
    // where one of the wrong type gets bad_request.
    const RubyRef answer = Call("ui.text.cut", Array({0, 10, "text"}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->AsHash()["ok"], RubyRef(false));
    EXPECT_EQ(answer->AsHash()["error"], RubyRef("internal"));
}

TEST_F(UiTextTopics, UnknownGlyphsAreAskedOnceAtTheNextDrain) {
    EXPECT_FALSE(Call("ui.glyphs", Hash({{"key", 3}, {"name", "Serif"}, {"size", 12}, {"bold", false}})));
    const int64_t learned = text->WidthsLearned();
    // The counter goes up for the definition itself, though no widths came with it.
    EXPECT_EQ(learned, 1);

    // Measured as the size: "b a" wraps at 24 as "b" and "a" (12 + 12 + 12 > 24).
    EXPECT_EQ(Call("ui.text.wrap", Array({3, 24, "b a"})), Ok(Array({"b", "a"})));
    EXPECT_EQ(Call("ui.text.wrap", Array({3, 24, "ab"})), Ok(Array({"ab"})));
    // Both wraps feed one set, so a and b, measured in each, are asked for once.
    EXPECT_EQ(Drain(1), Array({Wanted(3, {32, 97, 98})}));
    // Asked once: nothing more until a point is measured again.
    EXPECT_EQ(Drain(2), Array({}));

    // There is no name here, so the widths are added to the font instead of defining it anew.
    EXPECT_FALSE(Call("ui.glyphs", Hash({{"key", 3}, {"widths", Hash({{97, 5}, {32, 2}, {98, 6}})}})));
    EXPECT_EQ(text->WidthsLearned(), learned + 3);
    // The taught widths make 6 + 2 + 5 = 13, an exact fit.
    EXPECT_EQ(Call("ui.text.wrap", Array({3, 13, "b a"})), Ok(Array({"b a"})));
    EXPECT_EQ(Drain(3), Array({}));

    // A point measured again before its width arrives is asked again.
    Call("ui.text.cut", Array({3, 100, "\xE6\xBC\xA2", ""}));
    // 46 is the dot, which a cut measures even when the text fits.
    EXPECT_EQ(Drain(4), Array({Wanted(3, {46, 0x6F22})}));
    Call("ui.text.spans", Array({3, 100, "\xE6\xBC\xA2"}));
    // Spans use no dots, so the dot is not asked for again although its width is still unknown.
    EXPECT_EQ(Drain(5), Array({Wanted(3, {0x6F22})}));
}

TEST_F(UiTextTopics, WidthsOfARequestAreLearnedBeforeItsWork) {
    Call("ui.glyphs", Hash({{"key", 1}, {"name", "Sans"}, {"size", 10}, {"bold", true}}));
    // 3 + 3 + 3 = 9 fits because the widths in the last element are learned first; at the size 10
    // not even a would fit.
    EXPECT_EQ(Call("ui.text.cut", Array({1, 9, "abc", "", Hash({{97, 3}, {98, 3}, {99, 3}})})), Ok("abc"));
    // Widths sent again replace the earlier ones: 1 + 1 = 2, not 6.
    EXPECT_EQ(Call("ui.text.runs", Array({1, RubyNil::Value(), "ab", Hash({{97, 1}, {98, 1}})})),
              Ok(Array({Hash({{"width", 2}, {"runs", Array({Hash({{"x", 0}, {"text", "ab"}})})}})})));
    // Learned widths stay even when the rest of the request is refused.
    const RubyRef refused = Call("ui.text.wrap", Array({1, "wide", "x", Hash({{120, 4}})}));
    EXPECT_EQ(refused, Error("bad_request", "Expected an Integer, found a String."));
    EXPECT_EQ(text->Font(1).Width('x'), 4);
    // Only the dots of the cut were measured without a width.
    EXPECT_EQ(Drain(1), Array({Wanted(1, {46})}));
}

TEST_F(UiTextTopics, FontsAreAskedForInTheOrderFirstDefined) {
    // The larger key is defined first and, further down, measured last, so neither key order nor
    // order of measuring gives the expected events.
    for (int32_t key : {9, 2}) {
        Call("ui.glyphs", Hash({{"key", key}, {"name", "F"}, {"size", 8}, {"bold", false}}));
    }
    // Defining 9 again replaces its widths but keeps its place before 2.
    Call("ui.glyphs", Hash({{"key", 9}, {"widths", Hash({{97, 1}})}}));
    Call("ui.glyphs", Hash({{"key", 9}, {"name", "G"}, {"size", 4}, {"bold", true}}));
    EXPECT_EQ(text->Font(9).Name(), "G");
    EXPECT_EQ(Call("ui.text.cut", Array({2, 99, "z", ""})), Ok("z"));
    EXPECT_EQ(Call("ui.text.cut", Array({9, 99, "a", ""})), Ok("a"));
    // 97 is wanted for font 9 although its width was taught above: the second definition discarded
    // it.
    EXPECT_EQ(Drain(1), Array({Wanted(9, {46, 97}), Wanted(2, {46, 122})}));
}

TEST_F(UiTextTopics, RefusedDefinitionLeavesTheOldFont) {
    Call("ui.glyphs",
         Hash({{"key", 4}, {"name", "Old"}, {"size", 8}, {"bold", false}, {"widths", Hash({{97, 2}})}}));
    const int64_t learned = text->WidthsLearned();
    // The whole definition has to be read before the old font is replaced. Name, learned width and
    // counter show below that the bad size changed nothing.
    EXPECT_EQ(Call("ui.glyphs", Hash({{"key", 4}, {"name", "New"}, {"size", "big"}, {"bold", false}})),
              Error("bad_request", "Expected an Integer, found a String."));
    EXPECT_EQ(text->Font(4).Name(), "Old");
    EXPECT_EQ(text->Font(4).Width('a'), 2);
    EXPECT_EQ(text->WidthsLearned(), learned);
}

TEST_F(UiTextTopics, DefiningKeyZeroEndsTheCellsFont) {
    EXPECT_EQ(Call("ui.text.wrap", Array({0, 3, "abcd"})), Ok(Array({"abc", "d"})));
    Call("ui.glyphs", Hash({{"key", 0}, {"name", "Mono"}, {"size", 2}, {"bold", false}}));
    // Letters are now 2 wide, so two of them make 4 and pass the width 3.
    EXPECT_EQ(Call("ui.text.wrap", Array({0, 3, "abcd"})), Ok(Array({"a", "b", "c", "d"})));
    // Key 0 now records missing points like another font. 32 is among them though the text has no
    // blank, since wrapping measures it regardless.
    EXPECT_EQ(Drain(1), Array({Wanted(0, {32, 97, 98, 99, 100})}));
}

// Widths are any 32-bit numbers the scripts send; sums past 32 bits reach
// the scripts as they are.
TEST_F(UiTextTopics, AContextHoldsAtMost4096Fonts) {
    auto define = [](int32_t key, int32_t size) {
        return Hash({{"key", key}, {"name", "f"}, {"size", size}, {"bold", false}});
    };
    // Key 0, the cells font, is the first of them.
    for (int32_t key = 1; key < 4096; ++key) {
        ASSERT_FALSE(Call("ui.glyphs", define(key, 2))) << key;
    }
    EXPECT_EQ(Call("ui.glyphs", define(4096, 2)), Error("bad_request", "A context holds at most 4096 fonts."));
    // The message shows that -1 is refused for the full table, not for being negative.
    EXPECT_EQ(Call("ui.glyphs", define(-1, 2)), Error("bad_request", "A context holds at most 4096 fonts."));
    EXPECT_EQ(text->Find(4096), nullptr);
    EXPECT_EQ(Call("ui.text.wrap", Array({4096, 10, "ab"})), Error("bad_request", "No font has the key 4096."));
    // A font defined again is no new font, and the others keep what they learned.
    EXPECT_FALSE(Call("ui.glyphs", define(7, 1)));
    EXPECT_EQ(Call("ui.text.wrap", Array({7, 1, "ab"})), Ok(Array({"a", "b"})));
    // At size 2 the text is 6 wide and so are the dots, both past 4, so the dots come back alone.
    EXPECT_EQ(Call("ui.text.cut", Array({4095, 4, "abc", ""})), Ok("..."));
}

TEST_F(UiTextTopics, HugeWidthsSumWithoutOverflow) {
    Call("ui.glyphs", Hash({{"key", 6},
                            {"name", "Huge"},
                            {"size", 1},
                            {"bold", false},
                            {"widths", Hash({{97, INT32_MAX}, {98, INT32_MIN}})}}));
    EXPECT_EQ(Call("ui.text.runs", Array({6, RubyNil::Value(), "aaa"})),
              Ok(Array({Hash(
                  {{"width", 3LL * INT32_MAX}, {"runs", Array({Hash({{"x", 0}, {"text", "aaa"}})})}})})));
    // Even x leaves the 32-bit range: bb is 2 * INT32_MIN wide and a starts there. The line's end
    // is still below the width, so both parts share one line.
    EXPECT_EQ(Call("ui.text.log", Array({6, INT32_MAX, Array({Array({"bb", "a"})})})),
              Ok(Array({Array({Array(
                  {Array({0, 0, "bb", 2LL * INT32_MIN}), Array({2LL * INT32_MIN, 1, "a", INT32_MAX})})})})));
    // The first a takes the whole width, so the blank, 1 wide by the font's size, and the second a
    // cannot join it.
    EXPECT_EQ(Call("ui.text.wrap", Array({6, INT32_MAX, "a a"})), Ok(Array({"a", "a"})));
}

}  // namespace
}  // namespace qw
