/*
 * Builds the mod records that tests of browsing and planning start from, without a website or
 * files on disk. WebMod gathers settings through chained calls and Make turns them into a
 * BrowsedMod, which Planned can attach to an installed mod. Plan and State wrap the results into
 * the plan and status records. File contents are given as plain text and stored as SHA-256 hashes.
 */
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/install/plan/PlanResult.h"
#include "mods/install/plan/PlannedMod.h"
#include "mods/records/BrowsedMod.h"
#include "mods/records/InstalledMod.h"
#include "mods/records/ModState.h"
#include "mods/records/ModStatus.h"
#include "runtime/Sha256.h"

namespace qw::test {

// Builds hand-made website mods: `WebMod("a").Needs("b").Make()` is "site:a", folder "a", version 1.0.
class WebMod {
public:
    explicit WebMod(std::string slug, std::string version = "1.0") {
        mod_.id = "site:" + slug;
        mod_.name = "Mod " + slug;
        mod_.folder = slug;
        version_.version = std::move(version);
        version_.name = slug;
    }
    WebMod& Name(std::string name) {
        mod_.name = std::move(name);
        return *this;
    }
    // Sets the version's name along with the folder, as the constructor does, but leaves the id
    // alone: WebMod("a").Folder("b") is still "site:a". The folder is copied first because the
    // second assignment moves it away.
    WebMod& Folder(std::string folder) {
        mod_.folder = folder;
        version_.name = std::move(folder);
        return *this;
    }
    WebMod& Tag(std::string tag) {
        mod_.tag = std::move(tag);
        return *this;
    }
    WebMod& Needs(std::string slug, std::string version = "") {
        requires_.push_back({std::move(slug), std::move(version)});
        return *this;
    }
    // Adds an older version, after the newest and those added before, installing `files` (path in
    // Patch to bytes); `Files` gives the newest version's.
    WebMod& Older(std::string version, std::map<std::string, std::string> files) {
        older_.push_back({std::move(version), std::move(files)});
        return *this;
    }
    WebMod& Files(std::map<std::string, std::string> files) {
        files_ = std::move(files);
        return *this;
    }
    WebMod& Notes(VersionNotes notes) {
        version_.notes = std::move(notes);
        return *this;
    }
    // Works on copies, so a builder can be changed and made again without affecting earlier
    // results.
    BrowsedMod Make() const {
        BrowsedMod mod = mod_;
        ModVersion version = version_;
        // The requirements go into this copy and not into version_, so the older versions made
        // from version_ below carry none.
        version.requirements = MakeRecordList(std::vector<ModRequirement>(requires_));
        version.files = HashesOf(files_);
        // The install record repeats the newest version's text, requirements and files, so the two
        // agree.
        mod.install.key = mod.id;
        mod.install.version = version.version;
        mod.install.requirements = version.requirements;
        mod.install.files = version.files;
        // The newest version goes first and the older ones follow in the order they were added;
        // Planned relies on this when it reads the front. Downloads keep the same order.
        std::vector<ModVersion> known{version};
        std::vector<std::string> downloads{version.version};
        for (const auto& [text, files] : older_) {
            // An older version shares the newest one's name and notes; its version text and files
            // are its own.
            ModVersion older = version_;
            older.version = text;
            older.files = HashesOf(files);
            known.push_back(older);
            downloads.push_back(text);
        }
        mod.known = MakeRecordList(std::move(known));
        mod.downloads = MakeRecordList(std::move(downloads));
        return mod;
    }

private:
    // Keeps the paths and replaces the bytes with their hex SHA-256, so equal contents give equal
    // hashes. No files give an empty map.
    static RecordMap HashesOf(const std::map<std::string, std::string>& files) {
        std::map<std::string, std::string> hashes;
        for (const auto& [path, bytes] : files) {
            hashes[path] = Sha256::HexOf(bytes);
        }
        return MakeRecordMap(std::move(hashes));
    }

    BrowsedMod mod_;
    ModVersion version_;
    std::vector<ModRequirement> requires_;
    std::map<std::string, std::string> files_;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> older_;
};

inline RecordList<BrowsedMod> Known(std::vector<BrowsedMod> mods) {
    return MakeRecordList(std::move(mods));
}

// A planned mod installed in Patch as `name`, matched to `known` when given.
inline PlannedMod Planned(std::string name, const BrowsedMod* known = nullptr, bool on = true,
                          std::string version = "1.0", std::string tag = "Regular") {
    PlannedMod planned;
    planned.mod.name = std::move(name);
    if (known != nullptr) {
        planned.mod.known = *known;
        // Requirements and notes come from the newest known version, whatever version is planned.
        // The known list must not be empty, which Make guarantees.
        planned.mod.requirements = known->known->front().requirements;
        planned.mod.notes = known->known->front().notes;
    }
    // Version and tag come from the arguments, not from the known mod: a mod made at 2.0 is still
    // planned as 1.0 and "Regular" unless the caller passes otherwise.
    planned.mod.version = std::move(version);
    planned.tag = std::move(tag);
    planned.tag_from = "site";
    planned.on = on;
    return planned;
}

inline PlanResult Plan(std::vector<PlannedMod> mods) {
    PlanResult plan;
    plan.mods = MakeRecordList(std::move(mods));
    return plan;
}

inline ModState State(std::string_view status, std::optional<std::string> installed = std::nullopt,
                      bool repair = false) {
    ModState state;
    state.status = std::string(status);
    // Without a version, installed stays unset. With one, the record holds just the version text,
    // and its files and requirements keep their defaults.
    if (installed) {
        ModVersion version;
        version.version = *installed;
        state.installed = version;
    }
    state.repair = repair;
    return state;
}

}  // namespace qw::test
