// The idle frame of a context after an install job ended and was told: every drain runs PostInstall,
// which takes the job's lock, finds the very record it told last and stops, allocating nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "IdleDrain.h"
#include "bridge/BridgeContext.h"
#include "mods/install/package/ModInstall.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/site/workers/ModFetch.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

// A fetch worker that never starts a round, so only the install job has anything to tell.
ModFetch& IdleFetch() {
    static ModFetch& fetch = *new ModFetch(ModFetch::Routines{
        .site = []() -> std::string { throw std::runtime_error("no website here"); },
        .collections = nullptr,
        .filters = nullptr,
        .votes = nullptr,
        .start = [](std::function<void()>) { return false; },
        .clock = [] { return std::int64_t{0}; },
    });
    return fetch;
}

// A job that ran on the caller's thread and ended on its download's failure.
ModInstall& EndedJob() {
    static ModInstall& job = *[] {
        auto* made =
            new ModInstall([](const BrowsedMod&) -> std::string { throw std::runtime_error("offline"); },
                           [](std::function<void()> work) {
                               work();
                               return true;
                           });
        BrowsedMod mod;
        mod.id = "site:maps";
        mod.name = "Maps";
        mod.folder = "Maps";
        made->Start({mod}, "/nonexistent/qw-bench-game", {});
        return made;
    }();
    return job;
}

void BM_IdleDrainAfterAnInstall(benchmark::State& state) {
    BridgeContext context(1, std::make_shared<QuietLog>(), 1024);
    ModInstall& job = EndedJob();
    auto topics = std::make_shared<ModsTopics>(ModsTopics::Services{
        .game = "/nonexistent/qw-bench-game", .fetch = &IdleFetch(), .framework = "1.0.0", .install = &job});
    ModsTopics::RegisterOn(topics, context);
    std::vector<std::uint8_t> buffer(1 << 16);
    std::int64_t frame = 0;
    // The first drain tells the ended job.
    if (job.Progress()->running || context.Drain(++frame, buffer) <= 0) {
        state.SkipWithError("the ended job was not told");
        return;
    }
    bench::MeasureIdleDrains(state, context, buffer, frame);
}
BENCHMARK(BM_IdleDrainAfterAnInstall);

}  // namespace
}  // namespace qw
