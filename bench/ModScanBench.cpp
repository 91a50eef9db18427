// The scan of installed mods (ModScan::Detect) over a Patch folder of 3000 files and about 210 MB,
// one in five a script with CR LF line ends, against sha256sum over the same files, in one run.
// first_s is a scan that reads and hashes every file (each round first touches every file, so the
// memo misses); times_sha256sum is sha256sum's time over the first scan's (at least 0.9 is the mark).
// again_s is a scan with nothing changed; again_share is its time over the first scan's (at most 0.05).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mods/local/ModHash.h"
#include "mods/local/ModScan.h"

namespace {

namespace fs = std::filesystem;

// Numbering the files m * 10 + f, those with remainder 7 by 30 are the 2 MiB ones: file 7 of mods
// 0, 3, 6 and so on, 100 of the 3000, all binary. Files 0 and 5 of each mod are the scripts.
constexpr int kMods = 300;
constexpr int kFilesPerMod = 10;

// The files on disk and the catalogue that describes them, made together by TheGame. Both
// benchmarks use the same one, and only the files' times change after that.
struct Game {
    fs::path root;
    std::vector<fs::path> files;
    std::uint64_t bytes = 0;
    qw::RecordList<qw::BrowsedMod> catalogue;
};

// Each pair of mod and file gives a different seed within these counts, and the same one in every
// run. Scripts end on a whole line and may pass size by less than a line, within the 64 spare
// bytes.
std::string BytesOf(int mod, int file, std::size_t size, bool script) {
    std::string bytes;
    bytes.reserve(size + 64);
    unsigned seed = static_cast<unsigned>(mod * 7919 + file * 104729 + 1);
    while (bytes.size() < size) {
        seed = seed * 1103515245u + 12345u;
        if (script) {
            bytes += "  value_" + std::to_string(seed % 100000) + " = compute(" + std::to_string(seed >> 8) + ")\r\n";
        } else {
            bytes += static_cast<char>(seed >> 16);
        }
    }
    return bytes;
}

// Made on the first call from whichever benchmark runs first, then kept until the process ends.
const Game& TheGame() {
    static const Game& game = *new Game([] {
        Game made;
        made.root = fs::temp_directory_path() / ("qw-scan-bench-" + std::to_string(::getpid()));
        fs::remove_all(made.root);
        std::vector<qw::BrowsedMod> mods;
        for (int m = 0; m < kMods; ++m) {
            const std::string name = "Mod" + std::to_string(m);
            std::map<std::string, std::string> listed;
            for (int f = 0; f < kFilesPerMod; ++f) {
                const bool script = f % 5 == 0;
                // One file in thirty is large.
                const std::size_t size = (m * kFilesPerMod + f) % 30 == 7 ? 2 * 1024 * 1024 : 20 * 1024;
                const std::string path = name + "/" + (script ? "script" : "data") + std::to_string(f) +
                                         (script ? ".rb" : ".bin");
                const std::string bytes = BytesOf(m, f, size, script);
                const fs::path file = made.root / "Patch" / path;
                fs::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                // The listed hash is taken from the same bytes that were just written, under the
                // path relative to Patch. That is what lets the scan report the mod as "current";
                // changing one without the other breaks the check in the benchmark.
                listed[path] = qw::ModHash::Of(path, bytes);
                made.files.push_back(file);
                made.bytes += bytes.size();
            }
            qw::ModVersion version;
            version.version = "1.0";
            version.name = name;
            version.files = qw::MakeRecordMap(std::move(listed));
            qw::BrowsedMod mod;
            mod.id = "site:mod-" + std::to_string(m);
            mod.name = name;
            mod.install.key = mod.id;
            mod.install.version = "1.0";
            // The install entry and the single known version list the same files, so version must
            // have its files before this line.
            mod.install.files = version.files;
            mod.known = qw::MakeRecordList(std::vector<qw::ModVersion>{version});
            mods.push_back(std::move(mod));
        }
        made.catalogue = qw::MakeRecordList(std::move(mods));
        return made;
    }());
    return game;
}

double Seconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

// sha256sum's wall time over all the files, their bytes in the page cache as for the scan.
double Sha256sumSeconds(const Game& game) {
    // The list lies beside Patch, not in it. Names end in a zero byte to match xargs -0, so spaces
    // in the temporary path do not split them.
    const fs::path list = game.root / "files.txt";
    {
        // The inner block closes the stream, so the list is complete before xargs reads it.
        std::ofstream out(list);
        for (const fs::path& file : game.files) {
            out << file.string() << '\0';
        }
    }
    const std::string command = "xargs -0 sha256sum < '" + list.string() + "' > /dev/null";
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // xargs also returns nonzero when a sha256sum it started fails. The result is then 0, and
        // so is times_sha256sum.
        if (std::system(command.c_str()) != 0) {
            return 0;
        }
        const double took = Seconds(std::chrono::steady_clock::now() - start);
        best = round == 0 || took < best ? took : best;
    }
    return best;
}

