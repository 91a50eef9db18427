/*
 * Checks the glyph widths behind text measuring: an unknown point measures as the font's size and
 * is noted as missing, and learning its width takes it off that list. Asking for a width can
 * therefore change the font, and the tests depend on the order of their calls.
 */
#include "ui/text/FontGlyphs.h"

#include <gtest/gtest.h>

#include <climits>

namespace qw {
namespace {

TEST(FontGlyphs, UnknownPointsMeasureAsSizeAndWaitAsMissing) {
    FontGlyphs font("Font", 12, true, false);
    // Points on both sides of the flat table's edge, and odd values a script
    // may send.
    const int32_t points[] = {0, 'a', 255, 256, 0x6F22, 0x1F600, -1, INT32_MIN, INT32_MAX};
    for (int32_t point : points) {
        EXPECT_EQ(font.Width(point), 12) << point;
    }
    EXPECT_EQ(font.Missing(), std::set<int32_t>(std::begin(points), std::end(points)));

    for (int32_t point : points) {
        font.Learn(point, point == 'a' ? 7 : 3);
    }
    EXPECT_TRUE(font.Missing().empty());
    EXPECT_EQ(font.Width('a'), 7);
    EXPECT_EQ(font.Width(256), 3);
    EXPECT_EQ(font.Width(INT32_MIN), 3);
    EXPECT_TRUE(font.Missing().empty());
}

TEST(FontGlyphs, LearningAgainReplacesTheWidth) {
    FontGlyphs font("Font", 12, false, false);
    for (int32_t point : {int32_t{'x'}, 0x1F600}) {
        font.Learn(point, 5);
        // A negative width is kept as given, both for a point below 256 and for one far above.
        font.Learn(point, -4);
        EXPECT_EQ(font.Width(point), -4);
    }
}

TEST(FontGlyphs, ClearMissingForgetsWhatWasAsked) {
    FontGlyphs font("Font", 12, false, false);
    font.Width('q');
    font.Width(0x4E00);
    font.ClearMissing();
    EXPECT_TRUE(font.Missing().empty());
    // Clearing drops the record and teaches nothing: q still has no width, so measuring it notes
    // it again.
    font.Width('q');
    EXPECT_EQ(font.Missing(), std::set<int32_t>{'q'});
}

TEST(FontGlyphs, CellsFontIsOneWideAndNeverMissing) {
    FontGlyphs cells("cells", 1, false, true);
    // A cells font disregards what it is taught: a stays 1 wide, not 9.
    cells.Learn('a', 9);
    for (int32_t point : {int32_t{'a'}, int32_t{' '}, 0x1F600, -7}) {
        EXPECT_EQ(cells.Width(point), 1);
    }
    EXPECT_TRUE(cells.Missing().empty());
}

}  // namespace
}  // namespace qw
