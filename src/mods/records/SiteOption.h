#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mods/records/RecordLists.h"

namespace qw {

// An option of a mod version, or a hotkey with the virtual-key code it is bound to. Immutable; read
// from any thread.
struct SiteOption {
    // Never empty.
    std::string name;
    std::string help;
    // The hotkey's key code; none for options and for hotkeys listed without a usable key.
    std::optional<std::int32_t> key;

    bool operator==(const SiteOption&) const = default;
    std::string ToString() const {
        return "SiteOption { Name = " + name + ", Help = " + help + ", Key = " + record_text::Of(key) + " }";
    }
};

}  // namespace qw

template <>
struct std::hash<qw::SiteOption> {
    std::size_t operator()(const qw::SiteOption& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.name);
        qw::HashField(seed, record.help);
        qw::HashField(seed, record.key);
        return seed;
    }
};
