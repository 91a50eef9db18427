/*
 * Fetches mod descriptions in the background and answers repeated questions about them from
 * memory. Ask looks a slug up and, when a fetch is wanted, claims it in fetching_ and starts
 * Fetch; Fetch then moves the slug to known_ or failed_ and queues it for TakeEnded. Both sides
 * meet in these containers under gate_, which is let go while work is started and while the
 * network is used.
 */
#include "mods/site/workers/ModDescriptions.h"

#include <exception>
#include <utility>

#include "mods/site/SiteFeed.h"
#include "mods/site/browse/MarkdownText.h"
#include "runtime/Log.h"
#include "runtime/Threads.h"

namespace qw {

ModDescriptions::ModDescriptions(Routines routines) : routines_(std::move(routines)) {}

ModDescriptions& ModDescriptions::Live() {
    static ModDescriptions& live = *new ModDescriptions(Routines{
        .fetch = [](const std::string& slug) { return SiteFeed::FetchDescription(slug); },
        .start = nullptr,
        .clock = nullptr,
    });
    return live;
}

std::int64_t ModDescriptions::Now() const {
    if (routines_.clock) {
        return routines_.clock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ModDescriptions::FailedLately(const std::string& slug) {
    const auto found = failed_.find(slug);
    if (found == failed_.end()) {
        return false;
    }
    // A failure at 100000 ms still counts at 129999; at 130000 the entry is erased and the slug
    // may be fetched again.
    if (Now() - found->second < FailureMemory.count()) {
        return true;
    }
    failed_.erase(found);
    return false;
}

ModDescriptions::Answer ModDescriptions::Ask(const std::string& slug, bool fetch) {
    {
        std::lock_guard lock(gate_);
        if (const auto found = known_.find(slug); found != known_.end()) {
            return Answer{found->second, false};
        }
        // The insert stands last, so a slug is claimed only when a start will follow. A failed
        // insert means another fetch holds the slug, and the answer then says fetching.
        if (!fetch || FailedLately(slug) || !fetching_.insert(slug).second) {
            return Answer{std::nullopt, fetching_.contains(slug)};
        }
    }
    bool started = false;
    try {
        // gate_ is free here because Fetch locks it: a start routine that runs the work at once on
        // this thread would otherwise deadlock.
        std::function<void()> work = [this, slug] { Fetch(slug); };
        started = routines_.start ? routines_.start(std::move(work)) : Threads::TryStart(ThreadName, std::move(work));
    } catch (...) {
        std::lock_guard lock(gate_);
        fetching_.erase(slug);
        throw;
    }
    std::lock_guard lock(gate_);
    if (!started) {
        fetching_.erase(slug);
    }
    // The fetch may have ended already, so known_ is looked up again instead of reporting a fetch
    // that is over.
    if (const auto found = known_.find(slug); found != known_.end()) {
        return Answer{found->second, false};
    }
    return Answer{std::nullopt, fetching_.contains(slug)};
}

std::vector<std::string> ModDescriptions::TakeEnded() {
    std::lock_guard lock(gate_);
    std::vector<std::string> ended;
    ended.swap(ended_);
    return ended;
}

void ModDescriptions::Fetch(const std::string& slug) {
    std::optional<RecordList<std::string>> lines;
    try {
        lines = MakeRecordList(MarkdownText::Lines(routines_.fetch(slug), MaxLines, MaxLineLength));
        Log::Write("the description of " + slug + " has " + std::to_string((*lines)->size()) + " lines");
    } catch (const std::exception& failure) {
        Log::Write("could not fetch the description of " + slug + ": " + failure.what());
    } catch (...) {
        Log::Write("could not fetch the description of " + slug + ": a failure of an unknown kind");
    }
    const std::int64_t now = lines ? 0 : Now();
    std::lock_guard lock(gate_);
    // The claim and the outcome change under one lock, so Ask cannot find the slug unclaimed with
    // its outcome still missing and start a second fetch.
    fetching_.erase(slug);
    ended_.push_back(slug);
    if (lines) {
        known_.emplace(slug, std::move(*lines));
    } else {
        failed_[slug] = now;
    }
}

}  // namespace qw
