#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/marshal/RubyValue.h"

namespace qw {

// One stack of toasts: the corner or spot it is anchored at, the side its toasts slide in from,
// which way it grows, how many of its toasts show at once and how long a toast stays by default.
// A plain value; script thread only.
class ToastStack {
public:
    enum class Side { Left, Right, Top, Bottom };

    static constexpr int32_t DefaultMostShown = 5;
    static constexpr double DefaultSeconds = 3;
    static constexpr std::string_view DefaultCorner = "top_left";
    // The most toasts a stack holds, shown and waiting, and so the most it may show.
    static constexpr int32_t Most = 32;
    // The option names a stack knows, in the order they are read.
    static constexpr std::array<std::string_view, 7> Options{"corner",     "at",      "slide_from",   "grows",
                                                              "most_shown", "seconds", "newest_on_top"};

    using LogLine = std::function<void(const std::string&)>;

    // The stack named `name` (none for the general stack) built from an option Hash. Problems with
    // the options are logged and leave the default in place; only "at" numbers that do not fit
    // 32 bits fail (RubyValueException). A named stack logs what it became.
    static ToastStack Read(std::optional<std::string> name, const RubyHash& options, const LogLine& log);
    // A stack with every default.
    ToastStack() = default;

    // "corner" => String or nil, "at" => [x, y] or nil, "grows" => "down" or "up".
    RubyRef Placement() const;
    // A shown toast's offset from the anchor at `distance` along the stack, `slide` (1 to 0) of its
    // slide-in left and `rise` (0 to 1) of its fade-out done; halves go to the even neighbour.
    std::pair<int32_t, int32_t> Offset(double distance, double slide, double rise, int32_t width,
                                       int32_t height) const;
    // A "seconds" option as a number above 0 and finite, or none.
    static std::optional<double> SecondsOf(const RubyValue& value);
    // "at the top left, sliding in from the left, growing down, 5 at most, 3 s each, the newest on top"
    std::string ToString() const;

    const std::optional<std::string>& Name() const { return name_; }
    int32_t MostShown() const { return most_shown_; }
    double Seconds() const { return seconds_; }
    const std::optional<std::string>& Corner() const { return corner_; }
    const std::optional<std::pair<int32_t, int32_t>>& At() const { return at_; }
    Side SlideFrom() const { return slide_from_; }
    bool GrowsDown() const { return grows_down_; }
    bool NewestOnTop() const { return newest_on_top_; }
    // The newest toast is laid first, at the anchor.
    bool NewestAtStart() const { return grows_down_ == newest_on_top_; }

    // Rounds to the nearest whole number, halves to the even neighbour.
    static double RoundHalfEven(double value);

private:
    std::optional<std::string> name_;
    int32_t most_shown_ = DefaultMostShown;
    double seconds_ = DefaultSeconds;
    std::optional<std::string> corner_{std::string(DefaultCorner)};
    std::optional<std::pair<int32_t, int32_t>> at_;
    Side slide_from_ = Side::Left;
    bool grows_down_ = true;
    bool newest_on_top_ = true;
};

}  // namespace qw
