#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"
#include "mods/install/browse/ModsBrowse.h"
#include "mods/install/package/InstallProgress.h"
#include "mods/install/plan/PlanResult.h"
#include "mods/install/plan/PlanViews.h"
#include "mods/install/plan/PlannedMod.h"
#include "mods/install/topics/Snapshot.h"
#include "mods/local/ModsIni.h"
#include "mods/records/BrowsedMod.h"
#include "mods/records/ModState.h"
#include "mods/records/RecordLists.h"
#include "mods/records/SiteMod.h"

namespace qw {

class ModFetch;
class ModInstall;
class StateTexts;
class ModPictures;
class ModDescriptions;
class ModRatings;

// The bridge face of the mod manager: one per bridge context, it registers the "mods." topics and the
// per-frame steps that turn the background workers' state into events. Handlers answer at once from
// the files on disk and the website cache, never from the network. Script thread only: the handlers run
// in qw_call, the steps in qw_drain; the workers' state is read through their atomics and locks.
class ModsTopics {
public:
    static constexpr std::string_view StateTopic = "mods.state";
    static constexpr std::string_view PlanTopic = "mods.plan";
    static constexpr std::string_view SetTopic = "mods.set";
    static constexpr std::string_view RestartTopic = "mods.restart";
    static constexpr std::string_view InstallTopic = "mods.install";
    static constexpr std::string_view CheckTopic = "mods.check";
    static constexpr std::string_view NeedsTopic = "mods.needs";
    static constexpr std::string_view PageTopic = "mods.page";
    static constexpr std::string_view UpdatesTopic = "mods.updates";
    static constexpr std::string_view RequireTopic = "mods.require";
    static constexpr std::string_view FetchedTopic = "mods.fetched";
    static constexpr std::string_view InstallingTopic = "mods.installing";
    static constexpr std::string_view InstalledTopic = "mods.installed";
    // The "source" of an installed website mod.
    static constexpr std::string_view SiteSource = "site";
    static constexpr std::string_view SitePrefix = "site:";
    static constexpr std::string_view CollectionPrefix = "collection:";
    // "mods.updates" with "fetch" asks for a new round only this long after the last one ended.
    static constexpr std::chrono::milliseconds FetchAgainAfter = std::chrono::minutes(30);
    static constexpr std::string_view BrowseTopic = "mods.browse";
    static constexpr std::string_view CollectionOnTopic = "mods.collection_on";
    static constexpr std::string_view DescribeTopic = "mods.describe";
    static constexpr std::string_view RemoveTopic = "mods.remove";
    static constexpr std::string_view PicturesTopic = "mods.pictures";
    static constexpr std::string_view VoteTopic = "mods.vote";
    static constexpr std::string_view VotedTopic = "mods.voted";
    static constexpr std::string_view RatingsTopic = "mods.ratings";
    static constexpr std::string_view DescribedTopic = "mods.described";
    static constexpr std::string_view UnknownVote = "UnknownVote";
    // The refusal of "mods.remove" while the install job runs: both change Patch and the staged list.
    static constexpr std::string_view RemoveWhileInstalling = "A mod cannot be removed while an install is running.";

    static constexpr std::string_view NoFile = "-";

    // What the context's topics work with. The workers are the process's own unless a test hands in
    // others; they outlive every context.
    struct Services {
        // The game's root folder.
        std::string game;
        ModFetch* fetch = nullptr;
        // This library's build text, the framework version of the load plan.
        std::string framework;
        // Null: the process's own worker.
        ModPictures* pictures = nullptr;
        ModDescriptions* descriptions = nullptr;
        ModRatings* ratings = nullptr;
        ModInstall* install = nullptr;
        // Starts the game again handing it the action text (none: without one); true when the program
        // started. Empty: GameRestart's start of the running program.
        std::function<bool(const std::optional<std::string>& action)> restart = nullptr;
        // Opens an absolute web address in the system's browser, failing as SystemBrowser::Open does.
        // Empty: OpenInBrowser.
        std::function<void(const std::string& url)> open_url = nullptr;
    };

    // The website catalogue as read from the cache at one stamp of site.json.
    struct KnownSite {
        std::string stamp;
        // The mods offered for this platform.
        RecordList<BrowsedMod> offered = EmptyRecordList<BrowsedMod>();
        // The mods listed with no package for this platform.
        RecordList<SiteMod> elsewhere = EmptyRecordList<SiteMod>();
        // The cached list could be read.
        bool site = false;
    };

    // Makes the context's ModsTopics over the game root, the process's workers and this library's
    // build text (`framework`), and registers its topics and steps.
    static void Register(BridgeContext& context, const std::string& framework);

