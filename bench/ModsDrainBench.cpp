// The idle frame of a context with the mods topics registered: a drain that runs their per-frame steps
// while no background work has ended since the last one. The steps read the workers' atomics only, so
// such a frame allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IdleDrain.h"
#include "bridge/BridgeContext.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/site/workers/ModFetch.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

// A fetch worker whose rounds end at once without the network, one round already ended.
ModFetch& EndedFetch() {
    static ModFetch& fetch = *new ModFetch(ModFetch::Routines{
        .site = []() -> std::string { throw std::runtime_error("no website here"); },
        .collections = nullptr,
        .filters = nullptr,
        .votes = nullptr,
        .start =
            [](std::function<void()> work) {
                work();
                return true;
            },
        .clock = [] { return std::int64_t{0}; },
    });
    return fetch;
}

void BM_IdleDrainWithModsTopics(benchmark::State& state) {
    BridgeContext context(1, std::make_shared<QuietLog>(), 1024);
    ModFetch& fetch = EndedFetch();
    auto topics = std::make_shared<ModsTopics>(
        ModsTopics::Services{.game = "/nonexistent/qw-bench-game", .fetch = &fetch, .framework = "1.0.0"});
    ModsTopics::RegisterOn(topics, context);
    fetch.Start("/nonexistent/qw-bench-game");
    std::vector<std::uint8_t> buffer(1 << 16);
    std::int64_t frame = 0;
    // The first drain tells the ended round.
    if (context.Drain(++frame, buffer) <= 0) {
        state.SkipWithError("the ended round was not told");
        return;
    }
    bench::MeasureIdleDrains(state, context, buffer, frame);
}
BENCHMARK(BM_IdleDrainWithModsTopics);

}  // namespace
}  // namespace qw
