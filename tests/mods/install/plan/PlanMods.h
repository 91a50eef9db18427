/*
 * Helpers for the plan tests: a chained builder that makes installed mod records, and functions
 * that turn plans and ini lines into plain values that are easy to compare. The builder's calls
 * gather requirements, hints, conflicts and a website match, and Make copies them into a record,
 * so one builder can make several. Conversion to InstalledMod calls Make, which lets tests list
 * builders directly where mods are expected.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mods/install/plan/ModPlan.h"
#include "mods/records/InstalledMod.h"

namespace qw::test {

// Builds hand-made installed mods: `PlanMod("A").Needs("b", "2.0").After("c").Make()`.
class PlanMod {
public:
    explicit PlanMod(std::string name, std::string version = "1.0") {
        name_ = std::move(name);
        version_ = std::move(version);
    }
    // Requirements keep the order of the calls, and repeated slugs stay, which the tests on
    // repeated needs rely on.
    PlanMod& Needs(std::string slug, std::string version = "") {
        requires_.push_back({std::move(slug), std::move(version)});
        return *this;
    }
    // Like Before and Conflicts, this also marks the mod as having version notes. Without the mark
    // Make would drop the entry.
    PlanMod& After(std::string slug) {
        after_.push_back(std::move(slug));
        notes_ = true;
        return *this;
    }
    PlanMod& Before(std::string slug) {
        before_.push_back(std::move(slug));
        notes_ = true;
        return *this;
    }
    PlanMod& Conflicts(std::string slug, std::string note) {
        conflicts_.push_back({std::move(slug), std::move(note)});
        notes_ = true;
        return *this;
    }
    // Matches the mod to a website mod "site:<slug>" with this tag and title; `versions` are the folder
    // names of its known versions, newest first (the first is the website's folder).
    PlanMod& Site(std::string slug, std::string tag, std::string title = "", std::vector<std::string> versions = {}) {
        BrowsedMod known;
        known.id = "site:" + slug;
        known.name = std::move(title);
        known.tag = std::move(tag);
        // Without given versions the mod's own folder name becomes the one known version, so the
        // website entry fits the installed folder.
        if (versions.empty()) {
            versions.push_back(name_);
        }
        // Must be read before the loop below, which moves the folder names out of the vector.
        known.folder = versions.front();
        std::vector<ModVersion> made;
        for (std::string& folder : versions) {
            ModVersion version;
            // Every known version gets the same number; they differ by folder name alone.
            version.version = "1.0";
            version.name = std::move(folder);
            made.push_back(std::move(version));
        }
        known.known = MakeRecordList(std::move(made));
        known_ = std::move(known);
        return *this;
    }

    InstalledMod Make() const {
        InstalledMod mod;
        mod.name = name_;
        mod.known = known_;
        mod.version = version_;
        // Make is const and may run again, so the lists are copied instead of moved out.
        mod.requirements = MakeRecordList(std::vector<ModRequirement>(requires_));
        // A mod without hints or conflicts keeps its notes unset, which is a different state from
        // notes with empty lists.
        if (notes_) {
            VersionNotes notes;
            notes.load_after = MakeRecordList(std::vector<std::string>(after_));
            notes.load_before = MakeRecordList(std::vector<std::string>(before_));
            notes.conflicts = MakeRecordList(std::vector<SiteConflict>(conflicts_));
            mod.notes = std::move(notes);
        }
        return mod;
    }
    // Deliberately not explicit, so that a braced list of builders can initialise a vector of
    // InstalledMod.
    operator InstalledMod() const { return Make(); }

private:
    std::string name_;
    std::string version_;
    std::vector<ModRequirement> requires_;
    std::vector<std::string> after_;
    std::vector<std::string> before_;
    std::vector<SiteConflict> conflicts_;
    std::optional<BrowsedMod> known_;
    bool notes_ = false;
};

inline std::vector<std::string> NamesOf(const std::vector<InstalledMod>& mods) {
    std::vector<std::string> names;
    for (const InstalledMod& mod : mods) {
        names.push_back(mod.name);
    }
    return names;
}

inline std::vector<std::string> NamesOf(const PlanResult& plan) {
    std::vector<std::string> names;
    for (const PlannedMod& mod : *plan.mods) {
        names.push_back(mod.mod.name);
    }
    return names;
}

// The plan's Mods.ini lines as "name=value" texts.
inline std::vector<std::string> IniOf(const PlanResult& plan) {
    std::vector<std::string> lines;
    for (const ModsIni::Line& line : *plan.ini) {
        lines.push_back(line.first + "=" + ModsIni::Format(line.second));
    }
    return lines;
}

// Parses values such as "on" and "off" into ini lines. The order of the pairs is kept, and it is
// the stored load order that Build receives.
inline std::vector<ModsIni::Line> Lines(std::vector<std::pair<std::string, std::string>> lines) {
    std::vector<ModsIni::Line> made;
    for (auto& [name, value] : lines) {
        made.emplace_back(name, ModsIni::Parse(value));
    }
    return made;
}

}  // namespace qw::test
