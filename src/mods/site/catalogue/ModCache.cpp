/*
 * Keeps website answers as files in a cache folder below the game folder and hands them back
 * parsed. Each typed store names its file and goes through Store, which holds that name's lock
 * while it writes a temporary file and moves it into place. Each typed load goes through ReadFile
 * to a parser, and both a missing file and a refused one come back as an empty optional. File
 * system failures end here as a log line, so callers see only a false or an empty result.
 */
#include "mods/site/catalogue/ModCache.h"

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "mods/records/SiteFormatException.h"
#include "mods/site/SiteFeed.h"
#include "mods/site/catalogue/SiteCollections.h"
#include "mods/site/catalogue/SiteFilters.h"
#include "runtime/Files.h"

namespace qw {
namespace {

// One lock per file name: "votes.json" has writers on three threads, and two stores at once would share
// one ".tmp" file.
std::mutex& GateOf(std::string_view name) {
    // Both objects are allocated once and never deleted, so a thread that still stores while the
    // process exits finds them alive.
    static std::mutex& guard = *new std::mutex;
    static auto& gates = *new std::map<std::string, std::unique_ptr<std::mutex>, std::less<>>;
    std::lock_guard lock(guard);
    auto found = gates.find(name);
    if (found == gates.end()) {
        found = gates.emplace(std::string(name), std::make_unique<std::mutex>()).first;
    }
    // The reference stays good after `guard` is released: no entry is ever erased, and the mutex
    // sits behind its own pointer, so later insertions do not move it.
    return *found->second;
}

// Trailing slashes of either kind are dropped first, so "C:/Game" and "C:/Game//" give the same
// folder.
std::string CacheFolder(const std::string& gameFolder) {
    std::string folder = gameFolder;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    return folder + "/" + std::string(ModCache::Folder);
}

}  // namespace

std::string ModCache::PathOf(const std::string& gameFolder, std::string_view name) {
    return CacheFolder(gameFolder) + "/" + std::string(name);
}

bool ModCache::Store(const std::string& gameFolder, std::string_view name, std::string_view bytes) {
    const std::string path = PathOf(gameFolder, name);
    const std::string temporary = path + ".tmp";
    // The lock goes by name alone, so stores of one name wait for each other even for different
    // game folders. It is held until the move is done, because the temporary path is the same for
    // both.
    std::lock_guard lock(GateOf(name));
    try {
        Files::CreateFolders(CacheFolder(gameFolder));
        // The new bytes go to the temporary path first; if this throws, the move is never reached
        // and the old file stays as it was.
        Files::Rewrite(temporary, bytes);
        Files::MoveOver(temporary, path);
        return true;
    } catch (const std::system_error& failure) {
        Log::Write("could not keep " + std::string(name) + " in the cache: " + failure.what());
        return false;
    }
}

bool ModCache::StoreSite(const std::string& gameFolder, std::string_view list) {
    return Store(gameFolder, SiteFile, list);
}

bool ModCache::StoreCollections(const std::string& gameFolder, std::string_view list) {
    return Store(gameFolder, CollectionsFile, list);
}

bool ModCache::StoreFilters(const std::string& gameFolder, std::string_view filters) {
    return Store(gameFolder, FiltersFile, filters);
}

bool ModCache::StoreVotes(const std::string& gameFolder, std::string_view body) {
    return Store(gameFolder, VotesFile, body);
}

// Takes no lock, and opens the final path only, never the ".tmp" one. A missing file is an
// ordinary case and is not logged.
std::optional<std::string> ModCache::ReadFile(const std::string& gameFolder, std::string_view name) {
    const std::string path = PathOf(gameFolder, name);
    try {
        if (Files::IsMissing(path)) {
            return std::nullopt;
        }
        return Files::ReadAll(path);
    } catch (const std::system_error& failure) {
        Log::Write("could not read " + std::string(name) + " in the cache: " + failure.what());
        return std::nullopt;
    }
}

std::optional<RecordList<SiteMod>> ModCache::LoadSite(const std::string& gameFolder) {
    return LoadSiteFile(gameFolder, SiteFile, "the website's list",
                        [](const std::string& bytes) { return SiteFeed::ReadList(bytes); });
}

std::optional<RecordList<SiteCollection>> ModCache::LoadCollections(const std::string& gameFolder) {
    return LoadSiteFile(gameFolder, CollectionsFile, "the website's collections",
                        [](const std::string& bytes) { return SiteCollections::ReadList(bytes); });
}

std::optional<SiteFilterOptions> ModCache::LoadFilters(const std::string& gameFolder) {
    return LoadSiteFile(gameFolder, FiltersFile, "the website's filters",
                        [](const std::string& bytes) { return SiteFilters::ReadList(bytes); });
}

// Does not use LoadSiteFile, which catches SiteFeedException only; the failures handled here are
// the JSON library's and SiteFormatException.
std::optional<SiteVotes::VoteMap> ModCache::LoadVotes(const std::string& gameFolder) {
    const std::optional<std::string> bytes = ReadFile(gameFolder, VotesFile);
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return SiteVotes::ParseVotes(*bytes);
    } catch (const nlohmann::json::exception& failure) {
        Log::Write(std::string("this install's votes in the cache count as none: ") + failure.what());
    } catch (const SiteFormatException& failure) {
        Log::Write(std::string("this install's votes in the cache count as none: ") + failure.what());
    }
    return std::nullopt;
}

}  // namespace qw
