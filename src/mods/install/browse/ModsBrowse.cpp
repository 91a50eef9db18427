/*
 * Turns a browse request from the scripts into one reply Hash holding mod rows, updates, filter
 * counts and collections. Browse drives everything: it takes the plan and the catalogue, refreshes
 * the ratings, asks for pictures, and then builds in layers, from parts per listed mod to rows, to
 * the joined list, to the sorted and filtered views. Each layer is kept in a member with the
 * inputs it was made from and is made again when they differ, so a layer has to be brought up to
 * date before the next one tests it. The other methods each supply one layer's input or one part
 * of the reply.
 */
#include "mods/install/browse/ModsBrowse.h"

#include <algorithm>
#include <array>
#include <utility>

#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyHash.h"
#include "bridge/marshal/RubyNil.h"
#include "bridge/marshal/RubyString.h"
#include "mods/install/topics/ModUpdates.h"
#include "mods/local/ModScan.h"
#include "mods/records/ModRequirement.h"
#include "mods/records/ModStatus.h"
#include "mods/site/ModThumbnails.h"
#include "mods/site/browse/ModBrowse.h"
#include "mods/site/catalogue/ModCache.h"
#include "mods/site/catalogue/ModMerge.h"
#include "mods/site/workers/ModFetch.h"
#include "mods/site/workers/ModPictures.h"
#include "runtime/Files.h"
#include "runtime/InstallKey.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Stands in for a missing request. The Hash is allocated once and never freed, so the reference
// stays valid for the whole process, even during static destruction.
const RubyHash& EmptyHash() {
    static const RubyHash& empty = *new RubyHash();
    return empty;
}

// The text of a request key, or none when it is missing or nil.
std::optional<std::string> TextAt(const RubyHash& request, std::string_view key) {
    const RubyRef& value = request[key];
    if (!value || value->IsNil()) {
        return std::nullopt;
    }
    return value->AsText();
}

// A picks list: absent or nil gives none, else an Array of texts, repeats dropped (first kept).
std::vector<std::string> PickList(const RubyHash& picks, std::string_view key) {
    std::vector<std::string> list;
    const RubyRef& value = picks[key];
    if (!value || value->IsNil()) {
        return list;
    }
    for (const RubyRef& item : value->As<RubyArray>("an Array")) {
        std::string text = item->AsText();
        // A linear search keeps the order in which the texts came: "b", "a", "b" gives "b", "a".
        if (std::find(list.begin(), list.end(), text) == list.end()) {
            list.push_back(std::move(text));
        }
    }
    return list;
}

// One Array per count: [value, name, mods, picked] when `named`, else [value, mods, picked].
// Without the name the last two move up one place, so a reader has to know which shape it gets.
RubyRef CountRows(const RecordList<BrowseCount>& rows, bool named) {
    auto array = RubyArray::Make(rows->size());
    for (const BrowseCount& count : *rows) {
        auto row = RubyArray::Make(named ? 4 : 3);
        row->Add(count.value);
        if (named) {
            row->Add(count.name);
        }
        row->Add(count.mods);
        row->Add(count.picked);
        array->Add(std::move(row));
    }
    return array;
}

// The files in the picture folder, from one listing, as BrowseRows reads them (sorted): none at all
// when the folder is missing, and nothing known when it cannot be listed (each row then looks at its
// own file).
std::optional<std::vector<std::string>> ListedPictures(const std::string& game_folder) {
    std::vector<std::string> names;
    try {
        const std::string folder = Files::Join(game_folder, ModThumbnails::Folder);
        if (Files::IsMissing(folder)) {
            return names;
        }
        std::vector<Files::Entry> entries = Files::List(folder);
        names.reserve(entries.size());
        // A backslash separator marks the platform whose file names ignore case; there "Cover.PNG"
        // has to be listed as "cover.png". Just the bytes A to Z are changed, independent of the
        // locale, so bytes of other characters stay as they are.
        const bool fold = Files::Separator() == '\\';
        for (Files::Entry& entry : entries) {
            // A link that leads nowhere is no picture, as a look at it would tell.
            if (entry.link && entry.kind == Files::Kind::Other) {
                continue;
            }
            std::string name = std::move(entry.name);
            if (fold) {
                std::transform(name.begin(), name.end(), name.begin(), [](char c) {
                    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                });
            }
            names.push_back(std::move(name));
        }
    } catch (const std::exception&) {
        // The names gathered before the failure are dropped too: a partial list would make
        // pictures that are there look absent, while no list sends each row to its own file.
        return std::nullopt;
    }
    // Sorting comes after the lower-casing, since that changes the order: "B" sorts before "a",
    // but "b" after it.
    std::sort(names.begin(), names.end());
    return names;
}

