/*
 * Exercises TextEditor, which holds a text and a cursor counted in characters, from single typed
 * characters up to lines and visible windows. A typed character has to pass the length limit, the
 * pattern and the number rule where they are set; the pattern sees that one character, the number
 * rule the whole text as it would become. Line moves need spans from the caller, and measuring
 * needs a font. The editor remembers its blink and the start of its window, so the order of calls
 * within a test matters.
 */
#include "ui/edit/TextEditor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qw {
namespace {

Pattern Ecma(std::string_view text, bool ignore_case = false) {
    return Pattern(text, Pattern::Options{ignore_case, true, std::chrono::milliseconds(50)});
}

TEST(TextEditor, TypesUnderItsRules) {
    struct Case {
        const char* name;
        TextEditor editor;
        std::vector<int32_t> typed;
        std::vector<EditOutcome> outcomes;
        const char* text;
        int32_t cursor;
    };
    using O = EditOutcome;
    Case cases[] = {
        {"backspace_at_the_start",
         [] {
             // A new editor has its cursor at the end, so this case has to move it first.
             TextEditor e("ab");
             e.MoveTo(0);
             return e;
         }(),
         {8},
         {O::None},
         "ab",
         0},
        {"backspace_at_the_end", TextEditor("ab"), {8}, {O::Erased}, "a", 1},
        {"keys_of_their_own", TextEditor("ab"), {9, 13, 27}, {O::Tab, O::Enter, O::Escape}, "ab", 2},
        {"control_points",
         TextEditor("ab"),
         {127, 150, 0, 31},
         {O::None, O::None, O::None, O::None},
         "ab",
         2},
        {"the_limit", TextEditor("abc", 3), {'d', 8, 'd'}, {O::Refused, O::Erased, O::Typed}, "abd", 3},
        {"a_long_initial_text_stays_whole", TextEditor("abcdef", 3), {'g'}, {O::Refused}, "abcdef", 6},
        {"the_pattern",
         TextEditor("", std::nullopt, Ecma("[a-c]")),
         {'a', 'd', 'C'},
         {O::Typed, O::Refused, O::Refused},
         "a",
         1},
        {"the_pattern_ignoring_case",
         TextEditor("", std::nullopt, Ecma("[a-c]", true)),
         {'C', 'd'},
         {O::Typed, O::Refused},
         "C",
         1},
        {"one_character_above_the_bmp",
         TextEditor("", std::nullopt, Ecma("^.$", false)),
         {0x1F600},
         {O::Typed},
         "\xF0\x9F\x98\x80",
         1},
        {"no_minus_with_min_0",
         TextEditor("", std::nullopt, std::nullopt, NumberRule{0, std::nullopt}),
         {'-', '5'},
         {O::Refused, O::Typed},
         "5",
         1},
        {"minus_without_min",
         TextEditor("", std::nullopt, std::nullopt, NumberRule{}),
         {'-', '5'},
         {O::Typed, O::Typed},
         "-5",
         2},
        {"a_number_past_32_bits",
         TextEditor("214748364", std::nullopt, std::nullopt, NumberRule{}),
         {'7', '0'},
         {O::Typed, O::Refused},
         "2147483647",
         10},
    };
    for (Case& c : cases) {
        std::vector<EditOutcome> outcomes;
        for (int32_t point : c.typed) {
            // The points run through one editor in turn, so an outcome depends on those before it:
            // with a limit of 3, abc refuses d, the backspace makes room, and then d goes in.
            outcomes.push_back(c.editor.Type(point));
        }
        EXPECT_EQ(outcomes, c.outcomes) << c.name;
        EXPECT_EQ(c.editor.Text(), c.text) << c.name;
        EXPECT_EQ(c.editor.Cursor(), c.cursor) << c.name;
    }
}

TEST(TextEditor, TypesAtTheCursorAndNumbersCheckTheWholeText) {
    TextEditor editor("15", std::nullopt, std::nullopt, NumberRule{std::nullopt, 20});
    editor.MoveTo(1);
    EXPECT_EQ(editor.Type('0'), EditOutcome::Typed);  // 105: above Max, still typed
    EXPECT_EQ(editor.Text(), "105");
    // Settled clamps its answer to 20 and leaves the text at 105.
    EXPECT_EQ(editor.Settled(), 20);
    editor.MoveTo(0);
    EXPECT_EQ(editor.Type('-'), EditOutcome::Typed);
    // The cursor stands at 1 after the first minus, and --105 can't become a number.
    EXPECT_EQ(editor.Type('-'), EditOutcome::Refused);
    EXPECT_EQ(editor.Text(), "-105");
    EXPECT_EQ(TextEditor("x").Settled(), std::nullopt);
}

TEST(TextEditor, TypeAllIsAllOrNothing) {
    TextEditor editor("12", std::nullopt, std::nullopt, NumberRule{});
    editor.MoveTo(1);
    const std::vector<int32_t> bad = {'3', '4', 'x'};
    // 3 and 4 would be accepted by themselves; the x undoes them, and the cursor returns to 1.
    EXPECT_EQ(editor.TypeAll(bad), EditOutcome::Refused);
    EXPECT_EQ(editor.Text(), "12");
    EXPECT_EQ(editor.Cursor(), 1);
    const std::vector<int32_t> good = {'3', '4'};
    EXPECT_EQ(editor.TypeAll(good), EditOutcome::Typed);
    EXPECT_EQ(editor.Text(), "1342");
    EXPECT_EQ(editor.Cursor(), 3);
    EXPECT_EQ(editor.TypeAll({}), EditOutcome::Typed);
}

TEST(TextEditor, TypeAllPutsTheTextBackWhenAMatchFails) {
    TextEditor editor("1", std::nullopt, Ecma("[0-9]"), NumberRule{});
    int matches = 0;
    editor.SetMatcher([&](const Pattern& pattern, std::string_view one) {
        // The third match is the one for 4, when 2 and 3 have already passed. The exception must
        // not leave 123 behind.
        if (++matches == 3) {
            throw PatternTimeoutException("time");
        }
        return pattern.IsMatch(one);
    });
    const std::vector<int32_t> run = {'2', '3', '4'};
    EXPECT_THROW(editor.TypeAll(run), PatternTimeoutException);
    EXPECT_EQ(editor.Text(), "1");
    EXPECT_EQ(editor.Cursor(), 1);
}

TEST(TextEditor, FollowsEditingKeysAndBlinks) {
    TextEditor editor("abc");
    // Each Follow is one tick. Without a key the cursor is shown up to tick 29, hidden from 30 to
    // 59 and shown again at 60.
    for (int tick = 0; tick < 29; ++tick) {
        editor.Follow(EditKeys::None, std::nullopt);
    }
    EXPECT_TRUE(editor.CursorShown());
    editor.Follow(EditKeys::None, std::nullopt);
    EXPECT_FALSE(editor.CursorShown());  // the 30th tick after the last move
    EXPECT_FALSE(
        editor.Follow(EditKeys::Right, std::nullopt));  // at the end: no move, but the blink restarts
    EXPECT_TRUE(editor.CursorShown());
    for (int tick = 0; tick < 59; ++tick) {
        editor.Follow(EditKeys::None, std::nullopt);
    }
    EXPECT_FALSE(editor.CursorShown());
    editor.Follow(EditKeys::None, std::nullopt);
    EXPECT_TRUE(editor.CursorShown());  // the 60th

    // Home acts before Delete, so the a goes. In the other order Delete would find nothing at the
    // end and the text would stay abc.
    EXPECT_TRUE(editor.Follow(EditKeys::Home | EditKeys::Delete, std::nullopt));
    EXPECT_EQ(editor.Text(), "bc");
    EXPECT_EQ(editor.Cursor(), 0);
    EXPECT_TRUE(editor.Follow(EditKeys::Right | EditKeys::Left | EditKeys::End, std::nullopt));
    EXPECT_EQ(editor.Cursor(), 2);
    EXPECT_FALSE(editor.Follow(EditKeys::Delete, std::nullopt));
    EXPECT_EQ(editor.Text(), "bc");
    // Edit replaces the text and pulls the cursor into it: 99 becomes 5 for hello, and -3 becomes
    // 0.
    editor.Edit("hello", 99);
    EXPECT_EQ(editor.Cursor(), 5);
    editor.Edit("hi", -3);
    EXPECT_EQ(editor.Cursor(), 0);
}

TEST(TextEditor, MovesByLinesKeepingTheColumn) {
    // "abcdefgh " "xyz " "long line": lines that are not last end with their break.
    const std::vector<TextSpan> spans = {{0, 9}, {9, 4}, {13, 9}};
    TextEditor editor(std::string(22, 'a'));
    editor.MoveTo(7);
    // Column 7 is past the end of the second line. That line holds points 9 to 12 and the last is
    // its break, so the cursor stops at 9 + 3 = 12.
    editor.MoveLine(spans, 1);
    EXPECT_EQ(editor.Cursor(), 12);  // after the third point of the 4-point line
    // The column is taken from where the cursor stands now, so it is 3 and no longer 7: 13 + 3 =
    // 16.
    editor.MoveLine(spans, 1);
    EXPECT_EQ(editor.Cursor(), 16);
    editor.MoveLine(spans, 5);  // past the last line: nothing
    EXPECT_EQ(editor.Cursor(), 16);
    editor.MoveTo(22);
    // Column 9 of the last line is cut to 8 on the first, in front of its break.
    editor.MoveLine(spans, -2);
    EXPECT_EQ(editor.Cursor(), 8);
    editor.MoveTo(8);
    EXPECT_TRUE(editor.Follow(EditKeys::Down, std::optional<std::span<const TextSpan>>(spans)));
    EXPECT_EQ(editor.Cursor(), 12);
    editor.MoveLine({}, 1);
    EXPECT_EQ(editor.Cursor(), 12);
}

TEST(TextEditor, VisibleKeepsTheCursorInAWindowThatFits) {
    FontGlyphs font("Sans", 10, false, false);
    for (int32_t point = 'a'; point <= 'z'; ++point) {
        font.Learn(point, 4);
    }
    font.Learn('*', 3);
    TextEditor editor("abcdefghij");  // 40 pixels
    // The pair is the first visible character and the count. Letters are 4 pixels wide, so 20
    // pixels hold five, and the cursor at 10 asks for the last five.
    EXPECT_EQ(editor.Visible(font, 20, std::nullopt), std::make_pair(5, 5));
    editor.MoveTo(7);
    EXPECT_EQ(editor.Visible(font, 20, std::nullopt), std::make_pair(5, 5));  // no slide needed
    editor.MoveTo(2);
    // The cursor is left of the old window, so the new one starts at the cursor.
    EXPECT_EQ(editor.Visible(font, 20, std::nullopt), std::make_pair(2, 5));
    editor.MoveTo(10);
    EXPECT_EQ(editor.Visible(font, 22, std::nullopt), std::make_pair(5, 5));
    // The right-hand walk goes on with the left-hand walk's sum.
    editor.MoveTo(6);
    EXPECT_EQ(editor.Visible(font, 22, std::nullopt), std::make_pair(5, 5));
    // All ten letters would fit in 100 pixels, yet the window keeps its start at 5 as long as the
    // cursor is inside.
    EXPECT_EQ(editor.Visible(font, 100, std::nullopt), std::make_pair(5, 5));
    editor.MoveTo(0);
    EXPECT_EQ(editor.Visible(font, 22, int32_t{'*'}), std::make_pair(0, 7));  // measured as the mask
    EXPECT_EQ(editor.Visible(font, 100, std::nullopt), std::make_pair(0, 10));
    EXPECT_EQ(editor.Visible(font, 0, std::nullopt), std::make_pair(0, 0));
}

TEST(TextEditor, ScrollsLinesAndKeepsTheCursorInside) {
    const std::vector<TextSpan> spans = {{0, 3}, {3, 3}, {6, 3}, {9, 3}, {12, 2}};
    TextEditor editor(std::string(14, 'a'));
    EXPECT_EQ(editor.FirstLine(spans, 2), 3);  // the cursor's line, the last, at the bottom
    EXPECT_TRUE(editor.ScrollLines(spans, 2, -2));
    EXPECT_EQ(editor.FirstLine(spans, 2), 1);
    EXPECT_EQ(editor.Cursor(), 8);  // pulled up to line 2 in its column
    EXPECT_TRUE(editor.ScrollLines(spans, 2, -9));
    EXPECT_EQ(editor.FirstLine(spans, 2), 0);
    EXPECT_EQ(editor.Cursor(), 5);
    EXPECT_FALSE(editor.ScrollLines(spans, 2, -1));
    EXPECT_TRUE(editor.ScrollLines(spans, 2, 9));
    EXPECT_EQ(editor.FirstLine(spans, 2), 3);
    EXPECT_EQ(editor.Cursor(), 11);
    // A window taller than the text starts at its first line.
    EXPECT_TRUE(editor.ScrollLines(spans, 10, 1));
    EXPECT_EQ(editor.FirstLine(spans, 10), 0);
    EXPECT_EQ(editor.Cursor(), 11);
}

}  // namespace
}  // namespace qw
