/*
 * Works out which installed website mods can be updated and how a need of one version stands, and
 * prepares what an install of a mod uses: a site list pinned to a version, and the package itself.
 * Find and Require only read the catalogue and the scanned states and return copies, so their
 * results outlive both. AtVersion builds a new list and leaves the shared one as it was. Download
 * is the one with effects: it fetches, checks the bytes and only then records the download.
 */
#include "mods/install/topics/ModUpdates.h"

#include <algorithm>
#include <utility>

#include "mods/local/PatchFolder.h"
#include "mods/records/ModKeys.h"
#include "mods/records/ModRequirement.h"
#include "mods/records/ModStatus.h"
#include "mods/site/SiteDownload.h"
#include "mods/site/catalogue/ModMerge.h"
#include "runtime/InstallKey.h"
#include "runtime/ModFolder.h"

namespace qw {

std::vector<ModUpdate> ModUpdates::Find(const RecordList<BrowsedMod>& known,
                                        const std::map<std::string, ModState>& states) {
    struct Kept {
        const BrowsedMod* mod;
        const ModState* state;
        bool framework;
    };
    // Sorting small records of pointers avoids moving whole mods about; the mods are copied once,
    // in their final order, at the end.
    std::vector<Kept> kept;
    for (const BrowsedMod& mod : *known) {
        if (mod.ByHand()) {
            continue;
        }
        const auto state = states.find(mod.id);
        // Testing `installed` here is what allows the loop at the end to read the installed
        // version without a check.
        if (state == states.end() || state->second.status != ModStatus::Update || !state->second.installed) {
            continue;
        }
        kept.push_back({&mod, &state->second, IsFramework(mod)});
    }
    const PatchFolder::NameLess less;
    // The library comes first, then names in NameLess order. The sort is stable, so mods with
    // equal names keep their catalogue order.
    std::stable_sort(kept.begin(), kept.end(), [&less](const Kept& a, const Kept& b) {
        if (a.framework != b.framework) {
            return a.framework;
        }
        return less(a.mod->name, b.mod->name);
    });
    std::vector<ModUpdate> updates;
    updates.reserve(kept.size());
    for (const Kept& one : kept) {
        updates.push_back({*one.mod, one.state->installed->version});
    }
    return updates;
}

const BrowsedMod* ModUpdates::Named(const RecordList<BrowsedMod>& known, std::string_view name) {
    // The whole list is searched for the id before any key is tried, so an earlier mod with a
    // matching key cannot hide the mod whose id was given.
    for (const BrowsedMod& mod : *known) {
        if (mod.id == name) {
            return &mod;
        }
    }
    const std::string key = ModRequirement::KeyOf(name);
    if (key.empty()) {
        return nullptr;
    }
    for (const BrowsedMod& mod : *known) {
        if (KeysOf(mod).contains(key)) {
            return &mod;
        }
    }
    return nullptr;
}

std::set<std::string> ModUpdates::KeysOf(const BrowsedMod& mod) {
    return ModKeys::Of(mod, true);
}

std::string ModUpdates::SlugOf(const BrowsedMod& mod) {
    return std::string(ModKeys::SlugOf(mod.id));
}

bool ModUpdates::IsFramework(const BrowsedMod& mod) {
    // Made once and never destroyed, so it stays usable while the program shuts down.
    static const std::string& framework = *new std::string(ModRequirement::KeyOf(PatchFolder::FrameworkFolder));
    return ModRequirement::KeyOf(mod.folder) == framework || ModRequirement::KeyOf(SlugOf(mod)) == framework;
}

RequiredVersion ModUpdates::Require(const BrowsedMod* mod, const ModState* state, std::string_view least, bool exact,
                                    const std::optional<std::string>& have) {
    RequiredVersion required;
    if (mod) {
        required.mod = *mod;
    }
    // A version given by the caller outranks the scan. A scanned copy marked for repair does not
    // count as installed, so its need cannot come out as met.
    if (have && !have->empty()) {
        required.installed = *have;
    } else if (state && !state->repair && state->installed) {
        required.installed = state->installed->version;
    }
    if (required.installed) {
        const int compare = ModMerge::CompareVersions(*required.installed, least);
        // With 0.8.0 installed, a need of at least 0.7.0 is met, while a need of exactly 0.7.0 is
        // not and goes on to look for an offer.
        if (exact ? compare == 0 : compare >= 0) {
            required.state = RequireState::Current;
            return required;
        }
    }
    if (mod) {
        // Take 0.9.0 as the latest. A need of at least 0.7.0 is offered 0.9.0; a need of exactly
        // 0.7.0 searches the downloads for that number and offers nothing when it is not among
        // them.
        const int latest = ModMerge::CompareVersions(mod->Latest(), least);
        if (exact && latest != 0) {
            for (const std::string& version : *mod->downloads) {
                if (ModMerge::CompareVersions(version, least) == 0) {
                    required.offered = version;
                    break;
                }
            }
        } else if (exact || latest >= 0) {
            required.offered = mod->Latest();
        }
    }
    if (!required.offered) {
        required.state = RequireState::Unavailable;
    } else {
        // `offered` is set only when there is a mod, so `mod` is not null here.
        required.state = mod->ByHand() ? RequireState::ByHand : RequireState::Update;
    }
    return required;
}

std::optional<RecordList<SiteMod>> ModUpdates::AtVersion(const RecordList<SiteMod>& site, std::string_view slug,
                                                         std::string_view version) {
    const auto mod = std::find_if(site->begin(), site->end(), [slug](const SiteMod& one) { return one.slug == slug; });
    if (mod == site->end()) {
        return std::nullopt;
    }
    // A version without a package is passed over even when its number matches.
    const auto wanted = std::find_if(mod->versions->begin(), mod->versions->end(), [version](const SiteVersion& one) {
        return one.package && ModMerge::CompareVersions(one.version, version) == 0;
    });
    if (wanted == mod->versions->end()) {
        return std::nullopt;
    }
    std::vector<SiteVersion> versions;
    versions.reserve(mod->versions->size());
    // The wanted version goes first and the others keep their order: 3, 2, 1 pinned to 2 becomes
    // 2, 3, 1.
    versions.push_back(*wanted);
    for (auto one = mod->versions->begin(); one != mod->versions->end(); ++one) {
        if (one != wanted) {
            versions.push_back(*one);
        }
    }
    SiteMod moved = mod->With([&versions](SiteMod& copy) { copy.versions = MakeRecordList(std::move(versions)); });
    // The vector is copied because the site list is shared. The copy has the same order, so the
    // position found in `site` is valid in it.
    std::vector<SiteMod> list(site->begin(), site->end());
    list[static_cast<std::size_t>(mod - site->begin())] = std::move(moved);
    return MakeRecordList(std::move(list));
}

std::string ModUpdates::Download(const BrowsedMod& mod) {
    return Download(mod, ModFolder::GameRoot(), SiteDownload::Http());
}

std::string ModUpdates::Download(const BrowsedMod& mod, const std::string& game, const HttpClient& http) {
    const std::optional<std::string> key = InstallKey::Bearer(game);
    const std::string& url = mod.install.file_url;
    std::string bytes =
        SiteDownload::Fetch(url.empty() ? std::nullopt : std::optional<std::string>(url), "mod", SiteDownload::MaxBytes,
                            http, key);
    // Has to come before the download is recorded: if the check throws, the line that notes the
    // mod as downloaded is not reached. An empty hash is passed on as none.
    bytes = SiteDownload::Checked(
        url, std::move(bytes),
        mod.package_hash.empty() ? std::nullopt : std::optional<std::string>(mod.package_hash));
    if (key) {
        InstallKey::ChangeDownloaded(game, SlugOf(mod), true);
    }
    return bytes;
}

}  // namespace qw
