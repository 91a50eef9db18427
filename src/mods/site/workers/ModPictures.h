#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qw {

// Keeps the thumbnail cache in step with the listed mods: given the picture addresses of all of them,
// it deletes the cached pictures none names and downloads the missing ones, one round at a time on the
// "mods pictures" thread. Requests made while a round runs fold into one held request, the newest,
// which runs next. Threads: the script thread asks (Cache, Running, Rounds, PathOf); the rounds run on
// "mods pictures" (Run, Store, PathOf); `gate_` guards the bookkeeping and is never held across the
// network or the file system.
class ModPictures {
public:
    static constexpr const char* ThreadName = "mods pictures";

    // What the worker does with the world. An empty `start` is Threads::TryStart(ThreadName).
    struct Routines {
        // The picture's bytes, or a failure (refused pictures included).
        std::function<std::string(const std::string& url)> download;
        std::function<bool(std::function<void()> work)> start;
    };

    explicit ModPictures(Routines routines);
    ModPictures(const ModPictures&) = delete;
    ModPictures& operator=(const ModPictures&) = delete;

    // The process's worker over ModThumbnails::Download.
    static ModPictures& Live();

    // Asks for the cache to hold exactly the pictures of `urls`; returns at once. A failure of the
    // start itself passes to the caller.
    void Cache(const std::string& gameFolder, std::vector<std::string> urls);
    bool Running();
    // Rounds ended so far, held requests' rounds included.
    std::int32_t Rounds();

    // The cached picture's path relative to the game folder when its file exists, else none.
    static std::optional<std::string> PathOf(const std::string& gameFolder, const std::string& url);

    // Rounds, start to end, on the calling thread: this one, then each held request; never throws.
    void Run(std::string gameFolder, std::vector<std::string> urls);
    // One round: prune, then download what is missing. A failure of the pruning passes to the caller.
    void Store(const std::string& gameFolder, const std::vector<std::string>& urls);

private:
    struct Request {
        std::string game_folder;
        std::vector<std::string> urls;
    };

    const Routines routines_;

    std::mutex gate_;
    bool running_ = false;
    std::int32_t rounds_ = 0;
    std::optional<Request> again_;
};

}  // namespace qw
