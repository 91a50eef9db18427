// The website's mod list read into records (SiteFeed::ReadList) against
// nlohmann-json's bare parse of the same bytes, and, in the same run, Ruby's
// JSON.parse of them. The list is made by ListBytes (SiteListBytes.h): 500 mods of 3
// versions, each with packages for both platforms of 10 files, about 4.5 MB.
// times_bare is ReadList's time over the bare parse's.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "SiteListBytes.h"
#include "mods/site/SiteFeed.h"

namespace {

using qw::bench::ListBytes;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Ruby's JSON.parse of the same bytes for about a second of its CPU time, in MB/s; 0 without Ruby.
double RubyRate() {
    static const double rate = [] {
        char path[] = "/tmp/qw-site-list-bench-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            return 0.0;
        }
        const std::string& bytes = ListBytes();
        const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
        double ruby = 0;
        if (written) {
            const std::string script =
                "require \"json\"; data = File.binread(ARGV[0]).force_encoding(\"UTF-8\"); n = 0; "
                "t0 = Process.clock_gettime(Process::CLOCK_PROCESS_CPUTIME_ID); t = t0; "
                "while t - t0 < 1.0; JSON.parse(data); n += 1; "
                "t = Process.clock_gettime(Process::CLOCK_PROCESS_CPUTIME_ID); end; "
                "printf(\"%.3f\\n\", n * data.bytesize / (t - t0) / 1e6)";
            if (FILE* pipe = popen(("ruby -e '" + script + "' " + path).c_str(), "r")) {
                if (std::fscanf(pipe, "%lf", &ruby) != 1) {
                    ruby = 0;
                }
                pclose(pipe);
            }
        }
        unlink(path);
        return ruby;
    }();
    return rate;
}

void Report(benchmark::State& state, double cpu_seconds, double bare_seconds) {
    const double mb = static_cast<double>(state.iterations()) * static_cast<double>(ListBytes().size()) / 1e6;
    const double ours = cpu_seconds > 0 ? mb / cpu_seconds : 0;
    const double bare = bare_seconds > 0 ? mb / bare_seconds : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ListBytes().size()));
    state.counters["list_bytes"] = static_cast<double>(ListBytes().size());
    state.counters["ours_MB/s"] = ours;
    state.counters["bare_MB/s"] = bare;
    state.counters["ruby_MB/s"] = RubyRate();
    // The time ReadList takes per bare parse: at most 1.5 is the mark.
    state.counters["times_bare"] = ours > 0 ? bare / ours : 0;
    state.counters["times_ruby"] = RubyRate() > 0 ? ours / RubyRate() : 0;
}

// Each round reads the list and, outside the timed part, parses it bare, so both are measured
// under the same load of the machine.
void BM_SiteListRead(benchmark::State& state) {
    RubyRate();
    double ours = 0;
    double bare = 0;
    for (auto _ : state) {
        double start = CpuSeconds();
        qw::RecordList<qw::SiteMod> mods = qw::SiteFeed::ReadList(ListBytes(), "pc");
        benchmark::DoNotOptimize(mods);
        ours += CpuSeconds() - start;
        state.PauseTiming();
        start = CpuSeconds();
        {
            nlohmann::json document = nlohmann::json::parse(ListBytes());
            benchmark::DoNotOptimize(document);
        }
        bare += CpuSeconds() - start;
        state.ResumeTiming();
    }
    Report(state, ours, bare);
}
BENCHMARK(BM_SiteListRead)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_SiteListBareParse(benchmark::State& state) {
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(ListBytes());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ListBytes().size()));
}
BENCHMARK(BM_SiteListBareParse)->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

// The same list for the program's other benchmarks.
const std::string& SiteListBytes() {
    return ListBytes();
}
