#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qw {

// Brings the website's mod list, collections and filters into the cache on the "mods fetch" thread,
// refreshes this install's votes, and while no round has ended yet deletes the "*.dll.old" files that
// installs left in Patch. At most one round runs at a time: the claim is one atomic exchange, and a
// request while a round runs is dropped. Threads: the script thread asks (Again, AgainAfter, Start) and
// reads the published state; the round runs on "mods fetch". Only atomics are shared, no lock.
class ModFetch {
public:
    static constexpr const char* ThreadName = "mods fetch";

    // What a round does with the world. An empty `collections`, `filters` or `votes` is skipped; an
    // empty `start` is Threads::TryStart(ThreadName); an empty `clock` is the steady clock.
    struct Routines {
        // The mod list's bytes, or a failure.
        std::function<std::string()> site;
        std::function<std::string()> collections;
        std::function<std::string()> filters;
        // Refreshes this install's votes for the game folder.
        std::function<void(const std::string& gameFolder)> votes;
        // Starts the work on a background thread; false when it did not start.
        std::function<bool(std::function<void()> work)> start;
        // Milliseconds of a monotonic clock.
        std::function<std::int64_t()> clock;
    };

    explicit ModFetch(Routines routines);
    ModFetch(const ModFetch&) = delete;
    ModFetch& operator=(const ModFetch&) = delete;

    // The process's worker over the website client, the site cache and the live ratings worker.
    static ModFetch& Live();

    // Starts a round for the game folder unless one is running; true when one was started. A failure
    // of the start itself passes to the caller.
    bool Again(const std::string& gameFolder);
    // As Again, but false without starting while the last round ended less than `age` ago.
    bool AgainAfter(const std::string& gameFolder, std::chrono::milliseconds age);
    // Again, only when no round was ever started in this process.
    bool Start(const std::string& gameFolder);

    bool Running() const { return running_.load() == 1; }
    // No round runs and at least one has ended.
    bool Done() const { return running_.load() != 1 && rounds_.load() > 0; }
    std::int32_t Rounds() const { return rounds_.load(); }
    // Whether the last ended round stored the mod list, and the collections.
    bool SiteKept() const { return site_kept_.load(); }
    bool CollectionsKept() const { return collections_kept_.load(); }

    // Runs one fetch-and-store step and logs how it went: the step's result (true: stored), or false
    // when it failed, leaving the cache file as it was.
    static bool Keep(std::string_view what, const std::function<bool()>& keep);

    // One round, start to end, on the calling thread; it never throws.
    void Fetch(const std::string& gameFolder);

private:
    std::int64_t Now() const;

    const Routines routines_;

    std::atomic<std::int32_t> running_{0};
    std::atomic<bool> started_{false};
    std::atomic<std::int32_t> rounds_{0};
    std::atomic<bool> site_kept_{false};
    std::atomic<bool> collections_kept_{false};
    std::atomic<std::int64_t> ended_at_{0};
};

}  // namespace qw
