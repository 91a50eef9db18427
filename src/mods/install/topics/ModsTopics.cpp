/*
 * Answers the scripts' requests about mods: each topic is a method that reads a request Hash and
 * returns a reply. Most of them start from Current, which scans the Patch folder, reads Mods.ini
 * and the cached website list, builds the load plan and writes it back if the file does not hold
 * it. The catalogue, installed list, plan and finished rows are kept and reused while their
 * sources stay the same. Several of those tests compare list objects rather than contents, so a
 * shared list must be replaced, never edited in place.
 */
#include "mods/install/topics/ModsTopics.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/BridgeRequestException.h"
#include "mods/install/package/ModInstall.h"
#include "mods/install/plan/GameRestart.h"
#include "mods/install/plan/ModPlan.h"
#include "mods/install/topics/ModCheck.h"
#include "mods/install/topics/ModUpdates.h"
#include "mods/local/InstalledMods.h"
#include "mods/local/ModScan.h"
#include "mods/local/ModsIni.h"
#include "mods/local/PatchFolder.h"
#include "mods/local/ReleaseVersion.h"
#include "mods/site/SiteDownload.h"
#include "mods/site/catalogue/ModCache.h"
#include "mods/site/catalogue/ModMerge.h"
#include "mods/site/workers/ModDescriptions.h"
#include "mods/site/workers/ModFetch.h"
#include "mods/site/workers/ModPictures.h"
#include "mods/site/workers/ModRatings.h"
#include "runtime/Files.h"
#include "runtime/Platforms.h"
#include "runtime/Log.h"
#include "runtime/ModFolder.h"
#include "runtime/TextHelpers.h"
#include "runtime/WebAddress.h"

