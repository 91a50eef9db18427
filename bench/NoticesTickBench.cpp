// One notices tick with 15 toasts shown at rest in three stacks: every toast ages and is laid
// out, nothing moves, so nothing is posted. The budget is 2 us a tick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bridge/marshal/RubyValue.h"
#include "ui/notices/NoticeQueue.h"

namespace qw {
namespace {

void BM_NoticesTickAtRest(benchmark::State& state) {
    double now = 0;
    int64_t posted = 0;
    NoticeQueue queue([&now] { return now; }, [] { return true; }, [](const std::string&) {},
                      [&posted](std::string_view, RubyRef) { ++posted; });
    for (const char* corner : {"top_right", "bottom_left", "bottom_right"}) {
        auto options = RubyHash::Make();
        options->Set("corner", corner);
        queue.Define(RubyArray::Of({corner, options}));
    }
    int64_t id = 0;
    for (const char* stack : {"top_right", "bottom_left", "bottom_right"}) {
        for (int i = 0; i < 5; ++i) {
            queue.Add(RubyArray::Of({++id, 1000000000LL, RubyNil::Value(), RubyNil::Value(), 200, 40, stack}));
        }
    }
    const RubyRef& input = RubyNil::Value();
    // Shown, slid in and with their room open.
    for (int i = 0; i < 60; ++i) {
        now += 1.0 / 60;
        queue.Tick(input);
    }
    const int64_t settled = posted;
    for (auto _ : state) {
        now += 1.0 / 60;
        queue.Tick(input);
    }
    if (posted != settled) {
        state.SkipWithError("a queue at rest posted an event");
    }
    state.counters["shown"] = static_cast<double>(queue.Told().size());
}
BENCHMARK(BM_NoticesTickAtRest);

}  // namespace
}  // namespace qw