// The same items, held by the same list or by equal ones.
template <class T>
bool SameItems(const RecordList<T>& one, const RecordList<T>& other) {
    // Testing the handles first spares the walk over the items when both sides hold the same list.
    return one == other || *one == *other;
}

// Equal plans: every field equal, the lists a plan makes afresh each time (the warnings and the
// Mods.ini lines) compared by their items.
bool SamePlan(const PlanResult& one, const PlanResult& other) {
    // The cheap tests come first, and the equal sizes are what allow the loop below to read both
    // lists with one index.
    if (!SameItems(one.ini, other.ini) || one.mods->size() != other.mods->size()) {
        return false;
    }
    if (one.mods == other.mods) {
        return true;
    }
    for (std::size_t at = 0; at < one.mods->size(); ++at) {
        const PlannedMod& mine = (*one.mods)[at];
        const PlannedMod& theirs = (*other.mods)[at];
        if (mine == theirs) {
            continue;
        }
        if (!SameItems(mine.warnings, theirs.warnings)) {
            return false;
        }
        // When the plain comparison fails although the warnings have equal items, the difference
        // may lie in which list holds them. A copy that takes over this side's warnings list
        // removes that difference, so the second comparison decides on the remaining fields.
        PlannedMod same = theirs;
        same.warnings = mine.warnings;
        if (!(mine == same)) {
            return false;
        }
    }
    return true;
}

// Equal picks, their lists compared by their items.
bool SamePicks(const BrowsePicks& one, const BrowsePicks& other) {
    if (one == other) {
        return true;
    }
    if (!SameItems(one.categories, other.categories) || !SameItems(one.keywords, other.keywords) ||
        !SameItems(one.languages, other.languages) || !SameItems(one.games, other.games)) {
        return false;
    }
    // The same approach as in SamePlan: once the four lists are known to have equal items, the
    // copy takes this side's lists, and the comparison then turns on the fields that are not
    // lists, such as the platform.
    BrowsePicks same = other;
    same.categories = one.categories;
    same.keywords = one.keywords;
    same.languages = one.languages;
    same.games = one.games;
    return one == same;
}

}  // namespace

ModsBrowse::ModsBrowse(Sources sources) : sources_(std::move(sources)) {}

// Reads the "picks" of a request. Missing or nil picks give the defaults for this platform. An
// unknown platform falls back to the own one and unknown games are dropped, while categories,
// keywords and languages are taken as sent, since there is no fixed set to hold them against here.
BrowsePicks ModsBrowse::PicksOf(const RubyHash& request, const std::string& own_platform) {
    const RubyRef& value = request["picks"];
    if (!value || value->IsNil()) {
        return BrowsePicks::None(own_platform);
    }
    const RubyHash& picks = value->As<RubyHash>("a Hash");
    BrowsePicks made;
    made.platform = own_platform;
    if (const std::optional<std::string> platform = TextAt(picks, "platform")) {
        if (std::find(ModBrowse::PlatformPicks.begin(), ModBrowse::PlatformPicks.end(), *platform) !=
            ModBrowse::PlatformPicks.end()) {
            made.platform = *platform;
        }
    }
    made.categories = MakeRecordList(PickList(picks, "categories"));
    made.keywords = MakeRecordList(PickList(picks, "keywords"));
    made.languages = MakeRecordList(PickList(picks, "languages"));
    std::vector<std::string> games = PickList(picks, "games");
    std::erase_if(games, [](const std::string& game) {
        return std::find(ModBrowse::Games.begin(), ModBrowse::Games.end(), game) == ModBrowse::Games.end();
    });
    made.games = MakeRecordList(std::move(games));
    return made;
}