namespace qw {

namespace {

// 100 ns ticks from 0001-01-01 to 1970-01-01, both UTC.
constexpr std::int64_t TicksTo1970 = 621355968000000000;

const RubyHash& EmptyHash() {
    // Made once and never destroyed. The handlers get it as a const reference, so all requests
    // without a Hash can share it.
    static const RubyHash& empty = *new RubyHash();
    return empty;
}

}  // namespace

void ModsTopics::Register(BridgeContext& context, const std::string& framework) {
    // Owned jointly by the handlers and frame steps that are registered with it, as each of them
    // captures a copy of the pointer.
    auto topics = std::make_shared<ModsTopics>(Services{
        .game = ModFolder::GameRoot(),
        .fetch = &ModFetch::Live(),
        .framework = framework,
    });
    RegisterOn(topics, context);
}

// A service that is not given falls back to the live one. The given ones are kept as references,
// so they must outlive this object. `browse_` is built from `game_`, `framework_` and the service
// members, and C++ initialises members in the order the class declares them, so `browse_` has to
// be declared after those.
ModsTopics::ModsTopics(Services services)
    : game_(std::move(services.game)),
      fetch_(services.fetch ? *services.fetch : ModFetch::Live()),
      framework_(std::move(services.framework)),
      pictures_(services.pictures ? *services.pictures : ModPictures::Live()),
      descriptions_(services.descriptions ? *services.descriptions : ModDescriptions::Live()),
      ratings_(services.ratings ? *services.ratings : ModRatings::Live()),
      install_(services.install ? *services.install : ModInstall::Live()),
      restart_(services.restart ? std::move(services.restart) : [](const std::optional<std::string>& action) {
          return GameRestart::StartAgain(GameRestart::GameExeOf(ModFolder::GameRoot()), GameRestart::LiveOptions(),
                                         action);
      }),
      open_url_(services.open_url ? std::move(services.open_url) : &ModsTopics::OpenInBrowser),
      browse_(ModsBrowse::Sources{
          .game_folder = game_,
          .framework = framework_,
          .fetch = &fetch_,
          .pictures = &pictures_,
          .ratings = &ratings_,
          .has_page = [](const std::string& page) { return PageOf(page).has_value(); },
          .stamp_of = &ModsTopics::StampOf,
          .own_platform = Platforms::Package(),
      }) {}

void ModsTopics::Topic(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context, std::string_view name,
                       Handler handler, Request kind) {
    context.Register(std::string(name), [topics, handler, kind](BridgeContext&, const RubyRef& request) {
        // The kind decides what the handler sees: Ignored passes an empty Hash whatever was sent,
        // NilOrHash does so for nil alone, and Hash passes nil on to the conversion below like any
        // other value.
        if (kind == Request::Ignored || (kind == Request::NilOrHash && request->IsNil())) {
            return ((*topics).*handler)(EmptyHash());
        }
        return ((*topics).*handler)(request->As<RubyHash>("a Hash"));
    });
}

void ModsTopics::RegisterOn(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context) {
    // Topics 1 to 8, in this order: "mods.state", "mods.plan", "mods.set", "mods.restart", "mods.install",
    // "mods.check", "mods.needs", "mods.page"; those not built yet join at their marked places.
    Topic(topics, context, StateTopic, &ModsTopics::State, Request::Ignored);
    Topic(topics, context, PlanTopic, &ModsTopics::Plan, Request::Ignored);
    Topic(topics, context, SetTopic, &ModsTopics::Set, Request::Hash);
    Topic(topics, context, RestartTopic, &ModsTopics::Restart, Request::Hash);
    Topic(topics, context, InstallTopic, &ModsTopics::Install, Request::Hash);
    Topic(topics, context, CheckTopic, &ModsTopics::Check, Request::Hash);
    Topic(topics, context, NeedsTopic, &ModsTopics::Needs, Request::Hash);
    Topic(topics, context, PageTopic, &ModsTopics::Page, Request::Hash);

    context.Events().Coalesce(std::string(InstallingTopic));

    // The frame steps poll instead of waiting: on a frame without a newly finished round,
    // PostFetched returns at once.
    context.EveryFrame([topics](BridgeContext& on) { topics->PostFetched(on); });
    context.EveryFrame([topics](BridgeContext& on) { topics->PostInstall(on); });

    RegisterBrowse(topics, context);
    RegisterUpdates(topics, context);
}

void ModsTopics::RegisterBrowse(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context) {
    // Topics 9 to 14, in this order: "mods.browse", "mods.collection_on", "mods.describe", "mods.remove",
    // "mods.vote", "mods.ratings"; then the steps PostPictures, PostDescribed and PostVoted. Each joins
    // here at its place when it is built.
    Topic(topics, context, BrowseTopic, &ModsTopics::Browse, Request::NilOrHash);
    Topic(topics, context, CollectionOnTopic, &ModsTopics::CollectionOn, Request::Hash);
    Topic(topics, context, DescribeTopic, &ModsTopics::Describe, Request::Hash);
    Topic(topics, context, RemoveTopic, &ModsTopics::Remove, Request::Hash);
    Topic(topics, context, VoteTopic, &ModsTopics::Vote, Request::Hash);
    Topic(topics, context, RatingsTopic, &ModsTopics::RatingsOf, Request::NilOrHash);
    context.EveryFrame([topics](BridgeContext& on) { topics->PostPictures(on); });
    context.EveryFrame([topics](BridgeContext& on) { topics->PostDescribed(on); });
    context.EveryFrame([topics](BridgeContext& on) { topics->PostVoted(on); });
}

void ModsTopics::RegisterUpdates(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context) {
    // The one value of this request is optional, so nil is accepted. A need has to name a mod and
    // a version, so the next topic insists on a Hash.
    Topic(topics, context, UpdatesTopic, &ModsTopics::Updates, Request::NilOrHash);
    Topic(topics, context, RequireTopic, &ModsTopics::Require, Request::Hash);
}

RubyRef ModsTopics::Browse(const RubyHash& request) {
    // The snapshot's scan of Patch serves the browse's rows as well, while the list it scanned for is
    // still the one shown.
    std::map<std::string, ModState> states;
    RecordList<BrowsedMod> scanned_for;
    // The two callbacks work together through the locals above: the first fills them, and the
    // second passes the states on only if they were scanned for the very list now offered. When
    // the first has not run, `scanned_for` is empty and no states are passed. The catalogue points
    // at a local map, so it must not be used after this call.
    return browse_.Browse(
        request,
        [&] {
            return Current(&states, &scanned_for).plan;
        },
        [&] {
            const KnownSite& known = Known();
            return ModsBrowse::Catalogue{known.stamp, known.offered, known.elsewhere, known.site,
                                         scanned_for && scanned_for == known.offered ? &states : nullptr};
        });
}

Snapshot ModsTopics::Current(std::map<std::string, ModState>* states, RecordList<BrowsedMod>* scanned_for) {
    fetch_.Start(game_);
    const KnownSite& known = Known();
    // Held here: a later Known() may replace what `known` refers to.
    const RecordList<BrowsedMod> offered = known.offered;
    const bool site = known.site;
    const std::shared_ptr<const ModsIni::Entries> ini = ini_reader_.Load(game_);
    const std::string full = Files::FullPath(game_);
    // The scan takes over the folder listings that finding the names made.
    PatchFolder::Listings listings;
    std::vector<std::string> names = PatchFolder::ModNames(full, &listings);
    // The scan hands out its kept answer while it stands: the same object is then the same states.
    std::shared_ptr<const std::map<std::string, ModState>> scanned = ModScan::DetectShared(offered, full, &listings);
    // The offered list is compared as an object: the same stamp of site.json gives the same one.
    if (!installed_ || installed_->offered != offered || installed_->names != names ||
        (installed_->states != scanned && *installed_->states != *scanned)) {
        // Three changes lead here: another offered list object, other folder names, or states with
        // other contents. A new scan object whose contents are equal is not a change, so the
        // installed list and its plan are kept.
        RecordList<InstalledMod> found = InstalledMods::Of(names, offered, *scanned);
        installed_ = Found{
            .offered = offered, .names = std::move(names), .states = scanned, .installed = std::move(found)};
        // A plan is of the installed list it was built over.
        planned_.reset();
    }
    RecordList<InstalledMod> installed = installed_->installed;
    PlanResult plan;
    // Mods.ini's entries are compared as an object too: the same bytes of the file give the same ones.
    if (planned_ && ini && planned_->ini == ini) {
        // Mods.ini held the plan's lines then and holds the same bytes now: nothing to write.
        plan = planned_->plan;
    } else {
        // Forgotten before building, so a plan that had to be written, or was built without a
        // readable file, leaves nothing to reuse.
        planned_.reset();
        std::span<const ModsIni::Line> lines;
        if (ini) {
            // A view into the entries, which `ini` keeps alive until the plan is built. Without a
            // readable file the view stays empty.
            lines = ini->Lines();
        }
        plan = ModPlan::Build(*installed, lines, framework_);
        // A file that cannot be read is left as it is; writing the all-on plan over it would lose
        // the player's settings.
        if (!ini) {
            Log::Write("Mods.ini cannot be read, so every mod counts as on and nothing is written");
        } else if (!ModsIni::Holds(*plan.ini, *ini)) {
            // The plan is not kept after a write. The next snapshot loads the file again and keeps
            // its plan once the file is found to hold the lines.
            ModsIni::Write(game_, *plan.ini, *ini);
        } else {
            // Only a plan whose lines Mods.ini already holds is kept: building it again then logs
            // nothing and writes nothing.
            planned_ = Planned{.ini = ini, .plan = plan};
        }
    }
    // The two outputs are filled together or not at all, because states can be used only with the
    // list they were scanned for.
    if (states != nullptr && scanned_for != nullptr) {
        *states = *scanned;
        *scanned_for = offered;
    }
    return Snapshot{
        .installed = std::move(installed), .plan = std::move(plan), .site = site, .ini_readable = ini != nullptr};
}

const ModsTopics::KnownSite& ModsTopics::Known() {
    // The stamp is taken before the file is read. If the file changes in between, newer contents
    // are kept under the older stamp and the next call reads the file again; in the reverse order,
    // old contents could stay under the new stamp.
    std::string stamp = StampOf(ModCache::PathOf(game_, ModCache::SiteFile));
    if (known_ && known_->stamp == stamp) {
        return *known_;
    }
    const std::optional<RecordList<SiteMod>> site = ModCache::LoadSite(game_);
    // A list that cannot be loaded is merged as an empty one, while `site` lets callers tell that
    // from a list that is really empty. The outcome is kept under its stamp too, so a bad file is
    // not read again until the stamp changes.
    const RecordList<SiteMod>& list = site ? *site : EmptyRecordList<SiteMod>();
    known_ = KnownSite{.stamp = std::move(stamp),
                       .offered = ModMerge::Merge(list),
                       .elsewhere = ModMerge::OnOtherPlatforms(list),
                       .site = site.has_value()};
    return *known_;
}

std::string ModsTopics::StampOf(const std::string& path) {
    std::optional<Files::Status> status;
    try {
        status = Files::StatusOf(path);
    } catch (const std::exception&) {
        // A file that cannot be looked at reads as none; its own read logs why.
    }
    if (!status) {
        // A missing file has a stamp of its own, so its appearance or removal counts as a change.
        return std::string(NoFile);
    }
    // Floor division, so a time before 1970 counts down from its tick as well.
    std::int64_t ticks = status->written / 100;
    // C++ division rounds toward zero: -150 / 100 gives -1 with a remainder of -50, and the extra
    // step makes it -2. For 150 the result 1 is right as it stands.
    if (status->written % 100 < 0) {
        --ticks;
    }
    // The text joins the length and the write time: 5 bytes written at the very start of 1970 give
    // "5@621355968000000000".
    return std::to_string(status->length) + "@" + std::to_string(ticks + TicksTo1970);
}

RubyRef ModsTopics::Part(const RubyHash& request, std::string_view name) {
    const RubyRef& value = request[name];
    if (value && !value->IsNil()) {
        // Called for its kind check alone. What is returned is the reference, so the caller can
        // hold the Hash while it walks through it.
        value->As<RubyHash>("a Hash");
        return value;
    }
    return RubyHash::Make();
}

std::optional<SiteMod> ModsTopics::ElsewhereOf(std::string_view id) {
    const RecordList<SiteMod> elsewhere = Known().elsewhere;
    for (const SiteMod& mod : *elsewhere) {
        // Tests whether the id is the prefix followed by the slug, without building that string.
        // The length comes first, so an id that merely begins like a longer or shorter one fails
        // at once.
        if (id.size() == SitePrefix.size() + mod.slug.size() && id.starts_with(SitePrefix) &&
            id.substr(SitePrefix.size()) == mod.slug) {
            return mod;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ModsTopics::PageOf(const std::optional<std::string>& page) {
    if (!page) {
        return std::nullopt;
    }
    const std::optional<WebAddress> address = WebAddress::Parse(*page);
    const std::optional<WebAddress>& website = SiteDownload::Website();
    // An address passes only with https and the website's own host, so other hosts and plain http
    // give none. When the website's address is not known, no page passes.
    if (!address || !website || address->Scheme() != "https" ||
        !TextHelpers::EqualsIgnoreCase(address->Host(), website->Host())) {
        return std::nullopt;
    }
    // Gives back the text of the parsed address, not the text that was handed in, so what was
    // checked is what gets used.
    return address->Text();
}

void ModsTopics::PostFetched(BridgeContext& context) {
    // The round number marks what has been announced: a finished round is posted once, and later
    // frames do nothing until the count changes. Two rounds that end between two frames give a
    // single event.
    if (!fetch_.Done() || fetch_.Rounds() == posted_round_) {
        return;
    }
    posted_round_ = fetch_.Rounds();
    auto payload = RubyHash::Make(2);
    payload->Add(RubyString::Utf8("site"), RubyBool::Of(fetch_.SiteKept()));
    payload->Add(RubyString::Utf8("collections"), RubyBool::Of(fetch_.CollectionsKept()));
    context.Events().Post(std::string(FetchedTopic), std::move(payload));
}

std::optional<std::string> ModsTopics::TextOf(const RubyHash& request, std::string_view name) {
    const RubyRef& value = request[name];
    // A key that is absent and a key that holds nil both mean "not given"; an empty text is a
    // value and comes back as one.
    if (!value || value->IsNil()) {
        return std::nullopt;
    }
    return value->AsText();
}

std::optional<bool> ModsTopics::FlagOf(const RubyHash& request, std::string_view name) {
    const RubyRef& value = request[name];
    // "Not given" stays distinct from false, which leaves the default to the caller.
    if (!value || value->IsNil()) {
        return std::nullopt;
    }
    return value->AsBool();
}

RubyRef ModsTopics::TextValue(const std::optional<std::string>& text) {
    if (!text) {
        return RubyNil::Value();
    }
    return RubyString::Utf8(*text);
}

RubyRef ModsTopics::Updates(const RubyHash& request) {
    const bool fetch = FlagOf(request, "fetch").value_or(false);
    // AgainAfter is asked only when the request wants a fetch, because the condition stops at the
    // first false part.
    if (fetch && fetch_.AgainAfter(game_, FetchAgainAfter)) {
        Log::Write("fetching the mod lists again for their updates");
    }
    fetch_.Start(game_);
    const KnownSite& known = Known();
    // Held as a copy of its own, because `known` refers to a member that a later Known() may
    // replace.
    const RecordList<BrowsedMod> offered = known.offered;
    const bool site = known.site;
    // Find copies the mods and version texts it returns, so the scanned map may go at the end of
    // this statement.
    const std::vector<ModUpdate> updates = ModUpdates::Find(offered, ModScan::Detect(offered, game_));

    auto rows = RubyArray::Make(updates.size());
    for (const ModUpdate& update : updates) {
        auto row = RubyHash::Make(6);
        row->Add("id", RubyString::Utf8(update.mod.id));
        row->Add("name", RubyString::Utf8(update.mod.name));
        row->Add("folder", RubyString::Utf8(update.mod.folder));
        row->Add("installed", RubyString::Utf8(update.installed));
        row->Add("latest", RubyString::Utf8(update.mod.Latest()));
        row->Add("framework", RubyBool::Of(ModUpdates::IsFramework(update.mod)));
        rows->Add(std::move(row));
    }
    auto reply = RubyHash::Make(3);
    reply->Add("fetching", RubyBool::Of(fetch_.Running()));
    reply->Add("site", RubyBool::Of(site));
    reply->Add("updates", std::move(rows));
    return reply;
}

RubyRef ModsTopics::Require(const RubyHash& request) {
    // Every value is read before anything starts, so a value of the wrong kind changes nothing.
    const std::optional<std::string> name = TextOf(request, "name");
    const std::optional<std::string> version = TextOf(request, "version");
    const bool exact = FlagOf(request, "exact").value_or(false);
    const std::optional<std::string> have = TextOf(request, "have");
    // Both values are read further down without another test, so an absent name or version has to
    // be turned away here.
    if (!name || name->empty() || !ReleaseVersion::Parse(version)) {
        throw BridgeRequestException("A need names a mod and a version such as 0.7.0.");
    }

    fetch_.Start(game_);
    // `mod` points into this list. Holding the list keeps the pointer good until the reply is
    // complete.
    const RecordList<BrowsedMod> offered = Known().offered;
    const BrowsedMod* mod = ModUpdates::Named(offered, *name);
    std::optional<ModState> state;
    if (mod) {
        // The scan gets a list of just this one mod, as the state of no other is needed for the
        // verdict.
        const std::map<std::string, ModState> states =
            ModScan::Detect(MakeRecordList(std::vector<BrowsedMod>{*mod}), game_);
        if (const auto found = states.find(mod->id); found != states.end()) {
            state = found->second;
        }
    }
    const RequiredVersion required =
        ModUpdates::Require(mod, state ? &*state : nullptr, *version, exact, have);
    // While a fetch runs, a new list may still bring the version, so "unavailable" is shown as
    // "unknown". The other verdicts are shown as they are.
    const std::string shown = required.state == RequireState::Unavailable && fetch_.Running()
                                  ? std::string(RequireState::Unknown)
                                  : required.state;
    Log::Write(*name + " needs " + (exact ? "exactly " : "") + *version + ": " + shown + ", " +
               required.installed.value_or("an unknown version") + " installed" +
               (required.offered ? ", " + *required.offered + " offered" : std::string()));

    auto reply = RubyHash::Make(6);
    reply->Add("state", RubyString::Utf8(shown));
    reply->Add("id", mod ? RubyRef(RubyString::Utf8(mod->id)) : RubyNil::Value());
    // For a name the catalogue does not know, the reply repeats the name that was asked for, so
    // there is something to show.
    reply->Add("name", RubyString::Utf8(mod ? mod->name : *name));
    reply->Add("installed", TextValue(required.installed));
    reply->Add("offered", TextValue(required.offered));
    reply->Add("framework", RubyBool::Of(mod && ModUpdates::IsFramework(*mod)));
    return reply;
}

// --- The installed mods: "mods.state", "mods.plan", "mods.set" ------------------------------------

bool ModsTopics::Same(std::string_view one, std::string_view other) {
    // Set and Reorder compare names through this one function, so they agree on which spellings
    // mean the same mod.
    return PatchFolder::Same(one, other);
}

namespace {

// The keys of a state row and its texts that every row shares, made once: a reply of many rows then
// allocates only what differs from row to row.
struct RowTexts {
    RubyRef name = RubyString::Utf8("name");
    RubyRef title = RubyString::Utf8("title");
    RubyRef author = RubyString::Utf8("author");
    RubyRef summary = RubyString::Utf8("summary");
    RubyRef source = RubyString::Utf8("source");
    RubyRef page = RubyString::Utf8("page");
    RubyRef place = RubyString::Utf8("place");
    RubyRef tag = RubyString::Utf8("tag");
    RubyRef tag_from = RubyString::Utf8("tag_from");
    RubyRef on = RubyString::Utf8("on");
    RubyRef version = RubyString::Utf8("version");
    RubyRef latest = RubyString::Utf8("latest");
    RubyRef update = RubyString::Utf8("update");
    RubyRef id = RubyString::Utf8("id");
    // The member has a trailing underscore because `requires` is a keyword in C++20; the text the
    // scripts see has none.
    RubyRef requires_ = RubyString::Utf8("requires");
    RubyRef needs = RubyString::Utf8("needs");
    RubyRef needed_by = RubyString::Utf8("needed_by");
    RubyRef warnings = RubyString::Utf8("warnings");
    RubyRef conflicts = RubyString::Utf8("conflicts");
    RubyRef hints = RubyString::Utf8("hints");
    RubyRef save = RubyString::Utf8("save");
    RubyRef empty = RubyString::Utf8("");
    RubyRef site = RubyString::Utf8(ModsTopics::SiteSource);
    RubyRef patch = RubyString::Utf8(InstalledMod::PlaceName);
    RubyRef not_stated = RubyString::Utf8(VersionNotes::NotStated);
};

const RowTexts& Texts() {
    // Made on first use and never destroyed, so replies that still share these Strings do not
    // depend on the order of destruction at exit.
    static const RowTexts& texts = *new RowTexts();
    return texts;
}

}  // namespace

// The Strings of one state reply, each distinct text made once: a mod's title, name and version recur
// in the rows of the mods that need it, hint at it or conflict with it, and most rows share their tag
// texts. The Strings are never changed, so rows share them.
class StateTexts {
public:
    // Room for eight texts per mod is a starting size; the map grows past it when needed.
    explicit StateTexts(std::size_t mods) { made_.reserve(mods * 8); }

    // The String of `text`, the shared "" for an empty one.
    RubyRef Of(std::string_view text) {
        if (text.empty()) {
            return Texts().empty;
        }
        auto found = made_.find(text);
        if (found != made_.end()) {
            return found->second;
        }
        std::shared_ptr<const RubyString> made = RubyString::Utf8(text);
        // The map's key has to view the new String's own bytes, not `text`, whose owner may be
        // gone by the next look-up. The view is taken before the pointer is moved; moving the
        // pointer leaves the String where it is, so the view stays good.
        const std::string_view bytes = made->Bytes();
        return made_.emplace(bytes, std::move(made)).first->second;
    }
    // The String of `text`, nil for an empty one.
    RubyRef OrNil(std::string_view text) { return text.empty() ? RubyNil::Value() : Of(text); }

private:
    // Keyed by the bytes of the String each holds.
    std::unordered_map<std::string_view, RubyRef> made_;
};

// The form for a single mod. It builds views over the whole plan for one answer, so a caller with
// many rows should make the views once and use the other form.
RubyRef ModsTopics::ConflictsOf(const PlannedMod& planned, std::span<const PlannedMod> mods) {
    PlanViews views(mods, "");
    StateTexts texts(1);
    return ConflictsOf(planned, views, texts);
}

RubyRef ModsTopics::ConflictsOf(const PlannedMod& planned, PlanViews& views, StateTexts& texts) {
    auto conflicts = RubyArray::Make();
    for (const PlannedMod* other : views.ConflictPartners(planned)) {
        // A partner without a conflict record is left out. Each entry is a list read by position:
        // title, note or nil, whether the other mod is on, and its name.
        const SiteConflict* conflict = views.ConflictBetween(planned, *other);
        if (conflict == nullptr) {
            continue;
        }
        conflicts->Add(RubyArray::Of({texts.Of(other->mod.Title()), texts.OrNil(conflict->note),
                                      RubyBool::Of(other->on), texts.Of(other->mod.name)}));
    }
    return conflicts;
}

RubyRef ModsTopics::RowOf(const PlannedMod& planned, PlanViews& views, StateTexts& texts) {
    const RowTexts& keys = Texts();
    const InstalledMod& mod = planned.mod;
    // Null for a mod the website does not know. Author and summary are then empty texts, source,
    // latest and id are nil, and page is false.
    const BrowsedMod* site = mod.known ? &*mod.known : nullptr;
    const RubyRef nil = RubyNil::Value();

    auto requires_ = RubyArray::Make(mod.requirements->size());
    for (const ModRequirement& requirement : *mod.requirements) {
        // A requirement without a version carries nil, whereas the needs below carry "" for a part
        // that is missing.
        requires_->Add(RubyArray::Of({texts.Of(requirement.name), texts.OrNil(requirement.version)}));
    }
    const std::vector<ModNeed> need_list = views.NeedsOf(planned);
    auto needs = RubyArray::Make(need_list.size());
    for (const ModNeed& need : need_list) {
        needs->Add(RubyArray::Of({texts.Of(need.name), texts.Of(need.version), texts.Of(need.state),
                                  texts.Of(need.have), texts.Of(need.mod)}));
    }
    const std::vector<std::string> by_list = views.NeededBy(planned);
    auto needed_by = RubyArray::Make(by_list.size());
    for (const std::string& title : by_list) {
        needed_by->Add(texts.Of(title));
    }
    auto warnings = RubyArray::Make(planned.warnings->size());
    for (const ModWarning& warning : *planned.warnings) {
        warnings->Add(
            RubyArray::Of({texts.Of(warning.kind), texts.Of(warning.name), texts.Of(warning.version)}));
    }
    const std::vector<ModHint> hint_list = views.HintsOf(planned);
    auto hints = RubyArray::Make(hint_list.size());
    for (const ModHint& hint : hint_list) {
        hints->Add(RubyArray::Of({texts.Of(hint.way), texts.Of(hint.other->mod.Title()), RubyBool::Of(hint.kept)}));
    }
    // A safety note that is absent, empty or already the "not stated" text gives the same shared
    // text in the row, so the scripts need to test for one value only.
    const bool stated = mod.notes && !mod.notes->save_safety.empty() && mod.notes->save_safety != VersionNotes::NotStated;

    // The size is the number of entries added below; keep the two in step when adding a field.
    auto row = RubyHash::Make(21);
    row->Add(keys.name, texts.Of(mod.name));
    row->Add(keys.title, texts.Of(mod.Title()));
    row->Add(keys.author, site ? texts.Of(site->author) : keys.empty);
    row->Add(keys.summary, site ? texts.Of(site->summary) : keys.empty);
    row->Add(keys.source, site ? keys.site : nil);
    // Tells only whether there is a page that PageOf accepts; the address itself is not sent.
    row->Add(keys.page, RubyBool::Of(site && !site->page.empty() && PageOf(site->page).has_value()));
    row->Add(keys.place, keys.patch);
    row->Add(keys.tag, texts.Of(planned.tag));
    row->Add(keys.tag_from, texts.Of(planned.tag_from));
    row->Add(keys.on, RubyBool::Of(planned.on));
    row->Add(keys.version, texts.Of(mod.version));
    row->Add(keys.latest, site ? texts.Of(site->Latest()) : nil);
    row->Add(keys.update, RubyBool::Of(mod.update));
    row->Add(keys.id, site ? texts.Of(site->id) : nil);
    row->Add(keys.requires_, std::move(requires_));
    row->Add(keys.needs, std::move(needs));
    row->Add(keys.needed_by, std::move(needed_by));
    row->Add(keys.warnings, std::move(warnings));
    row->Add(keys.conflicts, ConflictsOf(planned, views, texts));
    row->Add(keys.hints, std::move(hints));
    row->Add(keys.save, stated ? texts.Of(mod.notes->save_safety) : keys.not_stated);
    return row;
}

std::shared_ptr<RubyHash> ModsTopics::StateOf(const Snapshot& snapshot) {
    // The rows depend on the plan alone, an immutable list: the same list object gives the same rows.
    if (state_rows_.mods != snapshot.plan.mods || !state_rows_.reply) {
        const std::span<const PlannedMod> mods(*snapshot.plan.mods);
        // The views index the whole plan once, so every row's needs, hints and conflicts are look-ups.
        PlanViews views(mods, framework_);
        StateTexts texts(mods.size());
        auto rows = RubyArray::Make(mods.size());
        for (const PlannedMod& planned : mods) {
            rows->Add(RowOf(planned, views, texts));
        }
        // The list is stored next to the rows made from it, so the next call can tell by the
        // object alone whether they still apply.
        state_rows_ = MadeOf{.mods = snapshot.plan.mods, .reply = std::move(rows)};
    }
    // Only the rows are reused. The Hash around them is new for each call, since the fetch, site
    // and Mods.ini values can change while the plan does not, and since Keep adds two more entries
    // to it. That makes the six it has room for.
    auto reply = RubyHash::Make(6);
    reply->Add("mods", state_rows_.reply);
    reply->Add("fetching", RubyBool::Of(fetch_.Running()));
    reply->Add("site", RubyBool::Of(snapshot.site));
    reply->Add("ini", RubyBool::Of(snapshot.ini_readable));
    return reply;
}

RubyRef ModsTopics::LoadOf(const PlanResult& plan) {
    // Like the state's rows, the whole reply depends on the plan alone.
    if (load_reply_.mods == plan.mods && load_reply_.reply) {
        // The same reply object goes out each time the plan is unchanged, so nothing may be added
        // to it afterwards, unlike the Hash from StateOf.
        return load_reply_.reply;
    }
    const std::span<const PlannedMod> mods(*plan.mods);
    PlanViews views(mods, framework_);
    auto load = RubyArray::Make();
    auto warnings = RubyArray::Make();
    for (const PlannedMod& planned : mods) {
        // A mod that is off is left out entirely, its warnings included.
        if (!planned.on) {
            continue;
        }
        auto needs = RubyArray::Make();
        for (const ModNeed& need : views.NeedsOf(planned)) {
            // Lists a need only when it is tied to a mod by name and that mod is not off, so an
            // entry does not point to a mod missing from the load for being off.
            if (!need.mod.empty() && need.state != ModNeed::Off) {
                needs->Add(RubyString::Utf8(need.mod));
            }
        }
        // Read by position: name, tag, place, version, then the names of the needed mods.
        load->Add(RubyArray::Of({RubyString::Utf8(planned.mod.name), RubyString::Utf8(planned.tag),
                                 RubyString::Utf8(std::string(planned.mod.Place())),
                                 RubyString::Utf8(planned.mod.version), std::move(needs)}));
        for (const ModWarning& warning : *planned.warnings) {
            warnings->Add(RubyArray::Of({RubyString::Utf8(planned.mod.name), RubyString::Utf8(warning.kind),
                                         RubyString::Utf8(warning.name), RubyString::Utf8(warning.version)}));
        }
    }
    auto reply = RubyHash::Make(2);
    reply->Add("load", std::move(load));
    reply->Add("warnings", std::move(warnings));
    load_reply_ = MadeOf{.mods = plan.mods, .reply = std::move(reply)};
    return load_reply_.reply;
}

RubyRef ModsTopics::State(const RubyHash&) {
    // Even this plain question can write Mods.ini, because Current brings the file in line with
    // the plan.
    return StateOf(Current());
}

RubyRef ModsTopics::Plan(const RubyHash&) {
    return LoadOf(Current().plan);
}

RubyRef ModsTopics::Set(const RubyHash& request) {
    const Snapshot snapshot = Current();
    // The changes are made on a copy. The snapshot keeps the old plan, which Keep falls back on
    // when nothing can be written.
    std::vector<ModsIni::Line> lines(snapshot.plan.ini->begin(), snapshot.plan.ini->end());
    const std::span<const PlannedMod> managed(*snapshot.plan.mods);
    auto refused = RubyArray::Make();
    const auto refuse = [&refused](const std::string& name, std::string_view text) {
        refused->Add(RubyArray::Of({RubyString::Utf8(name), RubyString::Utf8(text)}));
    };

    // The parts are held here: a range over a temporary's Hash would outlive the temporary.
    const RubyRef on_part = Part(request, "on");
    for (const auto& [key, value] : on_part->AsHash()) {
        const std::string name = key->AsText();
        const bool on = value->AsBool();
        const bool installed = std::any_of(managed.begin(), managed.end(),
                                           [&name](const PlannedMod& planned) { return Same(planned.mod.name, name); });
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&name](const ModsIni::Line& one) { return Same(one.first, name); });
        // Both are needed: a line can remain for a mod that is no longer in the plan, and there is
        // nothing to switch without a line. A refused name does not stop the others.
        if (!installed || line == lines.end()) {
            refuse(name, "This mod is no longer in the Patch folder.");
            continue;
        }
        // Only the on state is replaced; the tag is carried over from the line.
        line->second = ModsIniEntry{.on = on, .tag = line->second.tag};
    }
    const RubyRef tag_part = Part(request, "tag");
    for (const auto& [key, value] : tag_part->AsHash()) {
        (void)value;
        // Each entry of "tag" is refused without looking at its value, so a request cannot change
        // a tag.
        refused->Add(RubyArray::Of({key.Kept(), RubyString::Utf8("Tags come from the mod's author.")}));
    }
    // Handled after the switches, so a line that moves takes its new on state along.
    const RubyRef& order = request["order"];
    if (order && !order->IsNil()) {
        const RubyArray& items = order->As<RubyArray>("an Array");
        std::vector<std::string> names;
        names.reserve(items.Count());
        for (const RubyRef& item : items) {
            names.push_back(item->AsText());
        }
        Reorder(lines, managed, names, *refused);
    }
    // Runs even when everything was refused: the reply always holds the state, with the refusals
    // beside it.
    return Keep(snapshot, lines, std::move(refused)).first;
}

void ModsTopics::Reorder(std::vector<ModsIni::Line>& lines, std::span<const PlannedMod> managed,
                         const std::vector<std::string>& names, RubyArray& refused) {
    // Holds a null for a name that is not in the plan, which keeps it as long as `names`.
    std::vector<const PlannedMod*> found;
    found.reserve(names.size());
    for (const std::string& name : names) {
        const auto mod = std::find_if(managed.begin(), managed.end(),
                                      [&name](const PlannedMod& planned) { return Same(planned.mod.name, name); });
        found.push_back(mod == managed.end() ? nullptr : &*mod);
    }
    std::optional<std::string_view> refusal;
    // This test has to come first, because the tag test after it reads through every pointer. An
    // empty order passes all the tests and moves nothing.
    if (std::find(found.begin(), found.end(), nullptr) != found.end()) {
        refusal = "Every mod of an order must be in Patch.";
    } else if (std::any_of(found.begin(), found.end(),
                           [&found](const PlannedMod* mod) { return mod->tag != found.front()->tag; })) {
        refusal = "A mod moves only within its tag.";
    } else {
        for (std::size_t i = 0; i < names.size() && !refusal; ++i) {
            for (std::size_t j = i + 1; j < names.size(); ++j) {
                // Compared with Same and not as plain text, so two spellings of one mod count as a
                // repeat. A repeat would otherwise list one place twice.
                if (Same(names[i], names[j])) {
                    refusal = "An order names a mod once.";
                    break;
                }
            }
        }
    }
    // An order is taken whole or not at all: one bad name gives a refusal for each name, and the
    // lines stay untouched.
    if (refusal) {
        for (const std::string& name : names) {
            refused.Add(RubyArray::Of({RubyString::Utf8(name), RubyString::Utf8(*refusal)}));
        }
        return;
    }
    std::vector<std::size_t> places;
    std::vector<ModsIni::Line> moved;
    places.reserve(names.size());
    moved.reserve(names.size());
    for (const std::string& name : names) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&name](const ModsIni::Line& one) { return Same(one.first, name); });
        if (line == lines.end()) {
            // Every planned mod has its line; one without stays where it is.
            continue;
        }
        // The two vectors grow together, so they stay the same length even when a name is skipped.
        places.push_back(static_cast<std::size_t>(line - lines.begin()));
        moved.push_back(*line);
    }
    // Sorting the places but not the lines puts the named mods, in their new order, into the
    // places they already held together. With lines A, B, C, D and the order D, B, the places 3
    // and 1 become 1 and 3, which gives A, D, C, B; A and C do not move.
    std::sort(places.begin(), places.end());
    for (std::size_t i = 0; i < places.size(); ++i) {
        lines[places[i]] = std::move(moved[i]);
    }
}