// Gives all files one new time, an hour back plus the round number in seconds. Since the clock
// moves on too, two rounds differ by more than a second, enough to show even where file times are
// kept in whole seconds.
void Touch(const Game& game, int round) {
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(round);
    for (const fs::path& file : game.files) {
        fs::last_write_time(file, when);
    }
}

// Each round times two scans with its own clock: one after Touch, one straight after it with the
// files left alone. The library's own figure covers both together, so the counters are what tell
// them apart.
void BM_ModScanFirstAndAgain(benchmark::State& state) {
    const Game& game = TheGame();
    const std::string folder = game.root.string();
    const double sha256sum = Sha256sumSeconds(game);
    double first = 0;
    double again = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Touch(game, ++round);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        auto states = qw::ModScan::Detect(game.catalogue, folder);
        const double took_first = Seconds(std::chrono::steady_clock::now() - start);
        // Stops the run if the first mod is not recognised, so that a scan which matched nothing
        // cannot pass for a fast one. The test stands between the two timed parts and counts in
        // neither.
        if (states.at("site:mod-0").status != "current") {
            state.SkipWithError("the scan did not find the mods installed");
            break;
        }
        // No Touch may come between the scans, or this one would no longer measure an unchanged
        // folder.
        start = std::chrono::steady_clock::now();
        states = qw::ModScan::Detect(game.catalogue, folder);
        const double took_again = Seconds(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(states);
        // The two minima are kept apart and may come from different rounds: first scans of 0.9 and
        // 0.8 with repeats of 0.03 and 0.04 give 0.8 and 0.03, a share of 0.0375.
        first = round == 1 || took_first < first ? took_first : first;
        again = round == 1 || took_again < again ? took_again : again;
    }
    state.counters["files"] = static_cast<double>(game.files.size());
    state.counters["MB"] = static_cast<double>(game.bytes) / 1e6;
    state.counters["first_s"] = first;
    state.counters["again_s"] = again;
    state.counters["sha256sum_s"] = sha256sum;
    state.counters["times_sha256sum"] = first > 0 ? sha256sum / first : 0;
    state.counters["again_share"] = first > 0 ? again / first : 0;
}
BENCHMARK(BM_ModScanFirstAndAgain)->Iterations(5)->Unit(benchmark::kMillisecond);

// A scan with nothing changed, alone.
void BM_ModScanAgain(benchmark::State& state) {
    const Game& game = TheGame();
    const std::string folder = game.root.string();
    // An untimed scan first, so that the loop measures repeats only, even when this benchmark runs
    // by itself.
    qw::ModScan::Detect(game.catalogue, folder);
    for (auto _ : state) {
        auto states = qw::ModScan::Detect(game.catalogue, folder);
        benchmark::DoNotOptimize(states);
    }
}
BENCHMARK(BM_ModScanAgain)->Unit(benchmark::kMillisecond);

// Removes the game folder when the program ends.
struct Cleanup {
    // Works from the process ID alone, so it does not build the game when no benchmark used it.
    // The name must match the root in TheGame.
    ~Cleanup() {
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() / ("qw-scan-bench-" + std::to_string(::getpid())), ignored);
    }
} cleanup;

}  // namespace
