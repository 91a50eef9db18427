/*
 * Turns offered mods into the Ruby hashes that a browse replies with. The work is split by how
 * long a result holds: PartsOf makes what depends on the mod and the offered list, while BrowsedOf
 * and ElsewhereRowOf add what can change between replies, namely the plan, the mod's state,
 * ratings, votes and cached pictures. The details follow the same split, with DetailParts made
 * ahead and DetailsFor finding the conflicts with planned mods. Common Strings, empty arrays and
 * details without conflicts are shared between rows instead of being built again.
 */
#include "mods/install/browse/BrowseRows.h"

#include <algorithm>
#include <array>
#include <utility>

#include "bridge/marshal/RubyArray.h"
#include "bridge/marshal/RubyHash.h"
#include "bridge/marshal/RubyNil.h"
#include "bridge/marshal/RubyString.h"
#include "mods/install/plan/ModPlan.h"
#include "mods/install/topics/ModUpdates.h"
#include "mods/records/ModKeys.h"
#include "mods/records/ModRequirement.h"
#include "mods/records/ModStatus.h"
#include "mods/site/ModThumbnails.h"
#include "mods/site/browse/ModBrowse.h"
#include "mods/site/workers/ModPictures.h"
#include "mods/site/workers/ModRatings.h"
#include "options/KeyNames.h"
#include "runtime/Files.h"