// Puts the counted filters into the reply's shape. The games go out without a name column, unlike
// the other three lists. "platform" is the one picked and "own_platform" the one this install runs
// on, so the two differ when the player looks at another platform's mods.
RubyRef ModsBrowse::FiltersOf(const BrowseFilters& filters, const BrowsePicks& picks,
                              const std::string& own_platform) {
    auto hash = RubyHash::Make(7);
    hash->Add("categories", CountRows(filters.categories, true));
    hash->Add("keywords", CountRows(filters.keywords, true));
    hash->Add("languages", CountRows(filters.languages, true));
    hash->Add("games", CountRows(filters.games, false));
    hash->Add("platform", picks.platform);
    hash->Add("own_platform", own_platform);
    auto platforms = RubyArray::Make(ModBrowse::PlatformPicks.size());
    for (std::string_view platform : ModBrowse::PlatformPicks) {
        platforms->Add(platform);
    }
    hash->Add("platforms", std::move(platforms));
    return hash;
}

// Answers the cached collections, reading the file again when its stamp differs from the one kept.
// A load that gave nothing is kept as well, so null is answered without another read until the
// stamp changes. The pointer leads into the member and holds until a later call reloads it.
const RecordList<SiteCollection>* ModsBrowse::Collections() {
    // The stamp is taken before the load. If the file is replaced in between, the older stamp is
    // kept with the newer content, and the next call sees a difference and reads again.
    std::string stamp = sources_.stamp_of(ModCache::PathOf(sources_.game_folder, ModCache::CollectionsFile));
    if (!collections_.loaded || collections_.stamp != stamp) {
        collections_.value = ModCache::LoadCollections(sources_.game_folder);
        collections_.stamp = std::move(stamp);
        collections_.loaded = true;
        // `reads` numbers the loads. Browse keeps the number beside the collections it built and
        // builds them again when it has moved on.
        ++collections_.reads;
    }
    return collections_.value ? &*collections_.value : nullptr;
}

// Works as Collections does, for the filter options: read again on a new stamp, null when the load
// gave nothing, and `reads` raised so that Browse knows its kept filter rows are out of date.
const SiteFilterOptions* ModsBrowse::FilterOptions() {
    std::string stamp = sources_.stamp_of(ModCache::PathOf(sources_.game_folder, ModCache::FiltersFile));
    if (!filter_options_.loaded || filter_options_.stamp != stamp) {
        filter_options_.value = ModCache::LoadFilters(sources_.game_folder);
        filter_options_.stamp = std::move(stamp);
        filter_options_.loaded = true;
        ++filter_options_.reads;
    }
    return filter_options_.value ? &*filter_options_.value : nullptr;
}

std::optional<std::string> ModsBrowse::CollectionPage(std::string_view id) {
    // The id needs at least one character after the prefix, so the bare prefix is turned away here
    // and never compared with a slug.
    if (id.size() < CollectionPrefix.size() + 1 || !id.starts_with(CollectionPrefix)) {
        return std::nullopt;
    }
    const std::string_view slug = id.substr(CollectionPrefix.size());
    if (const RecordList<SiteCollection>* collections = Collections()) {
        for (const SiteCollection& collection : **collections) {
            if (collection.slug == slug) {
                return collection.page;
            }
        }
    }
    return std::nullopt;
}

// Hands the list's thumbnail addresses to the picture worker once per list stamp. Further calls
// with the same stamp return at once, so Browse may call this every time and leave `urls` empty
// when the stamp is not new.
void ModsBrowse::CachePictures(const std::string& stamp, bool read, std::vector<std::string> urls) {
    if (pictured_ && *pictured_ == stamp) {
        return;
    }
    pictured_ = stamp;
    if (!read) {
        // No list to go by: pruning to an empty list would delete every cached picture.
        return;
    }
    sources_.pictures->Cache(sources_.game_folder, std::move(urls));
}

// The status of a mod as a member of a collection, where `least` is the version the collection
// names. An update does not count when the installed version already reaches it: with `least`
// 1.2.0 and 1.2.0 installed, a newer 1.3.0 on the site still gives Current, while 1.1.0 installed
// stays Update. A mod that needs a repair keeps its status, as does one whose collection entry
// names no version.
std::string ModsBrowse::StatusFor(const ModState& state, std::string_view least) {
    if (state.status == ModStatus::Update && !state.repair && !least.empty() && state.installed &&
        ModMerge::CompareVersions(state.installed->version, least) >= 0) {
        return std::string(ModStatus::Current);
    }
    return state.status;
}

