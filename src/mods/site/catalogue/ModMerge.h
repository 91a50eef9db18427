#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/records/BrowsedMod.h"
#include "mods/records/RecordLists.h"
#include "mods/records/SiteMod.h"
#include "runtime/Pattern.h"

namespace qw {

// Turns the website's mod list into the catalogue: one BrowsedMod for every website mod this platform
// can install, and the mods offered only for other platforms; logs why it leaves a mod or some of its
// files out. Also owns the order of version texts. Stateless; called on the script thread, safe on any.
class ModMerge {
public:
    static constexpr std::size_t MaxNotes = 40;
    static constexpr std::size_t MaxNoteLength = 400;
    // The prefix of listed paths that name the Patch folder itself.
    static constexpr std::string_view GamePatch = "Patch/";

    // What one website version's listed files come to.
    struct Reading {
        // Path relative to Patch to SHA-256; a later listed path equal to an earlier one replaces it.
        std::map<std::string, std::string> files;
        // The listed paths, as listed, that the package may not install.
        std::vector<std::string> outside;
        // Why the whole mod is refused, or none.
        std::optional<std::string> refusal;
    };

    // Orders arrays of version numbers; one shared instance serves everyone.
    class VersionComparer {
    public:
        static const VersionComparer Instance;

        // -1, 0 or 1; an absent array counts as empty, and an empty one is older than any other.
        int Compare(const std::vector<std::int32_t>* x, const std::vector<std::int32_t>* y) const;
        int Compare(const std::vector<std::int32_t>& x, const std::vector<std::int32_t>& y) const {
            return Compare(&x, &y);
        }
    };

    // The mods of the list (none counts as empty) that FromSite makes and Offered accepts, in order.
    static RecordList<BrowsedMod> Merge(const RecordList<SiteMod>& site);
    // The mods of the list none of whose versions has a package for this platform, in order.
    static RecordList<SiteMod> OnOtherPlatforms(const RecordList<SiteMod>& site);
    // The mod as this platform can install it, or none.
    static std::optional<BrowsedMod> FromSite(const SiteMod& mod);
    // One version's listed files; `latest`: it is the newest installable version.
    static Reading FilesOf(std::string_view slug, const std::map<std::string, std::string>& listed, bool latest);
    // Whether a made mod may be offered; logs why not.
    static bool Offered(const BrowsedMod& mod);

    // The dotted numbers at the start of a version text (after white space and one "v" or "V"); a
    // number that is no 32-bit number of the digits 0 to 9 counts as 2147483647. Empty without any.
    static std::vector<std::int32_t> VersionNumbers(std::string_view version);
    // -1 when `one` is older than `other`, 0 when they count as the same, 1 when it is newer.
    static int CompareVersions(std::string_view one, std::string_view other);
    static const Pattern& LeadingNumbers();
};

}  // namespace qw
