#pragma once

#include <string_view>

namespace qw {

// The status words of ModState: how a website mod stands in the Patch folder.
struct ModStatus {
    // Installed, and a newer version is offered here, or the installed files need a repair.
    static constexpr std::string_view Update = "update";
    // Installed at the newest version offered here.
    static constexpr std::string_view Current = "current";
    // Files of the mod lie in Patch but match no known version.
    static constexpr std::string_view Changed = "changed";
    // None of the mod's files lie in Patch.
    static constexpr std::string_view Available = "available";
    // The website offers the mod only for another platform.
    static constexpr std::string_view OtherPlatform = "other_platform";
};

}  // namespace qw
