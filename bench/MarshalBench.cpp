// Reads and writes a typical per-frame payload (a Hash of a few hundred
// small Hashes, Arrays, Integers and UTF-8 Strings, about 30 KB) and, in the
// same run, has Ruby's own Marshal load and dump the same bytes. Each
// benchmark reports its rate, Ruby's rate and the ratio of the two.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/marshal/MarshalWriter.h"
#include "bridge/marshal/RubyMarshal.h"

namespace {

qw::RubyRef FramePayload() {
    auto rows = qw::RubyHash::Make();
    for (int i = 0; i < 300; ++i) {
        auto row = qw::RubyHash::Make();
        row->Set("id", i);
        row->Set("name", "Mod n\xC2\xBA " + std::to_string(i) + " \xE2\x80\x94 caf\xC3\xA9");
        row->Set("rect", qw::RubyArray::Of({i * 3, i * 7 - 500, 160, 24}));
        row->Set("visible", i % 3 != 0);
        row->Set("state", i % 2 ? "hover" : "normal");
        row->Set("size", std::int64_t{i} * 104729);
        rows->Set("row" + std::to_string(i), row);
    }
    return rows;
}

const std::vector<std::uint8_t>& PayloadBytes() {
    static const std::vector<std::uint8_t>& bytes =
        *new std::vector<std::uint8_t>(qw::RubyMarshal::Write(FramePayload()));
    return bytes;
}

struct RubyRates {
    double load_mb_s = 0;
    double dump_mb_s = 0;
};

// Ruby loads and dumps the payload for about a second of its CPU time each
// and prints its own rates in MB/s. Both sides are timed by CPU time, so a
// busy machine skews the ratio less.
const RubyRates& Ruby() {
    static const RubyRates& rates = *[] {
        auto* r = new RubyRates;
        char path[] = "/tmp/qw-marshal-bench-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) {
            return r;
        }
        const std::vector<std::uint8_t>& bytes = PayloadBytes();
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            close(fd);
            return r;
        }
        close(fd);
        std::string script =
            "data = File.binread(ARGV[0]); v = Marshal.load(data); "
            "rate = ->(&b) { n = 0; t0 = Process.clock_gettime(Process::CLOCK_PROCESS_CPUTIME_ID); "
            "t = t0; while t - t0 < 1.0; 20.times(&b); n += 20; "
            "t = Process.clock_gettime(Process::CLOCK_PROCESS_CPUTIME_ID); end; n * data.bytesize / (t - t0) "
            "/ 1e6 }; "
            "printf(\"%.3f %.3f\\n\", rate.() { Marshal.load(data) }, rate.() { Marshal.dump(v) })";
        std::string command = "ruby -e '" + script + "' " + path;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf %lf", &r->load_mb_s, &r->dump_mb_s) != 2) {
                r->load_mb_s = r->dump_mb_s = 0;
            }
            pclose(pipe);
        }
        unlink(path);
        return r;
    }();
    return rates;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Our rate by the CPU time of the timed loop, beside Ruby's and the ratio.
void Report(benchmark::State& state, double cpu_seconds, double ruby_mb_s) {
    double mb = static_cast<double>(state.iterations()) * static_cast<double>(PayloadBytes().size()) / 1e6;
    double ours = cpu_seconds > 0 ? mb / cpu_seconds : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PayloadBytes().size()));
    state.counters["payload_bytes"] = static_cast<double>(PayloadBytes().size());
    state.counters["ours_MB/s"] = ours;
    state.counters["ruby_MB/s"] = ruby_mb_s;
    state.counters["times_ruby"] = ruby_mb_s > 0 ? ours / ruby_mb_s : 0;
}

void BM_MarshalRead(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = PayloadBytes();
    double ruby = Ruby().load_mb_s;
    double start = CpuSeconds();
    for (auto _ : state) {
        qw::RubyRef value = qw::RubyMarshal::Read(bytes);
        benchmark::DoNotOptimize(value);
    }
    Report(state, CpuSeconds() - start, ruby);
}
BENCHMARK(BM_MarshalRead)->MinTime(1.0);

void BM_MarshalWrite(benchmark::State& state) {
    qw::RubyRef value = qw::RubyMarshal::Read(PayloadBytes());
    double ruby = Ruby().dump_mb_s;
    qw::MarshalWriter writer;
    std::vector<std::uint8_t> sink;
    double start = CpuSeconds();
    for (auto _ : state) {
        sink.clear();
        writer.Write(*value, sink);
        benchmark::DoNotOptimize(sink.data());
    }
    Report(state, CpuSeconds() - start, ruby);
}
BENCHMARK(BM_MarshalWrite)->MinTime(1.0);

}  // namespace
