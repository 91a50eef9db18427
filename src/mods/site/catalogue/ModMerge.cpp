/*
 * Builds the catalogue from the website's mod list. Merge walks the mods with distinct slugs, lets
 * FromSite turn each into a BrowsedMod and keeps those that Offered accepts; OnOtherPlatforms
 * walks the same way but keeps mods without any package here. FromSite has FilesOf read the file
 * list of each installable version, then decides from those readings whether the whole mod is
 * refused. Versions are taken in list order, newest first, and nothing here sorts them. The
 * version comparisons at the end pass straight on to VersionOrder.
 */
#include "mods/site/catalogue/ModMerge.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "mods/local/PatchFolder.h"
#include "mods/records/VersionOrder.h"
#include "mods/site/browse/MarkdownText.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

constexpr std::string_view kKeyPrefix = "site:";

// Folds only A to Z, so the result does not depend on the locale. The size test must come first,
// since the subtraction below would wrap around for a text shorter than the ending.
bool EndsWithAsciiIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - ending.size());
    return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

std::string Joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += between;
        }
        text += part;
    }
    return text;
}

// The paths come out in the map's sorted order.
std::vector<std::string> PathsOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& file : files) {
        paths.push_back(file.first);
    }
    return paths;
}

// Calls `take` with each mod of the list that is the first of its slug; logs and leaves out the others
// and those without a slug, whose requests would name no mod.
template <class Take>
void EachDistinct(const RecordList<SiteMod>& site, Take take) {
    if (!site) {
        return;
    }
    // The set holds views into the slugs of the list itself, which stays unchanged during the
    // walk.
    std::unordered_set<std::string_view> seen;
    seen.reserve(site->size());
    for (const SiteMod& mod : *site) {
        if (mod.slug.empty()) {
            Log::Write("mod browser leaves out site:: it has no slug");
            continue;
        }
        // The slug is claimed before `take` runs, so when the first mod of a slug is later
        // refused, a second one with that slug does not step in for it.
        if (!seen.insert(mod.slug).second) {
            Log::Write("mod browser leaves out site:" + mod.slug + ": an earlier mod of the list has the same slug");
            continue;
        }
        take(mod);
    }
}

}  // namespace

// Defined outside the class because a class is still incomplete inside its own body and cannot
// hold an initialised constant of its own type there.
const ModMerge::VersionComparer ModMerge::VersionComparer::Instance{};

RecordList<BrowsedMod> ModMerge::Merge(const RecordList<SiteMod>& site) {
    std::vector<BrowsedMod> mods;
    if (site) {
        mods.reserve(site->size());
    }
    EachDistinct(site, [&mods](const SiteMod& mod) {
        std::optional<BrowsedMod> made = FromSite(mod);
        // FromSite and Offered log their own reasons, except that a mod without an installable
        // version is dropped silently; OnOtherPlatforms lists that one.
        if (made && Offered(*made)) {
            mods.push_back(std::move(*made));
        }
    });
    return MakeRecordList(std::move(mods));
}

RecordList<SiteMod> ModMerge::OnOtherPlatforms(const RecordList<SiteMod>& site) {
    std::vector<SiteMod> mods;
    EachDistinct(site, [&mods](const SiteMod& mod) {
        // A mod with no versions at all also counts, since none_of is true for an empty range. A
        // mod that has a package here but is refused by FromSite appears in neither list.
        if (std::none_of(mod.versions->begin(), mod.versions->end(),
                         [](const SiteVersion& version) { return version.package.has_value(); })) {
            mods.push_back(mod);
        }
    });
    return MakeRecordList(std::move(mods));
}

