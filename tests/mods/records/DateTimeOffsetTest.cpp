/*
 * Checks how date and time texts are parsed into an instant plus an offset, and how the result is
 * compared and printed. Tables of accepted and refused texts cover the grammar, while later tests
 * change the process's time zone through a scoped helper to cover texts without an offset. The
 * expected instants are built as UTC ticks counted from 1970. The zone is state of the whole
 * process, and the table of accepted texts expects it to be UTC.
 */
#include "mods/records/DateTimeOffset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace qw::test {
namespace {

// One hour in ticks, used to shift an expected instant by a zone's offset.
constexpr std::int64_t Hour = 3600 * DateTimeOffset::TicksPerSecond;

// Sets the C library's zone (TZ) for the life of the object.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        // The old value is copied before Set runs, since changing the environment may invalidate
        // the pointer that getenv gave.
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        Set(zone);
    }
    // Puts the saved zone back, or sets UTC if TZ was not set before.
    ~ScopedZone() { Set(old_ ? old_->c_str() : "UTC"); }
    // A copy would restore the zone a second time, at the end of its own life.
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    static void Set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone);
        // The C library reads TZ again only when told to, so setting the variable alone could
        // leave the old zone in force.
        _tzset();
#else
        ::setenv("TZ", zone, 1);
        ::tzset();
#endif
    }
    std::optional<std::string> old_;
};

struct TimeCase {
    const char* text;
    // The instant in UTC, not the clock time written in the text.
    std::int64_t utc_ticks;
    std::int32_t offset_minutes;
    // What ToString gives: the written clock time in full form, with seconds and an offset even
    // where the text had none.
    const char* shown;
};

// The arguments are a UTC clock time, and fraction is in ticks, so half a second is 5000000.
std::int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                 std::int64_t fraction = 0) {
    return DateTimeOffset::TicksOf(year, month, day, hour, minute, second, fraction);
}

