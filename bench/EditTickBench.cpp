// The idle frame of UiTickBench.cpp with an open one-line edit box of 1,000 characters drawn with a
// taught font: "ui.tick" names the input model and the edit box, nothing is typed and no key is
// held, then the drain. The box posts only when its cursor blinks, once every 30 frames.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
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

// Every export call here writes its answer into this one 65,536-byte buffer, so an answer has to
// be decoded before the next call overwrites it.
std::array<uint8_t, 1 << 16> reply{};
constexpr int32_t kSize = static_cast<int32_t>(reply.size());

// Encodes the request, calls the topic through the exports and decodes just the first n bytes of
// the shared reply. A result of zero or less gives an empty ref.
RubyRef Call(int32_t context, const char* topic, const RubyRef& request) {
    const std::vector<uint8_t> bytes = RubyMarshal::Write(request);
    const int32_t n = BridgeExports::Call(context, topic, bytes.data(), static_cast<int32_t>(bytes.size()),
                                          reply.data(), kSize);
    return n > 0 ? RubyMarshal::Read(std::span<const uint8_t>(reply.data(), static_cast<std::size_t>(n)))
                 : RubyRef();
}

void BM_IdleUiTickWithAnOpenEditBox(benchmark::State& state) {
    // The host belongs to the process and the library may run this function several times, so a
    // host already set is kept. Each run still opens a context of its own.
    if (BridgeExports::Host() == nullptr) {
        BridgeExports::SetHost(std::make_unique<BridgeHost>(
            FrameworkBridge::Build(), std::make_shared<QuietLog>(), &FrameworkBridge::RegisterTopics));
    }
    const int32_t opened = BridgeExports::Open(1, reply.data(), kSize);
    if (opened <= 0) {
        state.SkipWithError("the handshake failed");
        return;
    }
    // The handshake answers a Hash whose "value" Hash holds the context's number, which every
    // later call and drain has to pass.
    const int32_t context = RubyMarshal::Read(std::span<const uint8_t>(reply.data(), opened))
                                ->AsHash()["value"]
                                ->AsHash()["context"]
                                ->AsInt();

    auto widths = RubyHash::Make();
    // Gives the code points 32 to 126 widths from 6 to 9, so neighbouring letters differ: 'a' is
    // 97, 97 % 4 is 1, and its width is 7.
    for (int32_t point = 32; point < 127; ++point) {
        widths->Set(point, 6 + point % 4);
    }
    auto font = RubyHash::Make();
    font->Set("key", 1);
    font->Set("name", "VL Gothic");
    font->Set("size", 22);
    font->Set("bold", false);
    font->Set("widths", widths);
    // The font is taught first, because the view below refers to it by its key, 1.
    Call(context, "ui.glyphs", font);
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    auto open = RubyHash::Make();
    open->Set("text", text);
    // The box's id comes from the answer and ties the view and the tick's "edit" entry to this
    // box.
    const int32_t id = Call(context, "ui.edit.open", open)->AsHash()["value"]->AsInt();
    auto view = RubyHash::Make();
    view->Set("id", id);
    view->Set("font", 1);
    view->Set("width", 400);
    view->Set("rows", 0);
    Call(context, "ui.edit.view", view);

    auto device = RubyHash::Make();
    device->Set("mouse", RubyArray::Of({320, 240, 640, 480}));
    device->Set("keys", RubyArray::Of({}));
    auto input = RubyHash::Make();
    input->Set("device", device);
    auto tick = RubyHash::Make();
    tick->Set("buttons", 0);
    tick->Set("extra_buttons", 0);
    tick->Set("input", input);
    tick->Set("edit", RubyArray::Of({id, 0, 1, 0}));
    // The tick never changes, so it is encoded once here and the timed loop pays for the call and
    // the drain, not for writing the request.
    const std::vector<uint8_t> request = RubyMarshal::Write(tick);
    const int32_t length = static_cast<int32_t>(request.size());

    int32_t frame = 0;
    // Three untimed frames let the events of opening the box drain away. They use frames 1 to 3,
    // and the timed loop goes on from 4 with the same counter.
    for (int i = 0; i < 3; ++i) {
        BridgeExports::Call(context, "ui.tick", request.data(), length, reply.data(), kSize);
        BridgeExports::Drain(context, ++frame, reply.data(), kSize);
    }
    int64_t posted = 0;
    for (auto _ : state) {
        const int32_t called =
            BridgeExports::Call(context, "ui.tick", request.data(), length, reply.data(), kSize);
        const int32_t drained = BridgeExports::Drain(context, ++frame, reply.data(), kSize);
        benchmark::DoNotOptimize(called);
        // A positive drain means the frame had something to tell. Averaged over the iterations,
        // one such frame in 30 shows as about 0.033.
        posted += drained > 0 ? 1 : 0;
        // Zero is the one result accepted from an idle tick; anything else ends the run with an
        // error instead of timing a different path.
        if (called != 0) {
            state.SkipWithError("an idle frame answered the tick");
            break;
        }
    }
    state.counters["posting_frames"] =
        benchmark::Counter(static_cast<double>(posted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleUiTickWithAnOpenEditBox);

}  // namespace
}  // namespace qw