    explicit ModsTopics(Services services);
    ModsTopics(const ModsTopics&) = delete;
    ModsTopics& operator=(const ModsTopics&) = delete;

    // The topics and steps, in their fixed order: RegisterOn registers topics "mods.state" to
    // "mods.page", marks "mods.installing" as a status topic, adds PostFetched and PostInstall, then
    // calls RegisterBrowse and RegisterUpdates.
    static void RegisterOn(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context);
    // "mods.browse" to "mods.ratings", then the steps PostPictures, PostDescribed, PostVoted.
    static void RegisterBrowse(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context);
    // "mods.updates", "mods.require".
    static void RegisterUpdates(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context);

    // The installed state as it is now; brings Mods.ini up to date with the plan. Starts the process's
    // first fetch round when none was ever started. Patch, Mods.ini and the catalogue are looked at on
    // every call; the installed list and the plan are the last call's while what they are made of is.
    // `states` and `scanned_for`, when given, take the scan's states of the mods and the list they are of.
    Snapshot Current(std::map<std::string, ModState>* states = nullptr, RecordList<BrowsedMod>* scanned_for = nullptr);
    // The website catalogue, read again only when the stamp of site.json changed. What it refers to
    // is replaced by a later call that finds a new stamp: keep the lists, not the reference.
    const KnownSite& Known();
    // The stamp of a file: "-" when nothing is there, else "<length>@<ticks>", ticks of 100 ns since
    // 0001-01-01 UTC of its last write.
    static std::string StampOf(const std::string& path);
    // The Hash under `name` in `request`, or a new empty Hash when it is absent or nil.
    static RubyRef Part(const RubyHash& request, std::string_view name);
    // The first mod offered only for other platforms whose "site:" id is `id`, or none.
    std::optional<SiteMod> ElsewhereOf(std::string_view id);
    // `page` in its absolute normal form when it is an https address on the website's host, else none.
    static std::optional<std::string> PageOf(const std::optional<std::string>& page);

    // The text under `name` in `request`, none when absent or nil; another kind fails the request.
    static std::optional<std::string> TextOf(const RubyHash& request, std::string_view name);
    // The flag under `name`, none when absent or nil; another kind fails the request.
    static std::optional<bool> FlagOf(const RubyHash& request, std::string_view name);
    // A text for a reply: nil for none.
    static RubyRef TextValue(const std::optional<std::string>& text);

    // Per-frame step: posts "mods.fetched" once per ended fetch round.
    void PostFetched(BridgeContext& context);
    // Per-frame step: "mods.installing" while the install job's record changes, then one
    // "mods.installed" for each job that ended since the last drain of this context.
    void PostInstall(BridgeContext& context);

    // The state reply: one row per planned mod in load order, then "fetching", "site" and "ini". The
    // rows are those of the last reply while the plan's mods are the same list.
    std::shared_ptr<RubyHash> StateOf(const Snapshot& snapshot);
    // The plan reply: the load order of the mods that are on, with their needs and warnings.
    RubyRef LoadOf(const PlanResult& plan);
    // Moves the named mods (all of one tag group) into the requested order among the places they hold
    // in `lines`, or refuses every name of the order with the reason.
    static void Reorder(std::vector<ModsIni::Line>& lines, std::span<const PlannedMod> managed,
                        const std::vector<std::string>& names, RubyArray& refused);
    // What a change of Mods.ini's lines comes to: the plan over them, written to Mods.ini, and the reply
    // of "mods.set" with "written" and "refused"; the plan shown and given is the old one when the
    // lines could not be written.
    std::pair<std::shared_ptr<RubyHash>, PlanResult> Keep(const Snapshot& snapshot,
                                                          const std::vector<ModsIni::Line>& lines,
                                                          std::shared_ptr<RubyArray> refused);
    // [title, note, on, name] of each other planned mod that conflicts with `planned`, in plan order.
    static RubyRef ConflictsOf(const PlannedMod& planned, std::span<const PlannedMod> mods);
    // The offered website mod of `id` to install, pinned to `version` when one is asked for that is not
    // the offered one (compared as text ignoring case); none when the website does not install it.
    std::optional<BrowsedMod> OfferOf(std::string_view id, const std::optional<std::string>& version);
    // Whether two names in Patch are the same: ordinally ignoring case.
    static bool Same(std::string_view one, std::string_view other);
    // The text at `index` of a row, "" when the row is shorter or holds nil there.
    static std::string PartText(const RubyArray& row, std::size_t index);

