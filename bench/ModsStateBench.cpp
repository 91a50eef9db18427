// "mods.state" over 300 installed website mods, each with two requirements, one load-order hint and one
// conflict, the scan's hashes already in the memo: the reply is built through indexes made once per
// reply, so it stays within a few milliseconds of the script thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyMarshal.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/site/workers/ModFetch.h"
#include "runtime/Platforms.h"
#include "runtime/Sha256.h"

namespace qw {
namespace {

constexpr int kMods = 300;

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Slug(int i) {
    return "mod-" + std::to_string(i % kMods);
}

// A game folder with the mods installed and the website's list of them in the cache.
std::filesystem::path MakeGame() {
    // One folder per process, so benchmarks run side by side do not share it.
    const std::filesystem::path game =
        std::filesystem::temp_directory_path() / ("qw-bench-mods-state-" + std::to_string(::getpid()));
    std::filesystem::remove_all(game);
    nlohmann::json mods = nlohmann::json::array();
    for (int i = 0; i < kMods; ++i) {
        const std::string folder = "Mod" + std::to_string(i);
        const std::string bytes = "# mod " + std::to_string(i) + "\n";
        WriteFile(game / "Patch" / folder / "main.rb", bytes);
        nlohmann::json version = {
            {"version", "1." + std::to_string(i % 7)},
            {"uploadedAt", "2024-05-01T12:00:00Z"},
            {"packages", nlohmann::json::array({{{"platform", Platforms::Package()},
                                                 {"name", folder + ".zip"},
                                                 {"size", 10},
                                                 {"sha256", Sha256::HexOf("zip")},
                                                 {"url", "https://example.invalid/" + folder + ".zip"},
                                                 {"files", nlohmann::json::array({{{"path", folder + "/main.rb"},
                                                                                   {"sha256", Sha256::HexOf(bytes)}}})}}})},
            {"requires", nlohmann::json::array({{{"slug", Slug(i + 1)}, {"minVersion", "1.0"}},
                                                {{"slug", Slug(i + 7)}, {"minVersion", "1.3"}}})},
            {"loadAfter", nlohmann::json::array({Slug(i + 3)})},
            {"conflicts", nlohmann::json::array({{{"slug", Slug(i + 11)}, {"note", "both patch the map"}}})},
        };
        mods.push_back({{"slug", Slug(i)}, {"name", "Mod number " + std::to_string(i)},
                        {"versions", nlohmann::json::array({version})}});
    }
    WriteFile(game / "Patch" / "Quillwork" / "Cache" / "site.json", nlohmann::json{{"mods", mods}}.dump());
    return game;
}

// The game folder and a website side that fetches nothing; the folder goes with it.
struct StateGame {
    const std::filesystem::path game = MakeGame();
    ModFetch fetch{ModFetch::Routines{
        .site = []() -> std::string { return ""; },
        .collections = nullptr,
        .filters = nullptr,
        .votes = nullptr,
        .start = [](std::function<void()>) { return false; },
        .clock = nullptr,
    }};

    ~StateGame() { std::filesystem::remove_all(game); }
    std::shared_ptr<ModsTopics> Topics() {
        return std::make_shared<ModsTopics>(
            ModsTopics::Services{.game = game.string(), .fetch = &fetch, .framework = "1.0.0"});
    }
};

void BM_ModsStateOf300Mods(benchmark::State& state) {
    StateGame game;
    BridgeContext context(1, std::make_shared<QuietLog>(), 1024);
    ModsTopics::RegisterOn(game.Topics(), context);
    const std::string topic = "mods.state";
    const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(topic.data()), topic.size());
    const std::vector<std::uint8_t> request = RubyMarshal::Write(RubyNil::Value());
    std::vector<std::uint8_t> reply(8 << 20);
    // The first call hashes the files and writes Mods.ini.
    const std::int32_t first = context.Call(name, request, reply);
    const RubyRef answer = RubyMarshal::Read(std::span<const std::uint8_t>(reply.data(), first > 0 ? first : 0));
    if (first <= 0 || answer->AsHash()["value"]->AsHash()["mods"]->AsArray().Count() != kMods) {
        state.SkipWithError("mods.state did not answer 300 rows");
        return;
    }
    for (auto _ : state) {
        const std::int32_t written = context.Call(name, request, reply);
        benchmark::DoNotOptimize(written);
    }
    {
        // The heap allocations of one warm call.
        const bench::CountAllocations counting;
        benchmark::DoNotOptimize(context.Call(name, request, reply));
        state.counters["allocations"] = static_cast<double>(counting.Counted().count);
    }
    state.counters["reply_bytes"] = static_cast<double>(first);
}
BENCHMARK(BM_ModsStateOf300Mods)->Unit(benchmark::kMillisecond);

// The two halves of the call: the snapshot (the scan of Patch, Mods.ini and the plan) and the reply
// built from it. The reply is built by topics that have kept no rows yet, as after a change in Patch.
void BM_ModsStateHalvesOf300Mods(benchmark::State& state) {
    StateGame game;
    std::shared_ptr<ModsTopics> topics = game.Topics();
    Snapshot snapshot = topics->Current();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            snapshot = topics->Current();
        } else {
            state.PauseTiming();
            topics = game.Topics();
            snapshot = topics->Current();
            state.ResumeTiming();
            benchmark::DoNotOptimize(topics->StateOf(snapshot));
        }
    }
}
BENCHMARK(BM_ModsStateHalvesOf300Mods)->ArgName("reply")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qw
