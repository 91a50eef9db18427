/*
 * Turns a script's option hash into the rules of one toast stack and applies them. Read starts
 * from the defaults, takes the options that fit and logs the ones it refuses while their default
 * stays. Its steps are ordered: the placement sets the default slide and growth, and the growth
 * sets the default for the newest toast. Offset then turns a toast's distance and progress into
 * pixels relative to the stack's own spot, which Placement reports.
 */
#include "ui/notices/ToastStack.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace qw {

namespace {

// What a corner implies until slide_from or grows says otherwise: toasts come from the nearer side
// and the stack grows away from its edge.
struct CornerSide {
    std::string_view corner;
    ToastStack::Side side;
    bool growsDown;
};

constexpr std::array<CornerSide, 4> CornerSides{{
    {"top_left", ToastStack::Side::Left, true},
    {"top_right", ToastStack::Side::Right, true},
    {"bottom_left", ToastStack::Side::Left, false},
    {"bottom_right", ToastStack::Side::Right, false},
}};

constexpr std::array<std::pair<std::string_view, ToastStack::Side>, 4> Sides{{
    {"left", ToastStack::Side::Left},
    {"right", ToastStack::Side::Right},
    {"top", ToastStack::Side::Top},
    {"bottom", ToastStack::Side::Bottom},
}};

const CornerSide* CornerNamed(std::string_view corner) {
    for (const CornerSide& entry : CornerSides) {
        if (entry.corner == corner) {
            return &entry;
        }
    }
    return nullptr;
}

std::string_view SideName(ToastStack::Side side) {
    for (const auto& [name, member] : Sides) {
        if (member == side) {
            return name;
        }
    }
    return "left";
}

// The text of a String value, whatever its mark (ill-formed bytes read as U+FFFD); none for another kind.
std::optional<std::string> TextOf(const RubyValue& value) {
    if (value.Kind() != RubyKind::String) {
        return std::nullopt;
    }
    return value.As<RubyString>("a String").Text();
}

std::optional<int64_t> WholeOf(const RubyValue& value) {
    if (value.Kind() != RubyKind::Integer) {
        return std::nullopt;
    }
    return value.As<RubyInteger>("an Integer").Value().ToInt64();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number in the invariant form: blanks around it, a sign, a decimal point and an exponent allowed.
std::optional<double> ParseNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    // from_chars takes no leading plus, so the sign is cut off here. The check below then stops a
    // second sign, as in "+-5", which from_chars would read as a negative number.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: 2.5e1 gives 25, while 1,5 stops at the comma and gives none,
    // as does a value out of range such as 1e999.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

// An exact half goes to the even neighbour: 2.5 to 2, 3.5 to 4, and -2.5, whose floor is -3, to
// -2. NaN and infinities come out unchanged, so callers guard their casts.
double ToastStack::RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double over = value - below;
    if (over > 0.5) {
        return below + 1;
    }
    if (over < 0.5) {
        return below;
    }
    return std::fmod(below, 2) == 0 ? below : below + 1;
}

std::optional<double> ToastStack::SecondsOf(const RubyValue& value) {
    std::optional<double> number;
    if (value.Kind() == RubyKind::Integer) {
        const BigInteger& whole = value.As<RubyInteger>("an Integer").Value();
        const std::optional<int64_t> small = whole.ToInt64();
        number = small ? std::optional<double>(static_cast<double>(*small)) : ParseNumber(whole.ToDecimal());
    } else if (std::optional<std::string> text = TextOf(value)) {
        number = ParseNumber(*text);
    }
    // from_chars also accepts inf and nan, so the finite check is what keeps them out of a toast's
    // time.
    if (!number || !std::isfinite(*number) || !(*number > 0)) {
        return std::nullopt;
    }
    return number;
}

ToastStack ToastStack::Read(std::optional<std::string> name, const RubyHash& options, const LogLine& log) {
    const std::string who = name ? "toast stack " + *name : std::string("the general toast stack");
    ToastStack stack;
    stack.name_ = std::move(name);

    // Values in the order of Options, borrowed from the caller's hash. A key that is not a String
    // is matched by its ToString, and of two keys with the same text the later one in the hash
    // counts.
    std::array<const RubyValue*, Options.size()> given{};
    for (const auto& [key, value] : options) {
        const std::string keyText = TextOf(*key).value_or(key->ToString());
        const auto known = std::find(Options.begin(), Options.end(), keyText);
        if (known == Options.end()) {
            log("notices: " + who + " was given the option " + keyText + ", which no toast stack knows, so it does nothing");
            continue;
        }
        given[static_cast<std::size_t>(known - Options.begin())] = value.get();
    }
    const auto option = [&](std::string_view named) -> const RubyValue* {
        return given[static_cast<std::size_t>(std::find(Options.begin(), Options.end(), named) - Options.begin())];
    };
    const auto refuse = [&](std::string_view named, const RubyValue& value, std::string_view wanted) {
        log("notices: " + who + " refused " + std::string(named) + ": " + value.ToString() + ", which is not " +
            std::string(wanted) + ", so it keeps its default");
    };

    // Read before corner, which counts only when no spot was taken. A refused spot leaves at_
    // unset, so a corner given beside it still applies.
    if (const RubyValue* at = option("at")) {
        const RubyArray* spot = at->Kind() == RubyKind::Array ? &at->AsArray() : nullptr;
        if (spot != nullptr && spot->Count() == 2 && (*spot)[0]->Kind() == RubyKind::Integer &&
            (*spot)[1]->Kind() == RubyKind::Integer) {
            stack.at_ = std::make_pair((*spot)[0]->AsInt(), (*spot)[1]->AsInt());
            stack.corner_.reset();
        } else {
            refuse("at", *at, "a spot of two whole numbers such as [40, 60]");
        }
    }
    if (const RubyValue* corner = option("corner")) {
        if (stack.at_) {
            log("notices: " + who + " was given both corner and at, so at places it");
        } else if (std::optional<std::string> text = TextOf(*corner); text && CornerNamed(*text) != nullptr) {
            stack.corner_ = std::move(*text);
        } else {
            refuse("corner", *corner, "top_left, top_right, bottom_left or bottom_right");
        }
    }
    // These defaults must be set before slide_from and grows are read, or they would overwrite
    // them. bottom_right slides from the right and grows up; a spot slides from the left and grows
    // down.
    if (const CornerSide* sides = stack.corner_ ? CornerNamed(*stack.corner_) : nullptr) {
        stack.slide_from_ = sides->side;
        stack.grows_down_ = sides->growsDown;
    } else {
        stack.slide_from_ = Side::Left;
        stack.grows_down_ = true;
    }
    if (const RubyValue* slide = option("slide_from")) {
        const std::optional<std::string> text = TextOf(*slide);
        const auto found = std::find_if(Sides.begin(), Sides.end(),
                                        [&](const auto& entry) { return text && entry.first == *text; });
        if (found != Sides.end()) {
            stack.slide_from_ = found->second;
        } else {
            refuse("slide_from", *slide, "left, right, top or bottom");
        }
    }
    if (const RubyValue* grows = option("grows")) {
        const std::optional<std::string> text = TextOf(*grows);
        if (text && (*text == "up" || *text == "down")) {
            stack.grows_down_ = *text == "down";
        } else {
            refuse("grows", *grows, "up or down");
        }
    }
    // Follows the final growth, so grows set to up also turns this default to false unless
    // newest_on_top is given.
    stack.newest_on_top_ = stack.grows_down_;
    if (const RubyValue* newest = option("newest_on_top")) {
        if (newest->Kind() == RubyKind::Bool) {
            stack.newest_on_top_ = newest->AsBool();
        } else {
            refuse("newest_on_top", *newest, "true or false");
        }
    }
    if (const RubyValue* most = option("most_shown")) {
        const std::optional<int64_t> whole = WholeOf(*most);
        if (whole && *whole >= 1 && *whole <= Most) {
            stack.most_shown_ = static_cast<int32_t>(*whole);
        } else {
            refuse("most_shown", *most, "a whole number from 1 to " + std::to_string(Most));
        }
    }
    if (const RubyValue* seconds = option("seconds")) {
        if (const std::optional<double> number = SecondsOf(*seconds)) {
            stack.seconds_ = *number;
        } else {
            refuse("seconds", *seconds, "a number above 0");
        }
    }
    if (stack.name_) {
        log("notices: " + who + " defined: " + stack.ToString());
    }
    return stack;
}

// At most one of corner and at is set, because Read clears the corner when it takes a spot; the
// other is sent as nil, so all three keys are there.
RubyRef ToastStack::Placement() const {
    auto placement = RubyHash::Make(3);
    placement->Add("corner", corner_ ? RubyRef(*corner_) : RubyNil::Value());
    placement->Add("at", at_ ? RubyRef(RubyArray::Of({at_->first, at_->second})) : RubyNil::Value());
    placement->Add("grows", grows_down_ ? "down" : "up");
    return placement;
}

std::pair<int32_t, int32_t> ToastStack::Offset(double distance, double slide, double rise, int32_t width,
                                               int32_t height) const {
    const bool across = slide_from_ == Side::Left || slide_from_ == Side::Right;
    // The full slide is the toast's size along its direction plus 8. From the left, a width of 200
    // starts at x = -208, and with 0.125 of the slide left lies at -26.
    const double e = slide * ((across ? static_cast<double>(width) : static_cast<double>(height)) + 8);
    double x = 0;
    double y = grows_down_ ? distance : -distance;
    switch (slide_from_) {
        case Side::Left:
            x = -e;
            break;
        case Side::Right:
            x = e;
            break;
        case Side::Top:
            y -= e;
            break;
        case Side::Bottom:
            y += e;
            break;
    }
    // A fading toast moves up whichever way the stack grows, by the same height + 4 that its Space
    // gives up. Growing up, at distance 44, height 40 and rise 0.5, y is -44 - 22 = -66.
    y -= rise * (static_cast<double>(height) + 4);
    const auto whole = [](double value) {
        constexpr double lowest = std::numeric_limits<int32_t>::min();
        constexpr double highest = std::numeric_limits<int32_t>::max();
        // Converting a double outside int32_t is undefined, so NaN becomes 0 and the rest is
        // clamped; a width near the int32_t maximum plus 8 already goes beyond it.
        return std::isnan(value) ? 0 : static_cast<int32_t>(std::clamp(RoundHalfEven(value), lowest, highest));
    };
    return {whole(x), whole(y)};
}

std::string ToastStack::ToString() const {
    std::string text;
    if (at_) {
        text = "at " + std::to_string(at_->first) + ", " + std::to_string(at_->second);
    } else {
        std::string corner = corner_.value_or(std::string(DefaultCorner));
        std::replace(corner.begin(), corner.end(), '_', ' ');
        text = "at the " + corner;
    }
    text += ", sliding in from the ";
    text += SideName(slide_from_);
    text += grows_down_ ? ", growing down, " : ", growing up, ";
    text += std::to_string(most_shown_);
    text += " at most, ";
    char number[32];
    // Writes the shortest text that reads back as the same number, in no locale; it fits 32
    // characters for any double and has no ending null, hence the append by length.
    const auto written = std::to_chars(number, number + sizeof number, seconds_);
    text.append(number, written.ptr);
    text += " s each, the newest ";
    text += newest_on_top_ ? "on top" : "at the bottom";
    return text;
}

}  // namespace qw
