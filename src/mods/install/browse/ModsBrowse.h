#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/marshal/RubyValue.h"
#include "mods/install/browse/BrowseIndex.h"
#include "mods/install/browse/BrowseRows.h"
#include "mods/install/plan/PlanResult.h"
#include "mods/records/BrowsedMod.h"
#include "mods/records/ModState.h"
#include "mods/records/RecordLists.h"
#include "mods/records/SiteCollection.h"
#include "mods/records/SiteFilterOptions.h"
#include "mods/records/SiteMod.h"
#include "mods/site/browse/BrowseFilters.h"
#include "mods/site/browse/BrowsePicks.h"

namespace qw {

class ModFetch;

// The browse side of one bridge context's mods topics: the "mods.browse" reply (every website mod as a
// row, filtered, searched and ordered, the filter rows, the updates and the collections with their
// members), and what it remembers between browses: the list stamp the last picture round was asked for,
// the collections and filter options read with their files' stamps, the rating state the rows read,
// and the rows and the reply's parts with everything they were made from, handed out again while all
// of it is the same.
// Script thread only.
class ModsBrowse {
public:
    static constexpr std::string_view SitePrefix = "site:";
    static constexpr std::string_view CollectionPrefix = "collection:";

    // The world the browse reads; the mods topics object hands in its own.
    struct Sources {
        std::string game_folder;
        // The build text the plan's framework version comes from.
        std::string framework;
        ModFetch* fetch = nullptr;
        ModPictures* pictures = nullptr;
        ModRatings* ratings = nullptr;
        // Whether a page text gives an address the library opens.
        std::function<bool(const std::string& page)> has_page;
        // A cache file's stamp: "-" when missing, else its length and write time.
        std::function<std::string(const std::string& path)> stamp_of;
        // The package kind of this installation, "pc" or "android".
        std::string own_platform;
    };

    // The cached website catalogue as the mods topics remember it.
    struct Catalogue {
        std::string stamp;
        RecordList<BrowsedMod> known = EmptyRecordList<BrowsedMod>();
        RecordList<SiteMod> elsewhere = EmptyRecordList<SiteMod>();
        bool read = false;
        // The states of `known`'s mods when this call has already scanned Patch for them, else null
        // and the browse scans itself.
        const std::map<std::string, ModState>* states = nullptr;
    };

    explicit ModsBrowse(Sources sources);

    // The "mods.browse" handler: `current` takes the snapshot's plan, `catalogue` gives the cached list;
    // both are called once, in that order, after a fetch round has been asked for.
    RubyRef Browse(const RubyHash& request, const std::function<PlanResult()>& current,
                   const std::function<Catalogue()>& catalogue);
    // The same for a request that may be nil (an empty Hash) or must be a Hash.
    RubyRef Browse(const RubyRef& request, const std::function<PlanResult()>& current,
                   const std::function<Catalogue()>& catalogue);

    // The picks of a request's "picks" (nil or absent: none, on this platform).
    static BrowsePicks PicksOf(const RubyHash& request, const std::string& own_platform);
    // The "filters" Hash.
    static RubyRef FiltersOf(const BrowseFilters& filters, const BrowsePicks& picks, const std::string& own_platform);
    // The cached collections and filter options, read again only when their file's stamp changes.
    const RecordList<SiteCollection>* Collections();
    const SiteFilterOptions* FilterOptions();
    // The page of a cached collection named "collection:<slug>", or none.
    std::optional<std::string> CollectionPage(std::string_view id);
    // Asks for a picture round once per list stamp; none when the list could not be read, so a
    // missing or broken list keeps the pictures already cached.
    void CachePictures(const std::string& stamp, bool read, std::vector<std::string> urls);

    // A collection's status of a member: "current" for an update whose installed version already meets
    // the collection's version, else the state's status.
    static std::string StatusFor(const ModState& state, std::string_view least);
    static RubyRef CollectionOf(const SiteCollection& collection, const RecordList<SiteMod>& elsewhere,
                                const std::map<std::string, ModState>& states, const BrowseIndex& index,
                                const std::function<bool(const std::string&)>& has_page);
    // The id of the mod a name or id names: an offered one first, else one listed for other platforms.
    static std::optional<std::string> FoundOf(const std::string& name, const RecordList<BrowsedMod>& known,
                                              const RecordList<SiteMod>& elsewhere);

    const BrowseRatings& Ratings() const { return ratings_; }

private:
    template <class T>
    struct Slot {
        bool loaded = false;
        std::string stamp;
        std::optional<T> value;
        // Raised by every read, so what was made from one value knows when it was read again.
        std::uint64_t reads = 0;
    };

    // One row of the browse with what the steps after it read.
    struct Listed {
        std::string_view id;
        std::string_view status;
        RubyRef row;
        std::string_view name;
        const SiteMeta* meta = nullptr;
        std::string_view search;
        bool by_hand = false;
    };
    // A row as a browse made it, with what it read beyond the list, the plan and whether the picture
    // worker ran: the same state and the same readings give the same row.
    struct KeptRow {
        RubyRef row;
        ModState state;
        BrowseRows::Seen seen;
    };
    // The reply's parts that the request shapes, each with everything it was made from: the count of
    // row changes, the request's values it reads and the reads of the cached file it reads.
    struct KeptShown {
        std::uint64_t rows = 0;
        BrowsePicks picks;
        std::string search;
        std::string order;
        RubyRef mods;
    };
    struct KeptFilters {
        std::uint64_t rows = 0;
        std::uint64_t options = 0;
        BrowsePicks picks;
        RubyRef filters;
    };
    struct KeptCollections {
        std::uint64_t rows = 0;
        std::uint64_t collections = 0;
        std::string search;
        RubyRef shown;
    };

    void RefreshRatings();

    Sources sources_;
    // The row parts of the list they were made for, kept with it.
    RecordList<BrowsedMod> parts_known_;
    RecordList<SiteMod> parts_elsewhere_;
    std::vector<RowParts> known_parts_;
    std::vector<RowParts> elsewhere_parts_;
    // The name keys the browses of the kept list have worked out, and the keys of its offered mods.
    BrowseIndex::KeyMemo keys_;
    std::shared_ptr<const BrowseIndex::ListKeys> list_keys_;
    std::optional<std::string> pictured_;
    // The rows of the kept list, made with this plan while the picture worker ran or not.
    std::optional<PlanResult> rows_plan_;
    bool rows_pictures_running_ = false;
    std::vector<KeptRow> known_rows_;
    std::vector<KeptRow> elsewhere_rows_;
    // Every row in list order, the updates among them, and a count raised whenever any row changed;
    // stale from the first change of a kept row until they are made again, even when a browse fails
    // in between.
    std::vector<Listed> listed_;
    bool listed_stale_ = true;
    RubyRef updates_;
    std::uint64_t rows_made_ = 0;
    std::optional<KeptShown> kept_shown_;
    std::optional<KeptFilters> kept_filters_;
    std::optional<KeptCollections> kept_collections_;
    Slot<RecordList<SiteCollection>> collections_;
    Slot<SiteFilterOptions> filter_options_;
    BrowseRatings ratings_;
};

}  // namespace qw
