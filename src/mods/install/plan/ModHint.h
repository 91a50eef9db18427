#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "mods/install/plan/PlannedMod.h"
#include "mods/records/RecordLists.h"

namespace qw {

// One load-order hint of a planned mod that its tag group keeps, and whether the order honours it.
// Immutable; read from any thread.
struct ModHint {
    static constexpr std::string_view After = "after";
    static constexpr std::string_view Before = "before";

    std::string way;
    // The mod the hint names, in the list of planned mods the hint was made from; never null.
    const PlannedMod* other = nullptr;
    bool kept = false;

    // The mods compare as records, not as places in a list.
    bool operator==(const ModHint& that) const {
        return way == that.way && *other == *that.other && kept == that.kept;
    }
    std::string ToString() const {
        return "ModHint { Way = " + way + ", Other = " + other->ToString() + ", Kept = " + record_text::Of(kept) +
               " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::ModHint> {
    std::size_t operator()(const qw::ModHint& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.way);
        qw::HashField(seed, *record.other);
        qw::HashField(seed, record.kept);
        return seed;
    }
};
