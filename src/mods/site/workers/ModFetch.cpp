/*
 * Runs rounds that download the website's lists into the cache, one round at a time. Start and
 * AgainAfter are conditions in front of Again, which claims running_ and hands Fetch to a
 * background thread. Fetch passes the list downloads through Keep, so one that fails does not stop
 * the next, then has the votes refreshed. It ends by publishing the end time and the count and
 * letting the claim go.
 */
#include "mods/site/workers/ModFetch.h"

#include <utility>

#include "mods/local/ModScan.h"
#include "mods/site/SiteFeed.h"
#include "mods/site/catalogue/ModCache.h"
#include "mods/site/catalogue/SiteCollections.h"
#include "mods/site/catalogue/SiteFilters.h"
#include "mods/site/workers/ModRatings.h"
#include "runtime/FailureText.h"
#include "runtime/Log.h"
#include "runtime/Threads.h"

namespace qw {

ModFetch::ModFetch(Routines routines) : routines_(std::move(routines)) {}

ModFetch& ModFetch::Live() {
    // Never destroyed, so a round still running while the process exits does not lose the object
    // it works on.
    static ModFetch& live = *new ModFetch(Routines{
        .site = [] { return SiteFeed::FetchList(); },
        .collections = [] { return SiteCollections::FetchList(); },
        .filters = [] { return SiteFilters::FetchList(); },
        .votes = [](const std::string& gameFolder) { ModRatings::Live().Refresh(gameFolder); },
        .start = nullptr,
        .clock = nullptr,
    });
    return live;
}

std::int64_t ModFetch::Now() const {
    if (routines_.clock) {
        return routines_.clock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ModFetch::Again(const std::string& gameFolder) {
    // The exchange tests and claims in one step: of two callers arriving together, one reads 0 and
    // goes on, the other reads 1 and leaves.
    if (running_.exchange(1) == 1) {
        return false;
    }
    bool started = false;
    try {
        std::function<void()> work = [this, gameFolder] { Fetch(gameFolder); };
        started = routines_.start ? routines_.start(std::move(work)) : Threads::TryStart(ThreadName, std::move(work));
    } catch (...) {
        // Without a thread no Fetch will release the claim, so it is released here; otherwise
        // later requests would be refused for good.
        running_.store(0);
        throw;
    }
    if (!started) {
        running_.store(0);
        return false;
    }
    // Set after a successful start, so a start that failed leaves Start free to try again.
    started_.store(true);
    return true;
}

bool ModFetch::AgainAfter(const std::string& gameFolder, std::chrono::milliseconds age) {
    const std::int64_t ended_at = ended_at_.load();
    // The count is tested because ended_at_ means nothing before a round has ended. With an end at
    // 50000 and an age of 60000, a call at 109999 is refused and one at 110000 goes on to Again.
    if (rounds_.load() > 0 && Now() - ended_at < age.count()) {
        return false;
    }
    return Again(gameFolder);
}

bool ModFetch::Start(const std::string& gameFolder) {
    if (started_.load()) {
        return false;
    }
    return Again(gameFolder);
}

bool ModFetch::Keep(std::string_view what, const std::function<bool()>& keep) {
    try {
        if (keep()) {
            Log::Write("kept " + std::string(what) + " in the cache");
            return true;
        }
        Log::Write("fetched " + std::string(what) + ", but could not keep it");
        return false;
    } catch (...) {
        Log::Write("could not fetch " + std::string(what) + ", so the cache keeps its copy: " +
                   FailureText::OfCurrent());
    }
    return false;
}

void ModFetch::Fetch(const std::string& gameFolder) {
    try {
        if (rounds_.load() == 0) {
            ModScan::DeleteOldDlls(gameFolder);
        }
        site_kept_.store(Keep("the website's list", [&] {
            // The download is an argument of Store, so when it throws, Store is not entered and
            // the cached file stays untouched.
            return ModCache::Store(gameFolder, ModCache::SiteFile, routines_.site());
        }));
        collections_kept_.store(routines_.collections && Keep("the website's collections", [&] {
                                    return ModCache::Store(gameFolder, ModCache::CollectionsFile,
                                                           routines_.collections());
                                }));
        if (routines_.filters) {
            Keep("the website's filters",
                 [&] { return ModCache::Store(gameFolder, ModCache::FiltersFile, routines_.filters()); });
        }
        if (routines_.votes) {
            routines_.votes(gameFolder);
        }
    } catch (...) {
        // Failures outside the Keep steps, such as one from DeleteOldDlls or the votes, end here,
        // so the round is still counted and its claim released.
        Log::Write("the fetch of the mod lists ended on an error: " + FailureText::OfCurrent());
    }
    // The count and the end time are published before the claim is let go, so a reader that finds no
    // round running also finds them.
    ended_at_.exchange(Now());
    rounds_.fetch_add(1);
    running_.store(0);
}

}  // namespace qw