// Builds one collection's Hash with a member Hash per entry. An entry is looked up first among the
// mods offered for this platform, then among those listed elsewhere; one found in neither still
// gets a member, with its slug as name and nil for what is not known.
RubyRef ModsBrowse::CollectionOf(const SiteCollection& collection, const RecordList<SiteMod>& elsewhere,
                                 const std::map<std::string, ModState>& states, const BrowseIndex& index,
                                 const std::function<bool(const std::string&)>& has_page) {
    static const ModState& none = *new ModState{std::string(ModStatus::Available), std::nullopt, false};
    auto members = RubyArray::Make(collection.mods->size());
    for (const CollectionEntry& entry : *collection.mods) {
        const std::string id = std::string(SitePrefix) + entry.slug;
        const BrowseIndex::Position at = index.PositionOfId(id);
        const BrowsedMod* mod = at == BrowseIndex::None ? nullptr : &index.Known()[at];
        const PlannedMod* planned = mod != nullptr ? BrowseRows::InstalledOf(*mod, index) : nullptr;
        const SiteMod* other = nullptr;
        // `other` serves just to tell that the slug is listed for another platform, so the first
        // match is enough.
        for (const SiteMod& listed : *elsewhere) {
            if (listed.slug == entry.slug) {
                other = &listed;
                break;
            }
        }
        // A separate pass, because a slug can stand in the list more than once with different
        // tags, and the first match need not be the one tagged as installed by hand.
        bool other_data = false;
        for (const SiteMod& listed : *elsewhere) {
            if (listed.slug == entry.slug && listed.tag == BrowsedMod::ByHandTag) {
                other_data = true;
                break;
            }
        }
        // Stays null for an entry that is not offered, so the uses below test `mod` before they
        // read it. An offered mod missing from `states` counts as available and not installed.
        const ModState* state = nullptr;
        if (mod != nullptr) {
            const auto found = states.find(mod->id);
            state = found != states.end() ? &found->second : &none;
        }

        auto member = RubyHash::Make(11);
        member->Add("slug", entry.slug);
        member->Add("id", mod != nullptr ? RubyRef(mod->id) : RubyNil::Value());
        member->Add("name", mod != nullptr ? mod->name : entry.slug);
        // An offered mod shows its newest version, whatever version the collection names; the
        // collection's own version is shown when there is no offered mod to ask.
        if (mod != nullptr) {
            member->Add("version", mod->Latest());
        } else {
            member->Add("version", entry.version.empty() ? RubyNil::Value() : RubyRef(entry.version));
        }
        // Both must hold: the collection's entry says it is available, and this platform's list
        // offers the mod.
        member->Add("available", entry.available && mod != nullptr);
        member->Add("other_platform", mod == nullptr && other != nullptr);
        member->Add("by_hand", mod != nullptr ? mod->ByHand() : other_data);
        member->Add("status", mod == nullptr ? std::string(ModStatus::Available) : StatusFor(*state, entry.version));
        if (mod != nullptr) {
            const std::optional<std::string> installed = BrowseRows::InstalledVersionOf(*state);
            member->Add("installed", installed ? RubyRef(*installed) : RubyNil::Value());
        } else {
            member->Add("installed", RubyNil::Value());
        }
        // An installed mod answers the folder it really lies in, which can differ from the folder
        // the website mod would be given.
        if (planned != nullptr) {
            member->Add("folder", planned->mod.name);
        } else {
            member->Add("folder", mod != nullptr ? RubyRef(mod->folder) : RubyNil::Value());
        }
        member->Add("on", planned != nullptr ? RubyRef(planned->on) : RubyNil::Value());
        members->Add(std::move(member));
    }
    auto hash = RubyHash::Make(7);
    hash->Add("slug", collection.slug);
    hash->Add("id", std::string(CollectionPrefix) + collection.slug);
    hash->Add("name", collection.name);
    hash->Add("summary", collection.summary);
    hash->Add("author", collection.author);
    hash->Add("page", has_page && has_page(collection.page));
    hash->Add("mods", std::move(members));
    return hash;
}

