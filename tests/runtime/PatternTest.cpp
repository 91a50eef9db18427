/*
 * Compiles small patterns and checks what they find, where they find it and how they fail. Most
 * tests build a Pattern, run it over a short subject and compare the truth value, the byte offsets
 * or the replaced text with values written out by hand. The Options passed at construction pick
 * the ECMAScript dialect, caseless matching or a time limit, so the same pattern text can give
 * different answers. Failures come as exceptions: one type for a pattern that does not compile,
 * another for a match that runs out of time.
 */
#include "runtime/Pattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qw {
namespace {

using namespace std::chrono_literals;

// IsMatch searches anywhere in the subject, so a row that means the whole text has to carry its
// own anchors. Without them, "x" after a digit is found inside "1x".
struct Case {
    std::string pattern;
    Pattern::Options options;
    std::string subject;
    bool matches;
};

TEST(PatternTest, ClassesAreUnicodeAwareExceptInTheEcmaScriptDialect) {
    const Pattern::Options plain;
    Pattern::Options caseless;
    caseless.ignore_case = true;
    Pattern::Options ecma;
    ecma.ecmascript = true;
    const std::vector<Case> cases = {
        {R"(\A\d+\z)", plain, "\xD9\xA3\xD9\xA4", true},  // Arabic-Indic digits
        {R"(\A\d+\z)", ecma, "\xD9\xA3\xD9\xA4", false},
        {R"(\A\w+\z)", plain, "Caf\xC3\xA9_1", true},
        {R"(\A\w+\z)", ecma, "Caf\xC3\xA9", false},
        {R"(\A\s\z)", plain, "\xC2\xA0", true},         // no-break space
        {R"(\A\s\z)", plain, "\xE3\x80\x80", true},     // ideographic space
        {R"(\A.\z)", plain, "\xF0\x9F\x98\x80", true},  // one character, four bytes
        {R"(\Aabc\z)", caseless, "ABC", true},
        {R"(\A\xe9\z)", caseless, "\xC3\x89", true},  // é against É
        {R"(\Aabc\z)", plain, "ABC", false},
        {R"(^\u0041$)", ecma, "A", true},
        {R"(^\u{1F600}$)", ecma, "\xF0\x9F\x98\x80", true},
        {R"(^[a-z]$)", ecma, "q", true},
        {R"(^(a)?\1b$)", ecma, "b", true},  // unset back-reference matches empty
        {R"(abc$)", plain, "abc\n", true},  // $ also before a final line feed
        {R"(abc\z)", plain, "abc\n", false},
        {R"((?<=\d)x)", plain, "1x", true},
        // JavaScript's white space, "." without line terminators, "$" only at the end, empty classes.
        {R"(^\s$)", ecma, "\xC2\xA0", true},
        {R"(^\s$)", ecma, "\xEF\xBB\xBF", true},  // the byte-order mark
        {R"(^\s$)", ecma, "\xE2\x80\x8B", false},  // zero-width space
        {R"(^[\s\d]+$)", ecma, "1\xE3\x80\x80" "2", true},
        {R"(^\S$)", ecma, "\xE2\x80\xA8", false},
        {R"(^\S\S$)", ecma, "a\\", true},
        {R"(^\\s$)", ecma, "\\s", true},  // an escaped backslash before "s"
        {R"(^[.]$)", ecma, "x", false},
        {R"(^.$)", ecma, "\xE2\x80\xA9", false},
        {R"(^.$)", ecma, "\xF0\x9F\x98\x80", true},
        {R"(abc$)", ecma, "abc\n", false},
        {R"(^[]$)", ecma, "", false},
        {R"(^[^]$)", ecma, "\n", true},
        {R"(^[^]a]$)", ecma, "xa]", true},
        {R"(^[]a]$)", ecma, "a]", false},
    };
    for (const auto& c : cases) {
        // Each row compiles its own Pattern, and EXPECT lets the later rows run after one has
        // failed.
        EXPECT_EQ(Pattern(c.pattern, c.options).IsMatch(c.subject), c.matches)
            << c.pattern << " on " << c.subject;
    }
}

TEST(PatternTest, GroupsGiveByteOffsetsAndUnsetGroups) {
    const Pattern day(R"(\AQuillwork (\d{4}-\d{2}-\d{2})\.log\z)");
    EXPECT_EQ(day.GroupCount(), 1u);
    auto m = day.Match("Quillwork 2024-03-09.log");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Group(1), "2024-03-09");
    // "Quillwork " is ten bytes long, so the date in group 1 starts at offset 10.
    EXPECT_EQ(m->Start(1), 10u);
    EXPECT_FALSE(day.IsMatch("Quillwork 2024-03-09.log.bak"));

    const Pattern optional("(a)|(b)");
    // Neither alternative fits at offset 0, so the search moves on to offset 1, where the second
    // group takes "b" and the first takes no part.
    auto b = optional.Match("xb");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Start(), 1u);
    EXPECT_FALSE(b->Success(1));
    // An unset group reads as empty text, just as a group that matched nothing would. Only Success
    // or the Unset start tells the two apart.
    EXPECT_EQ(b->Group(1), "");
    EXPECT_EQ(b->Start(1), PatternMatch::Unset);
    EXPECT_TRUE(b->Success(2));
    EXPECT_EQ(b->Group(2), "b");
}

