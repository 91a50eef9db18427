#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "ui/text/TextColor.h"

namespace qw {

// A piece of a message line the scripts draw in one go: text in one colour at
// an x position, or an icon (empty text, no colour).
// A value: made on one thread, only read once another thread can see it.
struct TextRun {
    int64_t X = 0;
    std::string Text;
    std::optional<TextColor> Color;
    std::optional<int32_t> Icon;

    bool operator==(const TextRun&) const = default;

    std::string ToString() const {
        return "TextRun { X = " + std::to_string(X) + ", Text = " + Text +
               ", Color = " + (Color ? Color->ToString() : std::string()) +
               ", Icon = " + (Icon ? std::to_string(*Icon) : std::string()) + " }";
    }
};

inline std::ostream& operator<<(std::ostream& out, const TextRun& run) {
    return out << run.ToString();
}

}  // namespace qw

template <>
struct std::hash<qw::TextRun> {
    std::size_t operator()(const qw::TextRun& run) const noexcept {
        std::size_t h = std::hash<int64_t>{}(run.X);
        h = h * 31 + std::hash<std::string>{}(run.Text);
        h = h * 31 + (run.Color ? std::hash<qw::TextColor>{}(*run.Color) : 0);
        return h * 31 + (run.Icon ? std::hash<int32_t>{}(*run.Icon) : 0);
    }
};
