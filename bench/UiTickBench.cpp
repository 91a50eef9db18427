// One idle frame as the game pays for it: "ui.tick" with the buttons and a device report for the
// input model, then the drain, through the bridge host. Nothing changes from frame to frame, so
// the input model posts nothing and the drain finds no event.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bridge/BridgeHost.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyValue.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "ui/UiHost.h"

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
    BridgeHost host("bench", std::make_shared<QuietLog>(), [](BridgeContext& context) {
        std::shared_ptr<UiHost> ui = UiHost::Make(&context);
        ui->Add(std::make_shared<InputModel>(ui.get(), std::make_shared<ScriptInput>()));
    });
    std::array<uint8_t, 4096> reply{};
    if (host.Open(1, reply) <= 0) {
        state.SkipWithError("the handshake failed");
        return;
    }
    const int32_t context = 1;
    const std::vector<uint8_t> request = IdleTick();
    constexpr std::string_view topic = "ui.tick";
    const std::span<const uint8_t> topic_bytes(reinterpret_cast<const uint8_t*>(topic.data()), topic.size());
    int64_t frame = 0;
    // The first frames tell the assignment and the steady state once.
    for (int i = 0; i < 3; ++i) {
        host.Call(context, topic_bytes, request, reply);
        host.Drain(context, ++frame, reply);
    }
    for (auto _ : state) {
        const int32_t called = host.Call(context, topic_bytes, request, reply);
        const int32_t drained = host.Drain(context, ++frame, reply);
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
