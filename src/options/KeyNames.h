#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/ButtonAssignment.h"

namespace qw {

// What the library knows of keyboard keys for binding hotkeys and for leaving text fields: display
// names, the keys that can be bound, the verdict on a key pressed to bind it, and whether a key
// leaves a field instead of typing into it. Stateless; the tables are built once and only read, so
// any thread may call it (the topics and the component tree call it on the script thread).
class KeyNames {
public:
    static constexpr int32_t Escape = 27;
    static constexpr int32_t NumpadZero = 96;
    static constexpr int32_t Insert = 45;
    static constexpr std::string_view None = "None";
    static constexpr int32_t EnterKey = 13;
    static constexpr int32_t ShiftKey = 16;
    static constexpr int32_t SpaceKey = 32;
    static constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz";

    // What a key pressed for binding means.
    enum class Verdict : int32_t {
        Ignored = 0,    // not a bindable key
        Keep = 1,       // cancels: the old binding stays
        Game = 2,       // the game uses it
        Framework = 3,  // the library's own ui uses it
        Bind = 4,       // free to bind
    };
    // "ignored", "keep", "game", "framework", "bind".
    static std::string_view VerdictName(Verdict verdict);

    // The bindable virtual-key codes, in their listed order.
    static const std::vector<int32_t>& Bindable();
    static bool IsBindable(int32_t code);

    // "None" for 0 or less, the key's display name, or "Key {code}".
    static std::string Name(int32_t code);
    // One of the letter's keys is `code`, or is Shift while `code` is the left or right Shift.
    static bool Bound(const ButtonAssignment& assignment, std::string_view letter, int32_t code);
    // The library's ui uses the key: a key of its own, or one the assignment gives C, B, L or R.
    static bool IsFrameworkKey(int32_t code, const ButtonAssignment& assignment);
    static Verdict Judge(int32_t code, const ButtonAssignment& assignment);

    // A field that takes the characters of `takes` (none: any character) takes `point`.
    static bool Types(const std::optional<std::string_view>& takes, char32_t point);
    // Pressing the key in such a field leaves it instead of typing.
    static bool LeavesField(const std::optional<std::string_view>& takes, int32_t code);
};

}  // namespace qw
