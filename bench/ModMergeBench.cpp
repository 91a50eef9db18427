// ModMerge::Merge of the website's 500-mod benchmark list (the one of SiteListBench.cpp) against
// reading that list. times_read is the merge's time over the read's: at most 1 is the mark.
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>

#include "mods/site/SiteFeed.h"
#include "mods/site/catalogue/ModMerge.h"

const std::string& SiteListBytes();

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_ModMerge(benchmark::State& state) {
    double read = 0;
    double merge = 0;
    std::size_t mods = 0;
    for (auto _ : state) {
        double start = CpuSeconds();
        const qw::RecordList<qw::SiteMod> site = qw::SiteFeed::ReadList(SiteListBytes(), "pc");
        read += CpuSeconds() - start;
        start = CpuSeconds();
        const qw::RecordList<qw::BrowsedMod> catalogue = qw::ModMerge::Merge(site);
        benchmark::DoNotOptimize(catalogue);
        merge += CpuSeconds() - start;
        mods = catalogue->size();
    }
    state.counters["mods"] = static_cast<double>(mods);
    state.counters["merge_ms"] = merge * 1000 / static_cast<double>(state.iterations());
    state.counters["read_ms"] = read * 1000 / static_cast<double>(state.iterations());
    state.counters["times_read"] = read > 0 ? merge / read : 0;
}
BENCHMARK(BM_ModMerge)->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace
