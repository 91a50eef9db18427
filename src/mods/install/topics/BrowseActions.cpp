/*
 * Handles the browser's requests on the script side and reports what background workers finish.
 * Describe and Vote hand the work to a worker and reply at once; the outcome reaches the scripts
 * later through PostDescribed and PostVoted. CollectionOn and Remove do their work before they
 * reply: the one edits a copy of the Mods.ini lines and passes it to Keep, the other deletes files
 * in Patch and then calls Current so the plan catches up. A request that cannot be met is answered
 * with a refusal text inside a normal reply.
 */
#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "mods/install/package/ModInstall.h"
#include "mods/install/package/WaitingUpdate.h"
#include "mods/install/plan/ModPlan.h"
#include "mods/install/topics/ModUpdates.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/local/ModScan.h"
#include "mods/records/SiteCollection.h"
#include "mods/site/workers/ModDescriptions.h"
#include "mods/site/workers/ModPictures.h"
#include "mods/site/workers/ModRatings.h"
#include "runtime/InstallKey.h"
#include "runtime/Log.h"

// What the mod browser acts on: a collection's mods turned on in its order, a mod's description, a vote, this install's ratings, the removal of
// installed website mods, and the steps that tell the scripts what the picture, description and vote
// workers finished.

namespace qw {

namespace {

// The slug of a "site:<slug>" id, or none for any other id or an empty slug.
std::optional<std::string_view> SlugOf(std::string_view id) {
    if (id.size() <= ModsTopics::SitePrefix.size() || !id.starts_with(ModsTopics::SitePrefix)) {
        return std::nullopt;
    }
    // The result is a view into `id`, so the caller's string must outlive it; Describe and Vote
    // copy the slug before handing it to a worker.
    return id.substr(ModsTopics::SitePrefix.size());
}

}  // namespace

// An unknown collection does not end the request. It leaves `members` empty and adds a refusal,
// and the unchanged lines still go through Keep, so the reply has the same shape either way.
RubyRef ModsTopics::CollectionOn(const RubyHash& request) {
    const std::string id = TextOf(request, "id").value_or("");
    const Snapshot snapshot = Current();
    const RecordList<BrowsedMod> offered = Known().offered;

    // The collection, when the id names a cached one ("collection:" alone names the empty slug).
    std::optional<SiteCollection> collection;
    if (id.size() >= CollectionPrefix.size() && id.starts_with(CollectionPrefix)) {
        const std::string_view slug = std::string_view(id).substr(CollectionPrefix.size());
        if (const RecordList<SiteCollection>* collections = Collections()) {
            for (const SiteCollection& candidate : **collections) {
                if (candidate.slug == slug) {
                    collection = candidate;
                    break;
                }
            }
        }
    }

    // The installed members, in the collection's order, each once.
    std::vector<const PlannedMod*> members;
    if (collection) {
        for (const CollectionEntry& entry : *collection->mods) {
            // Entries that are unavailable, not on offer or not installed are passed over without
            // a refusal.
            if (!entry.available) {
                continue;
            }
            const std::string mod_id = std::string(SitePrefix) + entry.slug;
            const auto mod = std::find_if(offered->begin(), offered->end(),
                                          [&mod_id](const BrowsedMod& one) { return one.id == mod_id; });
            if (mod == offered->end()) {
                continue;
            }
            // The pointers kept in `members` lead into the snapshot's plan, so `snapshot` has to
            // live to the end of this method.
            const PlannedMod* planned = InstalledOf(*mod, snapshot.plan);
            if (planned != nullptr && std::find_if(members.begin(), members.end(), [planned](const PlannedMod* one) {
                                          return *one == *planned;
                                      }) == members.end()) {
                members.push_back(planned);
            }
        }
    }

    // The plan is immutable, so the edits are made on a copy of its lines.
    std::vector<ModsIni::Line> lines(snapshot.plan.ini->begin(), snapshot.plan.ini->end());
    auto refused = RubyArray::Make();
    if (!collection) {
        refused->Add(RubyArray::Of({RubyString::Utf8(id), RubyString::Utf8("This collection is not in the lists.")}));
    }
    for (const PlannedMod* member : members) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [member](const ModsIni::Line& one) { return Same(one.first, member->mod.name); });
        if (line != lines.end()) {
            // The whole entry is replaced, so the tag already on the line is carried over by hand;
            // without that, turning a mod on would lose it. A member with no line is left alone.
            line->second = ModsIniEntry{.on = true, .tag = line->second.tag};
        }
    }
    // Members that share a tag take the places they hold in the collection's order.
    std::vector<std::string> tags;
    for (const PlannedMod* member : members) {
        if (std::find(tags.begin(), tags.end(), member->tag) == tags.end()) {
            tags.push_back(member->tag);
        }
    }
    // Each tag is reordered by itself. With members A (Regular), B (Data) and C (Regular), Reorder
    // runs once with A and C, while B, alone in its tag, keeps its place.
    for (const std::string& tag : tags) {
        std::vector<std::string> names;
        for (const PlannedMod* member : members) {
            if (member->tag == tag) {
                names.push_back(member->mod.name);
            }
        }
        if (names.size() > 1) {
            Reorder(lines, *snapshot.plan.mods, names, *refused);
        }
    }

    // From here on the new plan counts, since the edit can change which mods are on. The members
    // still point into the old one, so they are matched to the new plan by name.
    auto [reply, plan] = Keep(snapshot, lines, std::move(refused));

    // The other mods that are on: neither members nor needed by them.
    const auto is_member = [&members](std::string_view name) {
        return std::any_of(members.begin(), members.end(),
                           [name](const PlannedMod* member) { return Same(member->mod.name, name); });
    };
    std::vector<PlannedMod> roots;
    for (const PlannedMod& planned : *plan.mods) {
        if (is_member(planned.mod.name)) {
            roots.push_back(planned);
        }
    }
    // The roots are copies, but the answer points into *plan.mods, which is why the loop below can
    // compare addresses.
    const std::vector<const PlannedMod*> needed = ModPlan::NeededClosure(roots, *plan.mods);
    auto others = RubyArray::Make();
    for (const PlannedMod& planned : *plan.mods) {
        if (!planned.on || is_member(planned.mod.name) ||
            std::find(needed.begin(), needed.end(), &planned) != needed.end()) {
            continue;
        }
        others->Add(RubyArray::Of({RubyString::Utf8(planned.mod.name), RubyString::Utf8(planned.mod.Title())}));
    }
    // The count has to be read before `others` is moved into the reply.
    Log::Write("turned on " + std::to_string(members.size()) + " mods of the collection " + id + " in its order; " +
               std::to_string(others->Count()) + " other mods are on");
    reply->Add("others", std::move(others));
    return reply;
}

