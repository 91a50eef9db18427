#include "mods/install/topics/ModsTopics.h"

#include <exception>
#include <utility>
#include <vector>

#include "bridge/BridgeRequestException.h"
#include "mods/install/package/ModInstall.h"
#include "mods/install/plan/ModPlan.h"
#include "mods/install/topics/ModUpdates.h"
#include "mods/local/InstalledMods.h"
#include "mods/local/ModScan.h"
#include "mods/local/ModsIni.h"
#include "mods/local/ReleaseVersion.h"
#include "mods/site/SiteDownload.h"
#include "mods/site/catalogue/ModCache.h"
#include "mods/site/catalogue/ModMerge.h"
#include "mods/site/workers/ModDescriptions.h"
#include "mods/site/workers/ModFetch.h"
#include "mods/site/workers/ModPictures.h"
#include "mods/site/workers/ModRatings.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/ModFolder.h"
#include "runtime/TextHelpers.h"
#include "runtime/WebAddress.h"

namespace qw {

namespace {

// 100 ns ticks from 0001-01-01 to 1970-01-01, both UTC.
constexpr std::int64_t TicksTo1970 = 621355968000000000;

const RubyHash& EmptyHash() {
    static const RubyHash& empty = *new RubyHash();
    return empty;
}

}  // namespace

void ModsTopics::Register(BridgeContext& context, const std::string& framework) {
    auto topics = std::make_shared<ModsTopics>(Services{
        .game = ModFolder::GameRoot(),
        .fetch = &ModFetch::Live(),
        .framework = framework,
    });
    RegisterOn(topics, context);
}

ModsTopics::ModsTopics(Services services)
    : game_(std::move(services.game)),
      fetch_(services.fetch ? *services.fetch : ModFetch::Live()),
      framework_(std::move(services.framework)),
      pictures_(services.pictures ? *services.pictures : ModPictures::Live()),
      descriptions_(services.descriptions ? *services.descriptions : ModDescriptions::Live()),
      ratings_(services.ratings ? *services.ratings : ModRatings::Live()),
      install_(services.install ? *services.install : ModInstall::Live()) {}

void ModsTopics::Topic(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context, std::string_view name,
                       Handler handler, bool nil_ok) {
    context.Register(std::string(name), [topics, handler, nil_ok](BridgeContext&, const RubyRef& request) {
        if (nil_ok && (!request || request->IsNil())) {
            return ((*topics).*handler)(EmptyHash());
        }
        return ((*topics).*handler)(request->As<RubyHash>("a Hash"));
    });
}

void ModsTopics::RegisterOn(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context) {
    // Topics 1 to 8, in this order: "mods.state", "mods.plan", "mods.set", "mods.restart", "mods.install",
    // "mods.check", "mods.needs", "mods.page"; each joins here at its place when it is built.

    context.Events().Coalesce(std::string(InstallingTopic));

    context.EveryFrame([topics](BridgeContext& on) { topics->PostFetched(on); });
    context.EveryFrame([topics](BridgeContext& on) { topics->PostInstall(on); });

    RegisterBrowse(topics, context);
    RegisterUpdates(topics, context);
}

void ModsTopics::RegisterBrowse(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context) {
    // Topics 9 to 14, in this order: "mods.browse", "mods.collection_on", "mods.describe", "mods.remove",
    // "mods.vote", "mods.ratings"; then the steps PostPictures, PostDescribed and PostVoted. Each joins
    // here at its place when it is built.
    (void)topics;
    (void)context;
}

void ModsTopics::RegisterUpdates(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context) {
    Topic(topics, context, UpdatesTopic, &ModsTopics::Updates, true);
    Topic(topics, context, RequireTopic, &ModsTopics::Require, false);
}

Snapshot ModsTopics::Current() {
    fetch_.Start(game_);
    const KnownSite& known = Known();
    // Held here: a later Known() may replace what `known` refers to.
    const RecordList<BrowsedMod> offered = known.offered;
    const bool site = known.site;
    const std::optional<ModsIni::Entries> ini = ModsIni::Load(game_);
    RecordList<InstalledMod> installed = InstalledMods::Scan(game_, offered);
    std::span<const ModsIni::Line> lines;
    if (ini) {
        lines = ini->Lines();
    }
    PlanResult plan = ModPlan::Build(*installed, lines, framework_);
    if (ini) {
        ModsIni::Write(game_, *plan.ini);
    } else {
        Log::Write("Mods.ini cannot be read, so every mod counts as on and nothing is written");
    }
    return Snapshot{
        .installed = std::move(installed), .plan = std::move(plan), .site = site, .ini_readable = ini.has_value()};
}

const ModsTopics::KnownSite& ModsTopics::Known() {
    std::string stamp = StampOf(Files::Join(Files::Join(game_, ModCache::Folder), ModCache::SiteFile));
    if (known_ && known_->stamp == stamp) {
        return *known_;
    }
    const std::optional<RecordList<SiteMod>> site = ModCache::LoadSite(game_);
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
        return std::string(NoFile);
    }
    // Floor division, so a time before 1970 counts down from its tick as well.
    std::int64_t ticks = status->written / 100;
    if (status->written % 100 < 0) {
        --ticks;
    }
    return std::to_string(status->length) + "@" + std::to_string(ticks + TicksTo1970);
}

