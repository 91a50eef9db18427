#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mods/local/ModScan.h"
#include "mods/records/BrowsedMod.h"
#include "mods/records/ModStatus.h"
#include "runtime/Files.h"
#include "runtime/Sha256.h"
#include "support/GameFolderFixture.h"

namespace qw::test {

using ListedFiles = std::map<std::string, std::string>;

inline std::string HashOf(const std::string& bytes) {
    return Sha256::HexOf(bytes);
}

inline ModVersion MakeVersion(std::string version, std::string name, ListedFiles files,
                              std::vector<ModRequirement> requirements = {}) {
    ModVersion made;
    made.version = std::move(version);
    made.name = std::move(name);
    made.files = MakeRecordMap(std::move(files));
    made.requirements = MakeRecordList(std::move(requirements));
    return made;
}

// A website mod "site:<slug>" whose newest offered version is the first of `known`, as the merge makes it.
inline BrowsedMod MakeMod(const std::string& slug, std::vector<ModVersion> known, std::string latest = "") {
    BrowsedMod mod;
    mod.id = "site:" + slug;
    mod.name = slug;
    if (latest.empty() && !known.empty()) {
        latest = known.front().version;
    }
    if (!known.empty()) {
        mod.folder = known.front().name;
        mod.install.files = known.front().files;
    }
    mod.install.key = mod.id;
    mod.install.name = slug;
    mod.install.version = latest;
    mod.known = MakeRecordList(std::move(known));
    return mod;
}

inline RecordList<BrowsedMod> Catalogue(std::vector<BrowsedMod> mods) {
    return MakeRecordList(std::move(mods));
}

// A game folder in a temporary directory, with its Patch folder and the day log inside.
class ScanTest : public ::testing::Test {
protected:
    // Writes a file under Patch ('/' between parts).
    void Put(const std::string& path, const std::string& bytes) const { tree_.File("Patch/" + path, bytes); }
    bool Has(const std::string& path) const { return tree_.Exists("Patch/" + path); }
    std::string PatchPath() const { return tree_.Path("Patch"); }
    std::string Game() const { return tree_.Path(); }

    std::map<std::string, ModState> Detect(const std::vector<BrowsedMod>& mods) const {
        return ModScan::Detect(Catalogue(mods), Game());
    }

    // A relative path with the platform's separators, as the log lines spell them.
    static std::string Native(std::string path) {
        for (char& c : path) {
            if (c == '/') {
                c = Files::Separator();
            }
        }
        return path;
    }

    TempTree tree_;
    GameLog log_{tree_};
};

}  // namespace qw::test
