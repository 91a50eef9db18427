/*
 * Answers questions about virtual-key codes from one shared set of tables, combined with the key
 * assignment the caller passes in. Judge puts a code through a chain of tests (bindable,
 * cancelling, library, game) and the first that holds decides, so the order of the tests is part
 * of the result. LeavesField settles a few special keys first, then turns the code into a
 * character and asks Types whether the field takes it. Codes outside the tables' range are valid
 * input and simply belong to none of them.
 */
#include "options/KeyNames.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Size of every per-code table. The constructor of Tables indexes without a check, so each code
// listed there must stay below this.
constexpr int32_t kCodes = 256;

// "{prefix}{n}" for a prefix of a few letters and a small n.
std::string Numbered(std::string_view prefix, int32_t n) {
    // At most 8 prefix characters plus the 11 of the longest int32_t make 19, so to_chars always
    // has room and its error can be ignored.
    char text[24];
    const std::size_t length = std::min(prefix.size(), std::size_t{8});
    std::copy_n(prefix.data(), length, text);
    const auto [end, error] = std::to_chars(text + length, text + sizeof text, n);
    (void)error;
    // to_chars writes no terminating zero, so the length has to come from `end`.
    return std::string(text, static_cast<std::size_t>(end - text));
}

// The lists overlap on purpose of lookup order: 33 to 40 hold codes that are in both `fixed_game`
// and `framework`, and Judge, which asks `framework` first, then answers Framework.
struct Tables {
    std::vector<int32_t> bindable;
    std::array<bool, kCodes> is_bindable{};
    std::array<bool, kCodes> fixed_game{};
    std::array<bool, kCodes> framework{};
    // An empty string marks a code without a display name; Name then falls back to "Key {code}".
    std::array<std::string, kCodes> names;

    Tables() {
        // These ten come first in the order Bindable reports. None of them lies in a range below;
        // one that did would be listed twice.
        for (int32_t code : {8, 9, 13, 19, 20, 27, 93, 144, 145, 226}) {
            bindable.push_back(code);
        }
        const std::pair<int32_t, int32_t> ranges[] = {{32, 46},   {48, 57},   {65, 90},   {96, 111},
                                                      {112, 135}, {160, 165}, {186, 192}, {219, 223}};
        for (const auto& [low, high] : ranges) {
            for (int32_t code = low; code <= high; ++code) {
                bindable.push_back(code);
            }
        }
        // Derived from the list, so IsBindable and Bindable cannot disagree.
        for (int32_t code : bindable) {
            is_bindable[static_cast<std::size_t>(code)] = true;
        }
        for (int32_t code : {33,  34,  37,  38,  39,  40,  98,  100, 102, 104, 160,
                             161, 162, 163, 112, 113, 123, 116, 117, 118, 119, 120}) {
            fixed_game[static_cast<std::size_t>(code)] = true;
        }
        for (int32_t code : {9, 13, 32, 27, 96, 45, 33, 34, 37, 38, 39, 40, 164, 93, 36, 35}) {
            framework[static_cast<std::size_t>(code)] = true;
        }

        // A name does not make a key bindable: 17 has one here but is not in `bindable`, while 186
        // is bindable and has none.
        const std::pair<int32_t, const char*> named[] = {
            {8, "Backspace"},     {9, "Tab"},
            {13, "Enter"},        {17, "Ctrl"},
            {19, "Pause"},        {20, "Caps Lock"},
            {27, "Esc"},          {32, "Space"},
            {33, "Page Up"},      {34, "Page Down"},
            {35, "End"},          {36, "Home"},
            {37, "Left"},         {38, "Up"},
            {39, "Right"},        {40, "Down"},
            {41, "Select"},       {42, "Print"},
            {43, "Execute"},      {44, "Print Screen"},
            {45, "Insert"},       {46, "Delete"},
            {93, "Menu"},         {106, "Num *"},
            {107, "Num +"},       {108, "Num Separator"},
            {109, "Num -"},       {110, "Num ."},
            {111, "Num /"},       {144, "Num Lock"},
            {145, "Scroll Lock"}, {160, "Left Shift"},
            {161, "Right Shift"}, {162, "Left Ctrl"},
            {163, "Right Ctrl"},  {164, "Left Alt"},
            {165, "Right Alt"},
        };
        for (const auto& [code, name] : named) {
            names[static_cast<std::size_t>(code)] = name;
        }
        // These codes equal the ASCII values of the digits, and 65 to 90 those of the capital
        // letters, so the code itself is the name.
        for (int32_t code = 48; code <= 57; ++code) {
            names[static_cast<std::size_t>(code)] = std::string(1, static_cast<char>(code));
        }
        for (int32_t code = 65; code <= 90; ++code) {
            names[static_cast<std::size_t>(code)] = std::string(1, static_cast<char>(code));
        }
        // For example 97 becomes "Num 1".
        for (int32_t code = 96; code <= 105; ++code) {
            names[static_cast<std::size_t>(code)] = Numbered("Num ", code - 96);
        }
        // 112 becomes "F1" and 135 becomes "F24".
        for (int32_t code = 112; code <= 135; ++code) {
            names[static_cast<std::size_t>(code)] = Numbered("F", code - 111);
        }
    }
};

// Built on the first call, which the language makes thread-safe for a local static. The object is
// never destroyed, so references into it stay valid even while the process shuts down.
const Tables& TheTables() {
    static const Tables& tables = *new Tables();
    return tables;
}

// The range is tested before the cast, since a negative code would turn into a huge index.
bool InTable(const std::array<bool, kCodes>& table, int32_t code) {
    return code >= 0 && code < kCodes && table[static_cast<std::size_t>(code)];
}