std::optional<BrowsedMod> ModMerge::FromSite(const SiteMod& mod) {
    // Pointers into `mod.versions`, in list order, so the front one is the newest version that has
    // a package here.
    std::vector<const SiteVersion*> installable;
    for (const SiteVersion& version : *mod.versions) {
        if (version.package) {
            installable.push_back(&version);
        }
    }
    if (installable.empty()) {
        return std::nullopt;
    }
    const SiteVersion& newest = *installable.front();
    const SitePackage& package = *newest.package;
    // The list's first version is the newest; with a package here it is the newest installable one.
    const SiteVersion& first = mod.versions->front();
    // Empty when the newest version can be installed here. With versions 3 (no package here) and 2
    // (with one), `newest` is 2 and this is "3".
    const std::string newer_elsewhere = first.package ? std::string() : first.version;

    // Runs parallel to `installable`: index i means the same version in both. Only index 0 is read
    // as the latest, so the one-mod check in FilesOf applies to the newest version alone.
    std::vector<Reading> readings;
    readings.reserve(installable.size());
    for (std::size_t i = 0; i < installable.size(); ++i) {
        readings.push_back(FilesOf(mod.slug, *installable[i]->files, i == 0));
    }
    const std::string key = std::string(kKeyPrefix) + mod.slug;

    // The ending is compared ignoring case, so "Mod.ZIP" is an archive. A script package counts
    // only if exactly one file of the newest version is left after FilesOf has set the outside
    // ones apart.
    const bool archive = EndsWithAsciiIgnoringCase(package.name, ".zip");
    const bool script = EndsWithAsciiIgnoringCase(package.name, PatchFolder::Script) &&
                        readings.front().files.size() == 1;
    if (!archive && !script) {
        Log::Write("mod browser leaves out " + key + ": its package " + package.name +
                   " is neither a zip nor a single script");
        return std::nullopt;
    }
    // A refusal in any installable version, even an old one, drops the whole mod, because the
    // older versions are carried into the result as well.
    for (const Reading& reading : readings) {
        if (reading.refusal) {
            Log::Write("mod browser leaves out " + key + ": " + *reading.refusal);
            return std::nullopt;
        }
    }
    // Only the newest version's outside paths are logged; those of older versions are left out
    // without a line.
    if (!readings.front().outside.empty()) {
        const std::string_view reason =
            mod.slug == PatchFolder::FrameworkSlug
                ? "the framework's package installs only !Quillwork.rb and the folder Quillwork"
                : "they lie outside its Patch folder";
        Log::Write("mod browser leaves " + Joined(readings.front().outside, ", ") + " of " + key +
                   " out: " + std::string(reason));
    }

    std::vector<ModVersion> known;
    std::vector<std::string> downloads;
    known.reserve(installable.size());
    downloads.reserve(installable.size());
    for (std::size_t i = 0; i < installable.size(); ++i) {
        const SiteVersion& version = *installable[i];
        // The name is worked out before the next statement moves the files out of the reading.
        std::string name = PatchFolder::NameOf(mod.slug, readings[i].files);
        known.push_back(ModVersion{version.version, std::move(name), MakeRecordMap(std::move(readings[i].files)),
                                   version.requirements, version.notes});
        downloads.push_back(version.version);
    }
    // Copied, not moved, because `known` goes whole into the result too. It has at least one
    // element here, so begin() + 1 is valid, and a single version gives an empty list.
    std::vector<ModVersion> older(known.begin() + 1, known.end());

    CatalogMod install{key,
                       mod.name,
                       newest.version,
                       known.front().files,
                       MakeRecordList(std::move(older)),
                       package.url,
                       archive,
                       mod.tag,
                       newest.requirements};
    // Copied out now, since `known` is moved away while the record below is built.
    std::string folder = known.front().name;
    return BrowsedMod{key,
                      mod.name,
                      mod.author,
                      mod.page,
                      mod.summary,
                      MakeRecordList(MarkdownText::Lines(newest.changelog, MaxNotes, MaxNoteLength)),
                      package.size,
                      std::move(install),
                      std::move(folder),
                      package.sha256,
                      MakeRecordList(std::move(known)),
                      mod.thumbnail,
                      mod.tag,
                      MakeRecordList(std::move(downloads)),
                      newer_elsewhere,
                      mod.meta};
}

