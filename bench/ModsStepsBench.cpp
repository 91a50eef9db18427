// The idle frame of a context whose picture, description and vote workers have each ended work that an
// earlier drain already told: the steps PostPictures, PostDescribed and PostVoted then find nothing new,
// and such a frame allocates nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "IdleDrain.h"
#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyMarshal.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/site/workers/ModDescriptions.h"
#include "mods/site/workers/ModFetch.h"
#include "mods/site/workers/ModPictures.h"
#include "mods/site/workers/ModRatings.h"

namespace qw {
namespace {

class QuietLog : public IBridgeLog {
public:
    void Write(const std::string&) override {}
};

// Work runs at once on the calling thread.
bool RunNow(std::function<void()> work) {
    work();
    return true;
}

void BM_IdleDrainAfterTheBrowseWorkersWereTold(benchmark::State& state) {
    const std::string game = "/nonexistent/qw-bench-steps";
    ModFetch fetch(ModFetch::Routines{
        .site = []() -> std::string { throw std::runtime_error("no website here"); },
        .collections = nullptr,
        .filters = nullptr,
        .votes = nullptr,
        .start = RunNow,
        .clock = [] { return std::int64_t{0}; },
    });
    ModPictures pictures(ModPictures::Routines{
        .download = [](const std::string&) -> std::string { throw std::runtime_error("no pictures here"); },
        .start = RunNow,
    });
    ModDescriptions descriptions(ModDescriptions::Routines{
        .fetch = [](const std::string&) { return std::string("# A mod\n\nIt does things."); },
        .start = RunNow,
        .clock = [] { return std::int64_t{0}; },
    });
    ModRatings ratings(ModRatings::Operations{
        .fetch_votes = [](const std::string&) { return std::string("{\"votes\":[]}"); },
        .vote = [](const std::string&, const std::optional<std::string>& vote,
                   const std::string&) { return VoteAnswer{vote, 1}; },
        .forget = [](const std::string&) {},
        .start = RunNow,
        .now = [] { return ModRatings::Clock::time_point(); },
    });
    BridgeContext context(1, std::make_shared<QuietLog>(), 1024);
    auto topics = std::make_shared<ModsTopics>(ModsTopics::Services{.game = game,
                                                                    .fetch = &fetch,
                                                                    .framework = "1.0.0",
                                                                    .pictures = &pictures,
                                                                    .descriptions = &descriptions,
                                                                    .ratings = &ratings});
    ModsTopics::RegisterOn(topics, context);
    // One ended picture round, one ended description and one ended vote (run through the vote worker
    // itself: without a key of this install it ends as refused, which is told all the same).
    pictures.Cache(game, {});
    descriptions.Ask("tidy", true);
    ratings.Run(game, "tidy", std::string("up"));
    std::vector<std::uint8_t> buffer(1 << 16);
    std::int64_t frame = 0;
    const std::int32_t first = context.Drain(++frame, buffer);
    std::vector<std::string> told;
    if (first > 0) {
        const RubyRef events = RubyMarshal::Read(std::span<const std::uint8_t>(buffer.data(), first));
        for (const RubyRef& pair : events->AsArray()) {
            told.push_back(pair->AsArray()[0]->AsText());
        }
    }
    for (const char* topic : {"mods.pictures", "mods.described", "mods.voted"}) {
        if (std::find(told.begin(), told.end(), topic) == told.end()) {
            state.SkipWithError((std::string("the first drain did not tell ") + topic).c_str());
            return;
        }
    }
    bench::MeasureIdleDrains(state, context, buffer, frame);
}
BENCHMARK(BM_IdleDrainAfterTheBrowseWorkersWereTold);

}  // namespace
}  // namespace qw
