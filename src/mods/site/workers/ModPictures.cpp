/*
 * Brings the cached thumbnails in line with a list of addresses on a background thread. Cache
 * either starts Run or, while one is active, leaves its request in again_; Run calls Store for a
 * round and then takes up the held request until none is left. running_, rounds_ and again_ are
 * shared under gate_, which is not held during a round's work.
 */
#include "mods/site/workers/ModPictures.h"

#include <exception>
#include <unordered_set>
#include <utility>

#include "mods/site/ModThumbnails.h"
#include "runtime/FailureText.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/Threads.h"

namespace qw {

ModPictures::ModPictures(Routines routines) : routines_(std::move(routines)) {}

ModPictures& ModPictures::Live() {
    static ModPictures& live = *new ModPictures(Routines{
        .download = [](const std::string& url) { return ModThumbnails::Download(url); },
        .start = nullptr,
    });
    return live;
}

void ModPictures::Cache(const std::string& gameFolder, std::vector<std::string> urls) {
    {
        std::lock_guard lock(gate_);
        if (running_) {
            // Replaces a request already held: if B and then C arrive during round A, B is dropped
            // and C runs next, two rounds in total.
            again_ = Request{gameFolder, std::move(urls)};
            return;
        }
        running_ = true;
    }
    bool started = false;
    try {
        std::function<void()> work = [this, gameFolder, urls = std::move(urls)]() mutable {
            Run(std::move(gameFolder), std::move(urls));
        };
        started = routines_.start ? routines_.start(std::move(work)) : Threads::TryStart(ThreadName, std::move(work));
    } catch (...) {
        std::lock_guard lock(gate_);
        running_ = false;
        // A request held during the failed start has no Run to pick it up, so it is dropped with
        // the claim and cannot surface in a later, unrelated run.
        again_.reset();
        throw;
    }
    if (!started) {
        std::lock_guard lock(gate_);
        running_ = false;
        again_.reset();
    }
}

bool ModPictures::Running() {
    std::lock_guard lock(gate_);
    return running_;
}

std::int32_t ModPictures::Rounds() {
    std::lock_guard lock(gate_);
    return rounds_;
}

std::optional<std::string> ModPictures::PathOf(const std::string& gameFolder, const std::string& url) {
    std::string relative = ModThumbnails::PathOf(url);
    if (Files::IsMissing(Files::Join(gameFolder, relative))) {
        return std::nullopt;
    }
    return relative;
}

void ModPictures::Run(std::string gameFolder, std::vector<std::string> urls) {
    for (;;) {
        try {
            Store(gameFolder, urls);
        } catch (...) {
            Log::Write("caching the mods' images failed: " + FailureText::OfCurrent());
        }
        // Looking for a held request and clearing running_ share one lock. A concurrent Cache is
        // therefore either seen here or finds running_ false and starts a new run; its request
        // cannot fall between the two.
        std::lock_guard lock(gate_);
        ++rounds_;
        if (!again_) {
            running_ = false;
            return;
        }
        gameFolder = std::move(again_->game_folder);
        urls = std::move(again_->urls);
        again_.reset();
    }
}

void ModPictures::Store(const std::string& gameFolder, const std::vector<std::string>& urls) {
    std::vector<std::string> distinct;
    distinct.reserve(urls.size());
    // The views point into the strings of urls, which stay unchanged for the whole call.
    std::unordered_set<std::string_view> seen;
    for (const std::string& url : urls) {
        if (seen.insert(url).second) {
            distinct.push_back(url);
        }
    }
    ModThumbnails::Prune(gameFolder, distinct);
    for (const std::string& url : distinct) {
        // A picture whose file exists is not downloaded again; one that failed has no file, so a
        // later round naming it tries again.
        if (PathOf(gameFolder, url)) {
            continue;
        }
        // Caught for each picture, so one failed download or store does not keep the rest from
        // being tried.
        try {
            const std::string path = ModThumbnails::Store(gameFolder, url, routines_.download(url));
            Log::Write("cached the image " + url + " as " + path);
        } catch (const std::exception& failure) {
            Log::Write("did not cache the image " + url + ": " + failure.what());
        } catch (...) {
            Log::Write("did not cache the image " + url + ": a failure of an unknown kind");
        }
    }
}

}  // namespace qw