// Reads a list in one of two layouts. With "Patch/a.rb" and "readme.txt", one path names the Patch
// folder, so "a.rb" is kept and "readme.txt" goes to `outside`. With only "a.rb" and "b.rb", no
// path does, and both are taken as already relative to Patch.
ModMerge::Reading ModMerge::FilesOf(std::string_view slug, const std::map<std::string, std::string>& listed,
                                    bool latest) {
    const bool own = slug == PatchFolder::FrameworkSlug;
    const auto slashed = [](std::string_view path) {
        std::string text(path);
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    };
    // Settled over the whole list before the loop, because a single prefixed path changes how each
    // of the others is read.
    const bool stripping = std::any_of(listed.begin(), listed.end(), [&slashed](const auto& entry) {
        return PatchFolder::BeginsWithIgnoringCase(slashed(entry.first), GamePatch);
    });
    Reading reading;
    for (const auto& [listed_path, hash] : listed) {
        std::string path = slashed(listed_path);
        if (stripping) {
            if (!PatchFolder::BeginsWithIgnoringCase(path, GamePatch)) {
                reading.outside.push_back(listed_path);
                continue;
            }
            path.erase(0, GamePatch.size());
        }
        // Tested after the prefix is gone, since the path must be relative to Patch by now.
        if (own && !PatchFolder::IsFrameworkFile(path)) {
            reading.outside.push_back(listed_path);
            continue;
        }
        // Only the first refusal is kept, but the loop goes on, so `files` and `outside` are still
        // filled completely.
        if (!reading.refusal) {
            if (std::optional<std::string> refusal = PatchFolder::RefusalOf(path, own)) {
                reading.refusal = "the file " + listed_path + " " + *refusal;
            }
        }
        // Two listed paths can end up equal: "Patch/a.rb" and "patch/a.rb" both become "a.rb", and
        // the one later in the map's order, here the lower-case one, supplies the hash.
        reading.files.insert_or_assign(std::move(path), hash);
    }
    // Skipped when a file was already refused, so the earlier reason stands. No rows at all pass;
    // one row must match the name that the slug and files give, and two or more are refused.
    if (!reading.refusal && latest && !own) {
        const std::vector<std::string> rows = PatchFolder::RowsOf(PathsOf(reading.files));
        if (rows.size() > 1 ||
            (rows.size() == 1 && !PatchFolder::Same(rows.front(), PatchFolder::NameOf(slug, reading.files)))) {
            reading.refusal = "a package must be one mod, and this one gives the loader " + Joined(rows, " and ");
        }
    }
    return reading;
}

bool ModMerge::Offered(const BrowsedMod& mod) {
    // Reached when a version lists no files, or when all of them were set apart as outside.
    if (mod.install.files->empty()) {
        Log::Write("mod browser leaves out " + mod.id + ": it has no files");
        return false;
    }
    // The framework's folder is accepted by its own comparison, whatever IsName says of it.
    if (PatchFolder::IsName(mod.folder) || mod.folder == PatchFolder::FrameworkFolder) {
        return true;
    }
    Log::Write("mod browser leaves out " + mod.id + ": \"" + mod.folder + "\" is no name for a mod in Patch");
    return false;
}

const Pattern& ModMerge::LeadingNumbers() {
    return VersionOrder::LeadingNumbers();
}

std::vector<std::int32_t> ModMerge::VersionNumbers(std::string_view version) {
    return VersionOrder::Numbers(version);
}

int ModMerge::VersionComparer::Compare(const std::vector<std::int32_t>* x,
                                       const std::vector<std::int32_t>* y) const {
    return VersionOrder::Compare(x, y);
}

int ModMerge::CompareVersions(std::string_view one, std::string_view other) {
    return VersionOrder::Compare(one, other);
}

}  // namespace qw
