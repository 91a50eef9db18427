// The per-frame cost of the event queue: 1,000 small events posted and drained
// each frame, as the ui models and the mod topics post them.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeEventQueue.h"

namespace qw {
namespace {

constexpr int kEventsPerFrame = 1000;

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

// Small payloads of the kind a ui model posts: a Hash of a few Integers and a String.
std::vector<RubyRef> Payloads() {
    std::vector<RubyRef> payloads;
    for (int i = 0; i < kEventsPerFrame; ++i) {
        auto hash = RubyHash::Make(3);
        hash->Set("x", i);
        hash->Set("y", i * 2);
        hash->Set("state", "hover");
        payloads.emplace_back(std::move(hash));
    }
    return payloads;
}

void PerEvent(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kEventsPerFrame);
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kEventsPerFrame),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Posting and taking alone: the queue's own cost, with one status topic
// replaced every tenth event.
void BM_QueuePostAndTakeAll(benchmark::State& state) {
    BridgeEventQueue queue(std::make_shared<QuietLog>(), 1024);
    queue.Coalesce("mods.installing");
    const std::vector<RubyRef> payloads = Payloads();
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerFrame; ++i) {
            queue.Post(i % 10 == 0 ? "mods.installing" : "ui.input", payloads[i]);
        }
        std::vector<BridgeEvent> events = queue.TakeAll();
        benchmark::DoNotOptimize(events.data());
    }
    PerEvent(state);
}
BENCHMARK(BM_QueuePostAndTakeAll);

// A whole frame as the scripts see it: the events posted, then one drain that
// encodes them into the caller's buffer.
void BM_PostAndDrain(benchmark::State& state) {
    BridgeContext context(1, std::make_shared<QuietLog>(), 1024);
    const std::vector<RubyRef> payloads = Payloads();
    std::vector<std::uint8_t> buffer(1 << 20);
    std::int64_t frame = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const RubyRef& payload : payloads) {
            context.Events().Post("ui.input", payload);
        }
        const std::int32_t written = context.Drain(++frame, buffer);
        if (written <= 0) {
            state.SkipWithError("the drain did not fit its buffer");
            break;
        }
        bytes += written;
    }
    state.SetBytesProcessed(bytes);
    PerEvent(state);
}
BENCHMARK(BM_PostAndDrain);

}  // namespace
}  // namespace qw
