// One "mods.browse" through the exports, as the scripts make it every time the mod browser opens or
// a fetch ends: 500 listed mods (the readers' benchmark list, SiteListBytes.h), 100 of them installed
// in Patch (50 at an older version, so they show as updates), every thumbnail cached, the file hashes
// already in the scan's cache. The mark is half a frame, 8 ms, for the whole call: the snapshot, the
// scan, 500 rows with their needs, brings and details, the filter rows, and the Marshal reply.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <unistd.h>

#include "AllocationCounter.h"
#include "SiteListBytes.h"
#include "bridge/BridgeExports.h"
#include "bridge/BridgeHost.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/wiring/FrameworkBridge.h"
#include "mods/site/ModThumbnails.h"
#include "runtime/ModFolder.h"
#include "runtime/Platforms.h"
#include "runtime/Sha256.h"

namespace qw {
namespace {

using bench::CountAllocations;

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A game folder with the list cached, 100 mods installed and every thumbnail cached.
std::string MakeGame() {
    const std::filesystem::path game =
        std::filesystem::temp_directory_path() / ("qw-bench-browse-" + std::to_string(::getpid()));
    std::filesystem::remove_all(game);
    nlohmann::json list = nlohmann::json::parse(bench::ListBytes());
    int m = 0;
    for (nlohmann::json& mod : list["mods"]) {
        const std::string url = mod["thumbnail"]["url"];
        Put(game / ModThumbnails::PathOf(url), "png");
        if (m < 100) {
            // Versions are listed oldest first; the first 50 lie in Patch at the middle one. Only this
            // platform's packages count.
            nlohmann::json& version = mod["versions"][m < 50 ? 1 : 2];
            for (nlohmann::json& package : version["packages"]) {
                if (package["platform"] != Platforms::Package()) {
                    continue;
                }
                for (nlohmann::json& file : package["files"]) {
                    const std::string path = file["path"];
                    const std::string bytes = "# " + path + "\nputs 'mod " + std::to_string(m) + "'\n";
                    file["sha256"] = Sha256::HexOf(bytes);
                    Put(game / "Patch" / path, bytes);
                }
            }
        }
        ++m;
    }
    Put(game / "Patch" / "Quillwork" / "Cache" / "site.json", list.dump());
    return game.string();
}

struct BrowseGame {
    std::int32_t context = 0;
    std::vector<std::uint8_t> request;
    // Two requests with other searches, as a player typing in the search box sends them.
    std::array<std::vector<std::uint8_t>, 2> searches;
    std::vector<std::uint8_t> reply = std::vector<std::uint8_t>(32 << 20);
};

BrowseGame& Game() {
    static BrowseGame& game = *[] {
        auto* made = new BrowseGame();
        ModFolder::SetGameRoot(MakeGame());
        if (BridgeExports::Host() == nullptr) {
            BridgeExports::SetHost(std::make_unique<BridgeHost>(
                FrameworkBridge::Build(), std::make_shared<QuietLog>(), &FrameworkBridge::RegisterTopics));
        }
        std::array<std::uint8_t, 1 << 16> opened{};
        const std::int32_t length = BridgeExports::Open(1, opened.data(), static_cast<std::int32_t>(opened.size()));
        if (length > 0) {
            made->context = RubyMarshal::Read(std::span<const std::uint8_t>(opened.data(), length))
                                ->AsHash()["value"]
                                ->AsHash()["context"]
                                ->AsInt();
        }
        auto request = RubyHash::Make();
        request->Set("order", "downloads");
        made->request = RubyMarshal::Write(request);
        for (std::size_t at = 0; at < made->searches.size(); ++at) {
            auto searched = RubyHash::Make();
            searched->Set("order", "downloads");
            searched->Set("search", at == 0 ? "mod" : "mo");
            made->searches[at] = RubyMarshal::Write(searched);
        }
        return made;
    }();
    return game;
}

std::int32_t Browse(BrowseGame& game, const std::vector<std::uint8_t>& request) {
    return BridgeExports::Call(game.context, "mods.browse", request.data(), static_cast<std::int32_t>(request.size()),
                               game.reply.data(), static_cast<std::int32_t>(game.reply.size()));
}

std::int32_t Browse(BrowseGame& game) {
    return Browse(game, game.request);
}

void BM_ModsBrowse500(benchmark::State& state) {
    BrowseGame& game = Game();
    // The first browse hashes the installed files and reads the list; the scripts' later ones do not.
    const std::int32_t first = game.context == 0 ? 0 : Browse(game);
    if (first <= 0 || !RubyMarshal::Read(std::span<const std::uint8_t>(game.reply.data(), first))
                           ->AsHash()["ok"]
                           ->AsBool()) {
        state.SkipWithError("mods.browse did not answer");
        return;
    }
    std::int32_t length = 0;
    for (auto _ : state) {
        length = Browse(game);
        benchmark::DoNotOptimize(length);
    }
    {
        const CountAllocations counting;
        length = Browse(game);
        state.counters["allocations"] = static_cast<double>(counting.Counted().count);
    }
    const RubyRef reply = RubyMarshal::Read(std::span<const std::uint8_t>(game.reply.data(), length));
    state.counters["rows"] = static_cast<double>(reply->AsHash()["value"]->AsHash()["mods"]->AsArray().Count());
    state.counters["updates"] =
        static_cast<double>(reply->AsHash()["value"]->AsHash()["updates"]->AsArray().Count());
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_ModsBrowse500)->Unit(benchmark::kMillisecond);

// The same browse with the search changed at every call: the rows are kept, the shown rows, the filter
// rows and the collections are made again.
void BM_ModsBrowse500NewSearch(benchmark::State& state) {
    BrowseGame& game = Game();
    if (game.context == 0 || Browse(game) <= 0) {
        state.SkipWithError("mods.browse did not answer");
        return;
    }
    std::size_t next = 0;
    std::int32_t length = 0;
    for (auto _ : state) {
        length = Browse(game, game.searches[next]);
        next = 1 - next;
        benchmark::DoNotOptimize(length);
    }
    {
        const CountAllocations counting;
        length = Browse(game, game.searches[next]);
        state.counters["allocations"] = static_cast<double>(counting.Counted().count);
    }
    const RubyRef reply = RubyMarshal::Read(std::span<const std::uint8_t>(game.reply.data(), length));
    state.counters["rows"] = static_cast<double>(reply->AsHash()["value"]->AsHash()["mods"]->AsArray().Count());
}
BENCHMARK(BM_ModsBrowse500NewSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qw
