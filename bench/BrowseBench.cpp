// What every browse pays on the script thread: the filter rows over the metadata of all listed mods,
// and a stable sort of the rows by an order's comparer. Over the 500 mods of the readers' benchmark
// list (SiteListBytes.h); the mark is well under 1 ms for each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SiteListBytes.h"
#include "mods/site/SiteFeed.h"
#include "mods/site/browse/ModBrowse.h"

namespace {

const qw::RecordList<qw::SiteMod>& Mods() {
    static const qw::RecordList<qw::SiteMod>& mods =
        *new qw::RecordList<qw::SiteMod>(qw::SiteFeed::ReadList(qw::bench::ListBytes(), "pc"));
    return mods;
}

std::vector<const qw::SiteMeta*> Metas() {
    std::vector<const qw::SiteMeta*> metas;
    for (const qw::SiteMod& mod : *Mods()) {
        metas.push_back(&mod.meta);
    }
    return metas;
}

void BM_BrowseFilters(benchmark::State& state) {
    const std::vector<const qw::SiteMeta*> metas = Metas();
    qw::BrowsePicks picks = qw::BrowsePicks::None("pc");
    picks.keywords = qw::MakeRecordList(std::vector<std::string>{"Menu", "rare"});
    picks.languages = qw::MakeRecordList(std::vector<std::string>{"ja"});
    for (auto _ : state) {
        qw::BrowseFilters filters = qw::ModBrowse::Filters(metas, nullptr, picks);
        benchmark::DoNotOptimize(filters);
    }
    state.counters["mods"] = static_cast<double>(metas.size());
}
BENCHMARK(BM_BrowseFilters)->Unit(benchmark::kMicrosecond);

void BM_BrowseSort(benchmark::State& state, std::string_view order) {
    std::vector<qw::ModBrowse::Item> items;
    for (const qw::SiteMod& mod : *Mods()) {
        items.push_back({mod.name, &mod.meta});
    }
    // The list's own order is already by downloads, ascending: sort from its reverse.
    std::reverse(items.begin(), items.end());
    const qw::ModBrowse::ItemComparer compare = qw::ModBrowse::Comparer(order);
    for (auto _ : state) {
        std::vector<qw::ModBrowse::Item> sorted = items;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const qw::ModBrowse::Item& a, const qw::ModBrowse::Item& b) { return compare(a, b) < 0; });
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK_CAPTURE(BM_BrowseSort, downloads, qw::ModBrowse::Downloads)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BrowseSort, updated, qw::ModBrowse::Updated)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BrowseSort, name, qw::ModBrowse::Name)->Unit(benchmark::kMicrosecond);

}  // namespace