namespace qw {

namespace {

constexpr std::string_view kSource = "site";
constexpr std::string_view kRegular = "Regular";
constexpr std::string_view kPlace = "Patch";

// The keys of a browse row and of its details, each String made once and shared by every reply.
enum RowKey : std::size_t {
    // The order is bound in two places: kKeyTexts lists the texts in the same order, and
    // DetailsWith reaches the keys from kLoadAfter to kLinks by counting up from kLoadAfter. A new
    // key needs its text at the same place in kKeyTexts, or the texts after it shift to the wrong
    // keys.
    kId, kName, kAuthor, kSourceKey, kPage, kSummary, kTag, kByHand, kBrings, kStatus, kInstalled, kPlaceKey,
    kFolder, kOn, kLatest, kBytes, kFiles, kNotes, kPicture, kSpoiler, kPictureWaits, kFramework, kNeeds,
    kNewerElsewhere, kSearch, kDetails, kUpvotes, kVote, kRate,
    kSave, kConflicts, kLoadAfter, kLoadBefore, kKnownIssues, kOptions, kHotkeys, kWorksWith, kLanguages,
    kCategories, kKeywords, kCredits, kLicense, kLinks,
    kKeyCount
};

constexpr std::array<std::string_view, kKeyCount> kKeyTexts = {
    "id", "name", "author", "source", "page", "summary", "tag", "by_hand", "brings", "status", "installed",
    "place", "folder", "on", "latest", "bytes", "files", "notes", "picture", "spoiler", "picture_waits",
    "framework", "needs", "newer_elsewhere", "search", "details", "upvotes", "vote", "rate",
    "save", "conflicts", "load_after", "load_before", "known_issues", "options", "hotkeys", "works_with",
    "languages", "categories", "keywords", "credits", "license", "links",
};

const RubyRef& Key(RowKey key) {
    // Made at the first call and never freed, so the Strings stay valid even while other statics
    // are destroyed at exit.
    static const std::array<RubyRef, kKeyCount>& keys = *[] {
        auto* made = new std::array<RubyRef, kKeyCount>();
        for (std::size_t k = 0; k < kKeyCount; ++k) {
            (*made)[k] = RubyString::Utf8(kKeyTexts[k]);
        }
        return made;
    }();
    return keys[key];
}

// The few fixed words of every row, each String made once; any other text gets a String of its own.
RubyRef Shared(std::string_view text) {
    // A text is found here by its content, so a caller may pass a status or reason it holds in a
    // string of its own. The empty text has an entry too, as rows of mods that are not installed
    // use it for their place.
    static constexpr std::array<std::string_view, 11> kWords = {
        kSource,           kRegular,           kPlace,
        "",                ModStatus::Update,  ModStatus::Current,
        ModStatus::Changed, ModStatus::Available, ModStatus::OtherPlatform,
        ModRatings::RatingsOff, ModRatings::NotDownloaded,
    };
    static const std::array<RubyRef, kWords.size()>& words = *[] {
        auto* made = new std::array<RubyRef, kWords.size()>();
        for (std::size_t k = 0; k < kWords.size(); ++k) {
            (*made)[k] = RubyString::Utf8(kWords[k]);
        }
        return made;
    }();
    for (std::size_t k = 0; k < kWords.size(); ++k) {
        if (kWords[k] == text) {
            return words[k];
        }
    }
    return RubyRef(text);
}

RubyRef TextOr(const std::optional<std::string>& text) {
    return text ? RubyRef(*text) : RubyNil::Value();
}

RubyRef TextsOf(const std::vector<std::string>& texts) {
    auto array = RubyArray::Make(texts.size());
    for (const std::string& text : texts) {
        array->Add(text);
    }
    return array;
}

RubyRef TextsOf(const RecordList<std::string>& texts) {
    return TextsOf(*texts);
}

RubyRef Pair(const std::string& one, const std::string& other) {
    auto array = RubyArray::Make(2);
    array->Add(one);
    array->Add(other);
    return array;
}

// An empty Array, the one shared by every row that has nothing to list.
const RubyRef& EmptyArray() {
    // Nothing may be added to this Array, since the addition would show in each row that holds it.
    static const RubyRef& empty = *new RubyRef(RubyArray::Make());
    return empty;
}

bool Holds(std::span<const std::string> keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const VersionNotes& NotesOf(const std::optional<VersionNotes>& notes) {
    return notes ? *notes : VersionNotes::None();
}

}  // namespace

BrowseRows::BrowseRows(const Sources& sources, const BrowseRatings& ratings, bool pictures_running,
                       const std::vector<std::string>* pictures)
    : sources_(sources), ratings_(ratings), pictures_running_(pictures_running), pictures_(pictures) {}

// Joins the non-empty parts with line breaks, so that a word typed in a search cannot match across
// the end of one part and the start of the next. Name "Foo", no summary and author "Bar" give
// "Foo", a line break and "Bar". Keywords come last, and only when there is a meta.
std::string BrowseRows::SearchOf(std::string_view name, std::string_view summary, std::string_view author,
                                 const SiteMeta* meta) {
    std::string text;
    const auto add = [&](std::string_view part) {
        if (part.empty()) {
            return;
        }
        if (!text.empty()) {
            text += '\n';
        }
        text += part;
    };
    add(name);
    add(summary);
    add(author);
    if (meta != nullptr) {
        for (const std::string& keyword : *meta->keywords) {
            add(keyword);
        }
    }
    return text;
}

const PlannedMod* BrowseRows::InstalledOf(const BrowsedMod& mod, const BrowseIndex& index) {
    return index.InstalledOf(mod.id);
}

std::optional<std::string> BrowseRows::InstalledVersionOf(const ModState& state) {
    // Repair is tested first, so a mod in need of repair shows "?" even when the state also holds
    // an installed version.
    if (state.repair) {
        return std::string("?");
    }
    if (state.installed) {
        return state.installed->version;
    }
    return std::nullopt;
}

std::set<std::string> BrowseRows::KeysOf(const BrowsedMod& mod) {
    return ModKeys::Of(mod, false);
}

// Gathers the rating values without building any Ruby object. With no meta it returns at once with
// `rated` unset, which AddRating turns into three nils.
BrowseRows::Seen BrowseRows::RatingOf(const std::string& slug, const SiteMeta* meta) const {
    Seen seen;
    if (meta == nullptr) {
        return seen;
    }
    seen.rated = true;
    seen.upvotes = sources_.ratings->UpvotesOf(slug, meta->upvotes, ratings_.list_time);
    seen.vote = sources_.ratings->VoteOf(sources_.game_folder, slug);
    // An empty rate means that nothing stands in the way of rating. Ratings being off is tested
    // first and hides whether the mod was downloaded.
    if (!ratings_.on) {
        seen.rate = ModRatings::RatingsOff;
    } else if (!ratings_.downloaded.contains(slug)) {
        seen.rate = ModRatings::NotDownloaded;
    }
    return seen;
}

// Collects what may differ from one reply to the next for an unchanged mod, so that a caller can
// hold it apart from the parts and hand both to the row methods.
BrowseRows::Seen BrowseRows::SeenOf(const RowParts& parts, const SiteMeta* meta) const {
    Seen seen = RatingOf(parts.slug, meta);
    seen.picture = PictureCached(parts);
    return seen;
}

void BrowseRows::AddRating(RubyHash& row, const std::string& slug, const SiteMeta* meta) const {
    AddRating(row, RatingOf(slug, meta));
}

// The three keys are added in either case, so a reader finds them in the row whether or not there
// is a rating.
void BrowseRows::AddRating(RubyHash& row, const Seen& seen) {
    if (!seen.rated) {
        row.Add(Key(kUpvotes), RubyNil::Value());
        row.Add(Key(kVote), RubyNil::Value());
        row.Add(Key(kRate), RubyNil::Value());
        return;
    }
    row.Add(Key(kUpvotes), seen.upvotes);
    row.Add(Key(kVote), TextOr(seen.vote));
    row.Add(Key(kRate), seen.rate.empty() ? RubyNil::Value() : Shared(seen.rate));
}

// With a list of pictures the answer is a binary search, so the list must be sorted ascending and
// hold names in the form of picture_name, without the folder. Without a list each call asks the
// file system. A mod that has no picture path is not cached in either case.
bool BrowseRows::PictureCached(const RowParts& parts) const {
    return parts.picture &&
           (pictures_ != nullptr ? std::binary_search(pictures_->begin(), pictures_->end(), parts.picture_name)
                                 : !Files::IsMissing(Files::Join(sources_.game_folder, *parts.picture)));
}

void BrowseRows::AddPicture(RubyHash& row, const std::optional<SiteThumbnail>& thumbnail, const RowParts& parts,
                            bool cached) const {
    row.Add(Key(kPicture), cached ? parts.picture_value : RubyNil::Value());
    row.Add(Key(kSpoiler), thumbnail.has_value() && thumbnail->spoiler);
    // Waiting is only claimed while the picture worker runs; otherwise a row would announce a
    // picture that nobody is fetching.
    row.Add(Key(kPictureWaits), thumbnail.has_value() && !cached && pictures_running_);
}

// Makes the details for an installed mod, taking its keys, website id and notes from its own
// record, while the text shown comes from `meta` and `notes`. Nothing is reused here: the parts
// are made for this one call.
RubyRef BrowseRows::DetailsOf(const SiteMeta& meta, const VersionNotes& notes, const InstalledMod& self,
                              const BrowseIndex& index) {
    const std::set<std::string> keys = self.Keys();
    // Must live until DetailsFor returns, because `made.keys` is only a view of it.
    const std::vector<std::string> key_list(keys.begin(), keys.end());
    Self made;
    made.website_id = self.known ? &self.known->id : nullptr;
    made.keys = key_list;
    made.notes = self.notes ? &*self.notes : nullptr;
    return DetailsFor(notes, made, index, DetailParts(meta, notes, index));
}

RubyRef BrowseRows::DetailsWith(const VersionNotes& notes, RubyRef conflicts, const std::vector<RubyRef>& parts) {
    auto details = RubyHash::Make(14);
    details->Add(Key(kSave), notes.save_safety);
    details->Add(Key(kConflicts), std::move(conflicts));
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // Part k goes under the k-th key from kLoadAfter on: part 0 is load_after, part 1
        // load_before, part 2 known_issues. DetailParts must therefore add its parts in the order
        // of RowKey.
        details->Add(Key(static_cast<RowKey>(kLoadAfter + k)), parts[k]);
    }
    return details;
}

// Finds the conflicts between one mod and the planned ones in both directions, then joins them
// with the ready parts. When there are none and `quiet` is given, that ready hash is returned as
// it is, so it must have been made from the same notes and parts.
RubyRef BrowseRows::DetailsFor(const VersionNotes& notes, const Self& self, const BrowseIndex& index,
                               const std::vector<RubyRef>& parts, const RubyRef& quiet) {

    // Conflicts with the installed mods, as ModPlan::ConflictBetween finds them, from keys made once.
    std::vector<const std::string*> own_conflicts;
    if (self.notes != nullptr) {
        own_conflicts.reserve(self.notes->conflicts->size());
        for (const SiteConflict& conflict : *self.notes->conflicts) {
            // Pointers into the memo are enough, as its strings keep their place while further
            // keys are added. Entry k belongs to conflict k of the mod's own notes.
            own_conflicts.push_back(&index.KeyOf(conflict.slug));
        }
    }
    std::shared_ptr<RubyArray> conflicts;
    const std::span<const PlannedMod> planned = index.Planned();
    // With no conflicts of its own, only the installed mods that declare some can conflict with it.
    std::vector<std::size_t> all;
    if (!own_conflicts.empty()) {
        all.resize(planned.size());
        for (std::size_t at = 0; at < planned.size(); ++at) {
            all[at] = at;
        }
    }
    // If the mod declares nothing and 2 of 40 planned mods declare conflicts, the loop visits
    // those 2 alone. As soon as it declares one itself, each planned mod may be the one it names,
    // so all 40 are visited.
    for (const std::size_t at : own_conflicts.empty() ? index.Declaring() : all) {
        const std::string* id = index.WebsiteIdAt(at);
        // A planned mod with the same website id is the mod itself and cannot conflict with it.
        // Two mods that both lack an id are passed over as well.
        if ((id == nullptr && self.website_id == nullptr) ||
            (id != nullptr && self.website_id != nullptr && *id == *self.website_id)) {
            continue;
        }
        const SiteConflict* found = nullptr;
        const std::set<std::string>& other_keys = index.PlannedKeysAt(at);
        // The mod's own declaration is looked for first, so its note is the one shown when both
        // sides name each other. The search stops at the first match, which gives at most one row
        // for each planned mod.
        for (std::size_t k = 0; k < own_conflicts.size() && found == nullptr; ++k) {
            if (other_keys.contains(*own_conflicts[k])) {
                found = &(*self.notes->conflicts)[k];
            }
        }
        const std::vector<std::string>& their_conflicts = index.ConflictKeysAt(at);
        for (std::size_t k = 0; k < their_conflicts.size() && found == nullptr; ++k) {
            if (Holds(self.keys, their_conflicts[k])) {
                // The notes are present here, since the index fills conflict keys only for planned
                // mods that have notes, and k counts the same in both lists.
                found = &(*planned[at].mod.notes->conflicts)[k];
            }
        }
        if (found != nullptr) {
            const InstalledMod& other = planned[at].mod;
            auto row = RubyArray::Make(4);
            row->Add(other.Title());
            row->Add(found->note);
            // A planned mod that is switched off is listed too; this flag lets the reader tell the
            // two apart.
            row->Add(planned[at].on);
            row->Add(other.name);
            if (!conflicts) {
                conflicts = RubyArray::Make();
            }
            conflicts->Add(std::move(row));
        }
    }
    if (!conflicts) {
        if (quiet) {
            return quiet;
        }
        conflicts = RubyArray::Make();
    }
    return DetailsWith(notes, std::move(conflicts), parts);
}

// Makes the part of the details that the plan has no influence on: names are looked up in the
// offered list only. The result can thus be kept while mods are installed or removed, but not when
// the offered list changes.
std::vector<RubyRef> BrowseRows::DetailParts(const SiteMeta& meta, const VersionNotes& notes,
                                             const BrowseIndex& index) {
    const auto named = [&](const RecordList<std::string>& hints) {
        auto array = RubyArray::Make(hints->size());
        for (const std::string& hint : *hints) {
            // A hint is shown by the name of the first offered mod with its key. One that matches
            // nothing, or matches a mod without a name, is shown as it was written.
            const BrowseIndex::Position at = index.FirstWithKey(index.KeyOf(hint));
            if (at != BrowseIndex::None && !index.Known()[at].name.empty()) {
                array->Add(index.Known()[at].name);
            } else {
                array->Add(hint);
            }
        }
        return array;
    };
    std::vector<RubyRef> parts;
    parts.reserve(11);
    parts.push_back(named(notes.load_after));
    parts.push_back(named(notes.load_before));
    parts.push_back(TextsOf(notes.known_issues));

    auto options = RubyArray::Make(notes.options->size());
    for (const SiteOption& option : *notes.options) {
        options->Add(Pair(option.name, option.help));
    }
    parts.push_back(std::move(options));
    auto hotkeys = RubyArray::Make(notes.hotkeys->size());
    for (const SiteOption& hotkey : *notes.hotkeys) {
        // A hotkey without a key gets an empty text, so each entry still has two elements.
        hotkeys->Add(Pair(hotkey.name, hotkey.key ? KeyNames::Name(*hotkey.key) : std::string()));
    }
    parts.push_back(std::move(hotkeys));

    parts.push_back(TextsOf(meta.works_with));
    auto languages = RubyArray::Make(meta.languages->size());
    for (const std::string& language : *meta.languages) {
        languages->Add(ModBrowse::LanguageName(language));
    }
    parts.push_back(std::move(languages));
    auto categories = RubyArray::Make(meta.categories->size());
    for (const SiteCategory& category : *meta.categories) {
        categories->Add(category.name.empty() ? category.slug : category.name);
    }
    parts.push_back(std::move(categories));
    parts.push_back(TextsOf(meta.keywords));
    auto credits = RubyArray::Make(meta.credits->size());
    for (const SiteCredit& credit : *meta.credits) {
        credits->Add(Pair(credit.name, credit.role));
    }
    parts.push_back(std::move(credits));
    if (meta.license) {
        auto license = RubyArray::Make(3);
        license->Add(meta.license->name);
        license->Add(meta.license->reuploads);
        license->Add(meta.license->edits);
        parts.push_back(std::move(license));
    } else {
        // Nil holds the place of the missing license. Leaving it out would move the links one
        // place forward, under the license key.
        parts.push_back(RubyNil::Value());
    }
    auto links = RubyArray::Make(meta.links->size());
    for (const SiteLink& link : *meta.links) {
        links->Add(Pair(link.kind, link.url));
    }
    parts.push_back(std::move(links));
    return parts;
}

// Describes an offered mod as if it were already installed and switched on, so that the plan's
// views can work out its needs like those of a planned mod. The folder serves as its name, and the
// requirements are those of the first known version; with no known version there are none.
PlannedMod BrowseRows::AsInstalled(const BrowsedMod& mod) {
    PlannedMod planned;
    planned.mod.name = mod.folder;
    planned.mod.version = mod.Latest();
    if (!mod.known->empty()) {
        planned.mod.requirements = mod.known->front().requirements;
    }
    planned.tag = mod.tag;
    planned.tag_from = std::string(ModPlan::FromSite);
    planned.on = true;
    return planned;
}

RubyRef BrowseRows::NeedsOf(const BrowsedMod& mod, const BrowseIndex& index) {
    const PlannedMod planned = AsInstalled(mod);
    if (planned.mod.requirements->empty()) {
        return EmptyArray();
    }
    return NeedRows(mod, index, index.Views().NeedsWithout(planned, mod.id));
}

// Does the same as the other NeedsOf but keeps the last needs and their rows in `parts`. That
// store is written through a const reference, so two threads must not use the same parts at once.
RubyRef BrowseRows::NeedsOf(const BrowsedMod& mod, const BrowseIndex& index, const RowParts& parts) {
    if (parts.as_installed.mod.requirements->empty()) {
        return EmptyArray();
    }
    std::vector<ModNeed> needs = index.Views().NeedsWithout(parts.as_installed, mod.id);
    // The rows name website mods of the list alone, so the same needs give the same rows.
    if (!parts.needs_rows || needs != parts.needs) {
        // Absent rows have to be tested on their own: on the first call the stored needs are empty
        // and would equal an empty result, and a null would be returned.
        parts.needs_rows = NeedRows(mod, index, needs);
        parts.needs = std::move(needs);
    }
    return parts.needs_rows;
}

// Makes one row of six values for each need: name, version, state, what is there, the mod
// concerned, and the id of the offered mod that matches, or nil.
RubyRef BrowseRows::NeedRows(const BrowsedMod& mod, const BrowseIndex& index, const std::vector<ModNeed>& needs) {
    auto rows = RubyArray::Make(needs.size());
    for (const ModNeed& need : needs) {
        const bool missing = need.state == ModNeed::Missing;
        BrowseIndex::Position match = BrowseIndex::None;
        if (missing || !need.mod.empty()) {
            // A missing need is looked up by its own name, any other by the mod it points to, and
            // without such a mod there is no lookup. The mod itself is left out, so it is never
            // offered as the answer to its own need.
            match = index.FirstWithKey(index.KeyOf(missing ? need.name : need.mod), &mod);
        }
        const BrowsedMod* found = match == BrowseIndex::None ? nullptr : &index.Known()[match];
        auto row = RubyArray::Make(6);
        // Only a missing need takes the offered mod's name, as that is the mod to get; the others
        // keep the name they came with.
        row->Add(missing && found != nullptr ? found->name : need.name);
        row->Add(need.version);
        row->Add(need.state);
        row->Add(need.have);
        row->Add(need.mod);
        row->Add(found != nullptr ? RubyRef(found->id) : RubyNil::Value());
        rows->Add(std::move(row));
    }
    return rows;
}

// Follows requirements breadth first through the offered mods and returns the ids that would come
// along. If A needs B and C, and both need D, the result is B, C, D. Only the first known version
// of each mod counts, and a requirement that no offered mod meets is passed over without a trace
// in the result.
std::vector<std::string> BrowseRows::BringsOf(const BrowsedMod& mod, const BrowseIndex& index) {
    static const std::string& own = *new std::string(ModRequirement::KeyOf(ModPlan::FrameworkName));
    std::vector<std::string> brought;
    std::vector<const BrowsedMod*> queue{&mod};
    std::vector<BrowseIndex::Position> taken;
    // Counts by index because the queue grows inside the loop, which would invalidate iterators.
    // `from` stays valid, as it refers to the mod and not to the queue's slot.
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const BrowsedMod& from = *queue[next];
        if (from.known->empty()) {
            continue;
        }
        for (const ModRequirement& requirement : *from.known->front().requirements) {
            const std::string& key = index.KeyOf(requirement.name);
            // The framework itself is never brought along, and neither is anything the plan's
            // views already count as provided; their own requirements are not followed either.
            if (key == own || index.Views().ProvidedWithout(key, from.id)) {
                continue;
            }
            const BrowseIndex::Position at = index.FirstWithKey(key, &from);
            if (at == BrowseIndex::None) {
                continue;
            }
            const BrowsedMod& provider = index.Known()[at];
            // Leaves out the mod that started the walk and each provider already taken. This keeps
            // the ids unique and also ends the walk when requirements form a circle, such as A
            // needing B and B needing A.
            if (&provider == &mod || (provider.id == mod.id && provider == mod) ||
                std::find(taken.begin(), taken.end(), at) != taken.end()) {
                continue;
            }
            taken.push_back(at);
            brought.push_back(provider.id);
            queue.push_back(&provider);
        }
    }
    return brought;
}

