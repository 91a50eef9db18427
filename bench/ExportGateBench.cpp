// The uncontended cost of the process-wide lock every bridge export holds: the
// lock alone, and one small call made through the exports (with the lock)
// beside the same call made on the host directly (without it).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/BridgeExports.h"
#include "bridge/BridgeHost.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/wiring/FrameworkBridge.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

// The process's host with every topic, as the game has it; the context opened on it, or 0.
int32_t OpenContext() {
    if (BridgeExports::Host() == nullptr) {
        BridgeExports::SetHost(std::make_unique<BridgeHost>(FrameworkBridge::Build(), std::make_shared<QuietLog>(),
                                                            &FrameworkBridge::RegisterTopics));
    }
    static std::array<uint8_t, 1 << 16>& reply = *new std::array<uint8_t, 1 << 16>{};
    const int32_t opened = BridgeExports::Open(1, reply.data(), static_cast<int32_t>(reply.size()));
    if (opened <= 0) {
        return 0;
    }
    return RubyMarshal::Read(std::span<const uint8_t>(reply.data(), opened))
        ->AsHash()["value"]
        ->AsHash()["context"]
        ->AsInt();
}

// "ui.glyphs" of the cells font with nothing to learn: decoded, handled, no answer.
std::vector<uint8_t> SmallRequest() {
    auto request = RubyHash::Make();
    request->Set("key", 0);
    return RubyMarshal::Write(request);
}

void BM_ExportGateAlone(benchmark::State& state) {
    std::mutex& gate = BridgeExports::Gate();
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(gate);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ExportGateAlone);

void BM_SmallCallThroughTheExports(benchmark::State& state) {
    const int32_t context = OpenContext();
    if (context == 0) {
        state.SkipWithError("the handshake failed");
        return;
    }
    const std::vector<uint8_t> request = SmallRequest();
    std::array<uint8_t, 256> reply{};
    for (auto _ : state) {
        const int32_t answered = BridgeExports::Call(context, "ui.glyphs", request.data(),
                                                     static_cast<int32_t>(request.size()), reply.data(),
                                                     static_cast<int32_t>(reply.size()));
        benchmark::DoNotOptimize(answered);
    }
}
BENCHMARK(BM_SmallCallThroughTheExports);

void BM_SmallCallOnTheHost(benchmark::State& state) {
    const int32_t context = OpenContext();
    if (context == 0) {
        state.SkipWithError("the handshake failed");
        return;
    }
    const std::vector<uint8_t> request = SmallRequest();
    const std::string topic = "ui.glyphs";
    std::array<uint8_t, 256> reply{};
    BridgeHost& host = *BridgeExports::Host();
    for (auto _ : state) {
        const int32_t answered =
            host.Call(context, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(topic.data()), topic.size()),
                      request, reply);
        benchmark::DoNotOptimize(answered);
    }
}
BENCHMARK(BM_SmallCallOnTheHost);

}  // namespace
}  // namespace qw