RubyRef ModsTopics::Part(const RubyHash& request, std::string_view name) {
    const RubyRef& value = request[name];
    if (value && !value->IsNil()) {
        value->As<RubyHash>("a Hash");
        return value;
    }
    return RubyHash::Make();
}

const SiteMod* ModsTopics::ElsewhereOf(std::string_view id) {
    const KnownSite& known = Known();
    for (const SiteMod& mod : *known.elsewhere) {
        if (id.size() == SitePrefix.size() + mod.slug.size() && id.starts_with(SitePrefix) &&
            id.substr(SitePrefix.size()) == mod.slug) {
            return &mod;
        }
    }
    return nullptr;
}

std::optional<std::string> ModsTopics::PageOf(const std::optional<std::string>& page) {
    if (!page) {
        return std::nullopt;
    }
    const std::optional<WebAddress> address = WebAddress::Parse(*page);
    const std::optional<WebAddress>& website = SiteDownload::Website();
    if (!address || !website || address->Scheme() != "https" ||
        !TextHelpers::EqualsIgnoreCase(address->Host(), website->Host())) {
        return std::nullopt;
    }
    return address->Text();
}

void ModsTopics::PostFetched(BridgeContext& context) {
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
    if (!value || value->IsNil()) {
        return std::nullopt;
    }
    return value->AsText();
}

std::optional<bool> ModsTopics::FlagOf(const RubyHash& request, std::string_view name) {
    const RubyRef& value = request[name];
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
    if (fetch && fetch_.AgainAfter(game_, FetchAgainAfter)) {
        Log::Write("fetching the mod lists again for their updates");
    }
    fetch_.Start(game_);
    const KnownSite& known = Known();
    const RecordList<BrowsedMod> offered = known.offered;
    const bool site = known.site;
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
    if (!name || name->empty() || !ReleaseVersion::Parse(version)) {
        throw BridgeRequestException("A need names a mod and a version such as 0.7.0.");
    }

    fetch_.Start(game_);
    const RecordList<BrowsedMod> offered = Known().offered;
    const BrowsedMod* mod = ModUpdates::Named(offered, *name);
    std::optional<ModState> state;
    if (mod) {
        const std::map<std::string, ModState> states =
            ModScan::Detect(MakeRecordList(std::vector<BrowsedMod>{*mod}), game_);
        if (const auto found = states.find(mod->id); found != states.end()) {
            state = found->second;
        }
    }
    const RequiredVersion required =
        ModUpdates::Require(mod, state ? &*state : nullptr, *version, exact, have);
    const std::string shown = required.state == RequireState::Unavailable && fetch_.Running()
                                  ? std::string(RequireState::Unknown)
                                  : required.state;
    Log::Write(*name + " needs " + (exact ? "exactly " : "") + *version + ": " + shown + ", " +
               required.installed.value_or("an unknown version") + " installed" +
               (required.offered ? ", " + *required.offered + " offered" : std::string()));

    auto reply = RubyHash::Make(6);
    reply->Add("state", RubyString::Utf8(shown));
    reply->Add("id", mod ? RubyRef(RubyString::Utf8(mod->id)) : RubyNil::Value());
    reply->Add("name", RubyString::Utf8(mod ? mod->name : *name));
    reply->Add("installed", TextValue(required.installed));
    reply->Add("offered", TextValue(required.offered));
    reply->Add("framework", RubyBool::Of(mod && ModUpdates::IsFramework(*mod)));
    return reply;
}

}  // namespace qw