// Finds the id of the mod a free text names. The offered mods are tried first, so they win over a
// mod of the same name listed elsewhere; among the latter the first match in list order is taken,
// by exact id or by the key of slug or name.
std::optional<std::string> ModsBrowse::FoundOf(const std::string& name, const RecordList<BrowsedMod>& known,
                                               const RecordList<SiteMod>& elsewhere) {
    if (const BrowsedMod* mod = ModUpdates::Named(known, name)) {
        return mod->id;
    }
    const std::string key = ModRequirement::KeyOf(name);
    for (const SiteMod& mod : *elsewhere) {
        const std::string id = std::string(SitePrefix) + mod.slug;
        // An empty key must not be compared: a name that leaves no key would otherwise match the
        // first mod whose slug or name leaves none either.
        if (id == name ||
            (!key.empty() && (ModRequirement::KeyOf(mod.slug) == key || ModRequirement::KeyOf(mod.name) == key))) {
            return id;
        }
    }
    return std::nullopt;
}

// Has to run before the rows are read, since BrowseRows holds a reference to `ratings_` and not a
// copy. The time is reset first, so a missing or unreadable site file leaves the earliest time and
// not that of the previous browse.
void ModsBrowse::RefreshRatings() {
    ratings_.list_time = std::chrono::system_clock::time_point::min();
    try {
        if (const std::optional<Files::Status> status =
                Files::StatusOf(ModCache::PathOf(sources_.game_folder, ModCache::SiteFile))) {
            // The file's time is a count of nanoseconds, and the system clock's tick may be
            // coarser, so the count is cast explicitly; the part below one tick is cut off.
            ratings_.list_time = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::nanoseconds(status->written)));
        }
    } catch (...) {
        // A list that cannot be looked at counts as not kept: the counts of this install's votes show.
    }
    ratings_.on = InstallKey::RatingsOn(sources_.game_folder);
    ratings_.downloaded = InstallKey::Downloaded(sources_.game_folder);
}

RubyRef ModsBrowse::Browse(const RubyRef& request, const std::function<PlanResult()>& current,
                           const std::function<Catalogue()>& catalogue) {
    // A missing or nil request is treated as an empty Hash, which means no picks, no search and
    // order by name.
    return Browse(!request || request->IsNil() ? EmptyHash() : request->As<RubyHash>("a Hash"), current,
                  catalogue);
}

