// ModPlan::Build and the views of every planned mod (needs, needed by, hints: what a state reply asks)
// over 200 and 1,000 installed mods in scan order (sorted by name), with two requirements and one
// load-order hint each, none of them going round in a circle (breaking a circle walks its mods once per
// hint in it). The marks: 200 mods within 1 ms, and 1,000 mods at most 8 times the time of 200.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mods/install/plan/ModPlan.h"
#include "mods/install/plan/PlanViews.h"
#include "mods/local/PatchFolder.h"

namespace {

std::vector<qw::InstalledMod> Installed(std::size_t count) {
    std::mt19937 random(7);
    std::vector<qw::InstalledMod> mods;
    mods.reserve(count);
    static const char* const tags[] = {"Framework", "Title", "Regular", "Regular", "Regular", "Data"};
    for (std::size_t i = 0; i < count; ++i) {
        qw::InstalledMod mod;
        mod.name = (i % 2 == 0 ? "Mod " : "mod_") + std::to_string(i);
        mod.version = "1." + std::to_string(i % 7);
        if (i % 2 == 0) {
            qw::BrowsedMod known;
            known.id = "site:mod-" + std::to_string(i);
            known.name = "Mod number " + std::to_string(i);
            known.folder = mod.name;
            known.tag = tags[i % 6];
            mod.known = std::move(known);
        }
        // Requirements on earlier mods, by name or slug, one of them with a version.
        std::vector<qw::ModRequirement> requirements;
        for (int r = 0; r < 2 && i > 0; ++r) {
            const std::size_t other = random() % i;
            requirements.push_back({other % 2 == 0 ? "mod-" + std::to_string(other) : "mod" + std::to_string(other),
                                    r == 0 ? "1.2" : ""});
        }
        mod.requirements = qw::MakeRecordList(std::move(requirements));
        // A hint as authors write them: after a base mod, or before a mod built on this one.
        qw::VersionNotes notes;
        if (i % 2 == 0 && i > 0) {
            notes.load_after = qw::MakeRecordList(std::vector<std::string>{"mod-" + std::to_string(random() % i)});
        } else if (i + 1 < count) {
            notes.load_before =
                qw::MakeRecordList(std::vector<std::string>{"mod" + std::to_string(i + 1 + random() % (count - i - 1))});
        }
        mod.notes = std::move(notes);
        mods.push_back(std::move(mod));
    }
    // In scan order: sorted by name.
    std::stable_sort(mods.begin(), mods.end(), [](const qw::InstalledMod& a, const qw::InstalledMod& b) {
        return qw::PatchFolder::NameLess{}(a.name, b.name);
    });
    return mods;
}

void BM_ModPlanAndViews(benchmark::State& state) {
    const std::vector<qw::InstalledMod> installed = Installed(static_cast<std::size_t>(state.range(0)));
    std::size_t answers = 0;
    for (auto _ : state) {
        const qw::PlanResult plan = qw::ModPlan::Build(installed, {}, "1.4.0-beta+5");
        qw::PlanViews views(*plan.mods, "1.4.0-beta+5");
        answers = 0;
        for (const qw::PlannedMod& mod : *plan.mods) {
            answers += views.NeedsOf(mod).size() + views.NeededBy(mod).size() + views.HintsOf(mod).size();
        }
        benchmark::DoNotOptimize(answers);
    }
    state.counters["answers"] = static_cast<double>(answers);
}
BENCHMARK(BM_ModPlanAndViews)->Arg(200)->Arg(1000)->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace
