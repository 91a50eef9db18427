/*
 * Reads date and time text into an instant plus an offset, and writes it back. Parsing checks the
 * fields from left to right, turns them into ticks and takes the offset off; text with no offset
 * gets that of the local zone through mktime. Writing runs the other way, adding the offset before
 * it splits the ticks into days, time of day and fraction. Both rest on a pair of conversions
 * between calendar dates and days since 1970.
 */
#include "mods/records/DateTimeOffset.h"

#include <cstdio>
#include <ctime>

namespace qw {
namespace {

constexpr std::int64_t SecondsPerDay = 86400;
constexpr std::int32_t MaxOffsetMinutes = 14 * 60;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March here, which puts the leap day at the very end of a year, so
    // January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so 399 is taken off
    // first to round negative years down.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    // The month term gives the days before a month counted from March: April is 1, and (153 + 2) /
    // 5 is 31, the length of March.
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, so the latter comes out as 0.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    // The corrections take out leap days so that dividing by 365 does not run ahead. Day 1460 is
    // the leap day ending year 3: (1460 - 1) / 365 is 3, where 1460 / 365 would give 4.
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // The month counted from March, 0 for March to 11 for February; it inverts the month term of
    // DaysFromCivil.
    const unsigned mp = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Division rounding down, for a positive `by`: -1 by 60 gives -1, where plain division gives 0.
std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    const std::int64_t quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

// Reads `count` decimal digits at `pos`, advancing it; false when they are not all there.
bool Digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    // `pos` must not be past the end, or this subtraction wraps round. The readers here keep to
    // that by advancing only over characters they have matched.
    if (text.size() - pos < count) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool Next(std::string_view text, std::size_t& pos, char wanted) {
    if (pos < text.size() && text[pos] == wanted) {
        ++pos;
        return true;
    }
    return false;
}

// The seconds mktime gives for these local fields, or none when the C library cannot place them.
std::optional<std::int64_t> LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value leaves it to the C library to work out whether daylight saving time
    // applies.
    fields.tm_isdst = -1;
    // A marker for failure. mktime returns -1 on failure but also for the last second before 1970,
    // while success sets the weekday to 0 to 6, so only a weekday still negative means failure.
    fields.tm_wday = -1;
    const std::time_t seconds = std::mktime(&fields);
    if (fields.tm_wday < 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

// The zone's offset in seconds east of UTC for local fields. Where the C library knows no such year
// (Windows knows 1970 to 3000), the offset of the same day in the nearest year it knows.
std::int64_t LocalOffsetSeconds(int year, int month, int day, int hour, int minute, int second) {
    for (int attempt : {year, year < 1971 ? 1971 : 2999}) {
        const int on_day = month == 2 && day == 29 && !IsLeap(attempt) ? 28 : day;
        if (const auto local = LocalSeconds(attempt, month, on_day, hour, minute, second)) {
            // The same fields read as if they were UTC. Less the true instant, that is the offset:
            // local 12:00 that is really 10:00Z gives 7200.
            const std::int64_t as_utc =
                DaysFromCivil(attempt, static_cast<unsigned>(month), static_cast<unsigned>(on_day)) *
                    SecondsPerDay +
                hour * 3600 + minute * 60 + second;
            return as_utc - *local;
        }
    }
    return 0;
}

}  // namespace

std::int64_t DateTimeOffset::TicksOf(int year, int month, int day, int hour, int minute, int second,
                                     std::int64_t fraction_ticks) {
    const std::int64_t seconds =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * SecondsPerDay +
        hour * 3600 + minute * 60 + second;
    return seconds * TicksPerSecond + fraction_ticks;
}

std::optional<DateTimeOffset> DateTimeOffset::Parse(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!Digits(text, pos, 4, year) || !Next(text, pos, '-') || !Digits(text, pos, 2, month) ||
        !Next(text, pos, '-') || !Digits(text, pos, 2, day)) {
        return std::nullopt;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) {
        return std::nullopt;
    }
    int hour = 0, minute = 0, second = 0;
    std::int64_t fraction = 0;
    std::optional<std::int32_t> offset;
    // A bare date skips all this and so means midnight in the local zone.
    if (pos < text.size()) {
        if (!Next(text, pos, 'T') && !Next(text, pos, ' ')) {
            return std::nullopt;
        }
        if (!Digits(text, pos, 2, hour) || !Next(text, pos, ':') || !Digits(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (Next(text, pos, ':')) {
            if (!Digits(text, pos, 2, second)) {
                return std::nullopt;
            }
            if (Next(text, pos, '.')) {
                int digits = 0;
                // An eighth digit stays unread, and the check for the end of the text then refuses
                // it.
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 7) {
                    fraction = fraction * 10 + (text[pos] - '0');
                    ++pos;
                    ++digits;
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                // Pads to seven digits, which are ticks: ".5" is read as 5 and becomes 5000000.
                for (; digits < 7; ++digits) {
                    fraction *= 10;
                }
            }
        }
        if (hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
        if (Next(text, pos, 'Z')) {
            offset = 0;
        } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            const int sign = text[pos] == '-' ? -1 : 1;
            ++pos;
            int offset_hours = 0, offset_minutes = 0;
            if (!Digits(text, pos, 2, offset_hours)) {
                return std::nullopt;
            }
            // The colon is optional, so the result is ignored.
            Next(text, pos, ':');
            if (!Digits(text, pos, 2, offset_minutes) || offset_minutes > 59) {
                return std::nullopt;
            }
            const std::int32_t total = offset_hours * 60 + offset_minutes;
            if (total > MaxOffsetMinutes) {
                return std::nullopt;
            }
            // The sign covers hours and minutes alike: "-05:30" is -330.
            offset = sign * total;
        }
        if (pos != text.size()) {
            return std::nullopt;
        }
    }
    const std::int64_t written = TicksOf(year, month, day, hour, minute, second, fraction);
    std::int64_t offset_seconds = 0;
    if (offset) {
        offset_seconds = static_cast<std::int64_t>(*offset) * 60;
    } else {
        offset_seconds = LocalOffsetSeconds(year, month, day, hour, minute, second);
    }
    // The instant keeps the exact offset in seconds; only the stored minutes are rounded down,
    // which matters for a local zone whose offset is not whole minutes.
    return DateTimeOffset{written - offset_seconds * TicksPerSecond,
                          static_cast<std::int32_t>(FloorDiv(offset_seconds, 60))};
}

std::string DateTimeOffset::ToString() const {
    const std::int64_t local = utc_ticks + static_cast<std::int64_t>(offset_minutes) * 60 * TicksPerSecond;
    // Rounding down keeps the fraction from going negative before 1970: tick -1 is second -1 with
    // fraction 9999999.
    const std::int64_t seconds = FloorDiv(local, TicksPerSecond);
    const std::int64_t fraction = local - seconds * TicksPerSecond;
    const std::int64_t days = FloorDiv(seconds, SecondsPerDay);
    const std::int64_t of_day = seconds - days * SecondsPerDay;
    const Civil date = CivilFromDays(days);
    char text[64];
    int length =
        std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(date.year),
                      date.month, date.day, static_cast<int>(of_day / 3600),
                      static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
    std::string out(text, static_cast<std::size_t>(length));
    if (fraction != 0) {
        std::snprintf(text, sizeof text, ".%07lld", static_cast<long long>(fraction));
        std::string digits(text);
        // This stops before the dot because a fraction other than 0 has a digit other than 0.
        while (digits.back() == '0') {
            digits.pop_back();
        }
        out += digits;
    }
    // The sign is written apart from the number because -30 / 60 is 0, which would lose the minus
    // of "-00:30".
    const std::int32_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    length = std::snprintf(text, sizeof text, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+',
                           static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    out.append(text, static_cast<std::size_t>(length));
    return out;
}

}  // namespace qw
