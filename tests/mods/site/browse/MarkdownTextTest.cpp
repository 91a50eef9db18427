/*
 * Turns short Markdown documents into plain lines and compares them with expected results, then
 * checks the building blocks one by one. Table rows go through Join and MarkdownText::Lines, while
 * Add and Flush are called directly on a list of lines. Randomized tests hold the shared patterns,
 * the tag removal and the code span handling against plain regular expressions, with fixed seeds
 * so that a failing text comes back on the next run. The last tests feed very long inputs and
 * check that the text survives.
 */
#include "mods/site/browse/MarkdownText.h"

#include "runtime/TextHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qw {
namespace {

using Lines = std::vector<std::string>;

// Puts a line break between the parts but none after the last, so {"a", ""} gives a document that
// ends in a line break and {""} gives an empty one. A part may carry its own \r, which is how
// CrLfAndLoneCr builds its line ends.
std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : "\n") + parts[i];
    }
    return text;
}

// One document with its expected lines. The two limits stand last so that a row can leave them
// out. GoogleTest makes the name part of the test's name, so it must be unique within its suite
// and use just letters, digits and underscores.
struct LinesCase {
    const char* name;
    std::vector<std::string> input;
    Lines expected;
    std::size_t max_lines = 40;
    // Counted in UTF-16 code units, not in bytes or characters. In CutBeforeSurrogatePair, "ab"
    // and an emoji make four units before "cd"; a limit of 3 would fall inside the emoji's pair,
    // so only "ab" remains.
    std::size_t max_length = 400;
};

class MarkdownLines : public testing::TestWithParam<LinesCase> {};

TEST_P(MarkdownLines, GiveThePlainLines) {
    const LinesCase& c = GetParam();
    // Comparing the whole list also catches an extra, missing or reordered line.
    EXPECT_EQ(MarkdownText::Lines(Join(c.input), c.max_lines, c.max_length), c.expected);
}