// Null means no known version at all; a pointer to an empty optional means that the first version
// has no notes.
static const std::optional<VersionNotes>* FirstNotesOf(const BrowsedMod& mod) {
    return mod.known->empty() ? nullptr : &mod.known->front().notes;
}

// Makes everything in the row of an offered mod that stays the same while the plan, ratings and
// cached pictures change. The names in the details come from the index's offered list, so the
// parts belong to that list.
RowParts BrowseRows::PartsOf(const BrowsedMod& mod, const BrowseIndex& index) const {
    RowParts parts;
    parts.id = mod.id;
    parts.name = mod.name;
    parts.author = mod.author;
    parts.summary = mod.summary;
    parts.tag = mod.tag.empty() ? Shared(kRegular) : RubyRef(mod.tag);
    parts.folder = mod.folder;
    parts.latest = mod.Latest();
    parts.bytes = mod.bytes;
    parts.files = static_cast<std::int64_t>(mod.install.files->size());
    parts.newer_elsewhere = mod.newer_elsewhere.empty() ? RubyNil::Value() : RubyRef(mod.newer_elsewhere);
    parts.by_hand = mod.ByHand();
    parts.framework = ModUpdates::IsFramework(mod);
    parts.has_requirements = !mod.known->empty() && !mod.known->front().requirements->empty();
    parts.as_installed = AsInstalled(mod);
    parts.slug = std::string(ModKeys::SlugOf(mod.id));
    parts.page = sources_.has_page && sources_.has_page(mod.page);
    parts.notes = TextsOf(mod.notes);
    parts.search = SearchOf(mod.name, mod.summary, mod.author, &mod.meta);
    parts.search_value = parts.search;
    if (mod.thumbnail && !mod.thumbnail->url.empty()) {
        parts.picture = ModThumbnails::PathOf(mod.thumbnail->url);
        // Drops the folder and the separator after it, which leaves the bare name that
        // PictureCached searches for in the sorted list.
        parts.picture_name = parts.picture->substr(ModThumbnails::Folder.size() + 1);
        parts.picture_value = *parts.picture;
    }
    const std::optional<VersionNotes>* notes = FirstNotesOf(mod);
    const VersionNotes& first = notes != nullptr ? NotesOf(*notes) : VersionNotes::None();
    parts.details = DetailParts(mod.meta, first, index);
    // The complete details for the usual case of no conflicts, which DetailsFor returns without
    // building a hash.
    parts.quiet_details = DetailsWith(first, EmptyArray(), parts.details);
    return parts;
}

