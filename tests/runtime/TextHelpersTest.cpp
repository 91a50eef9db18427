#include "runtime/TextHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qw {
namespace {

// U+1F600 (four bytes in UTF-8, a surrogate pair in UTF-16) and U+FFFD in UTF-8.
const std::string kFace = "\xF0\x9F\x98\x80";
const std::string kFffd = "\xEF\xBF\xBD";

struct Repair {
    std::string name;
    std::string input;
    std::string expected;
};

TEST(TextHelpersTest, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
    const std::vector<Repair> cases = {
        {"well formed stays", "a\xC3\xA9" + kFace, "a\xC3\xA9" + kFace},
        {"lone continuation", "a\x80z", "a" + kFffd + "z"},
        {"truncated three-byte at end", "a\xE2\x82", "a" + kFffd},
        {"truncated sequence then ascii", "\xE2\x82z", kFffd + "z"},
        {"overlong two-byte", "\xC0\xAF", kFffd + kFffd},
        {"overlong three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"encoded surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"lead bytes F5..FF", "\xF5\xFF", kFffd + kFffd},
        {"four-byte cut short", "\xF0\x9F\x98z", kFffd + "z"},
        {"literal U+FFFD stays", kFffd, kFffd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextHelpers::ToValidUtf8(c.input), c.expected) << c.name;
        EXPECT_EQ(TextHelpers::IsValidUtf8(c.input), c.input == c.expected) << c.name;
        EXPECT_EQ(TextHelpers::Utf16ToUtf8(TextHelpers::Utf8ToUtf16(c.input)), c.expected) << c.name;
    }
}

TEST(TextHelpersTest, Utf16ConversionPairsAndLoneSurrogates) {
    EXPECT_EQ(TextHelpers::Utf8ToUtf16("A\xC3\xA9" + kFace), std::u16string(u"A\u00E9\U0001F600"));
    EXPECT_EQ(TextHelpers::Utf16ToUtf8(u"A\u00E9\U0001F600"), "A\xC3\xA9" + kFace);
    // Unpaired surrogates anywhere become U+FFFD; a reversed pair is two unpaired ones.
    const std::u16string lone_lead = {u'a', char16_t(0xD83D), u'b'};
    const std::u16string lone_trail_at_end = {u'a', char16_t(0xDE00)};
    const std::u16string reversed = {char16_t(0xDE00), char16_t(0xD83D)};
    EXPECT_EQ(TextHelpers::Utf16ToUtf8(lone_lead), "a" + kFffd + "b");
    EXPECT_EQ(TextHelpers::Utf16ToUtf8(lone_trail_at_end), "a" + kFffd);
    EXPECT_EQ(TextHelpers::Utf16ToUtf8(reversed), kFffd + kFffd);
}

TEST(TextHelpersTest, LengthAndCutCountUtf16UnitsWithoutSplittingPairs) {
    const std::string text = "ab" + kFace + "\xC3\xA9";  // units: a b hi lo é = 5
    EXPECT_EQ(TextHelpers::Utf16Length(text), 5u);
    EXPECT_EQ(TextHelpers::Utf16Length(""), 0u);
    EXPECT_EQ(TextHelpers::Utf16Length("\xE2\x82"), 1u);  // one replacement
    struct Cut {
        std::size_t units;
        std::string expected;
    };
    const std::vector<Cut> cuts = {
        {0, ""}, {1, "a"}, {2, "ab"}, {3, "ab"}, {4, "ab" + kFace}, {5, text}, {99, text},
    };
    for (const auto& c : cuts) {
        EXPECT_EQ(TextHelpers::CutUtf16(text, c.units), c.expected) << c.units;
    }
}

struct Order {
    std::string a;
    std::string b;
    int ordinal;
    int ignore_case;
};

int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(TextHelpersTest, OrdinalComparisonFollowsUtf16CodeUnits) {
    const std::vector<Order> cases = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {"", "", 0, 0},
        {"", "a", -1, -1},
        {"Apple", "apple", -1, 0},
        {"B", "a", -1, 1},
        // U+FF21 (fullwidth A) comes after U+1F600 in UTF-16 units, though before it in UTF-8 bytes.
        {"\xEF\xBC\xA1", kFace, 1, 1},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", -1, 0},  // Été / éTÉ
        {"\xCE\xA3", "\xCF\x82", -1, 0},                    // Σ / final ς fold to σ
        {"\xE2\x84\xAA", "k", 1, 0},                        // Kelvin sign folds to k
        {"stra\xC3\x9F"
         "e",
         "STRASSE", 1, 1},                   // ß has no simple folding to ss
        {"\xE1\xBA\x9E", "\xC3\x9F", 1, 0},  // capital sharp s folds to ß
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(TextHelpers::CompareOrdinal(c.a, c.b)), c.ordinal) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(TextHelpers::CompareOrdinal(c.b, c.a)), -c.ordinal) << c.b << " / " << c.a;
        EXPECT_EQ(Sign(TextHelpers::CompareOrdinalIgnoreCase(c.a, c.b)), c.ignore_case)
            << c.a << " / " << c.b;
        EXPECT_EQ(TextHelpers::EqualsIgnoreCase(c.a, c.b), c.ignore_case == 0) << c.a << " / " << c.b;
    }
}

