#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mods/site/SiteVotes.h"
#include "mods/site/VoteAnswer.h"
#include "mods/site/VoteEnded.h"
#include "runtime/InstallKey.h"

namespace qw {

// This install's ratings: refuses votes that cannot succeed, runs each vote on its own "mods vote"
// thread, remembers this install's votes (votes.json) and the counts that vote answers report, hands
// finished votes to the per-frame step, and turns ratings on and off. Install.ini is never touched
// while the lock is held. Threads: the script thread (Start, Turn, VoteOf, UpvotesOf, TakeEnded), the
// "mods vote" threads (Run, ForgetTurnedOff) and the "mods fetch" thread (Refresh); `gate_` guards the
// state they share.
class ModRatings {
public:
    using Clock = std::chrono::system_clock;
    using VoteMap = SiteVotes::VoteMap;

    static constexpr std::string_view RatingsOff = "RatingsOff";
    static constexpr std::string_view NotDownloaded = "NotDownloaded";
    static constexpr std::string_view Voting = "Voting";
    static constexpr std::string_view NotStarted = "NotStarted";
    static constexpr std::chrono::seconds ListFollows{60};
    static constexpr const char* ThreadName = "mods vote";

    // What the worker does with the world: the website's three requests, the start of a background
    // thread, and the clock that stamps a vote answer's count.
    struct Operations {
        std::function<std::string(const std::string& key)> fetch_votes;
        std::function<VoteAnswer(const std::string& slug, const std::optional<std::string>& vote,
                                 const std::string& key)>
            vote;
        std::function<void(const std::string& key)> forget;
        std::function<bool(std::function<void()> work)> start;
        std::function<Clock::time_point()> now;
    };

    explicit ModRatings(Operations operations);
    ModRatings(const ModRatings&) = delete;
    ModRatings& operator=(const ModRatings&) = delete;

    // The process's worker over SiteVotes, Threads::TryStart("mods vote") and the system clock.
    static ModRatings& Live();
    static Operations LiveOperations();

    // None, or "RatingsOff" (ratings off) or "NotDownloaded" (the mod is not in the downloaded list).
    static std::optional<std::string> Refusal(const std::string& gameFolder, const std::string& slug);
    // Starts a vote ("up", or none to take it back) and gives none, or a refusal: "RatingsOff",
    // "NotDownloaded", "Voting" (one runs on the mod already) or "NotStarted".
    std::optional<std::string> Start(const std::string& gameFolder, const std::string& slug,
                                     const std::optional<std::string>& cast);
    // One vote, start to end; what it ends with goes to TakeEnded. Never throws.
    void Run(const std::string& gameFolder, const std::string& slug, const std::optional<std::string>& cast);
    // The votes ended since the last call, oldest first.
    std::vector<VoteEnded> TakeEnded();

    // This install's vote on the mod: "up" or none.
    std::optional<std::string> VoteOf(const std::string& gameFolder, const std::string& slug);
    // The count to show: a vote answer's count while the kept list (written at `listKept`) is not yet
    // ListFollows newer than that answer, else `listed`.
    std::int32_t UpvotesOf(const std::string& slug, std::int32_t listed, Clock::time_point listKept);

    // Fetches this install's votes into votes.json, after retrying the forgetting of an old key. Never
    // throws for the website's or the file's failures.
    void Refresh(const std::string& gameFolder);
    // Turns ratings on or off; gives whether Install.ini kept the change.
    bool Turn(const std::string& gameFolder, bool on);
    // Asks the website to forget the old key that turning ratings off left, if any.
    void ForgetTurnedOff(const std::string& gameFolder);

    // The compact votes answer of `votes`, in their order: {"votes":[{"slug":...,"vote":...},...]}.
    static std::string VotesBody(const VoteMap& votes);

private:
    struct Count {
        std::int32_t count = 0;
        Clock::time_point at;
    };

    // The votes as votes.json holds them, read on first need. Callers hold gate_.
    VoteMap& Votes(const std::string& gameFolder);

    const Operations operations_;

    std::mutex gate_;
    std::map<std::string, Count, InstallKey::OrdinalLess> counts_;
    std::set<std::string, InstallKey::OrdinalLess> voting_;
    std::vector<VoteEnded> ended_;
    std::optional<VoteMap> votes_;
    // Raised by every turning off: a vote keeps its answer only when none came since it took its key.
    std::uint64_t turns_ = 0;
    // Raised by every turning off and every kept vote: a refresh stores its answer only when this is
    // unchanged since its request began, so it never writes older votes over newer ones.
    std::uint64_t generation_ = 0;
};

}  // namespace qw