std::pair<std::shared_ptr<RubyHash>, PlanResult> ModsTopics::Keep(const Snapshot& snapshot,
                                                                  const std::vector<ModsIni::Line>& lines,
                                                                  std::shared_ptr<RubyArray> refused) {
    // The plan is built again from the changed lines, so the reply and the file show what ModPlan
    // made of them and not the raw request.
    PlanResult plan = ModPlan::Build(*snapshot.installed, lines, framework_);
    bool written = false;
    if (snapshot.ini_readable) {
        written = ModsIni::Write(game_, *plan.ini);
    } else {
        Log::Write("did not keep the changes to the mods: Mods.ini cannot be read");
    }
    // When nothing was written, the reply shows the plan from before the change, with "written"
    // false, so the scripts do not display a setting that was not kept.
    if (!written) {
        plan = snapshot.plan;
    }
    // The snapshot is copied and only its plan replaced; the website and Mods.ini flags in the
    // reply are still those of the original.
    Snapshot shown = snapshot;
    shown.plan = plan;
    std::shared_ptr<RubyHash> reply = StateOf(shown);
    reply->Add("written", RubyBool::Of(written));
    reply->Add("refused", std::move(refused));
    // The plan goes back with the reply, so a caller can go on from the state that was really
    // kept. Set uses the reply alone.
    return {std::move(reply), std::move(plan)};
}