TEST(TextHelpersTest, TrimRemovesUnicodeWhiteSpaceOnly) {
    struct Trim {
        std::string input;
        std::string expected;
    };
    const std::vector<Trim> cases = {
        {"  a b  ", "a b"},
        {"\t\r\n\v\f x \xC2\x85", "x"},
        {"\xC2\xA0\xE3\x80\x80word\xE2\x80\xA8\xE2\x80\xA9", "word"},  // NBSP, ideographic space, LS, PS
        {"\xE2\x80\x8Bz\xE2\x80\x8B", "\xE2\x80\x8Bz\xE2\x80\x8B"},    // zero-width space is not white space
        {std::string("\0a\0", 3), std::string("\0a\0", 3)},
        {" \t ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextHelpers::Trim(c.input), c.expected) << c.input;
    }
}

TEST(TextHelpersTest, CaseMappingIsSimpleAndKeepsLength) {
    EXPECT_EQ(TextHelpers::ToUpper("abc \xC3\xA9\xCF\x82 \xC3\x9F"), "ABC \xC3\x89\xCE\xA3 \xC3\x9F");
    EXPECT_EQ(TextHelpers::ToLower("ABC \xC3\x89\xCE\xA3 \xE2\x84\xAA"), "abc \xC3\xA9\xCF\x83 k");
    EXPECT_EQ(TextHelpers::ToUpper(kFace + "x\x80"), kFace + "X" + kFffd);
}

TEST(TextHelpersTest, LettersAndDecimalDigitsOfAnyScript) {
    struct Case {
        char32_t code_point;
        bool expected;
    };
    const std::vector<Case> cases = {
        {U'a', true},      {U'Z', true},      {U'7', true},      {U'_', false},     {U' ', false},
        {U'!', false},     {U'\u00E9', true}, {U'\u0416', true}, {U'\u6F22', true}, {U'\u3042', true},
        {U'\u02B0', true},  // modifier letter small h (Lm)
        {U'\u01C5', true},  // title-case Dz with caron (Lt)
        {U'\u0663', true},  // Arabic-Indic digit three (Nd)
        {U'\uFF11', true},  // fullwidth digit one (Nd)
        {U'\u00B2', false}, // superscript two is No, not a decimal digit
        {U'\u2167', false}, // Roman numeral eight is Nl
        {U'\u0301', false}, // combining acute accent (Mn)
        {U'\U0001D400', true},  // mathematical bold capital A
        {U'\U0001F600', false}, {U'\u00A0', false}, {0x110000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextHelpers::IsLetterOrDigit(c.code_point), c.expected) << std::hex << static_cast<std::uint32_t>(c.code_point);
    }
}

TEST(TextHelpersTest, TrimmedMatchingIgnoresCaseAndTheGivenTextsBlanks) {
    EXPECT_TRUE(TextHelpers::MatchesTrimmed(" Dark\t", "dark"));
    EXPECT_TRUE(TextHelpers::MatchesTrimmed("\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(TextHelpers::MatchesTrimmed("dark", " dark"));  // the stored text keeps its blanks
    EXPECT_FALSE(TextHelpers::MatchesTrimmed("dar k", "dark"));
    EXPECT_TRUE(TextHelpers::MatchesTrimmed("  ", ""));
}

}  // namespace
}  // namespace qw
