#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "mods/install/package/InstallerRound.h"
#include "mods/install/package/ModInstall.h"
#include "mods/install/package/ModInstaller.h"
#include "mods/records/BrowsedMod.h"
#include "mods/site/workers/JoinedThreads.h"
#include "support/GameFolderFixture.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

namespace qw::test {

#ifdef _WIN32
constexpr const char* TemporaryFolderVariable = "TMP";
#else
constexpr const char* TemporaryFolderVariable = "TMPDIR";
#endif

// A website mod whose package holds `files` under its folder `folder` (the first part of its paths).
inline BrowsedMod MakeBrowsed(const std::string& slug, const std::string& name, const std::string& version,
                              const std::string& folder, const Entries& files, const std::string& tag = "") {
    CatalogMod install = MakeMod(slug, version, files);
    install.name = name;
    install.tag = tag;
    ModVersion known;
    known.version = version;
    known.name = folder;
    known.files = install.files;
    BrowsedMod mod;
    mod.id = install.key;
    mod.name = name;
    mod.install = std::move(install);
    mod.folder = folder;
    mod.known = MakeRecordList(std::vector<ModVersion>{known});
    mod.tag = tag;
    mod.downloads = MakeRecordList(std::vector<std::string>{version});
    return mod;
}

// A game folder with its Patch folder and its own temporary folder in a fresh tree, the day log in it.
class InstallJobFixture : public testing::Test {
protected:
    InstallJobFixture() : log_(tree_), tmp_(TemporaryFolderVariable, tree_.Path("tmp")) {
        tree_.Folder("tmp");
        tree_.Folder("game/Patch");
    }

    std::string Game() const { return tree_.Path("game"); }
    std::filesystem::path PatchFs() const { return tree_.Fs("game/Patch"); }
    std::vector<std::string> Logged() const { return log_.Lines(); }

    // The folders the job and the installer made in the temporary folder and left there.
    std::vector<std::string> RoundFoldersLeft() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(tree_.Fs("tmp"))) {
            const std::string name = Utf8Text(entry.path().filename());
            if (name.starts_with(ModInstaller::RoundPrefix)) {
                left.push_back(name);
            }
        }
        return left;
    }

    TempTree tree_;
    GameLog log_;
    ScopedVariable tmp_;
};

}  // namespace qw::test
