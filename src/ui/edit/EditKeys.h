/*
 * Defines the editing keys as combinable bits and the outcomes of typing as single values. The key
 * flags arrive from the scripts as one integer, so their numbers must stay as they are; outcomes
 * leave as names.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace qw {

// The editing keys held down in one tick, as flags.
enum class EditKeys : int32_t {
    None = 0,
    Left = 1,
    Right = 2,
    Up = 4,
    Down = 8,
    Home = 16,
    End = 32,
    Delete = 64,
};

// Left | Delete is 1 | 64, which makes 65.
constexpr EditKeys operator|(EditKeys a, EditKeys b) {
    return static_cast<EditKeys>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr EditKeys operator&(EditKeys a, EditKeys b) {
    return static_cast<EditKeys>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}
// Clears the bits of `removed` and keeps the rest: 65 without Delete is 1, Left alone. A key that
// was not held changes nothing.
constexpr EditKeys Without(EditKeys keys, EditKeys removed) {
    return static_cast<EditKeys>(static_cast<int32_t>(keys) & ~static_cast<int32_t>(removed));
}
// True when at least one bit is shared, so a combined `key` asks for any of its keys, and None
// always gives false.
constexpr bool Has(EditKeys keys, EditKeys key) {
    return (static_cast<int32_t>(keys) & static_cast<int32_t>(key)) != 0;
}

// What typing one code point did.
enum class EditOutcome : int32_t {
    None = 0,
    Enter = 1,
    Escape = 2,
    Tab = 3,
    Typed = 4,
    Erased = 5,
    Refused = 6,
};

// The outcome's name as the scripts receive it: "none", "enter", ...
constexpr std::string_view OutcomeName(EditOutcome outcome) {
    switch (outcome) {
        case EditOutcome::None:
            return "none";
        case EditOutcome::Enter:
            return "enter";
        case EditOutcome::Escape:
            return "escape";
        case EditOutcome::Tab:
            return "tab";
        case EditOutcome::Typed:
            return "typed";
        case EditOutcome::Erased:
            return "erased";
        case EditOutcome::Refused:
            return "refused";
    }
    // Reached only by a number outside the enumerators.
    return "none";
}

}  // namespace qw
