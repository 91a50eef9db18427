/*
 * Turns a box's rectangle into a place measured from a screen zone or an anchor, and back, and
 * reads and writes the text form of such places. Of and Resolve use the same halved terms with
 * opposite signs, so a place taken on one screen can be resolved on another. Parse and ParseRect
 * both split the text first and read the numbers only when the field count is right. That count,
 * five or four, decides which of the two forms a text can be.
 */
#include "ui/layout/StoredPlace.h"

#include <array>

#include "ui/layout/Docks.h"

namespace qw {

namespace {

// The text's fields split at every comma, without the empty ones at the end; at most `Most`
// are kept, and `count` tells how many there were.
template <std::size_t Most>
struct Fields {
    std::array<std::string_view, Most> items;
    std::size_t count = 0;

    // Fields past `Most` are counted but not kept, so a text that is too long fails the caller's
    // count check instead of being cut short. "a,b,," gives 2. A last field holding just a space
    // is not empty and still counts. The items are views into `text`, which must outlive them.
    explicit Fields(std::string_view text) {
        std::size_t kept = 0;  // fields up to the last non-empty one
        std::size_t from = 0;
        while (true) {
            const std::size_t comma = text.find(',', from);
            const std::string_view field =
                text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
            if (count < Most) {
                items[count] = field;
            }
            ++count;
            if (!field.empty()) {
                kept = count;
            }
            if (comma == std::string_view::npos) {
                break;
            }
            from = comma + 1;
        }
        count = kept;
    }
};

// NUL counts as blank along with the six ASCII white-space characters.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

std::string_view Trimmed(std::string_view field) {
    while (!field.empty() && IsBlank(field.front())) {
        field.remove_prefix(1);
    }
    while (!field.empty() && IsBlank(field.back())) {
        field.remove_suffix(1);
    }
    return field;
}

// An optional "-" and one or more ASCII digits that fit 32 bits, blanks around it ignored.
std::optional<int32_t> Whole(std::string_view field) {
    field = Trimmed(field);
    const bool negative = !field.empty() && field.front() == '-';
    if (negative) {
        field.remove_prefix(1);
    }
    if (field.empty()) {
        return std::nullopt;
    }
    // The negative side reaches one further, to -2147483648. Checking after each digit keeps
    // `value` far from overflowing 64 bits, however long the text. A lone "-", a "+" and a blank
    // after the sign are all refused.
    const int64_t most = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    int64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > most) {
            return std::nullopt;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

std::string StoredPlace::ToString() const {
    std::string text;
    // Four numbers of up to 11 characters, each with its comma, make at most 48.
    text.reserve(Zone.size() + 48);
    text += Zone;
    for (int32_t n : {Dx, Dy, Width, Height}) {
        text += ',';
        text += std::to_string(n);
    }
    return text;
}

StoredPlace StoredPlace::Of(const LayoutRect& rect, const std::optional<LayoutRect>& anchor, int32_t screenWidth,
                            int32_t screenHeight) {
    if (anchor) {
        return StoredPlace{std::string(BesideZone), LayoutRect::Saturate(int64_t{rect.X} - anchor->X),
                           LayoutRect::Saturate(int64_t{rect.Y} - anchor->Y), rect.Width, rect.Height};
    }
    const std::string_view zone = Docks::ZoneOf(rect, screenWidth, screenHeight);
    const DockCell cell = Docks::Cell(zone);
    // Column 0 measures from the left edges, 1 from the centres, 2 from the right edges. With
    // column 2, X 500 and Width 100 on a 640 screen give 500 + 100 - 640 = -40.
    const int64_t dx = rect.X + int64_t{rect.Width} * cell.Column / 2 - int64_t{screenWidth} * cell.Column / 2;
    const int64_t dy = rect.Y + int64_t{rect.Height} * cell.Row / 2 - int64_t{screenHeight} * cell.Row / 2;
    return StoredPlace{std::string(zone), LayoutRect::Saturate(dx), LayoutRect::Saturate(dy), rect.Width,
                       rect.Height};
}

std::optional<LayoutRect> StoredPlace::Resolve(const std::optional<LayoutRect>& anchor, int32_t screenWidth,
                                               int32_t screenHeight) const {
    if (Zone == BesideZone) {
        if (!anchor) {
            return std::nullopt;
        }
        return LayoutRect::Of(int64_t{anchor->X} + Dx, int64_t{anchor->Y} + Dy, Width, Height);
    }
    const DockCell cell = Docks::Cell(Zone);
    // The -40 of a 100 wide box in column 2 becomes -40 + 800 - 100 = 660 on an 800 screen, again
    // 40 short of the right edge.
    const int64_t x = Dx + int64_t{screenWidth} * cell.Column / 2 - int64_t{Width} * cell.Column / 2;
    const int64_t y = Dy + int64_t{screenHeight} * cell.Row / 2 - int64_t{Height} * cell.Row / 2;
    return LayoutRect::Of(x, y, Width, Height);
}

std::optional<StoredPlace> StoredPlace::Parse(std::string_view text) {
    const Fields<5> fields(text);
    if (fields.count != 5) {
        return std::nullopt;
    }
    const std::string_view zone = Trimmed(fields.items[0]);
    // Resolve looks the zone up in Docks, so a name that is neither "beside" nor listed there is
    // refused here.
    if (zone != BesideZone && !Docks::IndexOf(Docks::Names, zone)) {
        return std::nullopt;
    }
    std::array<int32_t, 4> n{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<int32_t> whole = Whole(fields.items[i + 1]);
        if (!whole) {
            return std::nullopt;
        }
        n[i] = *whole;
    }
    return StoredPlace{std::string(zone), n[0], n[1], n[2], n[3]};
}

std::optional<LayoutRect> StoredPlace::ParseRect(std::string_view text) {
    const Fields<4> fields(text);
    if (fields.count != 4) {
        return std::nullopt;
    }
    std::array<int32_t, 4> n{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<int32_t> whole = Whole(fields.items[i]);
        if (!whole) {
            return std::nullopt;
        }
        n[i] = *whole;
    }
    return LayoutRect{n[0], n[1], n[2], n[3]};
}

}  // namespace qw
