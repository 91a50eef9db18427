#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mods/records/BrowsedMod.h"
#include "mods/records/ModState.h"
#include "mods/records/RecordLists.h"
#include "mods/records/SiteMod.h"

namespace qw {

class HttpClient;

// One installed website mod for which the website offers a newer version.
struct ModUpdate {
    BrowsedMod mod;
    // The installed version's text.
    std::string installed;

    bool operator==(const ModUpdate&) const = default;
};

// The words of RequiredVersion::state.
struct RequireState {
    // The installed version meets the need.
    static constexpr std::string_view Current = "current";
    // Not met; the website offers a version that meets it and the installer can install it.
    static constexpr std::string_view Update = "update";
    // Not met; the website offers one, but the player installs a "Data" mod by hand from its page.
    static constexpr std::string_view ByHand = "by_hand";
    // Not met, and the cached list offers no version that meets it (or does not know the mod).
    static constexpr std::string_view Unavailable = "unavailable";
    // Said in place of "unavailable" while a fetch round runs.
    static constexpr std::string_view Unknown = "unknown";
};

// How a need of one mod version stands.
struct RequiredVersion {
    std::string state;
    // The website mod the need names, or none.
    std::optional<BrowsedMod> mod;
    // The version counted as installed, or none.
    std::optional<std::string> installed;
    // The version the website could install to meet the need, or none.
    std::optional<std::string> offered;

    bool operator==(const RequiredVersion&) const = default;
};

// Newer versions of installed website mods and needs of mod versions: the updates list, the look-up of
// a website mod by id or name, the required-version verdict, the website list with one mod pinned to a
// version, and the package download of the install job. Stateless; the script thread calls all but
// Download, which blocks on the network and runs on the "mods install" thread.
class ModUpdates {
public:
    // The offered mods that are installed in an older version, the library itself first, then by name
    // ignoring case. `states`: the state of each mod by id.
    static std::vector<ModUpdate> Find(const RecordList<BrowsedMod>& known, const std::map<std::string, ModState>& states);
    // The mod whose id is `name`, else the first whose name keys hold the key of `name`; null for none.
    static const BrowsedMod* Named(const RecordList<BrowsedMod>& known, std::string_view name);
    // The name keys of a website mod: those of its folder, its slug and its name.
    static std::set<std::string> KeysOf(const BrowsedMod& mod);
    // The part of the mod's id after its first ":" (the whole id when it has none).
    static std::string SlugOf(const BrowsedMod& mod);
    // Whether the mod is the library itself, by the name key of its folder or of its slug: what is shown
    // as the library, staged for the next start and never removed. Writing the library's own files is
    // ModInstaller::IsFramework's, by the exact key, and nothing here grants it.
    static bool IsFramework(const BrowsedMod& mod);
    // The verdict on a need of version `least` (`exact`: this version rather than at least it) of
    // `mod` (or none) in `state` (or none); `have`, when not empty, is the version known to be installed.
    static RequiredVersion Require(const BrowsedMod* mod, const ModState* state, std::string_view least, bool exact,
                                   const std::optional<std::string>& have);
    // `site` with the mod of `slug` pinned to `version`: that version moved first among its versions.
    // None when the slug or an installable version of that number is missing.
    static std::optional<RecordList<SiteMod>> AtVersion(const RecordList<SiteMod>& site, std::string_view slug,
                                                        std::string_view version);
    // The mod's package, downloaded with this install's key and checked against the list's hash; only a
    // verified package notes the mod as downloaded with the key. Failures are SiteDownloadException with
    // the player's text.
    static std::string Download(const BrowsedMod& mod);
    static std::string Download(const BrowsedMod& mod, const std::string& game, const HttpClient& http);
};

}  // namespace qw
