#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "mods/records/RecordLists.h"

namespace qw {

// A mod's licence terms: the licence's name, whether the mod may be uploaded elsewhere and whether
// changed versions may be published. Each rule is "no", "ask-first", "with-credit" or "not-stated".
// Immutable; read from any thread.
struct SiteLicense {
    static constexpr std::string_view No = "no";
    static constexpr std::string_view AskFirst = "ask-first";
    static constexpr std::string_view WithCredit = "with-credit";
    static constexpr std::string_view NotStated = "not-stated";

    std::string name;
    std::string reuploads;
    std::string edits;

    bool operator==(const SiteLicense&) const = default;
    std::string ToString() const {
        return "SiteLicense { Name = " + name + ", Reuploads = " + reuploads + ", Edits = " + edits + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteLicense> {
    std::size_t operator()(const qw::SiteLicense& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.reuploads);
        qw::HashField(seed, record.edits);
        return seed;
    }
};
