// One idle frame as the game pays for it: "ui.tick" with the buttons and a device report for the
// input model, then the drain, through the bridge exports over a fully registered context.
// Nothing changes from frame to frame, so the input model posts nothing and the drain finds no
// event.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bridge/BridgeExports.h"
#include "bridge/BridgeHost.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyValue.h"
#include "bridge/wiring/FrameworkBridge.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

std::vector<uint8_t> IdleTick() {
    auto device = RubyHash::Make();
    device->Set("mouse", RubyArray::Of({320, 240, 640, 480}));
    device->Set("keys", RubyArray::Of({}));
    auto input = RubyHash::Make();
    input->Set("device", device);
    auto request = RubyHash::Make();
    request->Set("buttons", 0);
    request->Set("extra_buttons", 0);
    request->Set("input", input);
    return RubyMarshal::Write(request);
}

void BM_IdleUiTickAndDrain(benchmark::State& state) {
    if (BridgeExports::Host() == nullptr) {
        BridgeExports::SetHost(std::make_unique<BridgeHost>(
            FrameworkBridge::Build(), std::make_shared<QuietLog>(), &FrameworkBridge::RegisterTopics));
    }
    static std::array<uint8_t, 1 << 16> reply{};
    const int32_t size = static_cast<int32_t>(reply.size());
    const int32_t opened = BridgeExports::Open(1, reply.data(), size);
    if (opened <= 0) {
        state.SkipWithError("the handshake failed");
        return;
    }
    const int32_t context = RubyMarshal::Read(std::span<const uint8_t>(reply.data(), opened))
                                ->AsHash()["value"]
                                ->AsHash()["context"]
                                ->AsInt();
    const std::vector<uint8_t> request = IdleTick();
    const int32_t length = static_cast<int32_t>(request.size());
    int32_t frame = 0;
    // The first frames tell the key assignment and the steady state once.
    for (int i = 0; i < 3; ++i) {
        BridgeExports::Call(context, "ui.tick", request.data(), length, reply.data(), size);
        BridgeExports::Drain(context, ++frame, reply.data(), size);
    }
    for (auto _ : state) {
        const int32_t called =
            BridgeExports::Call(context, "ui.tick", request.data(), length, reply.data(), size);
        const int32_t drained = BridgeExports::Drain(context, ++frame, reply.data(), size);
        benchmark::DoNotOptimize(called);
        benchmark::DoNotOptimize(drained);
        if (called != 0 || drained != 0) {
            state.SkipWithError("an idle frame answered or drained something");
            break;
        }
    }
}
BENCHMARK(BM_IdleUiTickAndDrain);

}  // namespace
}  // namespace qw
