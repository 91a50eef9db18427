// Frames as the game pays for them, through the bridge exports over a fully
// registered context: "ui.tick" with the buttons and a device report for the
// input model, then the drain. Each benchmark also counts the heap
// allocations one frame makes on the script thread.
// - idle: nothing changes from frame to frame, so the input model posts
//   nothing and the drain finds no event;
// - one input event: the pointer moves every frame, so the input model posts
//   "ui.input" and the drain hands it over;
// - a "log.write" call, as the scripts make one for a line of their own.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "bridge/BridgeContext.h"
#include "bridge/BridgeExports.h"
#include "bridge/BridgeHost.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyValue.h"
#include "bridge/wiring/FrameworkBridge.h"
#include "runtime/Log.h"
#include "runtime/ModFolder.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

std::vector<uint8_t> Tick(int x) {
    auto device = RubyHash::Make();
    device->Set("mouse", RubyArray::Of({x, 240, 640, 480}));
    device->Set("keys", RubyArray::Of({}));
    auto input = RubyHash::Make();
    input->Set("device", device);
    auto request = RubyHash::Make();
    request->Set("buttons", 0);
    request->Set("extra_buttons", 0);
    request->Set("input", input);
    return RubyMarshal::Write(request);
}

std::array<uint8_t, 1 << 16>& ReplyBuffer() {
    static auto& reply = *new std::array<uint8_t, 1 << 16>{};
    return reply;
}

// A fresh context, its frames warmed up with `warm`; 0 when the handshake failed.
int32_t OpenContext() {
    if (BridgeExports::Host() == nullptr) {
        BridgeExports::SetHost(std::make_unique<BridgeHost>(FrameworkBridge::Build(), std::make_shared<QuietLog>(),
                                                            &FrameworkBridge::RegisterTopics));
    }
    auto& reply = ReplyBuffer();
    const int32_t opened = BridgeExports::Open(1, reply.data(), static_cast<int32_t>(reply.size()));
    if (opened <= 0) {
        return 0;
    }
    return RubyMarshal::Read(std::span<const uint8_t>(reply.data(), opened))
        ->AsHash()["value"]
        ->AsHash()["context"]
        ->AsInt();
}

void ReportAllocations(benchmark::State& state, const bench::Allocations& taken) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(taken.count) / frames;
    state.counters["heap_bytes_per_frame"] = static_cast<double>(taken.bytes) / frames;
}

void BM_IdleUiTickAndDrain(benchmark::State& state) {
    const int32_t context = OpenContext();
    if (context == 0) {
        state.SkipWithError("the handshake failed");
        return;
    }
    auto& reply = ReplyBuffer();
    const int32_t size = static_cast<int32_t>(reply.size());
    const std::vector<uint8_t> request = Tick(320);
    const int32_t length = static_cast<int32_t>(request.size());
    int32_t frame = 0;
    // The first frames tell the key assignment and the steady state once.
    for (int i = 0; i < 3; ++i) {
        BridgeExports::Call(context, "ui.tick", request.data(), length, reply.data(), size);
        BridgeExports::Drain(context, ++frame, reply.data(), size);
    }
    bench::Allocations taken;
    // Frames that allocated at all: only those that report the counters,
    // one in BridgeContext::CountersEveryFrames.
    int64_t allocating = 0;
    {
        bench::CountAllocations counting;
        for (auto _ : state) {
            const uint64_t before = counting.Counted().count;
            const int32_t called =
                BridgeExports::Call(context, "ui.tick", request.data(), length, reply.data(), size);
            const int32_t drained = BridgeExports::Drain(context, ++frame, reply.data(), size);
            benchmark::DoNotOptimize(called);
            benchmark::DoNotOptimize(drained);
            if (called != 0 || drained != 0) {
                state.SkipWithError("an idle frame answered or drained something");
                break;
            }
            allocating += counting.Counted().count != before ? 1 : 0;
        }
        taken = counting.Counted();
    }
    ReportAllocations(state, taken);
    state.counters["allocating_frames"] = static_cast<double>(allocating);
    state.counters["counter_reports"] = static_cast<double>(frame / BridgeContext::CountersEveryFrames);
}
BENCHMARK(BM_IdleUiTickAndDrain);

void BM_UiTickWithAnInputEventAndDrain(benchmark::State& state) {
    const int32_t context = OpenContext();
    if (context == 0) {
        state.SkipWithError("the handshake failed");
        return;
    }
    auto& reply = ReplyBuffer();
    const int32_t size = static_cast<int32_t>(reply.size());
    const std::array<std::vector<uint8_t>, 2> requests{Tick(320), Tick(321)};
    int32_t frame = 0;
    for (int i = 0; i < 4; ++i) {
        const auto& request = requests[i % 2];
        BridgeExports::Call(context, "ui.tick", request.data(), static_cast<int32_t>(request.size()), reply.data(),
                            size);
        BridgeExports::Drain(context, ++frame, reply.data(), size);
    }
    bench::Allocations taken;
    {
        bench::CountAllocations counting;
        for (auto _ : state) {
            const auto& request = requests[frame % 2];
            const int32_t called = BridgeExports::Call(context, "ui.tick", request.data(),
                                                       static_cast<int32_t>(request.size()), reply.data(), size);
            const int32_t drained = BridgeExports::Drain(context, ++frame, reply.data(), size);
            benchmark::DoNotOptimize(called);
            if (called != 0 || drained <= 0) {
                state.SkipWithError("a frame with a moved pointer drained no event");
                break;
            }
        }
        taken = counting.Counted();
    }
    ReportAllocations(state, taken);
}
BENCHMARK(BM_UiTickWithAnInputEventAndDrain);

void BM_LogWriteCall(benchmark::State& state) {
    const std::filesystem::path game = std::filesystem::temp_directory_path() / "qw-bench-game";
    std::filesystem::create_directories(game);
    ModFolder::SetGameRoot(game.string());
    const int32_t context = OpenContext();
    if (context == 0) {
        state.SkipWithError("the handshake failed");
        return;
    }
    auto& reply = ReplyBuffer();
    const int32_t size = static_cast<int32_t>(reply.size());
    const std::vector<uint8_t> request =
        RubyMarshal::Write(RubyArray::Of({"12:00:00", "the hero opened the chest in the north cave"}));
    const int32_t length = static_cast<int32_t>(request.size());
    for (int i = 0; i < 3; ++i) {
        BridgeExports::Call(context, "log.write", request.data(), length, reply.data(), size);
    }
    bench::Allocations taken;
    {
        bench::CountAllocations counting;
        for (auto _ : state) {
            const int32_t called =
                BridgeExports::Call(context, "log.write", request.data(), length, reply.data(), size);
            benchmark::DoNotOptimize(called);
        }
        taken = counting.Counted();
    }
    state.counters["allocs_per_call"] = static_cast<double>(taken.count) / static_cast<double>(state.iterations());
    Log::Flush(false);
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
}
BENCHMARK(BM_LogWriteCall);

}  // namespace
}  // namespace qw
