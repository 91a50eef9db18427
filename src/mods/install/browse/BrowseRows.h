#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "mods/install/browse/BrowseIndex.h"
#include "mods/install/plan/ModNeed.h"
#include "mods/install/plan/PlannedMod.h"
#include "mods/records/BrowsedMod.h"
#include "mods/records/InstalledMod.h"
#include "mods/records/ModState.h"
#include "mods/records/SiteMeta.h"
#include "mods/records/SiteMod.h"
#include "mods/records/VersionNotes.h"
#include "runtime/InstallKey.h"

namespace qw {

class ModPictures;
class ModRatings;

// The rating state that one browse's rows read, refreshed before the rows are built so that they all
// see the same: the slugs this install downloaded, whether ratings are on, and when site.json was last
// written. Script thread.
struct BrowseRatings {
    InstallKey::SlugSet downloaded;
    bool on = true;
    // Older than any vote until a browse has seen the list.
    std::chrono::system_clock::time_point list_time = std::chrono::system_clock::time_point::min();
};

// What a row shows that depends on the listed mod and its list alone: made once per list and shared by
// the replies of every browse of it. The values are never changed once made, apart from the last needs
// kept to answer again while the plan gives the same.
struct RowParts {
    // The row's values that the listed mod alone gives, made once so that every reply shares them.
    RubyRef id;
    RubyRef name;
    RubyRef author;
    RubyRef summary;
    // The tag shown while the mod is not installed.
    RubyRef tag;
    RubyRef folder;
    RubyRef latest;
    RubyRef bytes;
    RubyRef files;
    RubyRef newer_elsewhere;
    bool by_hand = false;
    bool framework = false;
    // Whether the newest installable version has requirements (none: no needs and nothing brought).
    bool has_requirements = false;
    // The slug the rating keys are looked up by.
    std::string slug;
    // The name key of an other-platform mod's slug, the one key it has as if installed.
    std::string own_key;
    RubyRef notes;
    std::string search;
    RubyRef search_value;
    // The mod's page is an address the library opens.
    bool page = false;
    // The thumbnail's cache path relative to the game folder, or none without a thumbnail, and the
    // name of its file.
    std::optional<std::string> picture;
    std::string picture_name;
    RubyRef picture_value;
    // The offered mod as if installed, as its needs are found.
    PlannedMod as_installed;
    // The needs last found and their rows.
    mutable std::vector<ModNeed> needs;
    mutable RubyRef needs_rows;
    // The details from "load_after" to "links", in their order.
    std::vector<RubyRef> details;
    // The whole details Hash of a row with no conflicts, as most rows are.
    RubyRef quiet_details;
};

// The browse rows: one Hash per website mod with what it is, how it is installed, what it needs and
// would bring along, its details, the text the search looks in and its rating. Pure over the catalogue,
// the plan and the workers' published state, apart from one file test per thumbnail and the ratings
// worker's votes. Script thread.
class BrowseRows {
public:
    // The world the rows read beyond the catalogue and the plan.
    struct Sources {
        std::string game_folder;
        ModPictures* pictures = nullptr;
        ModRatings* ratings = nullptr;
        // Whether a page text gives an address the library opens.
        std::function<bool(const std::string& page)> has_page;
    };

    // The rows of one browse: `ratings` as refreshed for it, `pictures_running` read once for all rows.
    // `pictures`, when given, names the files the picture folder held when the browse listed it (in
    // lower case where file names ignore case), sorted, and a thumbnail is there exactly when its file
    // name is;
    // without it each thumbnail's file is looked at.
    BrowseRows(const Sources& sources, const BrowseRatings& ratings, bool pictures_running,
               const std::vector<std::string>* pictures = nullptr);

    // What a row reads of the ratings worker, the rating state and the picture folder: all that can
    // change between two browses of one list and plan apart from the mod's state and the picture
    // worker running.
    struct Seen {
        // False without a meta: the three rating keys are nil.
        bool rated = false;
        std::int32_t upvotes = 0;
        std::optional<std::string> vote;
        // One of ModRatings' refusal words, or empty for none.
        std::string_view rate;
        bool picture = false;

        bool operator==(const Seen&) const = default;
    };
    // Reads the row's rating (the ratings worker's count and vote) and whether its picture is cached.
    Seen SeenOf(const RowParts& parts, const SiteMeta* meta) const;