// Matches on the website id, so a mod with no website match is never found. When two installed
// mods have the same id, the earlier in load order is returned. The pointer leads into `plan` and
// must not outlive its list.
const PlannedMod* ModsTopics::InstalledOf(const BrowsedMod& mod, const PlanResult& plan) {
    for (const PlannedMod& planned : *plan.mods) {
        if (planned.mod.known && planned.mod.known->id == mod.id) {
            return &planned;
        }
    }
    return nullptr;
}

RubyRef ModsTopics::Describe(const RubyHash& request) {
    const std::string id = TextOf(request, "id").value_or("");
    // Fetching is the default; a script that only wants what is already at hand sends false.
    const bool fetch = FlagOf(request, "fetch").value_or(true);
    ModDescriptions::Answer answer;
    if (const std::optional<std::string_view> slug = SlugOf(id)) {
        answer = descriptions_.Ask(std::string(*slug), fetch);
    }
    auto reply = RubyHash::Make(2);
    // Nil means there is no description to show, which differs from an empty Array, a description
    // without lines. An id that is not a "site:" id asks no worker and also gives nil.
    if (answer.lines) {
        auto lines = RubyArray::Make((*answer.lines)->size());
        for (const std::string& line : **answer.lines) {
            lines->Add(RubyString::Utf8(line));
        }
        reply->Add("lines", std::move(lines));
    } else {
        reply->Add("lines", RubyNil::Value());
    }
    reply->Add("fetching", RubyBool::Of(answer.fetching));
    return reply;
}

RubyRef ModsTopics::Vote(const RubyHash& request) {
    const std::string id = TextOf(request, "id").value_or("");
    const std::optional<std::string> vote = TextOf(request, "vote");
    // A request without a vote is let through and reaches the worker as none; of the texts, only
    // "up" is accepted.
    const bool known_vote = !vote || *vote == "up";
    if (!known_vote) {
        Log::Write("a vote \"" + *vote + "\" on " + id + " was refused: mods are only upvoted");
    }
    std::optional<std::string> refusal;
    const std::optional<std::string_view> slug = SlugOf(id);
    // The id is checked first, so a request with both a bad id and an unknown vote is refused for
    // its id.
    if (!slug) {
        refusal = std::string(ModRatings::NotDownloaded);
    } else if (known_vote) {
        refusal = ratings_.Start(game_, std::string(*slug), vote);
    } else {
        refusal = std::string(UnknownVote);
    }
    auto reply = RubyHash::Make(2);
    // True says only that the vote is on its way. Whether it succeeded comes later, with the event
    // of PostVoted.
    reply->Add("started", RubyBool::Of(!refusal));
    reply->Add("refused", TextValue(refusal));
    return reply;
}

RubyRef ModsTopics::RatingsOf(const RubyHash& request) {
    // Without "on" the request only asks for the setting. The reply is read back after Turn, so it
    // tells the setting as it stands and not the value that was sent.
    if (const std::optional<bool> on = FlagOf(request, "on")) {
        ratings_.Turn(game_, *on);
    }
    auto reply = RubyHash::Make(1);
    reply->Add("on", RubyBool::Of(InstallKey::RatingsOn(game_)));
    return reply;
}

