/*
 * Turns a block of one-byte settings into lists of key codes per button letter, and answers
 * lookups on the result. The constructor does the conversion; Read checks raw bytes first and
 * falls back to the shared default, so missing or wrongly sized settings give a reason text
 * instead of an exception. The default passes through the same constructor, so both kinds of
 * assignment follow one set of rules.
 */
#include "input/ButtonAssignment.h"

#include <stdexcept>

namespace qw {

const std::array<std::vector<int32_t>, 15>& ButtonAssignment::KeyboardKeys() {
    // Allocated once and never destroyed, so references to the table stay valid even while other
    // statics are torn down at exit.
    static const auto& keys = *new std::array<std::vector<int32_t>, 15>{{
        {32},      // Space
        {13},      // Enter
        {27},      // Esc
        {96, 45},  // Numpad 0 and Insert share one setting
        {16},      // Shift
        {90},      // Z
        {88},      // X
        {67},      // C
        {86},      // V
        {66},      // B
        {65},      // A
        {83},      // S
        {68},      // D
        {81},      // Q
        {87},      // W
    }};
    return keys;
}

const std::array<uint8_t, ButtonAssignment::Length>& ButtonAssignment::DefaultBytes() {
    static constexpr std::array<uint8_t, Length> bytes = {11, 12, 13, 14, 15, 16, 17, 18, 0,  0,  13, 13, 12,
                                                          12, 11, 13, 12, 0,  0,  0,  14, 15, 16, 17, 18};
    return bytes;
}

const ButtonAssignment& ButtonAssignment::Default() {
    static const auto& assignment = *new ButtonAssignment(DefaultBytes());
    return assignment;
}

ButtonAssignment::ButtonAssignment(std::span<const uint8_t> bytes) {
    if (bytes.size() != static_cast<std::size_t>(Length)) {
        throw std::invalid_argument("Key settings hold " + std::to_string(bytes.size()) + " bytes, not 25.");
    }
    const auto& keyboard = KeyboardKeys();
    for (std::size_t letter = 0; letter < Letters.size(); ++letter) {
        auto& codes = keys_[letter];
        for (std::size_t entry = 0; entry < keyboard.size(); ++entry) {
            // Entry 0 is byte 10: a value of 13 there equals 11 + 2, so code 32 goes to
            // Letters[2], "C". Several entries may feed one letter, and their codes keep table
            // order; the default gives B the codes 27 96 45 88. A byte that matches no letter
            // leaves its key unassigned.
            if (bytes[PadButtons + entry] == FirstButton + letter) {
                codes.insert(codes.end(), keyboard[entry].begin(), keyboard[entry].end());
            }
        }
        // Page Up and Page Down always give L and R, whatever the settings.
        if (Letters[letter] == "L") {
            codes.push_back(33);
        } else if (Letters[letter] == "R") {
            codes.push_back(34);
        }
    }
}

ButtonAssignment ButtonAssignment::Read(const std::optional<std::vector<uint8_t>>& bytes, std::string& why) {
    if (!bytes) {
        why = "the game keeps no key settings of F1 on this PC";
        return Default();
    }
    if (bytes->size() != static_cast<std::size_t>(Length)) {
        why = "its key settings of F1 hold " + std::to_string(bytes->size()) + " bytes, not 25";
        return Default();
    }
    why.clear();
    return ButtonAssignment(*bytes);
}

const std::vector<int32_t>& ButtonAssignment::KeysOf(std::string_view letter) const {
    for (std::size_t i = 0; i < Letters.size(); ++i) {
        if (Letters[i] == letter) {
            return keys_[i];
        }
    }
    // Callers get a reference, so an unknown letter needs an empty list that outlives the call.
    static const auto& none = *new std::vector<int32_t>;
    return none;
}

std::string ButtonAssignment::ToString() const {
    std::string text;
    for (std::size_t i = 0; i < Letters.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += Letters[i];
        text += ':';
        if (keys_[i].empty()) {
            text += " none";
        }
        for (int32_t code : keys_[i]) {
            text += ' ';
            text += std::to_string(code);
        }
    }
    return text;
}

}  // namespace qw