    // The row of an offered mod with its state.
    RubyRef BrowsedOf(const BrowsedMod& mod, const ModState& state, const BrowseIndex& index) const;
    RubyRef BrowsedOf(const BrowsedMod& mod, const ModState& state, const BrowseIndex& index,
                      const RowParts& parts) const;
    // The same with what SeenOf read for it.
    RubyRef BrowsedOf(const BrowsedMod& mod, const ModState& state, const BrowseIndex& index, const RowParts& parts,
                      const Seen& seen) const;
    // The row of a listed mod with no package for this platform.
    RubyRef ElsewhereRowOf(const SiteMod& mod, const BrowseIndex& index) const;
    RubyRef ElsewhereRowOf(const SiteMod& mod, const BrowseIndex& index, const RowParts& parts) const;
    RubyRef ElsewhereRowOf(const SiteMod& mod, const BrowseIndex& index, const RowParts& parts,
                           const Seen& seen) const;
    // The parts of the rows of a list's mods that the plan and the workers do not change.
    RowParts PartsOf(const BrowsedMod& mod, const BrowseIndex& index) const;
    RowParts PartsOf(const SiteMod& mod, const BrowseIndex& index) const;
    // Adds "upvotes", "vote" and "rate" (nil, nil, nil without a meta).
    void AddRating(RubyHash& row, const std::string& slug, const SiteMeta* meta) const;

    // The details Hash of a mod page; `self` is the mod as if installed.
    static RubyRef DetailsOf(const SiteMeta& meta, const VersionNotes& notes, const InstalledMod& self,
                             const BrowseIndex& index);
    // One six-element row [name, version, state, have, mod, id] per requirement of the mod's newest
    // installable version, against the installed mods other than the mod itself.
    static RubyRef NeedsOf(const BrowsedMod& mod, const BrowseIndex& index);
    // The same from the mod's parts, answering the rows made last time when the needs are the same.
    static RubyRef NeedsOf(const BrowsedMod& mod, const BrowseIndex& index, const RowParts& parts);
    // The mod as if installed with the requirements of its newest installable version.
    static PlannedMod AsInstalled(const BrowsedMod& mod);
    // The ids of the website mods that installing the mod would bring along, breadth first.
    static std::vector<std::string> BringsOf(const BrowsedMod& mod, const BrowseIndex& index);
    // Name, summary, author and the meta's keywords, empty ones left out, joined by line feeds.
    static std::string SearchOf(std::string_view name, std::string_view summary, std::string_view author,
                                const SiteMeta* meta);
    // The planned mod matched to the website mod, or null.
    static const PlannedMod* InstalledOf(const BrowsedMod& mod, const BrowseIndex& index);
    // "?" for a mod whose files need a repair, else the installed version, or none.
    static std::optional<std::string> InstalledVersionOf(const ModState& state);
    // The name keys of the mod's folder and slug.
    static std::set<std::string> KeysOf(const BrowsedMod& mod);

private:
    // The mod as if installed, as far as the details read it.
    struct Self {
        const std::string* website_id = nullptr;
        std::span<const std::string> keys;
        const VersionNotes* notes = nullptr;
    };
    // The details from "load_after" to "links".
    static std::vector<RubyRef> DetailParts(const SiteMeta& meta, const VersionNotes& notes, const BrowseIndex& index);
    // `quiet`, when not empty, is the Hash these give with no conflicts, answered as it is then.
    static RubyRef DetailsFor(const VersionNotes& notes, const Self& self, const BrowseIndex& index,
                              const std::vector<RubyRef>& parts, const RubyRef& quiet = RubyRef());
    // The details Hash from its parts with the given conflicts.
    static RubyRef DetailsWith(const VersionNotes& notes, RubyRef conflicts, const std::vector<RubyRef>& parts);
    // The rating keys of SeenOf.
    Seen RatingOf(const std::string& slug, const SiteMeta* meta) const;
    // Whether the row's thumbnail is in the picture cache.
    bool PictureCached(const RowParts& parts) const;
    // The rating keys "upvotes", "vote" and "rate" as `seen` read them.
    static void AddRating(RubyHash& row, const Seen& seen);
    // The picture keys "picture", "spoiler", "picture_waits".
    void AddPicture(RubyHash& row, const std::optional<SiteThumbnail>& thumbnail, const RowParts& parts,
                    bool cached) const;

    static RubyRef NeedRows(const BrowsedMod& mod, const BrowseIndex& index, const std::vector<ModNeed>& needs);

    const Sources& sources_;
    const BrowseRatings& ratings_;
    const bool pictures_running_;
    const std::vector<std::string>* pictures_;
};

}  // namespace qw
