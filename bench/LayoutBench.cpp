// The layout's per-frame work: Docks::Place of 32 panels over the edges and zones, as the tree's
// settling asks each frame, and a layout tick with Alt held over 32 offers where nothing changes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyValue.h"
#include "input/InputModel.h"
#include "input/ScriptInput.h"
#include "ui/UiHost.h"
#include "ui/layout/Docks.h"
#include "ui/layout/LayoutModel.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

void BM_DocksPlace32Panels(benchmark::State& state) {
    std::vector<Docked> docked;
    for (int i = 0; i < 32; ++i) {
        Docked d;
        // Only panels 0, 8, 16 and 24 get an edge, Edges[0] to Edges[3]; the others keep the
        // default Edge.
        if (i % 8 == 0) {
            d.Edge = std::string(Docks::Edges[static_cast<std::size_t>(i / 8)]);
        }
        d.Zone = std::string(Docks::Names[static_cast<std::size_t>(i % 9)]);
        // Both orders repeat, so panels tie: 0, 15 and 30 have the same Order and LoadOrder and
        // differ in Opened.
        d.Order = i % 3;
        d.LoadOrder = i % 5;
        d.Opened = i;
        // The sizes grow with i, from 60 by 40 for the first panel to 91 by 133 for the last.
        d.Rect = LayoutRect{0, 0, 60 + i, 40 + 3 * i};
        d.GivesRoom = i % 2 == 0;
        d.LeastHeight = 20;
        docked.push_back(d);
    }
    for (auto _ : state) {
        DockPlacement placed = Docks::Place(docked, 640, 480);
        benchmark::DoNotOptimize(placed);
    }
}
BENCHMARK(BM_DocksPlace32Panels);

void BM_LayoutTickAltHeld32Offers(benchmark::State& state) {
    BridgeContext context(1, std::make_shared<QuietLog>(), 1024);
    const std::shared_ptr<UiHost> host = UiHost::Make(&context);
    auto input = std::make_shared<InputModel>(host.get(), std::make_shared<ScriptInput>());
    host->Add(input);
    const std::shared_ptr<LayoutModel> layout = LayoutModel::Make(host.get(), input);
    host->Add(layout);

    auto offers = RubyArray::Make(32);
    for (int i = 0; i < 32; ++i) {
        // The ids count down from "panel.31" to "panel.0", so the offers do not arrive in the
        // order of their ids.
        const std::string id = "panel." + std::to_string(31 - i);
        offers->Add(RubyArray::Of({id, 20 * i, 10 * i, 120, 80, i % 4}));
    }
    auto device = RubyHash::Make();
    device->Set("mouse", RubyArray::Of({300, 200, 640, 480}));
    device->Set("keys", RubyArray::Of({LayoutModel::AltKey}));
    auto inputs = RubyHash::Make();
    inputs->Set("device", device);
    auto tick = RubyHash::Make();
    tick->Set("input", inputs);
    tick->Set("layout", offers);
    // The first frames show the overlay; from then on nothing changes.
    for (int i = 0; i < 3; ++i) {
        // These ticks go through the host, so the input model gets the held Alt key as well as the
        // layout its offers. The events are taken each time, so that the check after the loop sees
        // only what the timed ticks posted.
        host->Tick(tick);
        context.Events().TakeAll();
    }
    const RubyRef value = offers;
    // Only the layout is ticked here, with the same offers each time; the input model gets no
    // further tick, and its cost stays out of the measure.
    for (auto _ : state) {
        layout->Tick(value);
    }
    // Checked once after the loop, so the check costs the timed frames nothing.
    if (!context.Events().TakeAll().empty()) {
        state.SkipWithError("an unchanged frame posted an event");
    }
}
BENCHMARK(BM_LayoutTickAltHeld32Offers);

}  // namespace
}  // namespace qw
