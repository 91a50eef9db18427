#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mods/records/RecordLists.h"

namespace qw {

// The long descriptions of website mods, fetched one mod at a time on its own "mods description"
// thread, turned into plain lines and remembered for the rest of the process. A failed fetch is
// remembered for FailureMemory, so a script asking every frame does not send a request a frame.
// Threads: the script thread asks (Ask, TakeEnded); the fetches run on their own threads; `gate_`
// guards what they share and is never held across the network.
class ModDescriptions {
public:
    static constexpr const char* ThreadName = "mods description";
    static constexpr std::size_t MaxLines = 60;
    static constexpr std::size_t MaxLineLength = 400;
    static constexpr std::chrono::milliseconds FailureMemory{30000};

    // What the worker does with the world. An empty `start` is Threads::TryStart(ThreadName); an empty
    // `clock` is the steady clock.
    struct Routines {
        // The mod's description in markdown, or a failure.
        std::function<std::string(const std::string& slug)> fetch;
        std::function<bool(std::function<void()> work)> start;
        // Milliseconds of a monotonic clock.
        std::function<std::int64_t()> clock;
    };

    // What Ask knows of a description: its lines once fetched, and whether a fetch runs.
    struct Answer {
        std::optional<RecordList<std::string>> lines;
        bool fetching = false;
        bool operator==(const Answer&) const = default;
    };

    explicit ModDescriptions(Routines routines);
    ModDescriptions(const ModDescriptions&) = delete;
    ModDescriptions& operator=(const ModDescriptions&) = delete;

    // The process's worker over SiteFeed::FetchDescription.
    static ModDescriptions& Live();

    // The description's lines when known; with `fetch`, a slug neither known, being fetched nor lately
    // failed gets its fetch started. A failure of the start itself passes to the caller.
    Answer Ask(const std::string& slug, bool fetch);
    // The slugs whose fetch ended since the last call, in the order they ended.
    std::vector<std::string> TakeEnded();
    // One fetch, start to end, on the calling thread; it never throws.
    void Fetch(const std::string& slug);

private:
    std::int64_t Now() const;
    // Whether the slug failed less than FailureMemory ago; forgets older failures. Callers hold gate_.
    bool FailedLately(const std::string& slug);

    const Routines routines_;

    std::mutex gate_;
    std::map<std::string, RecordList<std::string>> known_;
    std::set<std::string> fetching_;
    std::vector<std::string> ended_;
    // Slug to the clock's time of its last failed fetch.
    std::map<std::string, std::int64_t> failed_;
};

}  // namespace qw