// Judge tests "B" earlier and answers Keep, but a direct call of IsFrameworkKey still needs it
// here.
constexpr std::string_view kFrameworkButtons[] = {"C", "B", "L", "R"};

// The character a key types, as a field reads it: the numpad's digits and operators as the
// characters on their keys, letters lower-cased, any other code as the UTF-16 unit of that value
// lower-cased. None for a code with no character (the numpad separator, codes outside one UTF-16
// unit, surrogates).
std::optional<char32_t> CharacterOf(int32_t code) {
    // 97 gives '1' and 105 gives '9'. Code 96 is not covered, because LeavesField deals with
    // NumpadZero before it calls this.
    if (code >= 97 && code <= 105) {
        return static_cast<char32_t>('1' + (code - 97));
    }
    // Has to come before the general rule, which would read these codes as characters: 106 would
    // become 'j' instead of '*'.
    switch (code) {
        case 106:
            return U'*';
        case 107:
            return U'+';
        case 109:
            return U'-';
        case 110:
            return U'.';
        case 111:
            return U'/';
        case 108:
            return std::nullopt;
        default:
            break;
    }
    if (code < 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    if (code >= 'A' && code <= 'Z') {
        return static_cast<char32_t>(code + ('a' - 'A'));
    }
    if (code >= 128) {
        return static_cast<char32_t>(utf8proc_tolower(code));
    }
    return static_cast<char32_t>(code);
}

}  // namespace

std::string_view KeyNames::VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ignored:
            return "ignored";
        case Verdict::Keep:
            return "keep";
        case Verdict::Game:
            return "game";
        case Verdict::Framework:
            return "framework";
        case Verdict::Bind:
            return "bind";
    }
    // Reached only by a value cast to Verdict that is none of its enumerators.
    return "ignored";
}

const std::vector<int32_t>& KeyNames::Bindable() {
    return TheTables().bindable;
}

bool KeyNames::IsBindable(int32_t code) {
    return InTable(TheTables().is_bindable, code);
}

std::string KeyNames::Name(int32_t code) {
    if (code <= 0) {
        return std::string(None);
    }
    if (code < kCodes && !TheTables().names[static_cast<std::size_t>(code)].empty()) {
        return TheTables().names[static_cast<std::size_t>(code)];
    }
    return "Key " + std::to_string(code);
}

bool KeyNames::Bound(const ButtonAssignment& assignment, std::string_view letter, int32_t code) {
    for (int32_t key : assignment.KeysOf(letter)) {
        // The Shift rule works one way: an assigned 16 matches a pressed 161, but an assigned 160
        // does not match 16.
        if (key == code || (key == ShiftKey && (code == 160 || code == 161))) {
            return true;
        }
    }
    return false;
}

// Part of the answer depends on the assignment, so it is worked out on each call and not kept in
// the tables.
bool KeyNames::IsFrameworkKey(int32_t code, const ButtonAssignment& assignment) {
    if (InTable(TheTables().framework, code)) {
        return true;
    }
    for (std::string_view letter : kFrameworkButtons) {
        if (Bound(assignment, letter, code)) {
            return true;
        }
    }
    return false;
}

KeyNames::Verdict KeyNames::Judge(int32_t code, const ButtonAssignment& assignment) {
    if (!IsBindable(code)) {
        return Verdict::Ignored;
    }
    // Must precede the framework test: Escape, Insert and NumpadZero are in that table and "B" is
    // among its buttons, so they would come out as Framework and no longer cancel.
    if (code == Escape || code == Insert || code == NumpadZero || Bound(assignment, "B", code)) {
        return Verdict::Keep;
    }
    if (IsFrameworkKey(code, assignment)) {
        return Verdict::Framework;
    }
    if (InTable(TheTables().fixed_game, code)) {
        return Verdict::Game;
    }
    // Keys of C, B, L and R have been answered above, so only the remaining letters can match
    // here.
    for (std::string_view letter : ButtonAssignment::Letters) {
        if (Bound(assignment, letter, code)) {
            return Verdict::Game;
        }
    }
    return Verdict::Bind;
}

// The comparison is exact, with no case folding. CharacterOf yields lower-case letters, so a field
// accepts the A key only if `takes` contains 'a'.
bool KeyNames::Types(const std::optional<std::string_view>& takes, char32_t point) {
    if (!takes) {
        return true;
    }
    std::size_t at = 0;
    while (at < takes->size()) {
        // NextCodePoint moves `at` forward, which is what ends the loop.
        if (TextHelpers::NextCodePoint(*takes, at) == point) {
            return true;
        }
    }
    return false;
}

bool KeyNames::LeavesField(const std::optional<std::string_view>& takes, int32_t code) {
    if (code == EnterKey || code == ShiftKey) {
        return false;
    }
    if (code == Escape || code == Insert) {
        return true;
    }
    if (code == SpaceKey) {
        return !Types(takes, U' ');
    }
    // Types a zero only in a field that takes '0' and no lower-case letter, such as "0123456789".
    // A field without a restriction takes letters too, so there the key leaves.
    if (code == NumpadZero) {
        if (!Types(takes, U'0')) {
            return true;
        }
        for (char letter : Letters) {
            if (Types(takes, static_cast<char32_t>(letter))) {
                return true;
            }
        }
        return false;
    }
    const std::optional<char32_t> character = CharacterOf(code);
    if (!character) {
        // Nothing to type: a field that takes anything keeps the key, any other is left.
        return takes.has_value();
    }
    // With `takes` "0123456789", code 53 types '5' and stays, while 65 becomes 'a' and leaves.
    return !Types(takes, *character);
}

}  // namespace qw