// Does the work of a browse. The members ending in an underscore carry the layers from one call to
// the next; the numbered steps are the order in which their inputs become known, not fully the
// order of the code.
RubyRef ModsBrowse::Browse(const RubyHash& asked, const std::function<PlanResult()>& current,
                           const std::function<Catalogue()>& catalogue) {

    // 1. A new fetch round when asked; its answer is not used.
    const RubyRef& fetch = asked["fetch"];
    if (fetch && !fetch->IsNil() && fetch->AsBool()) {
        sources_.fetch->Again(sources_.game_folder);
    }
    // 2 to 5: the installed state, the cached list, the states of its mods and the collections.
    PlanResult plan = current();
    const Catalogue cached = catalogue();
    std::map<std::string, ModState> scanned;
    // The catalogue may bring the states of its mods along; the folder is scanned just when it
    // does not. `scanned` is declared outside the branch because `states` may refer to it until
    // the end of the call.
    if (cached.states == nullptr) {
        scanned = ModScan::Detect(cached.known, sources_.game_folder);
    }
    const std::map<std::string, ModState>& states = cached.states != nullptr ? *cached.states : scanned;
    const RecordList<SiteCollection>* collections = Collections();
    // Gives the loops below a list to walk even when none is kept. The pointer is still needed, as
    // it tells "no collections file" from "a file with no collections" in the reply.
    const RecordList<SiteCollection> kept_collections =
        collections != nullptr ? *collections : EmptyRecordList<SiteCollection>();

    // 6. What the player asked for.
    const BrowsePicks picks = PicksOf(asked, sources_.own_platform);
    const std::string search = TextAt(asked, "search").value_or("");
    std::string order(ModBrowse::Name);
    if (const std::optional<std::string> asked_order = TextAt(asked, "order")) {
        if (std::find(ModBrowse::Orders.begin(), ModBrowse::Orders.end(), *asked_order) != ModBrowse::Orders.end()) {
            order = *asked_order;
        }
    }

    // 7, 8: the rating state the rows read, and the pictures of this list.
    RefreshRatings();
    // The addresses are gathered only for a stamp not asked for yet: CachePictures does nothing else.
    std::vector<std::string> urls;
    // The same test as in CachePictures, made beforehand to spare the walk over both lists when
    // the addresses would be thrown away.
    if (!pictured_ || *pictured_ != cached.stamp) {
        urls.reserve(cached.known->size() + cached.elsewhere->size());
        for (const BrowsedMod& mod : *cached.known) {
            if (mod.thumbnail && !mod.thumbnail->url.empty()) {
                urls.push_back(mod.thumbnail->url);
            }
        }
        for (const SiteMod& mod : *cached.elsewhere) {
            if (mod.thumbnail && !mod.thumbnail->url.empty()) {
                urls.push_back(mod.thumbnail->url);
            }
        }
    }
    CachePictures(cached.stamp, cached.read, std::move(urls));
    // Read once, so that the rows, the test for keeping them and the reply's "pictures" agree even
    // if the worker finishes during this call.
    const bool pictures_running = sources_.pictures->Running();

    // 9. One row per offered mod, then per mod listed only for other platforms. The index is made
    // only when a row or a part of the reply must be made again.
    const bool new_list = parts_known_ != cached.known || parts_elsewhere_ != cached.elsewhere;
    // The memo holds the list's names and those of the mods in Patch; folders that come and go add
    // more, so it starts again with each list and whenever it has grown well past the list.
    if (new_list || keys_.Size() > 4 * (cached.known->size() + cached.elsewhere->size()) + 1024) {
        keys_.Clear();
    }
    if (new_list || list_keys_ == nullptr) {
        list_keys_ = BrowseIndex::KeysOf(*cached.known, keys_);
    }
    std::optional<BrowseIndex> made_index;
    // Makes the index on first use and at most once per call. The reference it answers holds until
    // the call returns, as the optional is not reset.
    const auto index = [&]() -> const BrowseIndex& {
        if (!made_index) {
            made_index.emplace(cached.known, plan, sources_.framework, &keys_, list_keys_);
        }
        return *made_index;
    };
    BrowseRows::Sources row_sources{sources_.game_folder, sources_.pictures, sources_.ratings, sources_.has_page};
    const std::optional<std::vector<std::string>> pictures = ListedPictures(sources_.game_folder);
    // BrowseRows keeps references to `row_sources` and `ratings_` and a pointer to the listed
    // pictures, so those have to outlive it; as locals declared earlier they do.
    const BrowseRows rows(row_sources, ratings_, pictures_running, pictures ? &*pictures : nullptr);
    static const ModState& unknown = *new ModState{std::string(ModStatus::Available), std::nullopt, false};
    // The parts stand at the same positions as their mods in the two lists, and the loops below
    // rely on that when they read both with one index.
    if (new_list) {
        known_parts_.clear();
        known_parts_.reserve(cached.known->size());
        for (const BrowsedMod& mod : *cached.known) {
            known_parts_.push_back(rows.PartsOf(mod, index()));
        }
        elsewhere_parts_.clear();
        elsewhere_parts_.reserve(cached.elsewhere->size());
        for (const SiteMod& mod : *cached.elsewhere) {
            elsewhere_parts_.push_back(rows.PartsOf(mod, index()));
        }
        parts_known_ = cached.known;
        parts_elsewhere_ = cached.elsewhere;
    }
    // A kept row is answered again while the list, the plan and the picture worker's running are the
    // same, and the row's own state and readings are.
    if (new_list || !rows_plan_ || rows_pictures_running_ != pictures_running || !SamePlan(*rows_plan_, plan)) {
        // Blank rows have no `row`, which makes the loops below build each one again. The flag is
        // set here as well because with empty lists those loops do not run, and the old joined
        // list would stay.
        known_rows_.assign(cached.known->size(), KeptRow{});
        elsewhere_rows_.assign(cached.elsewhere->size(), KeptRow{});
        rows_plan_ = plan;
        rows_pictures_running_ = pictures_running;
        listed_stale_ = true;
    }
    for (std::size_t at = 0; at < cached.known->size(); ++at) {
        const BrowsedMod& mod = (*cached.known)[at];
        const auto found = states.find(mod.id);
        const ModState& state = found != states.end() ? found->second : unknown;
        BrowseRows::Seen seen = rows.SeenOf(known_parts_[at], &mod.meta);
        KeptRow& kept = known_rows_[at];
        // Makes just the rows that changed. If a mod goes from 4 to 5 upvotes, its `seen` differs,
        // so this one row is built again while the others are shared with the previous reply.
        if (!kept.row || kept.state != state || kept.seen != seen) {
            listed_stale_ = true;
            kept.row = rows.BrowsedOf(mod, state, index(), known_parts_[at], seen);
            kept.state = state;
            kept.seen = std::move(seen);
        }
    }
    for (std::size_t at = 0; at < cached.elsewhere->size(); ++at) {
        const SiteMod& mod = (*cached.elsewhere)[at];
        BrowseRows::Seen seen = rows.SeenOf(elsewhere_parts_[at], &mod.meta);
        KeptRow& kept = elsewhere_rows_[at];
        // No state is compared here: these mods have no package for this platform, and their
        // status is set to OtherPlatform below.
        if (!kept.row || kept.seen != seen) {
            listed_stale_ = true;
            kept.row = rows.ElsewhereRowOf(mod, index(), elsewhere_parts_[at], seen);
            kept.seen = std::move(seen);
        }
    }
    // Joins both kinds of rows, the offered ones first. Each entry's `meta` points into the lists
    // themselves, so the entries must not outlive those lists; a new list sets the flag and has
    // them all made again.
    if (listed_stale_) {
        listed_.clear();
        listed_.reserve(cached.known->size() + cached.elsewhere->size());
        for (std::size_t at = 0; at < cached.known->size(); ++at) {
            const BrowsedMod& mod = (*cached.known)[at];
            Listed row;
            row.id = mod.id;
            row.status = known_rows_[at].state.status;
            row.row = known_rows_[at].row;
            row.name = mod.name;
            row.meta = &mod.meta;
            row.search = known_parts_[at].search;
            row.by_hand = mod.ByHand();
            listed_.push_back(std::move(row));
        }
        for (std::size_t at = 0; at < cached.elsewhere->size(); ++at) {
            const SiteMod& mod = (*cached.elsewhere)[at];
            Listed row;
            row.id = elsewhere_parts_[at].id->AsBytes();
            row.status = ModStatus::OtherPlatform;
            row.row = elsewhere_rows_[at].row;
            row.name = mod.name;
            row.meta = &mod.meta;
            row.search = elsewhere_parts_[at].search;
            row.by_hand = mod.tag == BrowsedMod::ByHandTag;
            listed_.push_back(std::move(row));
        }

        // 11. Every installable update, whatever the search and picks, by name.
        std::vector<const Listed*> updates;
        for (const Listed& row : listed_) {
            if (row.status == ModStatus::Update && !row.by_hand) {
                updates.push_back(&row);
            }
        }
        // Names that are equal apart from case keep their order in the list, because the sort is
        // stable.
        std::stable_sort(updates.begin(), updates.end(), [](const Listed* one, const Listed* other) {
            return TextHelpers::CompareOrdinalIgnoreCase(one->name, other->name) < 0;
        });
        auto updated = RubyArray::Make(updates.size());
        for (const Listed* row : updates) {
            updated->Add(row->row);
        }
        updates_ = std::move(updated);
        // Numbers the state of `listed_`. The shown rows, filters and collections each keep the
        // number they were made from, so raising it from 7 to 8 makes all three out of date at
        // once.
        ++rows_made_;
        // Cleared last, so that an exception during the rebuild leaves the flag set and the next
        // call starts the list again.
        listed_stale_ = false;
    }

    // 10. The rows that pass the picks and the search, in the chosen order; made again only when the
    // rows or what the request asks for changed.
    if (!kept_shown_ || kept_shown_->rows != rows_made_ || kept_shown_->search != search ||
        kept_shown_->order != order || !SamePicks(kept_shown_->picks, picks)) {
        std::vector<const Listed*> shown;
        shown.reserve(listed_.size());
        for (const Listed& row : listed_) {
            if (ModBrowse::Passes(row.meta, picks) && ModBrowse::Matches(row.search, search)) {
                shown.push_back(&row);
            }
        }
        const ModBrowse::ItemComparer comparer = ModBrowse::Comparer(order);
        // Rows the chosen order holds equal are sorted by id, so their order does not depend on
        // how the lists were joined.
        std::stable_sort(shown.begin(), shown.end(), [&](const Listed* one, const Listed* other) {
            const int sign = comparer({one->name, one->meta}, {other->name, other->meta});
            if (sign != 0) {
                return sign < 0;
            }
            return TextHelpers::CompareOrdinal(one->id, other->id) < 0;
        });
        auto mods = RubyArray::Make(shown.size());
        for (const Listed* row : shown) {
            mods->Add(row->row);
        }
        kept_shown_ = KeptShown{rows_made_, picks, search, order, std::move(mods)};
    }

    // 12. The filter rows over every row's metadata, whatever the search.
    const SiteFilterOptions* filter_options = FilterOptions();
    // FilterOptions has to be called before this test, since it is what raises `reads` when the
    // file has changed.
    if (!kept_filters_ || kept_filters_->rows != rows_made_ || kept_filters_->options != filter_options_.reads ||
        !SamePicks(kept_filters_->picks, picks)) {
        std::vector<const SiteMeta*> metas;
        metas.reserve(listed_.size());
        for (const Listed& row : listed_) {
            metas.push_back(row.meta);
        }
        kept_filters_ = KeptFilters{rows_made_, filter_options_.reads, picks,
                                    FiltersOf(ModBrowse::Filters(metas, filter_options, picks), picks,
                                              sources_.own_platform)};
    }

    // 13. The collections whose texts match the search.
    if (!kept_collections_ || kept_collections_->rows != rows_made_ ||
        kept_collections_->collections != collections_.reads || kept_collections_->search != search) {
        auto shown_collections = RubyArray::Make();
        for (const SiteCollection& collection : *kept_collections) {
            // The line feeds keep the end of one text from running into the start of the next.
            const std::string text = collection.name + "\n" + collection.author + "\n" + collection.summary;
            if (ModBrowse::Matches(text, search)) {
                // The members show installed state, so the kept collections depend on the row
                // number too: a mod whose state changes gets a new row, which raises the number.
                // The picks are not part of the test because they do not narrow the collections.
                shown_collections->Add(CollectionOf(collection, cached.elsewhere, states, index(), sources_.has_page));
            }
        }
        kept_collections_ = KeptCollections{rows_made_, collections_.reads, search, std::move(shown_collections)};
    }

    // The rows and lists added here are the kept objects themselves, shared with later replies, so
    // nothing may change them after this point.
    auto reply = RubyHash::Make(12);
    reply->Add("fetching", sources_.fetch->Running());
    reply->Add("pictures", pictures_running);
    reply->Add("site", cached.read);
    reply->Add("collections_kept", collections != nullptr);
    // Counts every listed row, whatever the picks and the search leave out of "mods".
    reply->Add("total", static_cast<std::int64_t>(listed_.size()));
    reply->Add("collections_total", static_cast<std::int64_t>(kept_collections->size()));
    reply->Add("picks", picks.CountFor(sources_.own_platform));
    reply->Add("filters", kept_filters_->filters);
    reply->Add("mods", kept_shown_->mods);
    reply->Add("updates", updates_);
    reply->Add("collections", kept_collections_->shown);

    // 14. The mod a "find" names, only when asked.
    if (const std::optional<std::string> find = TextAt(asked, "find")) {
        const std::optional<std::string> found = FoundOf(*find, cached.known, cached.elsewhere);
        // The key is there just when the request has a "find"; nil then means that no listed mod
        // bears the name.
        reply->Add("found", found ? RubyRef(*found) : RubyNil::Value());
    }
    return reply;
}

}  // namespace qw