std::optional<BrowsedMod> ModsTopics::OfferOf(std::string_view id, const std::optional<std::string>& version) {
    const RecordList<BrowsedMod> offered = Known().offered;
    const auto mod = std::find_if(offered->begin(), offered->end(), [id](const BrowsedMod& one) { return one.id == id; });
    if (mod == offered->end()) {
        return std::nullopt;
    }
    // Without a version, or with the latest one, the catalogue entry already is the offer and the
    // site list need not be loaded.
    if (!version || TextHelpers::EqualsIgnoreCase(mod->Latest(), *version)) {
        return *mod;
    }
    // Turns away a version the mod does not list before the cached file is read.
    if (!ModCheck::Installs(*mod, *version)) {
        return std::nullopt;
    }
    const std::optional<RecordList<SiteMod>> list = ModCache::LoadSite(game_);
    if (!list) {
        return std::nullopt;
    }
    // With 1.3 as the latest and 1.2 asked for, the site list is pinned to 1.2 here and merged
    // again, so the offer is made by the same code as every catalogue entry. The shared catalogue
    // itself stays at 1.3.
    const std::optional<RecordList<SiteMod>> pinned = ModUpdates::AtVersion(*list, ModUpdates::SlugOf(*mod), *version);
    if (!pinned) {
        return std::nullopt;
    }
    const RecordList<BrowsedMod> merged = ModMerge::Merge(*pinned);
    const auto at = std::find_if(merged->begin(), merged->end(), [id](const BrowsedMod& one) { return one.id == id; });
    // Returned as a copy, since the merged list lives only in this call.
    return at == merged->end() ? std::nullopt : std::optional<BrowsedMod>(*at);
}

