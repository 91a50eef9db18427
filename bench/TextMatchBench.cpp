// "text.match" over 1,000 ASCII names, as an option list filters them while
// the player types, through a bridge context (the request read, the names
// matched, the answer written). In the same run, a loop that lower-cases the
// same names into a buffer sets the pace: the benchmark reports the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "bridge/marshal/RubyMarshal.h"
#include "options/TextTopics.h"

namespace qw {
namespace {

// Drops each line, so no log output is timed.
class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

// The first word changes with each name and the second every eight, so pairs repeat after 64 and
// the number keeps names unique. Name 10 is "Potion of the Shield Mod 10".
std::vector<std::string> Names() {
    const char* words[] = {"Sword", "Shield", "Potion", "Elixir", "Dragon", "Knight", "Castle", "Forest"};
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        names.push_back(std::string(words[i % 8]) + " of the " + words[(i / 8) % 8] + " Mod " + std::to_string(i));
    }
    return names;
}

// Mean wall time of one call, from a clock that never steps back; times must be above zero, as it
// divides the total.
double Seconds(const std::function<void()>& work, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
        work();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

void BM_TextMatch1000AsciiNames(benchmark::State& state) {
    const std::vector<std::string> names = Names();
    auto candidates = RubyArray::Make(names.size());
    for (const std::string& name : names) {
        candidates->Add(name);
    }
    // The request is marshalled once, outside the timing. Its text is lower case while the names
    // say "Sword of", so the case differs on the 125 names that begin with it.
    const std::vector<std::uint8_t> request = RubyMarshal::Write(RubyArray::Of({"sword of", candidates}));
    const std::string topic(TextTopics::MatchTopic);
    const std::span<const std::uint8_t> topic_bytes(reinterpret_cast<const std::uint8_t*>(topic.data()),
                                                    topic.size());
    BridgeContext context(1, std::make_shared<QuietLog>(), 1024);
    TextTopics::Register(context);
    std::vector<std::uint8_t> reply(1 << 16);
    // Kept outside the lambda so that its capacity is reused and the pace loop does not measure
    // allocation.
    std::string lowered;
    auto match = [&] { benchmark::DoNotOptimize(context.Call(topic_bytes, request, reply)); };
    auto lower = [&] {
        for (const std::string& name : names) {
            lowered.clear();
            for (char c : name) {
                lowered += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            }
            benchmark::DoNotOptimize(lowered.data());
        }
    };
    // One untimed run of each, so first-use costs stay out of the ratios.
    match();
    lower();
    std::vector<double> ratios;
    double matched = 0, lowering = 0;
    // Both loops run back to back in each round, so a busy machine slows both and the ratio moves
    // less than either time.
    for (auto _ : state) {
        matched = Seconds(match, 50);
        lowering = Seconds(lower, 50);
        ratios.push_back(matched / lowering);
        state.SetIterationTime(matched);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["match_us"] = matched * 1e6;
    state.counters["lowercase_us"] = lowering * 1e6;
    // With 21 rounds this is element 10, the median, which a few disturbed rounds cannot shift
    // much; the two times above come from the last round alone.
    state.counters["times_lowercase"] = ratios[ratios.size() / 2];
}
// Manual time makes the library report the value given to SetIterationTime, one call's mean,
// instead of the whole round with its pace loop.
BENCHMARK(BM_TextMatch1000AsciiNames)->Iterations(21)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qw
