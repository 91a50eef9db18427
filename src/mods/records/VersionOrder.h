#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/Pattern.h"

namespace qw {

// The order of version texts, by the dotted numbers they begin with. It sits with the records because
// the catalogue, the scan of Patch, the installer and the load plan all order versions by it; ModMerge
// gives it under its own names. Stateless; any thread.
class VersionOrder {
public:
    // "^\s*[vV]?(\d+(?:\.\d+)*)", compiled once.
    static const Pattern& LeadingNumbers();
    // The dotted numbers at the start of a version text (after white space and one "v" or "V"); a
    // number that is no 32-bit number of the digits 0 to 9 counts as 2147483647. Empty without any.
    static std::vector<std::int32_t> Numbers(std::string_view version);
    // -1, 0 or 1; an absent array counts as empty, and an empty one is older than any other.
    static int Compare(const std::vector<std::int32_t>* x, const std::vector<std::int32_t>* y);
    // -1 when `one` is older than `other`, 0 when they count as the same, 1 when it is newer.
    static int Compare(std::string_view one, std::string_view other);
};

}  // namespace qw
