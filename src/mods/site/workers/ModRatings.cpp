/*
 * Casts this install's votes on mods and keeps the votes and upvote counts that the game shows.
 * Start checks and claims a slug, Run sends the vote on a background thread, and TakeEnded hands
 * over the outcomes. Refresh replaces the cached votes with the website's answer, and Turn
 * switches the ratings and clears what was kept when they go off. Network calls run without gate_,
 * so turns_ and generation_ are noted beforehand and compared afterwards to recognise answers that
 * have become outdated.
 */
#include "mods/site/workers/ModRatings.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "mods/site/SiteVoteException.h"
#include "mods/site/catalogue/ModCache.h"
#include "runtime/FailureText.h"
#include "runtime/Log.h"
#include "runtime/Threads.h"

namespace qw {
namespace {

// `text` as a JSON string; bytes that are no UTF-8 become U+FFFD.
std::string Quoted(const std::string& text) {
    // The default error handler would throw on invalid UTF-8, and the whole votes body would be
    // lost over one string.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

ModRatings::ModRatings(Operations operations) : operations_(std::move(operations)) {}

ModRatings& ModRatings::Live() {
    // Never destroyed, because background work captures this object and may outlast the end of
    // main.
    static ModRatings& live = *new ModRatings(LiveOperations());
    return live;
}

ModRatings::Operations ModRatings::LiveOperations() {
    return Operations{
        .fetch_votes = [](const std::string& key) { return SiteVotes::FetchVotes(key); },
        .vote = [](const std::string& slug, const std::optional<std::string>& vote,
                   const std::string& key) { return SiteVotes::Vote(slug, vote, key); },
        .forget = [](const std::string& key) { SiteVotes::Forget(key); },
        .start = [](std::function<void()> work) { return Threads::TryStart(ThreadName, std::move(work)); },
        .now = [] { return Clock::now(); },
    };
}

std::optional<std::string> ModRatings::Refusal(const std::string& gameFolder, const std::string& slug) {
    if (!InstallKey::RatingsOn(gameFolder)) {
        return std::string(RatingsOff);
    }
    if (!InstallKey::Downloaded(gameFolder).contains(slug)) {
        return std::string(NotDownloaded);
    }
    return std::nullopt;
}

std::optional<std::string> ModRatings::Start(const std::string& gameFolder, const std::string& slug,
                                             const std::optional<std::string>& cast) {
    // A returned text is the reason no vote was started; an empty result means the vote is on its
    // way and its outcome will come through TakeEnded.
    if (std::optional<std::string> refusal = Refusal(gameFolder, slug)) {
        return refusal;
    }
    {
        std::lock_guard lock(gate_);
        // One vote per slug may be under way, while votes on different slugs can overlap. Run
        // gives the claim back at its end; the two failure paths below do so when Run will not
        // happen.
        if (!voting_.insert(slug).second) {
            return std::string(Voting);
        }
    }
    bool started = false;
    try {
        started = operations_.start([this, gameFolder, slug, cast] { Run(gameFolder, slug, cast); });
    } catch (...) {
        std::lock_guard lock(gate_);
        voting_.erase(slug);
        throw;
    }
    if (!started) {
        std::lock_guard lock(gate_);
        voting_.erase(slug);
        return std::string(NotStarted);
    }
    return std::nullopt;
}

void ModRatings::Run(const std::string& gameFolder, const std::string& slug,
                     const std::optional<std::string>& cast) {
    std::optional<VoteAnswer> answer;
    std::optional<std::string> error;
    // Taken before the key: a turning off that comes later drops this vote's answer.
    std::uint64_t turns = 0;
    {
        std::lock_guard lock(gate_);
        turns = turns_;
    }
    try {
        const std::optional<std::string> key = InstallKey::Bearer(gameFolder);
        if (!key) {
            // The ratings may have gone off since Start checked them; without a key no vote is
            // sent.
            throw SiteVoteException(std::string(RatingsOff));
        }
        answer = operations_.vote(slug, cast, *key);
        Log::Write("voted " + cast.value_or("nothing") + " on " + slug + ": " + std::to_string(answer->up) +
                   " upvotes");
    } catch (const SiteVoteException& failure) {
        error = failure.Error();
    } catch (const std::exception& failure) {
        Log::Write("the vote on " + slug + " failed: " + failure.what());
        error = FailureText::Kind(failure);
    } catch (...) {
        Log::Write("the vote on " + slug + " failed: a failure of an unknown kind");
        error = "unknown";
    }

    try {
        // The website can disagree with the install's own list of downloads, which Refusal
        // consults; its answer is carried over into that list.
        if (error == NotDownloaded) {
            InstallKey::ChangeDownloaded(gameFolder, slug, false);
        }
        if (answer) {
            std::lock_guard lock(gate_);
            // If turns was read as 4 and the ratings were turned off during the request, turns_ is
            // now 5: the answer is discarded and cannot refill the votes and counts that Turn
            // cleared.
            if (turns_ == turns) {
                counts_.insert_or_assign(slug, Count{answer->up, operations_.now()});
                VoteMap& votes = Votes(gameFolder);
                // An answer without a vote means that none stands any more, so the slug leaves the
                // map instead of being kept with an empty value.
                if (answer->vote) {
                    votes.insert_or_assign(slug, *answer->vote);
                } else {
                    votes.erase(slug);
                }
                // Makes a Refresh that is waiting for its answer discard it, since that answer may
                // have been written before this vote.
                ++generation_;
                // Stored under gate_, so the file is not written in a different order from the
                // changes to votes_.
                ModCache::StoreVotes(gameFolder, VotesBody(votes));
            } else {
                // Ratings were turned off while the vote ran: the key it used is being forgotten, so the
                // vote no longer stands.
                answer.reset();
                error = std::string(RatingsOff);
            }
        }
    } catch (const std::exception& failure) {
        // The website has already accepted the vote, so a failure to keep it is logged and the
        // outcome still reports the vote.
        Log::Write("could not keep the vote on " + slug + ": " + FailureText::Of(failure));
    } catch (...) {
        Log::Write("could not keep the vote on " + slug + ": unknown: a failure of an unknown kind");
    }

    std::lock_guard lock(gate_);
    // Claim and outcome change under one lock: once the slug can be voted on again, its previous
    // outcome is already queued.
    voting_.erase(slug);
    ended_.push_back(VoteEnded{slug, answer ? answer->vote : std::nullopt, std::move(error)});
}

std::vector<VoteEnded> ModRatings::TakeEnded() {
    std::vector<VoteEnded> taken;
    std::lock_guard lock(gate_);
    taken.swap(ended_);
    return taken;
}

// Callers hold gate_. The cache is read on the first use and again after Refresh has reset votes_;
// when it yields no votes, an empty map is remembered, so the file is not tried on every call.
ModRatings::VoteMap& ModRatings::Votes(const std::string& gameFolder) {
    if (!votes_) {
        votes_ = ModCache::LoadVotes(gameFolder).value_or(VoteMap{});
    }
    return *votes_;
}

std::optional<std::string> ModRatings::VoteOf(const std::string& gameFolder, const std::string& slug) {
    std::lock_guard lock(gate_);
    const VoteMap& votes = Votes(gameFolder);
    const auto found = votes.find(slug);
    return found == votes.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::int32_t ModRatings::UpvotesOf(const std::string& slug, std::int32_t listed, Clock::time_point listKept) {
    std::lock_guard lock(gate_);
    const auto found = counts_.find(slug);
    if (found == counts_.end()) {
        return listed;
    }
    // The website's list may lag behind a vote. For a vote counted at time T, a list kept before T
    // + ListFollows is overruled by the vote's own count; one kept at that moment or later is
    // believed, and the count is forgotten.
    if (listKept < found->second.at + ListFollows) {
        return found->second.count;
    }
    counts_.erase(found);
    return listed;
}

void ModRatings::Refresh(const std::string& gameFolder) {
    // Comes first and does not depend on a current key, so a forgetting that failed earlier is
    // tried again even while the ratings are off.
    ForgetTurnedOff(gameFolder);
    try {
        // Taken before the key: a turning off or a kept vote that comes later makes this answer stale.
        std::uint64_t began = 0;
        {
            std::lock_guard lock(gate_);
            began = generation_;
        }
        const std::optional<std::string> key = InstallKey::Current(gameFolder);
        if (!key) {
            return;
        }
        const std::string bytes = operations_.fetch_votes(*key);
        std::lock_guard lock(gate_);
        // If began was 7 and a vote kept in the meantime made generation_ 8, the bytes are
        // dropped. Otherwise they are stored as received, and the reset makes the next Votes call
        // read them from the cache. A failed store leaves the votes in memory as they are.
        if (generation_ == began && ModCache::StoreVotes(gameFolder, bytes)) {
            votes_.reset();
        }
    } catch (const std::exception& failure) {
        Log::Write(std::string("could not fetch this install's votes: ") + failure.what());
    }
}

bool ModRatings::Turn(const std::string& gameFolder, bool on) {
    if (on == InstallKey::RatingsOn(gameFolder)) {
        return true;
    }
    const bool kept = InstallKey::Turn(gameFolder, on);
    Log::Write(std::string("the player turned the ratings ") + (on ? "on" : "off") +
               (kept ? "" : ", which Install.ini could not keep"));
    // Turning on needs no clearing, and a turning off that could not be kept leaves the votes and
    // counts in place.
    if (on || !kept) {
        return kept;
    }
    {
        std::lock_guard lock(gate_);
        // An empty map rather than a reset: Votes would answer a reset by loading the file, which
        // could still hold the old votes if the store below fails.
        votes_ = VoteMap{};
        counts_.clear();
        // turns_ outdates votes under way, generation_ outdates a Refresh under way. A kept vote
        // raises generation_ alone, so it does not cancel votes running on other slugs.
        ++turns_;
        ++generation_;
        ModCache::StoreVotes(gameFolder, VotesBody(*votes_));
    }
    // The request to the website runs in the background, after gate_ is released; should it not
    // start or fail, the next Refresh tries again.
    operations_.start([this, gameFolder] { ForgetTurnedOff(gameFolder); });
    return true;
}

void ModRatings::ForgetTurnedOff(const std::string& gameFolder) {
    try {
        const std::optional<std::string> old = InstallKey::ToForget(gameFolder);
        if (!old) {
            return;
        }
        operations_.forget(*old);
        // Reached only when forget did not throw, so a failed request never marks the key as
        // forgotten.
        InstallKey::Forgotten(gameFolder);
        Log::Write("the website forgot this install's old key and its votes");
    } catch (const std::exception& failure) {
        Log::Write(std::string("the website could not forget this install's old key yet: ") + failure.what());
    }
}

// Builds the same shape of body that the website's answer has, since both go through StoreVotes
// and are read back by LoadVotes. An empty map gives {"votes":[]}; a slug "a" with the vote "up"
// gives {"votes":[{"slug":"a","vote":"up"}]}.
std::string ModRatings::VotesBody(const VoteMap& votes) {
    std::string body = "{\"votes\":[";
    bool first = true;
    for (const auto& [slug, vote] : votes) {
        if (!first) {
            body += ',';
        }
        first = false;
        body += "{\"slug\":" + Quoted(slug) + ",\"vote\":" + Quoted(vote) + "}";
    }
    return body + "]}";
}

}  // namespace qw