TEST(DateTimeOffsetTest, TheHouseFormatsParseToTheirInstant) {
    // The offset is taken away from the written time to reach UTC: 12:30 at +02:00 is 10:30, 12:30
    // at -05:30 is 18:00, and 12:30 at +14:00 is 22:30 of the day before. Seven fraction digits
    // reach down to a single tick, and trailing zeros are not printed.
    const std::vector<TimeCase> cases = {
        {"2024-05-01T12:30:00Z", Utc(2024, 5, 1, 12, 30), 0, "2024-05-01T12:30:00+00:00"},
        {"2024-05-01T12:30:00+02:00", Utc(2024, 5, 1, 10, 30), 120, "2024-05-01T12:30:00+02:00"},
        {"2024-05-01T12:30:00-0530", Utc(2024, 5, 1, 18, 0), -330, "2024-05-01T12:30:00-05:30"},
        {"2024-05-01 12:30Z", Utc(2024, 5, 1, 12, 30), 0, "2024-05-01T12:30:00+00:00"},
        {"2024-05-01T12:30", Utc(2024, 5, 1, 12, 30), 0, "2024-05-01T12:30:00+00:00"},
        {"2024-05-01", Utc(2024, 5, 1), 0, "2024-05-01T00:00:00+00:00"},
        {"2024-05-01T12:30:00.5Z", Utc(2024, 5, 1, 12, 30, 0, 5000000), 0, "2024-05-01T12:30:00.5+00:00"},
        {"2024-05-01T12:30:00.1234567+14:00", Utc(2024, 4, 30, 22, 30, 0, 1234567), 840,
         "2024-05-01T12:30:00.1234567+14:00"},
        {"2024-02-29T23:59:59-14:00", Utc(2024, 3, 1, 13, 59, 59), -840, "2024-02-29T23:59:59-14:00"},
        {"1969-12-31T23:59:59Z", -DateTimeOffset::TicksPerSecond, 0, "1969-12-31T23:59:59+00:00"},
        {"0001-01-01T00:00:00Z", Utc(1, 1, 1), 0, "0001-01-01T00:00:00+00:00"},
        {"9999-12-31T23:59:59Z", Utc(9999, 12, 31, 23, 59, 59), 0, "9999-12-31T23:59:59+00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DateTimeOffset> time = DateTimeOffset::Parse(c.text);
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(time->utc_ticks, c.utc_ticks);
        EXPECT_EQ(time->offset_minutes, c.offset_minutes);
        EXPECT_EQ(time->ToString(), c.shown);
    }
    EXPECT_EQ(Utc(1970, 1, 1), 0);
    // This instant is 1714566600 seconds after 1970 began, at 10000000 ticks a second. A fixed
    // number is needed because the other expected values come from TicksOf, which is part of the
    // class under test.
    EXPECT_EQ(Utc(2024, 5, 1, 12, 30), 17145666000000000);
}

TEST(DateTimeOffsetTest, NothingElseParses) {
    // The refusals mark the limits of the grammar: a fraction has one to seven digits and needs
    // seconds before it, an offset needs a time, ends at 14:00 and has two digits in each part,
    // and blanks around the text are not trimmed. Days must exist in their month, and digits must
    // be ASCII.
    for (const char* text : {"",
                             "2024",
                             "2024-05",
                             "2024-5-01",
                             "24-05-01",
                             "2024/05/01",
                             "2024-05-01T",
                             "2024-05-01T12",
                             "2024-05-01T1:30",
                             "2024-05-01T12:3",
                             "2024-05-01t12:30Z",
                             "2024-05-01T12:30z",
                             "2024-05-01T12:30:00.Z",
                             "2024-05-01T12:30:00.12345678Z",
                             "2024-05-01T12:30.5Z",
                             "2024-05-01Z",
                             "2024-05-01+02:00",
                             " 2024-05-01",
                             "2024-05-01 ",
                             "2024-05-01T12:30:00Z ",
                             "2024-05-01  12:30",
                             "2024-05-01T12:30:00+2:00",
                             "2024-05-01T12:30:00+02",
                             "2024-05-01T12:30:00+02:0",
                             "2024-05-01T12:30:00+14:01",
                             "2024-05-01T12:30:00+15:00",
                             "2024-05-01T12:30:00+02:60",
                             "2024-05-01T12:30:00+02:00:00",
                             "2024-05-01T12:30:00 +02:00",
                             "2024-05-01T24:00",
                             "2024-05-01T12:60",
                             "2024-05-01T12:30:60",
                             "2024-02-30",
                             "2023-02-29",
                             "1900-02-29",
                             "2024-13-01",
                             "2024-00-10",
                             "2024-04-31",
                             "0000-01-01",
                             "+2024-05-01",
                             "2024-05-01T12:30:00UTC",
                             "Wed, 01 May 2024 12:30:00 GMT",
                             "１２３４-05-01"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DateTimeOffset::Parse(text).has_value());
    }
    // 2000 is a leap year because it divides by 400; 1900, refused above, does not.
    EXPECT_TRUE(DateTimeOffset::Parse("2000-02-29").has_value());
}

TEST(DateTimeOffsetTest, ValuesCompareAsInstants) {
    const auto noon_plus_two = *DateTimeOffset::Parse("2024-05-01T12:00:00+02:00");
    const auto ten_utc = *DateTimeOffset::Parse("2024-05-01T10:00:00Z");
    const auto eleven_utc = *DateTimeOffset::Parse("2024-05-01T11:00:00Z");
    EXPECT_EQ(noon_plus_two, ten_utc);
    // Equal values must have equal hashes, so the offset may not enter the hash.
    EXPECT_EQ(std::hash<DateTimeOffset>{}(noon_plus_two), std::hash<DateTimeOffset>{}(ten_utc));
    // The offset is still kept for printing: one text says 12:00 at +02:00, the other 10:00 at
    // +00:00.
    EXPECT_NE(noon_plus_two.ToString(), ten_utc.ToString());
    // As instants this is 10:00 before 11:00 UTC, although the written clock time of 12:00 is the
    // later one.
    EXPECT_LT(noon_plus_two, eleven_utc);
}

TEST(DateTimeOffsetTest, ATimeWithoutOffsetIsLocalTimeOfTheZone) {
    {
        // In TZ the sign is what must be added to local time to reach UTC, so a minus means east.
        ScopedZone zone("XST-3");  // three hours east of UTC, no summer time
        const auto time = *DateTimeOffset::Parse("2024-05-01T12:30:00");
        EXPECT_EQ(time.utc_ticks, Utc(2024, 5, 1, 9, 30));
        EXPECT_EQ(time.offset_minutes, 180);
        // Midnight in this zone is 21:00 UTC of the day before.
        EXPECT_EQ(DateTimeOffset::Parse("2024-05-01")->utc_ticks, Utc(2024, 5, 1) - 3 * Hour);
        // An offset written wins over the zone.
        EXPECT_EQ(DateTimeOffset::Parse("2024-05-01T12:30:00Z")->utc_ticks, Utc(2024, 5, 1, 12, 30));
        // Years the C library may not know take the zone's offset all the same.
        EXPECT_EQ(DateTimeOffset::Parse("1600-03-01T03:00")->utc_ticks, Utc(1600, 3, 1));
    }
    {
        ScopedZone zone("YST+4:30");  // four and a half hours west of UTC
        const auto time = *DateTimeOffset::Parse("2024-05-01 12:30");
        // West of UTC the offset is added: 12:30 plus 4:30 is 17:00, and the offset is -270
        // minutes.
        EXPECT_EQ(time.utc_ticks, Utc(2024, 5, 1, 17, 0));
        EXPECT_EQ(time.offset_minutes, -270);
        EXPECT_EQ(time.ToString(), "2024-05-01T12:30:00-04:30");
    }
    // Both scoped zones have ended, so the text is read in the restored zone again, which is
    // expected to be UTC.
    EXPECT_EQ(DateTimeOffset::Parse("2024-05-01T12:30")->utc_ticks, Utc(2024, 5, 1, 12, 30));
}

#ifndef _WIN32
TEST(DateTimeOffsetTest, SummerTimeFollowsTheZoneRules) {
    // Summer time runs from the last Sunday of March to the last Sunday of October. The Windows C
    // library does not take such rules in TZ, so this test is built only elsewhere.
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(DateTimeOffset::Parse("2024-01-15T12:00")->offset_minutes, 60);
    EXPECT_EQ(DateTimeOffset::Parse("2024-07-15T12:00")->offset_minutes, 120);
    // The offset in force on that date counts, not today's: 12:00 less two hours.
    EXPECT_EQ(DateTimeOffset::Parse("2024-07-15T12:00")->utc_ticks, Utc(2024, 7, 15, 10, 0));
}
#endif

}  // namespace
}  // namespace qw::test