// --- The save and needs checks: "mods.check", "mods.needs" ------------------------------------------

std::string ModsTopics::PartText(const RubyArray& row, std::size_t index) {
    // A row may be shorter than its fields: one with only a name gives "" for the version and the
    // tag, the same as nil in those places.
    if (index >= row.Count() || row[index]->IsNil()) {
        return std::string();
    }
    return row[index]->AsText();
}

namespace {

// The rows of the request's "mods": none when it is absent or nil, else an Array of Arrays.
std::vector<const RubyArray*> RowsOf(const RubyHash& request) {
    std::vector<const RubyArray*> rows;
    const RubyRef& mods = request["mods"];
    if (!mods || mods->IsNil()) {
        return rows;
    }
    const RubyArray& items = mods->As<RubyArray>("an Array");
    rows.reserve(items.Count());
    for (const RubyRef& item : items) {
        // These point into the request's own Arrays, so they are good only while the request is
        // held.
        rows.push_back(&item->As<RubyArray>("an Array"));
    }
    return rows;
}

// Works for both kinds of row because each has a name and a kind; two rows read as "A (off), B
// (install)".
template <class Row>
std::string Listed(const RecordList<Row>& rows) {
    std::string text;
    for (const Row& row : *rows) {
        text += (text.empty() ? "" : ", ") + row.name + " (" + row.kind + ")";
    }
    return text;
}

}  // namespace

