#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "mods/records/RecordLists.h"
#include "mods/records/SiteConflict.h"
#include "mods/records/SiteOption.h"

namespace qw {

// What the author says about one version of a website mod, read leniently from its version object.
// Immutable; read from any thread.
struct VersionNotes {
    static constexpr std::string_view AnyTime = "any-time";
    static constexpr std::string_view AddOnly = "add-only";
    static constexpr std::string_view NewGame = "new-game";
    static constexpr std::string_view NotStated = "not-stated";

    // How the version may be used with existing saves: one of the four values above.
    std::string save_safety = std::string(NotStated);
    RecordList<SiteConflict> conflicts = EmptyRecordList<SiteConflict>();
    // Names of mods this version should load before, and after.
    RecordList<std::string> load_before = EmptyRecordList<std::string>();
    RecordList<std::string> load_after = EmptyRecordList<std::string>();
    RecordList<std::string> known_issues = EmptyRecordList<std::string>();
    // Each with no key.
    RecordList<SiteOption> options = EmptyRecordList<SiteOption>();
    // Each with its key, or none.
    RecordList<SiteOption> hotkeys = EmptyRecordList<SiteOption>();

    bool operator==(const VersionNotes&) const = default;
    std::string ToString() const;

    // "not-stated" and every list empty.
    static const VersionNotes& None();

    // The notes of a version object. Throws SiteFormatException when the version is no object or a
    // hotkey's "key" is present but no number.
    static VersionNotes Read(const nlohmann::json& version);
};

}  // namespace qw

template <>
struct std::hash<qw::VersionNotes> {
    std::size_t operator()(const qw::VersionNotes& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.save_safety);
        qw::HashField(seed, record.conflicts);
        qw::HashField(seed, record.load_before);
        qw::HashField(seed, record.load_after);
        qw::HashField(seed, record.known_issues);
        qw::HashField(seed, record.options);
        qw::HashField(seed, record.hotkeys);
        return seed;
    }
};
