#pragma once

#include <string>
#include <vector>

#include "mods/install/package/PackageFile.h"

namespace qw {

// A mod whose files wait for the game's next start: its display name and version on the website, the
// files of its package in package order, and the full paths of older files it no longer ships.
struct StagedMod {
    std::string name;
    std::string version;
    std::vector<PackageFile> files;
    std::vector<std::string> removes;
    bool operator==(const StagedMod&) const = default;
};

}  // namespace qw
