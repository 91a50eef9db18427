// The measure shared by the idle-drain benchmarks: frames drained from a context that has nothing
// left to tell, counting the allocations (only the frames that report the bridge's counters may
// allocate). Used on the benchmark's thread only.
#pragma once

#include "AllocationCounter.h"
#include "bridge/BridgeContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace qw::bench {

// Drains one frame per iteration from `frame` + 1 on; stops with an error when a frame drains
// something. Sets the counters "allocs_per_frame", "allocating_frames" and "counter_reports".
inline void MeasureIdleDrains(benchmark::State& state, BridgeContext& context, std::vector<std::uint8_t>& buffer,
                              std::int64_t frame) {
    Allocations taken;
    std::int64_t allocating = 0;
    {
        CountAllocations counting;
        for (auto _ : state) {
            const std::uint64_t before = counting.Counted().count;
            const std::int32_t drained = context.Drain(++frame, buffer);
            benchmark::DoNotOptimize(drained);
            if (drained != 0) {
                state.SkipWithError("an idle frame drained something");
                break;
            }
            allocating += counting.Counted().count != before ? 1 : 0;
        }
        taken = counting.Counted();
    }
    state.counters["allocs_per_frame"] = static_cast<double>(taken.count) / static_cast<double>(state.iterations());
    state.counters["allocating_frames"] = static_cast<double>(allocating);
    state.counters["counter_reports"] = static_cast<double>(frame / BridgeContext::CountersEveryFrames);
}

}  // namespace qw::bench