// Makes the parts for a mod known only from its site record. The id is built from the slug, "abc"
// giving "site:abc", and the slug also stands in for the folder. Sizes and file counts are zero,
// since such a record brings no install data here.
RowParts BrowseRows::PartsOf(const SiteMod& mod, const BrowseIndex& index) const {
    RowParts parts;
    parts.id = "site:" + mod.slug;
    parts.name = mod.name;
    parts.author = mod.author;
    parts.summary = mod.summary;
    parts.tag = mod.tag.empty() ? Shared(kRegular) : RubyRef(mod.tag);
    parts.folder = mod.slug;
    parts.latest = mod.versions->empty() ? std::string() : mod.versions->front().version;
    parts.bytes = std::int64_t{0};
    parts.files = std::int64_t{0};
    parts.newer_elsewhere = RubyNil::Value();
    parts.by_hand = mod.tag == BrowsedMod::ByHandTag;
    parts.slug = mod.slug;
    // Kept in the parts because ElsewhereRowOf hands out a view of it. Folder and slug are the
    // same text here, so one key is enough.
    parts.own_key = ModRequirement::KeyOf(mod.slug);
    parts.page = sources_.has_page && sources_.has_page(mod.page);
    parts.notes = EmptyArray();
    parts.search = SearchOf(mod.name, mod.summary, mod.author, &mod.meta);
    parts.search_value = parts.search;
    if (mod.thumbnail && !mod.thumbnail->url.empty()) {
        parts.picture = ModThumbnails::PathOf(mod.thumbnail->url);
        parts.picture_name = parts.picture->substr(ModThumbnails::Folder.size() + 1);
        parts.picture_value = *parts.picture;
    }
    const VersionNotes& first = mod.versions->empty() ? VersionNotes::None() : mod.versions->front().notes;
    parts.details = DetailParts(mod.meta, first, index);
    parts.quiet_details = DetailsWith(first, EmptyArray(), parts.details);
    return parts;
}