RubyRef ModsTopics::Check(const RubyHash& request) {
    std::vector<SavedMod> saved;
    for (const RubyArray* row : RowsOf(request)) {
        SavedMod mod{PartText(*row, 0), PartText(*row, 1), PartText(*row, 2)};
        // A row without a name cannot be matched to anything and is dropped without a message.
        if (!mod.name.empty()) {
            saved.push_back(std::move(mod));
        }
    }
    // The rows own their texts, so they remain valid after the temporary snapshot is gone.
    const RecordList<CheckRow> rows =
        ModCheck::Compare(MakeRecordList(std::move(saved)), Current().plan, Known().offered);
    if (!rows->empty()) {
        Log::Write("a save names mods that differ: " + Listed(rows));
    }
    auto list = RubyArray::Make(rows->size());
    for (const CheckRow& row : *rows) {
        auto hash = RubyHash::Make(6);
        hash->Add("kind", RubyString::Utf8(row.kind));
        hash->Add("name", RubyString::Utf8(row.name));
        hash->Add("title", RubyString::Utf8(row.title));
        hash->Add("saved", RubyString::Utf8(row.saved));
        hash->Add("installed", RubyString::Utf8(row.installed));
        hash->Add("target", RubyString::Utf8(row.target));
        list->Add(std::move(hash));
    }
    auto reply = RubyHash::Make(1);
    reply->Add("rows", std::move(list));
    return reply;
}

