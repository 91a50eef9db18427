/*
 * Turns the JSON object of one mod version into a VersionNotes record. Read takes each field
 * through SiteMeta's helpers, leaves out conflicts, options and hotkeys that lack their
 * identifying text, and passes each finished vector to MakeRecordList. Options and hotkeys share
 * OptionsOf, whose flag decides whether a key is read.
 */
#include "mods/records/VersionNotes.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "mods/records/JsonValues.h"
#include "mods/records/SiteMeta.h"

namespace qw {
namespace {

// The options of an object list: trimmed "name" and "help", those without a name left out; with
// `keyed`, each with the key of its "key".
RecordList<SiteOption> OptionsOf(const nlohmann::json& version, std::string_view name, bool keyed) {
    std::vector<SiteOption> options;
    for (const nlohmann::json* entry : SiteMeta::Objects(version, name)) {
        SiteOption option{SiteMeta::Text(*entry, "name"), SiteMeta::Text(*entry, "help"), std::nullopt};
        // The key is looked at before the name, so a "key" that is no number fails the read even
        // for a hotkey without a name.
        if (keyed) {
            if (const nlohmann::json* key = JsonValues::Member(*entry, "key")) {
                if (!key->is_number()) {
                    JsonValues::WrongKind("the \"key\" of the hotkey \"" + option.name + "\"", *key,
                                          "a number");
                }
                option.key = JsonValues::Int32Of(*key);
            }
        }
        // Keeps the rule that SiteOption::name is never empty.
        if (!option.name.empty()) {
            options.push_back(std::move(option));
        }
    }
    return MakeRecordList(std::move(options));
}

}  // namespace

const VersionNotes& VersionNotes::None() {
    // Allocated once and never deleted, so the reference stays valid even while other statics are
    // being destroyed.
    static const VersionNotes& none = *new VersionNotes;
    return none;
}

std::string VersionNotes::ToString() const {
    using record_text::Of;
    return "VersionNotes { SaveSafety = " + save_safety + ", Conflicts = " + Of(conflicts) +
           ", LoadBefore = " + Of(load_before) + ", LoadAfter = " + Of(load_after) +
           ", KnownIssues = " + Of(known_issues) + ", Options = " + Of(options) +
           ", Hotkeys = " + Of(hotkeys) + " }";
}

VersionNotes VersionNotes::Read(const nlohmann::json& version) {
    VersionNotes notes;
    const std::string safety = SiteMeta::Text(version, "saveSafety");
    // The match is exact: "Any-Time" leaves the default "not-stated", so save_safety holds one of
    // the four constants.
    if (safety == AnyTime || safety == AddOnly || safety == NewGame) {
        notes.save_safety = safety;
    }
    std::vector<SiteConflict> conflicts;
    for (const nlohmann::json* entry : SiteMeta::Objects(version, "conflicts")) {
        SiteConflict conflict{SiteMeta::Text(*entry, "slug"), SiteMeta::Text(*entry, "note")};
        // A note alone names no mod, so a conflict without a slug is dropped.
        if (!conflict.slug.empty()) {
            conflicts.push_back(std::move(conflict));
        }
    }
    notes.conflicts = MakeRecordList(std::move(conflicts));
    notes.load_before = MakeRecordList(SiteMeta::Texts(version, "loadBefore"));
    notes.load_after = MakeRecordList(SiteMeta::Texts(version, "loadAfter"));
    notes.known_issues = MakeRecordList(SiteMeta::Texts(version, "knownIssues"));
    notes.options = OptionsOf(version, "options", false);
    notes.hotkeys = OptionsOf(version, "hotkeys", true);
    return notes;
}

}  // namespace qw