// Makes the parts for this one row and drops them afterwards; a caller with many replies to give
// should keep the parts and use the overloads that take them.
RubyRef BrowseRows::BrowsedOf(const BrowsedMod& mod, const ModState& state, const BrowseIndex& index) const {
    return BrowsedOf(mod, state, index, PartsOf(mod, index));
}

RubyRef BrowseRows::ElsewhereRowOf(const SiteMod& mod, const BrowseIndex& index) const {
    return ElsewhereRowOf(mod, index, PartsOf(mod, index));
}

RubyRef BrowseRows::BrowsedOf(const BrowsedMod& mod, const ModState& state, const BrowseIndex& index,
                              const RowParts& parts) const {
    return BrowsedOf(mod, state, index, parts, SeenOf(parts, &mod.meta));
}

RubyRef BrowseRows::ElsewhereRowOf(const SiteMod& mod, const BrowseIndex& index, const RowParts& parts) const {
    return ElsewhereRowOf(mod, index, parts, SeenOf(parts, &mod.meta));
}

// Builds the full row from the ready parts, the mod's state and its planned counterpart. Where
// there is a planned mod with this website id, its tag, folder name and switch replace the offered
// mod's values.
RubyRef BrowseRows::BrowsedOf(const BrowsedMod& mod, const ModState& state, const BrowseIndex& index,
                              const RowParts& parts, const Seen& seen) const {
    const PlannedMod* planned = InstalledOf(mod, index);
    const std::optional<std::string> installed = InstalledVersionOf(state);
    // Room for the 29 keys from kId to kRate; the keys from kSave on belong to the nested details.
    auto row = RubyHash::Make(29);
    row->Add(Key(kId), parts.id);
    row->Add(Key(kName), parts.name);
    row->Add(Key(kAuthor), parts.author);
    row->Add(Key(kSourceKey), Shared(kSource));
    row->Add(Key(kPage), parts.page);
    row->Add(Key(kSummary), parts.summary);
    row->Add(Key(kTag), planned != nullptr ? RubyRef(planned->tag) : parts.tag);
    row->Add(Key(kByHand), parts.by_hand);
    // Without requirements in the first version the walk could find nothing, so the shared empty
    // Array is used at once.
    if (parts.has_requirements) {
        const std::vector<std::string> brought = BringsOf(mod, index);
        if (brought.empty()) {
            row->Add(Key(kBrings), EmptyArray());
        } else {
            auto brings = RubyArray::Make(brought.size());
            for (const std::string& id : brought) {
                brings->Add(id);
            }
            row->Add(Key(kBrings), std::move(brings));
        }
    } else {
        row->Add(Key(kBrings), EmptyArray());
    }
    row->Add(Key(kStatus), Shared(state.status));
    row->Add(Key(kInstalled), TextOr(installed));
    // The place is filled in if either source knows of an installed copy: the plan, or the state
    // when the plan has no match for the id.
    row->Add(Key(kPlaceKey), planned != nullptr || state.installed ? Shared(kPlace) : Shared(""));
    row->Add(Key(kFolder), planned != nullptr ? RubyRef(planned->mod.name) : parts.folder);
    // Nil rather than false when no planned mod matches, so that "not installed" and "switched
    // off" stay distinct.
    row->Add(Key(kOn), planned != nullptr ? RubyRef(planned->on) : RubyNil::Value());
    row->Add(Key(kLatest), parts.latest);
    row->Add(Key(kBytes), parts.bytes);
    row->Add(Key(kFiles), parts.files);
    row->Add(Key(kNotes), parts.notes);
    AddPicture(*row, mod.thumbnail, parts, seen.picture);
    row->Add(Key(kFramework), parts.framework);
    row->Add(Key(kNeeds), parts.has_requirements ? NeedsOf(mod, index, parts) : EmptyArray());
    row->Add(Key(kNewerElsewhere), parts.newer_elsewhere);
    row->Add(Key(kSearch), parts.search_value);

    const std::optional<VersionNotes>* first_notes = FirstNotesOf(mod);
    Self self;
    self.website_id = &mod.id;
    // Declared outside the branch below because `self.keys` may be a view of it until DetailsFor
    // has run.
    std::vector<std::string> key_list;
    // A mod that is in the index's list borrows the keys stored there. One that is not, such as a
    // record that differs from the listed one, has its keys worked out anew.
    if (const BrowseIndex::Position at = index.PositionOf(mod); at != BrowseIndex::None) {
        self.keys = index.KeysAt(at);
    } else {
        const std::set<std::string> own_keys = KeysOf(mod);
        key_list.assign(own_keys.begin(), own_keys.end());
        self.keys = key_list;
    }
    self.notes = first_notes != nullptr && first_notes->has_value() ? &**first_notes : nullptr;
    const VersionNotes& notes = first_notes != nullptr ? NotesOf(*first_notes) : VersionNotes::None();
    row->Add(Key(kDetails), DetailsFor(notes, self, index, parts.details, parts.quiet_details));
    AddRating(*row, seen);
    return row;
}