RubyRef ModsTopics::Remove(const RubyHash& request) {
    std::vector<std::string> ids;
    if (const RubyRef& asked = request["ids"]; asked && !asked->IsNil()) {
        for (const RubyRef& item : asked->As<RubyArray>("an Array")) {
            std::string id = item->AsText();
            // A repeated id is dropped, since its second turn would work from the same scan and
            // try to remove the same files again.
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(std::move(id));
            }
        }
    }

    std::vector<std::string> removed;
    std::optional<std::string> refusal;
    // A running install changes Patch and the staged list too: nothing is dropped or deleted beside it.
    if (install_.Progress()->running) {
        refusal = std::string(RemoveWhileInstalling);
        // Emptying the list lets the rest run as for an empty request: no scan and no removal, but
        // still the usual reply.
        ids.clear();
    }
    // The reply has room for one refusal, and the first is kept. If the second and third of three
    // ids fail, the reply lists the first mod as removed and gives the second one's reason.
    const auto refuse = [&refusal](std::string text) {
        if (!refusal) {
            refusal = std::move(text);
        }
    };
    const RecordList<BrowsedMod> offered = Known().offered;
    // One scan serves every id, and an empty request is spared it.
    const std::map<std::string, ModState> states =
        ids.empty() ? std::map<std::string, ModState>() : ModScan::Detect(offered, game_);
    for (const std::string& id : ids) {
        const BrowsedMod* mod = nullptr;
        for (const BrowsedMod& candidate : *offered) {
            if (candidate.id == id) {
                mod = &candidate;
                break;
            }
        }
        // The end iterator stands for both an id that is not on offer and a mod the scan has no
        // state for. The check of `installed` is also what allows its version to be read for the
        // log line further down.
        const auto state = mod != nullptr ? states.find(mod->id) : states.end();
        if (state == states.end() || !state->second.installed) {
            refuse((mod != nullptr ? mod->name : std::string("This mod")) +
                   " cannot be removed here. Delete its files from the Patch folder.");
            continue;
        }
        if (ModUpdates::IsFramework(*mod)) {
            refuse("The Quillwork cannot remove itself.");
            continue;
        }
        const std::string& name = mod->name;
        // The waiting update goes before the files do. In the other order, a failed drop would
        // leave the mod deleted now and its update still waiting for the next start. When the drop
        // fails, this mod is left whole and the loop goes on to the next.
        try {
            WaitingUpdate::Drop(game_, mod->install.name);
        } catch (const std::system_error& failure) {
            Log::Write("the update of " + name + " that waits for the next start could not be dropped, so " + name +
                       " stays installed: " + failure.what());
            refuse("The update of " + name + " that waits for the next start could not be dropped, so " + name +
                   " stays installed.");
            continue;
        }
        const ModScan::Removal removal = ModScan::Remove(*mod, state->second, game_);
        std::string line = "removed " + std::to_string(removal.removed.size()) + " files of " + name + " " +
                           state->second.installed->version + " in Patch";
        if (!removal.failed.empty()) {
            line += ", " + std::to_string(removal.failed.size()) + " could not be removed";
        }
        Log::Write(line);
        // A removal can be partial: files already deleted stay deleted, but the mod is named as
        // removed only when none failed.
        if (removal.failed.empty()) {
            removed.push_back(name);
        } else {
            refuse("Some files of " + name + " could not be removed.");
        }
    }
    // Brings Mods.ini up to what is left.
    Current();

    auto reply = RubyHash::Make(2);
    auto names = RubyArray::Make(removed.size());
    for (const std::string& name : removed) {
        names->Add(RubyString::Utf8(name));
    }
    reply->Add("removed", std::move(names));
    reply->Add("refused", TextValue(refusal));
    return reply;
}

void ModsTopics::PostPictures(BridgeContext& context) {
    // The count is read before Running is asked. A round that ends between the two is not lost:
    // the older count is stored, and the next call sees the difference.
    const std::int32_t rounds = pictures_.Rounds();
    if (rounds == pictures_posted_ || pictures_.Running()) {
        return;
    }
    // Rounds that end while the worker is still running share one event: with 2 posted and the
    // count at 4 when it stops, a single event goes out and 4 is stored.
    pictures_posted_ = rounds;
    context.Events().Post(std::string(PicturesTopic), RubyNil::Value());
}

void ModsTopics::PostDescribed(BridgeContext& context) {
    for (const std::string& slug : descriptions_.TakeEnded()) {
        auto payload = RubyHash::Make(1);
        // The prefix is put back so that scripts get the same form of id they asked with.
        payload->Add("id", RubyString::Utf8(std::string(SitePrefix) + slug));
        context.Events().Post(std::string(DescribedTopic), std::move(payload));
    }
}

void ModsTopics::PostVoted(BridgeContext& context) {
    for (const VoteEnded& ended : ratings_.TakeEnded()) {
        auto payload = RubyHash::Make(3);
        payload->Add("id", RubyString::Utf8(std::string(SitePrefix) + ended.slug));
        // Both the vote and the error are optional in the record, so scripts must be ready for
        // either to be absent.
        payload->Add("vote", TextValue(ended.vote));
        payload->Add("error", TextValue(ended.error));
        context.Events().Post(std::string(VotedTopic), std::move(payload));
    }
}

}  // namespace qw