// The line limit counts lines given out, not lines read: in CutToLineCount, "a" and "b" join into
// one line, "c" is the second, and "d" is dropped at the limit of 2. Some literals are split, as
// in "\x80" "cd", because a hex escape would otherwise take the letters c and d as further digits.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, MarkdownLines,
    testing::Values(
        LinesCase{"ParagraphLinesJoin", {"Hello", "world"}, {"Hello world"}},
        LinesCase{"BlankLineEndsParagraph", {"Hello", "", "world"}, {"Hello", "world"}},
        LinesCase{"HeadingWithClosingHashes", {"## Big title ##", "text"}, {"Big title", "text"}},
        LinesCase{"SetextUnderline", {"Setext title", "=====", "Next"}, {"Setext title", "Next"}},
        LinesCase{"ListItems",
                  {"1. first", "2) second", "   more of second", "", "+ third"},
                  {"- first", "- second more of second", "- third"}},
        LinesCase{"NestedQuotes", {"> quoted", "> > nested **bold**"}, {"quoted nested bold"}},
        LinesCase{"FencedCode", {"```ruby", "  x = 1  ", "", "  y  =  2", "```", "after"},
                  {"x = 1", "y  =  2", "after"}},
        LinesCase{"UnclosedFence", {"unclosed", "~~~", "code *a*", "  more"}, {"unclosed", "code *a*", "more"}},
        LinesCase{"ImagesLinksAddressesTags",
                  {"A ![img](a.png) and [link](page.html) and <http:page> and <b>bold</b> <!-- c -->"},
                  {"A and link and http:page and bold"}},
        LinesCase{"Emphasis",
                  {"snake_case_name and _em_ and __strong__ and *e* and **s** and \\*lit\\*"},
                  {"snake_case_name and em and strong and e and s and *lit*"}},
        LinesCase{"CodeSpans", {"`  code  *x*  ` and ``a ` b``"}, {"code *x* and a ` b"}},
        LinesCase{"AngleBracketsThatAreNoTag", {"a <b> c < d > e"}, {"a c < d > e"}},
        LinesCase{"RuleAlone", {"* * *"}, {}},
        LinesCase{"RuleAfterItem", {"- item", "---"}, {"- item"}},
        LinesCase{"IndentedCodeIsParagraph", {"    indented code", "\tmore"}, {"indented code more"}},
        LinesCase{"CutToLength", {"abcdefghij"}, {"abcd"}, 40, 4},
        LinesCase{"CutBeforeSurrogatePair", {"ab\xF0\x9F\x98\x80" "cd"}, {"ab"}, 40, 3},
        LinesCase{"CutToLineCount", {"a", "b", "", "c", "", "d"}, {"a b", "c"}, 2, 400}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

// Many rows sit just beside a rule's border: six hashes can open a heading but seven are text, and
// a tenth digit stops a number from opening a list item. A lone "#" is kept as text, while "# " is
// a heading with nothing in it and so gives no line. In LinkTextWithBracket the link starts at the
// first bracket, so its text is "a [b" with the inner bracket kept.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, MarkdownLines,
    testing::Values(
        LinesCase{"Empty", {""}, {}}, LinesCase{"BlankLinesOnly", {"", "  ", "\t", ""}, {}},
        LinesCase{"HashAloneIsText", {"#"}, {"#"}}, LinesCase{"HashAndBlankIsNoLine", {"# "}, {}},
        LinesCase{"Hashtag", {"#hashtag"}, {"#hashtag"}},
        LinesCase{"HashInsideHeading", {"# Issue #12 fixed"}, {"Issue #12 fixed"}},
        LinesCase{"HashAfterTitle", {"# Title#"}, {"Title#"}},
        LinesCase{"SevenHashesAreText", {"####### deep"}, {"####### deep"}},
        LinesCase{"HeadingTextWithLongBlankRuns",
                  {"#  a          b    ##   c   ###   "}, {"a b ## c"}},
        LinesCase{"TenDigitNumberIsText", {"1234567890. x"}, {"1234567890. x"}},
        LinesCase{"ArabicIndicNumberIsItem", {"\xD9\xA3. x"}, {"- x"}},
        // Not a fence, so the backquotes are text: the first closes on the third with the second inside.
        LinesCase{"FenceIndentedFourIsText", {"    ```", "x"}, {"` x"}},
        LinesCase{"FenceInQuoteIsText", {"> ```", "x"}, {"` x"}},
        LinesCase{"ImageAloneGivesNoLine", {"![alt](pic.png)"}, {}},
        LinesCase{"TagsAloneGiveNoLine", {"<div><br/></div>"}, {}},
        LinesCase{"CodeBlockDropsBlankLinesAndIndent", {"```", "", "    a   b", "   ", "```"}, {"a   b"}},
        LinesCase{"AutoLinkAnyCase", {"<HTTPS:page> <MailTo:x@y>"}, {"HTTPS:page MailTo:x@y"}},
        LinesCase{"FtpIsATag", {"go <ftp:page> now"}, {"go now"}},
        LinesCase{"EmphasisAcrossLines", {"a *b", "c* d"}, {"a b c d"}},
        LinesCase{"CrLfAndLoneCr", {"a\r", "b\rc"}, {"a b c"}},
        // U+0085 and U+3000 are white space; U+180E (a format character) is not.
        LinesCase{"UnicodeWhiteSpace", {"#\xC2\x85title\xE3\x80\x80\xE3\x80\x80x"}, {"title x"}},
        LinesCase{"MongolianVowelSeparatorIsNoSpace", {"#\xE1\xA0\x8Ex"}, {"#\xE1\xA0\x8Ex"}},
        // Letters and non-spacing marks are word characters; other numbers such as "²" are not.
        LinesCase{"WordCharacters",
                  {"\xC3\xA9_x_ e\xCC\x81_y_ \xC2\xB2_z_ \xC2\xB2__w__"},
                  {"\xC3\xA9_x_ e\xCC\x81_y_ \xC2\xB2z \xC2\xB2w"}},
        LinesCase{"EscapedMarksBlockEmphasis", {"\\**not strong** \\_x_"}, {"**not strong** _x_"}},
        LinesCase{"LinkTextWithBracket", {"[a [b](c) d"}, {"a [b d"}},
        LinesCase{"CommentWithoutEndLeavesLaterTags", {"<!-- x <b>y</b> z"}, {"<!-- x y z"}},
        LinesCase{"CommentThenTagsAfterTheLastEnd", {"<!-- a --> b <!-- c --> <i>d</i> <!-- e"},
                  {"b d <!-- e"}},
        LinesCase{"IllFormedUtf8BecomesReplacement", {"a\xFF" "b"}, {"a\xEF\xBF\xBD" "b"}},
        LinesCase{"ZeroLines", {"a"}, {}, 0, 400}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(MarkdownText, AddCutsAndDropsEmptyLines) {
    Lines lines;
    // Empty text adds no line, so the four calls here leave three lines.
    MarkdownText::Add(lines, "", 5);
    MarkdownText::Add(lines, "abcdef", 5);
    MarkdownText::Add(lines, "\xC3\xA9\xC3\xA9\xC3\xA9", 2);  // two code units, four bytes
    MarkdownText::Add(lines, "x\xF0\x9F\x98\x80", 2);         // a pair never splits
    // The last text is three code units, x and a pair. A cut at 2 would split the pair, so it
    // moves back to 1 and leaves "x".
    EXPECT_EQ(lines, (Lines{"abcde", "\xC3\xA9\xC3\xA9", "x"}));
}

// Flush turns the collected block into one line, taking out the marks, trimming the ends and
// shrinking inner blanks to one. It then clears the caller's string, so the next block starts from
// nothing.
TEST(MarkdownText, FlushEmptiesTheBlock) {
    Lines lines;
    std::string block = "  **a**   b ";
    MarkdownText::Flush(lines, block, 400);
    std::string empty;
    // Flushing an empty block must add nothing, which is why one line is expected after two calls.
    MarkdownText::Flush(lines, empty, 400);
    EXPECT_EQ(lines, Lines{"a b"});
    EXPECT_TRUE(block.empty());
}

// White space is defined twice, once as a pattern and once as a function on code points. The two
// must change together, or a character could count as a blank in one step and as text in another.
TEST(MarkdownText, WhiteSpaceIsTheSameEverywhere) {
    for (char32_t c = 1; c < 0x10000; ++c) {
        // Surrogates are not characters of their own and have no well-formed UTF-8, so there is no
        // text to test for them.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        std::string text;
        TextHelpers::AppendUtf8(text, c);
        // Stops at the first difference and prints the code point in hex, since many of these
        // characters can't be seen in a message.
        ASSERT_EQ(MarkdownText::Spaces().IsMatch(text), TextHelpers::IsWhiteSpace(c)) << std::hex << static_cast<unsigned>(c);
    }
}

// Callers read groups by number, as the code span test below does with Group(2). A bracket added
// to a pattern without ?: would shift those numbers. The whole match is not counted, so a pattern
// without capturing brackets has 0.
TEST(MarkdownText, PatternsHaveTheirGroups) {
    struct Case {
        const Pattern& pattern;
        std::size_t groups;
    };
    for (const Case& c : {Case{MarkdownText::Fence(), 1}, Case{MarkdownText::Quote(), 1},
                          Case{MarkdownText::Rule(), 2}, Case{MarkdownText::Heading(), 2},
                          Case{MarkdownText::ListItem(), 1}, Case{MarkdownText::CodeSpan(), 2},
                          Case{MarkdownText::Image(), 0}, Case{MarkdownText::Link(), 1},
                          Case{MarkdownText::AutoLink(), 1}, Case{MarkdownText::Tag(), 1},
                          Case{MarkdownText::StrongStars(), 1}, Case{MarkdownText::StrongUnderscores(), 1},
                          Case{MarkdownText::Stars(), 1}, Case{MarkdownText::Underscores(), 1},
                          Case{MarkdownText::Escape(), 1}, Case{MarkdownText::Spaces(), 0}}) {
        EXPECT_EQ(c.pattern.GroupCount(), c.groups) << c.pattern.Text();
    }
}

// The shared patterns are written so that no failed attempt repeats from a later start. These tests
// hold them against the plain forms they stand for, on every short text of a few telling characters.
const std::string kSpace = R"([\t-\r\x{85}\p{Z}])";
// Matches one character that is not white space. It stands inside lookarounds below, where it
// tests the neighbour of a mark without consuming it.
const std::string kNoSpace = R"([^\t-\r\x{85}\p{Z}])";
// The bare members without square brackets, for use inside a larger class: "[^>" + kSpaceIn + "]"
// excludes > and white space together.
const std::string kSpaceIn = R"(\t-\r\x{85}\p{Z})";
const std::string kWordIn = R"(\p{L}\p{Mn}\p{Nd}\p{Pc})";

// Makes random texts of 0 to longest characters, so the empty text can occur too. Repeating a
// character in the alphabet makes it more frequent: in "``ab" half of the picks are backquotes.
std::vector<std::string> Texts(std::string_view alphabet, std::size_t count, std::size_t longest,
                               unsigned seed) {
    // The standard fixes the number sequence of mt19937 for a given seed, and plain remainders add
    // nothing that depends on the library, so the same arguments give the same texts.
    std::mt19937 random(seed);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        const std::size_t length = random() % (longest + 1);
        for (std::size_t j = 0; j < length; ++j) {
            text += alphabet[random() % alphabet.size()];
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

// Writes the matches as one string, so that two patterns can be compared in a single check with a
// readable message. A match with the spans 0 to 6 and 1 to 2 becomes "0,6;1,2;|". Group spans are
// included because two patterns may agree on the match and still capture different text.
std::string Spans(const Pattern& pattern, const std::string& text) {
    std::string spans;
    for (const PatternMatch& match : pattern.Matches(text)) {
        for (std::size_t i = 0; i < match.Size(); ++i) {
            spans += std::to_string(match.Start(i)) + "," + std::to_string(match.End(i)) + ";";
        }
        spans += "|";
    }
    return spans;
}

// Pairs a shared pattern with the source of its plain form. The alphabet holds the characters that
// the pattern reacts to, so that short random texts hit it often.
struct Equivalence {
    const char* name;
    const Pattern& shared;
    std::string plain;
    std::string alphabet;
};

// The raw strings are cut wherever a class is inserted, and their outer brackets belong to C++. So
// R"()(.+?)(?<=)" adds )(.+?)(?<= to the pattern: it closes the lookahead begun in the piece
// before and opens a lookbehind that the next piece closes.
TEST(MarkdownText, SharedPatternsMatchAsTheirPlainForms) {
    const std::vector<Equivalence> cases = {
        {"Heading", MarkdownText::Heading(),
         "^" + kSpace + "{0,3}#{1,6}" + kSpace + "+(.*?)(" + kSpace + "+#+)?" + kSpace + "*$", "# \ta#"},
        {"Image", MarkdownText::Image(), R"(!\[[^\]]*\]\([^)]*\))", "![]()a"},
        {"Link", MarkdownText::Link(), R"(\[([^\]]*)\]\([^)]*\))", "[]()a"},
        {"AutoLink", MarkdownText::AutoLink(), "<((?:[Hh][Tt][Tt][Pp][Ss]?|[Mm][Aa][Ii][Ll][Tt][Oo]):[^>" +
                                                   kSpaceIn + "]+)>",
         "<>http: "},
        {"StrongStars", MarkdownText::StrongStars(),
         R"((?<!\\)\*\*(?=)" + kNoSpace + R"()(.+?)(?<=)" + kNoSpace + R"()\*\*)", "** a\\"},
        {"StrongUnderscores", MarkdownText::StrongUnderscores(),
         R"((?<![\\)" + kWordIn + R"(])__(?=)" + kNoSpace + R"()(.+?)(?<=)" + kNoSpace + R"()__(?![)" +
             kWordIn + "])",
         "__ a\\."},
        {"Stars", MarkdownText::Stars(),
         R"((?<![\\*])\*(?=[^)" + kSpaceIn + R"(*])(.+?)(?<=[^)" + kSpaceIn + R"(\\*])\*(?!\*))", "** a\\"},
        {"Underscores", MarkdownText::Underscores(),
         R"((?<![\\)" + kWordIn + R"(])_(?=)" + kNoSpace + R"()(.+?)(?<=)" + kNoSpace + R"()_(?![)" + kWordIn +
             "])",
         "__ a\\."},
    };
    for (const Equivalence& c : cases) {
        // Compiled once for each case, outside the loop over 30000 texts.
        const Pattern plain(c.plain);
        for (const std::string& text : Texts(c.alphabet, 30000, 12, 7)) {
            ASSERT_EQ(Spans(c.shared, text), Spans(plain, text)) << c.name << " on '" << text << "'";
        }
    }
}

// The alphabet has no colon, star, bracket or backquote, so no address, emphasis, link or code
// span can arise and tag removal is the only step that can change the text.
TEST(MarkdownText, TagsAndCommentsGoAsThePlainTagPatternTakesThem) {
    // A comment needs two dashes at each end, so <!----> is the shortest one and <!--> stays text.
    // A tag needs a letter directly after < or </, which keeps "< a" as text.
    const Pattern plain(R"(<(/?[A-Za-z][^>]*|!--.*?--)>)");
    for (const std::string& text : Texts("<!-->a/ ", 30000, 14, 11)) {
        const std::string expected = plain.Replace(text, [](const PatternMatch&) { return std::string(); });
        ASSERT_EQ(MarkdownText::Unmarked(text), expected) << "on '" << text << "'";
    }
}

// Builds the expected text by hand: what lies between matches is copied and each match is replaced
// by its group 2. For `a`b the match ends at 3, so "a" and then the rest, "b", give "ab". The
// alphabet has no blanks, so the trimming and joining of white space can't blur the comparison.
TEST(MarkdownText, CodeSpansGoAsTheCodeSpanPatternTakesThem) {
    const Pattern& pattern = MarkdownText::CodeSpan();
    for (const std::string& text : Texts("``ab", 30000, 14, 13)) {
        std::string expected;
        std::size_t copied = 0;
        for (const PatternMatch& match : pattern.Matches(text)) {
            expected += text.substr(copied, match.Start() - copied);
            expected += match.Group(2);
            copied = match.End();
        }
        // Adds what follows the last match, or the whole text if there was none.
        expected += text.substr(copied);
        ASSERT_EQ(MarkdownText::Plain(text), expected) << "on '" << text << "'";
    }
}

// Hostile shapes: each must end quickly (the benchmarks measure how quickly) with a sound result.
TEST(MarkdownText, HostileShapesKeepTheirText) {
    std::string stars;
    std::string unders;
    for (int i = 0; i < 200000; ++i) {
        // Each star can open emphasis but none can close it, because a closing star must not
        // follow a blank. The marks therefore stay, and a limit of 8 keeps exactly "*a *a *a".
        stars += "*a ";
        unders += "_a ";
    }
    EXPECT_EQ(MarkdownText::Lines(stars, 40, 8), Lines{"*a *a *a"});
    EXPECT_EQ(MarkdownText::Lines(unders, 40, 8), Lines{"_a _a _a"});
    EXPECT_EQ(MarkdownText::Lines(std::string(500000, '[') + "](x", 40, 3), Lines{"[[["});
    std::string tags;
    for (int i = 0; i < 250000; ++i) {
        tags += "<a";
    }
    EXPECT_EQ(MarkdownText::Lines(tags, 40, 4), Lines{"<a<a"});
    // A tag may contain further < characters, so the first "<a" runs on to the single > at the end
    // and takes everything with it. Nothing is left to make a line.
    EXPECT_EQ(MarkdownText::Lines(tags + " >", 40, 4), Lines{});  // one long tag
    std::string headings;
    for (int i = 0; i < 100; ++i) {
        // The x after the last hash means it is no closing hash, so it stays in the title, and the
        // long blank runs shrink to one blank each.
        headings += "# a" + std::string(20000, ' ') + "b" + std::string(20000, ' ') + "#x\n";
    }
    const Lines lines = MarkdownText::Lines(headings, 40, 400);
    // Must be an ASSERT, since the next check reads lines[0]. The 100 headings are cut to the
    // limit of 40 lines.
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "a b #x");
}

TEST(MarkdownText, AfterRepeatedGiveUpsTheRestReadsPlainly) {
    // A quote of this many markers passes the depth limit, so the rule gives up on each such line.
    const std::string deep(40000, '>');
    const Lines lines =
        MarkdownText::Lines("**a**\n\n" + deep + "\n\n" + deep + "\n\n" + deep + "\n\n# **b**  c", 40, 4);
    // The first line was converted before any give-up, so its stars are gone. After the three deep
    // lines, the heading keeps both its hash and its stars: "# **b**  c" cut to 4 is "# **".
    EXPECT_EQ(lines, (Lines{"a", ">>>>", ">>>>", ">>>>", "# **"}));
}

}  // namespace
}  // namespace qw
