// The component tree's tick while the pointer carries an item and rests over a drop zone: each tick
// collects the container's zones, finds the one under the pointer and the place in it, finds the
// target unchanged and posts nothing. Reports the heap allocations of a tick (none once warm).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationCounter.h"
#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/marshal/RubyNil.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "ui/UiHost.h"
#include "ui/tree/ComponentTree.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

constexpr int32_t kZones = 8;
constexpr int32_t kItems = 12;
constexpr int32_t kItemHeight = 4;

RubyRef Decoded(const RubyRef& value) {
    return RubyMarshal::Read(RubyMarshal::Write(value));
}

RubyRef Entry(int32_t id, RubyRef parent, std::string_view kind, std::shared_ptr<RubyHash> props) {
    return RubyRef(RubyArray::Of({RubyRef(id), std::move(parent), RubyRef(kind), RubyNil::Value(), RubyRef(props)}));
}

// Window 1 holding container 2, whose zones 100 + z each hold items 1000 + 100 z + i stacked
// kItemHeight pixels high.
RubyRef ZonesChange() {
    auto adds = RubyArray::Make();
    auto window = RubyHash::Make();
    window->Set("at", RubyArray::Of({0, 0}));
    window->Set("width", 400);
    adds->Add(Entry(1, RubyNil::Value(), "window", window));
    auto container = RubyHash::Make();
    container->Set("drop_container", true);
    adds->Add(Entry(2, RubyRef(1), "box", container));
    for (int32_t z = 0; z < kZones; ++z) {
        auto zone = RubyHash::Make();
        zone->Set("drop_zone", true);
        adds->Add(Entry(100 + z, RubyRef(2), "box", zone));
        for (int32_t i = 0; i < kItems; ++i) {
            auto item = RubyHash::Make();
            item->Set("drag", true);
            item->Set("height", kItemHeight);
            adds->Add(Entry(1000 + 100 * z + i, RubyRef(100 + z), "button", item));
        }
    }
    auto change = RubyHash::Make();
    change->Add("add", RubyRef(adds));
    return Decoded(RubyRef(change));
}

RubyRef Device(int32_t x, int32_t y, bool left) {
    auto device = RubyHash::Make();
    device->Set("mouse", RubyArray::Of({x, y, 640, 480}));
    device->Set("keys", left ? RubyArray::Of({1}) : RubyArray::Of({}));
    auto frame = RubyHash::Make();
    frame->Set(ScriptInput::DeviceKey, RubyRef(device));
    return Decoded(RubyRef(frame));
}

void BM_TreeCarryRestingTick(benchmark::State& state) {
    BridgeContext context{1, std::make_shared<QuietLog>(), 1024};
    std::shared_ptr<UiHost> host = UiHost::Make(&context);
    auto input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    std::shared_ptr<ComponentTree> tree = ComponentTree::Make(host.get(), input, nullptr, nullptr, nullptr);
    const RubyRef idle = Decoded(RubyRef(RubyHash::Make()));
    const auto tick = [&](const RubyRef& device, const RubyRef& change) {
        input->Tick(device);
        tree->Tick(change);
    };
    // Press the first item, drag it into the middle of the sixth zone, and rest there.
    const int32_t zoneHeight = kItems * kItemHeight;
    const RubyRef rest = Device(50, 5 * zoneHeight + zoneHeight / 2 + 1, true);
    tick(Device(50, 1, false), ZonesChange());
    tick(Device(50, 1, true), idle);
    tick(rest, idle);
    for (int i = 0; i < 3; ++i) {
        tick(rest, idle);
    }
    // The setup's events must hold the lift, or the ticks measured carry nothing.
    std::vector<uint8_t> drained(1 << 20);
    const int32_t n = context.Drain(1, drained);
    const std::string_view events(reinterpret_cast<const char*>(drained.data()), n > 0 ? static_cast<std::size_t>(n) : 0);
    if (events.find("lift") == std::string_view::npos) {
        state.SkipWithError("the item was not lifted");
        return;
    }
    const std::size_t queued = context.Events().Count();
    uint64_t allocations = 0;
    bench::CountAllocations counting;
    for (auto _ : state) {
        input->Tick(rest);
        const uint64_t before = counting.Counted().count;
        tree->Tick(idle);
        allocations += counting.Counted().count - before;
    }
    state.counters["components"] = static_cast<double>(tree->Count());
    state.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["posted"] = static_cast<double>(context.Events().Count() - queued);
}
BENCHMARK(BM_TreeCarryRestingTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qw