RubyRef ModsTopics::Needs(const RubyHash& request) {
    std::vector<NeededMod> needed;
    for (const RubyArray* row : RowsOf(request)) {
        NeededMod mod{PartText(*row, 0), PartText(*row, 1), false};
        // The flag counts only when it really is true or false; a row without it, or with another
        // kind of value there, leaves it false and is still checked.
        if (row->Count() > 2 && (*row)[2]->Kind() == RubyKind::Bool) {
            mod.differs = (*row)[2]->AsBool();
        }
        if (!mod.name.empty()) {
            needed.push_back(std::move(mod));
        }
    }
    // Counted now because the list is moved away in the next statement. Names given twice are
    // counted twice.
    const std::size_t count = needed.size();
    const RecordList<NeedRow> rows =
        ModCheck::Needs(MakeRecordList(std::move(needed)), Current().plan, Known().offered);
    if (!rows->empty()) {
        Log::Write("a place needs mods that are not on: " + Listed(rows));
    } else {
        Log::Write("a place needs " + std::to_string(count) + " mods, all on");
    }
    auto list = RubyArray::Make(rows->size());
    for (const NeedRow& row : *rows) {
        auto hash = RubyHash::Make(7);
        hash->Add("kind", RubyString::Utf8(row.kind));
        hash->Add("name", RubyString::Utf8(row.name));
        hash->Add("title", RubyString::Utf8(row.title));
        hash->Add("have", RubyString::Utf8(row.have));
        hash->Add("want", RubyString::Utf8(row.want));
        hash->Add("target", RubyString::Utf8(row.target));
        hash->Add("installed", RubyString::Utf8(row.installed));
        list->Add(std::move(hash));
    }
    auto reply = RubyHash::Make(1);
    // "rows" is present even when it is empty, so an empty Array is the answer when nothing needs
    // attention.
    reply->Add("rows", std::move(list));
    return reply;
}

}  // namespace qw