// Gives the same 29 keys in the same order as BrowsedOf, so both kinds of row can be read alike.
// What depends on an installed copy is fixed: no version, no place, no switch, no needs and
// nothing brought along. The status is the one for another platform.
RubyRef BrowseRows::ElsewhereRowOf(const SiteMod& mod, const BrowseIndex& index, const RowParts& parts,
                                   const Seen& seen) const {
    auto row = RubyHash::Make(29);
    row->Add(Key(kId), parts.id);
    row->Add(Key(kName), parts.name);
    row->Add(Key(kAuthor), parts.author);
    row->Add(Key(kSourceKey), Shared(kSource));
    row->Add(Key(kPage), parts.page);
    row->Add(Key(kSummary), parts.summary);
    row->Add(Key(kTag), parts.tag);
    row->Add(Key(kByHand), parts.by_hand);
    row->Add(Key(kBrings), EmptyArray());
    row->Add(Key(kStatus), Shared(ModStatus::OtherPlatform));
    row->Add(Key(kInstalled), RubyNil::Value());
    row->Add(Key(kPlaceKey), Shared(""));
    row->Add(Key(kFolder), parts.folder);
    row->Add(Key(kOn), RubyNil::Value());
    row->Add(Key(kLatest), parts.latest);
    row->Add(Key(kBytes), parts.bytes);
    row->Add(Key(kFiles), parts.files);
    row->Add(Key(kNotes), parts.notes);
    AddPicture(*row, mod.thumbnail, parts, seen.picture);
    row->Add(Key(kFramework), false);
    row->Add(Key(kNeeds), EmptyArray());
    row->Add(Key(kNewerElsewhere), parts.newer_elsewhere);
    row->Add(Key(kSearch), parts.search_value);

    const SiteVersion* first = mod.versions->empty() ? nullptr : &mod.versions->front();
    Self self;
    // A view of the one key inside `parts`, without a copy; `parts` outlives the call, so the view
    // does too.
    self.keys = std::span<const std::string>(&parts.own_key, 1);
    self.notes = first != nullptr ? &first->notes : nullptr;
    // Conflicts are still looked for, so the row shows when a planned mod and this one exclude
    // each other.
    row->Add(Key(kDetails), DetailsFor(first != nullptr ? first->notes : VersionNotes::None(), self, index,
                                       parts.details, parts.quiet_details));
    AddRating(*row, seen);
    return row;
}

}  // namespace qw