TEST(PatternTest, MatchesNeverOverlapAndStepPastEmptyMatches) {
    auto starts = [](const std::vector<PatternMatch>& all) {
        std::vector<std::pair<std::size_t, std::size_t>> out;
        for (const auto& m : all) {
            // Offset and length together show both where a match lies and that an empty one has
            // length 0.
            out.emplace_back(m.Start(), m.Length());
        }
        return out;
    };
    // The search resumes where the last match ended: 0 to 2, then 2 to 4. The fifth letter is left
    // over because it cannot pair with one already used.
    EXPECT_EQ(starts(Pattern("aa").Matches("aaaaa")),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 2}}));
    // An empty pattern matches at every character boundary, multi-byte characters stepped whole.
    EXPECT_EQ(starts(Pattern("").Matches("a\xC3\xA9")),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 0}, {3, 0}}));
    // At 0 the pattern matches nothing before "a", so the search steps on by one character. It
    // then takes "xx" at 1 and ends with an empty match at 3, the end of the text.
    EXPECT_EQ(starts(Pattern("x*").Matches("axx")),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 2}, {3, 0}}));
    // The lazy group stops at the nearest closing stars. A greedy one would run from the first
    // pair to the last and give a single replacement.
    EXPECT_EQ(Pattern(R"(\*\*(.+?)\*\*)")
                  .Replace("a **b** c **d**",
                           [](const PatternMatch& m) { return "<" + std::string(m.Group(1)) + ">"; }),
              "a <b> c <d>");
    EXPECT_EQ(Pattern("z").Replace("abc", [](const PatternMatch&) { return "!"; }), "abc");
}

TEST(PatternTest, IllFormedSubjectDoesNotFail) {
    const Pattern word(R"(\w+)");
    // The literals are split because a hex escape takes in every hex digit that follows it, and
    // "a" to "d" are hex digits. The stray byte 0x80 ends the first word, so "ab" and "cd" are
    // separate matches.
    auto m = word.Match(
        "\xFF\xFE"
        "ab\x80"
        "cd");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Group(), "ab");
    EXPECT_EQ(word.Matches("\xFF\xFE"
                           "ab\x80"
                           "cd")
                  .size(),
              2u);
    EXPECT_FALSE(Pattern(R"(\A.\z)").IsMatch("\xC3"));
}

TEST(PatternTest, InvalidPatternThrowsWithTheEnginesReason) {
    // In order: an unclosed group, an unclosed class, a repeat whose bounds are reversed, and a
    // lone backslash.
    for (const std::string text : {"(", "[a-", "a{2,1}", "\\"}) {
        try {
            Pattern p(text);
            ADD_FAILURE() << text << " compiled";
        } catch (const PatternException& e) {
            // Only the fixed beginning of the message is compared, so the engine's own wording
            // after it may vary.
            EXPECT_NE(std::string(e.what()).find("The pattern " + text + " is not valid: "),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(PatternTest, RunawayMatchHitsItsLimitInsteadOfRunningOn) {
    // Forty letters can be shared out among the nested repeats in 2^39 ways, and the "!" makes
    // each of them fail. A backtracking search would therefore go on far beyond the limit.
    const std::string subject = std::string(40, 'a') + "!";
    Pattern::Options options;
    options.time_out = 50ms;
    const Pattern limited("^(a+)+$", options);
    EXPECT_THROW(limited.IsMatch(subject), PatternTimeoutException);
    // The same pattern on a short subject finishes well within the limit.
    EXPECT_TRUE(limited.IsMatch("aaaa"));
    // The same object is used again after its timeout, and a plain mismatch has to return false,
    // not throw.
    EXPECT_FALSE(limited.IsMatch("aaa!"));
}

TEST(PatternTest, OnePatternServesManyThreads) {
    const Pattern day(R"(\AQuillwork (\d{4}-\d{2}-\d{2})\.log\z)");
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        // The counter t is copied because the loop changes it while the threads run. The other
        // locals are shared by reference, which holds because the threads are joined before the
        // function returns.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // The month digit stays within 1 to 9: for t = 7 and i = 3 it is 1 + 10 % 9 = 2,
                // giving "2024-02-11". Neighbouring calls thus expect different dates, and a
                // result mixed up between threads shows.
                const std::string name = "Quillwork 2024-0" + std::to_string(1 + (t + i) % 9) + "-11.log";
                auto m = day.Match(name);
                if (m && m->Group(1) == name.substr(10, 10)) {
                    ++good;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(good.load(), 8 * 500);
}

// A subject of valid UTF-8 takes a faster compiled form of the same pattern: the dialect's rewrites
// (JavaScript's spaces for \s) hold there too, and a pattern whose rewrite compiles never fails on it.
TEST(PatternTest, TheEcmaScriptDialectHoldsForValidAndIllFormedSubjects) {
    Pattern::Options options;
    options.ecmascript = true;
    const Pattern spaces("a\\sb", options);
    // The second subject ends in 0xFF, which no valid UTF-8 holds. The other two are valid, one
    // with a no-break space and one with the byte-order mark.
    for (const std::string subject : {"a\xC2\xA0" "b", "a\xC2\xA0" "b\xFF", "a\xEF\xBB\xBF" "b"}) {
        EXPECT_EQ(spaces.Matches(subject).size(), 1u) << subject;
    }
    // Escaped backslashes, a bracket, line feeds and a control byte stand close around each \s
    // here. The pattern has to compile and then search without throwing.
    const Pattern odd("\\c\\\\\\[\\s\n\\s\\s\n\\\\\x01", options);
    EXPECT_TRUE(odd.Matches("x").empty());
}

}  // namespace
}  // namespace qw