    // The handlers.
    RubyRef State(const RubyHash& request);
    RubyRef Plan(const RubyHash& request);
    RubyRef Set(const RubyHash& request);
    // "mods.install": starts the install job for the named mods, or answers why not.
    RubyRef Install(const RubyHash& request);
    RubyRef Check(const RubyHash& request);
    RubyRef Needs(const RubyHash& request);
    // The handler of "mods.browse".
    RubyRef Browse(const RubyHash& request);
    // The cached collections (none when missing or unreadable), read again when their file changes.
    const RecordList<SiteCollection>* Collections() { return browse_.Collections(); }
    // The page of a cached collection named "collection:<slug>", or none.
    std::optional<std::string> CollectionPage(std::string_view id) { return browse_.CollectionPage(id); }

    RubyRef Updates(const RubyHash& request);
    RubyRef Require(const RubyHash& request);
    RubyRef Restart(const RubyHash& request);
    RubyRef Page(const RubyHash& request);
    RubyRef CollectionOn(const RubyHash& request);
    RubyRef Describe(const RubyHash& request);
    RubyRef Remove(const RubyHash& request);
    RubyRef Vote(const RubyHash& request);
    RubyRef RatingsOf(const RubyHash& request);

    // Opens `url` through the page opener: {"opened" => true}, or false with the failure logged.
    RubyRef Open(const std::string& url);
    // A page that is not opened, and why, logged.
    static RubyRef Refused(const std::string& id, const std::string& why);
    // The default page opener: the system's browser.
    static void OpenInBrowser(const std::string& url);
    // The planned mod of a website mod, or null.
    static const PlannedMod* InstalledOf(const BrowsedMod& mod, const PlanResult& plan);

    // Per-frame steps: "mods.pictures" once after picture rounds ended, "mods.described" for each ended
    // description fetch and "mods.voted" for each ended vote.
    void PostPictures(BridgeContext& context);
    void PostDescribed(BridgeContext& context);
    void PostVoted(BridgeContext& context);

    const std::string& Game() const { return game_; }
    ModFetch& Fetch() const { return fetch_; }
    const std::string& Framework() const { return framework_; }
    ModPictures& Pictures() const { return pictures_; }
    ModDescriptions& Descriptions() const { return descriptions_; }
    ModRatings& Ratings() const { return ratings_; }
    ModInstall& InstallJob() const { return install_; }

private:
    // How a topic reads its request: not at all, as a Hash, or as a Hash where nil counts as empty.
    enum class Request { Ignored, Hash, NilOrHash };
    // A handler over the request as a Hash (an empty one for an ignored request).
    using Handler = RubyRef (ModsTopics::*)(const RubyHash& request);
    static void Topic(const std::shared_ptr<ModsTopics>& topics, BridgeContext& context, std::string_view name,
                      Handler handler, Request request);
    // The state row of one planned mod, its views made over the whole plan.
    RubyRef RowOf(const PlannedMod& planned, PlanViews& views, StateTexts& texts);
    static RubyRef ConflictsOf(const PlannedMod& planned, PlanViews& views, StateTexts& texts);

    std::string game_;
    ModFetch& fetch_;
    std::string framework_;
    ModPictures& pictures_;
    ModDescriptions& descriptions_;
    ModRatings& ratings_;
    ModInstall& install_;
    // The install job's record last turned into an event.
    std::shared_ptr<const InstallProgress> told_ = InstallProgress::None();
    std::function<bool(const std::optional<std::string>&)> restart_;
    std::function<void(const std::string&)> open_url_;
    // The number of the fetch round last told by "mods.fetched".
    std::int32_t posted_round_ = 0;
    std::optional<KnownSite> known_;
    // Mods.ini, parsed again only when its bytes change.
    ModsIni::Reader ini_reader_;
    // The installed list last made, and what it was made of: the offered list (the same object), the
    // names in Patch and the scan's states.
    struct Found {
        RecordList<BrowsedMod> offered;
        std::vector<std::string> names;
        std::shared_ptr<const std::map<std::string, ModState>> states;
        RecordList<InstalledMod> installed;
    };
    std::optional<Found> installed_;
    // The last plan over that list whose lines Mods.ini already held, and Mods.ini's entries then (the
    // same object while the file's bytes stay the same).
    struct Planned {
        std::shared_ptr<const ModsIni::Entries> ini;
        PlanResult plan;
    };
    std::optional<Planned> planned_;
    // A reply part made of a plan's mods, and the list it was made of, which it keeps alive.
    struct MadeOf {
        RecordList<PlannedMod> mods;
        RubyRef reply;
    };
    // The rows of the last state reply, and the last plan reply.
    MadeOf state_rows_;
    MadeOf load_reply_;
    // The browse side's remembered state: the list stamp last pictured, collections, filters, ratings.
    ModsBrowse browse_;
    // The picture worker's round count when "mods.pictures" was last posted.
    std::int32_t pictures_posted_ = 0;
};

}  // namespace qw
