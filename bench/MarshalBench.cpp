// Reads and writes a typical per-frame payload (a Hash of a few hundred
// small Hashes, Arrays, Integers and UTF-8 Strings, about 27 KB) the way a
// bridge context does (one reader and one writer reused for every document),
// against Ruby's own Marshal.load and Marshal.dump of the same bytes.
//
// Ruby runs in one long-lived child fed the same bytes. The two take turns
// in short rounds (about 10 ms of work each) so that both meet the same
// machine load, each timed by its own thread's CPU time, and the benchmark
// reports the median of the per-round ratios. As in the game, another thread
// of the process is running before the codec is measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "bridge/marshal/MarshalReader.h"
#include "bridge/marshal/MarshalWriter.h"
#include "bridge/marshal/RubyMarshal.h"

extern char** environ;

namespace {

constexpr int kRounds = 21;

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

const qw::RubyRef& Payload() {
    static const qw::RubyRef& payload = *new qw::RubyRef(FramePayload());
    return payload;
}

const std::vector<std::uint8_t>& PayloadBytes() {
    static const std::vector<std::uint8_t>& bytes = *new std::vector<std::uint8_t>(qw::RubyMarshal::Write(Payload()));
    return bytes;
}

// A thread that waits, as the library's log writer does in the game.
void StartGameThread() {
    static bool started = [] {
        // Never destroyed: the thread waits on them until the process ends.
        auto* gate = new std::mutex;
        auto* never = new std::condition_variable;
        std::thread([gate, never] {
            std::unique_lock<std::mutex> lock(*gate);
            never->wait(lock, [] { return false; });
        }).detach();
        return true;
    }();
    (void)started;
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Ruby's side: "load n" or "dump n" on a line answers the seconds of thread
// CPU time one of them took, on average over n.
class RubyChild {
public:
    static RubyChild& Get() {
        static RubyChild& child = *new RubyChild();
        return child;
    }

    bool Ok() const { return to_ != nullptr && from_ != nullptr; }

    double Seconds(const char* op, int n) {
        std::fprintf(to_, "%s %d\n", op, n);
        std::fflush(to_);
        double seconds = 0;
        return std::fscanf(from_, "%lf", &seconds) == 1 ? seconds : 0;
    }

private:
    RubyChild() {
        char path[] = "/tmp/qw-marshal-bench-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) {
            return;
        }
        const std::vector<std::uint8_t>& bytes = PayloadBytes();
        const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
        if (!written) {
            return;
        }
        path_ = path;
        static const char* script =
            "data = File.binread(ARGV[0]); v = Marshal.load(data); $stdout.sync = true; "
            "clock = Process::CLOCK_THREAD_CPUTIME_ID; "
            "while (line = $stdin.gets); op, n = line.split; n = n.to_i; "
            "t0 = Process.clock_gettime(clock); "
            "if op == 'load' then n.times { Marshal.load(data) } else n.times { Marshal.dump(v) } end; "
            "printf(\"%.9f\\n\", (Process.clock_gettime(clock) - t0) / n); end";
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>("ruby"), const_cast<char*>("-e"), const_cast<char*>(script),
                        path_.data(), nullptr};
        const int spawned = posix_spawnp(&pid_, "ruby", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        if (spawned != 0) {
            close(in[1]);
            close(out[0]);
            return;
        }
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        std::atexit([] { Get().Stop(); });
    }

    void Stop() {
        if (to_ != nullptr) {
            std::fclose(to_);
            to_ = nullptr;
        }
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
        }
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }

    std::string path_;
    pid_t pid_ = 0;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Alternates `ours` (n_ours times per round) with Ruby's `op`, and reports
// both medians in microseconds and the median of the per-round ratios.
template <class Work>
void Alternate(benchmark::State& state, const char* op, int n_ours, int n_ruby, Work&& ours) {
    StartGameThread();
    RubyChild& ruby = RubyChild::Get();
    if (!ruby.Ok()) {
        state.SkipWithError("ruby could not be started");
        return;
    }
    ruby.Seconds(op, n_ruby);  // warm both sides up
    for (int i = 0; i < n_ours; ++i) {
        ours();
    }
    for (auto _ : state) {
        std::vector<double> mine, theirs, ratios;
        for (int round = 0; round < kRounds; ++round) {
            const double start = ThreadSeconds();
            for (int i = 0; i < n_ours; ++i) {
                ours();
            }
            const double own = (ThreadSeconds() - start) / n_ours;
            const double ruby_seconds = ruby.Seconds(op, n_ruby);
            mine.push_back(own);
            theirs.push_back(ruby_seconds);
            ratios.push_back(own > 0 ? ruby_seconds / own : 0);
        }
        state.SetIterationTime(Median(mine));
        state.counters["ours_us"] = Median(mine) * 1e6;
        state.counters["ruby_us"] = Median(theirs) * 1e6;
        state.counters["times_ruby"] = Median(ratios);
    }
    state.counters["payload_bytes"] = static_cast<double>(PayloadBytes().size());
}

void BM_MarshalRead(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = PayloadBytes();
    qw::MarshalReader reader;
    Alternate(state, "load", 200, 20, [&] { benchmark::DoNotOptimize(reader.Read(bytes).get()); });
    // What one warm read asks of the heap, and what its document takes.
    constexpr int kCounted = 50;
    qw::bench::Allocations taken;
    {
        qw::bench::CountAllocations counting;
        for (int i = 0; i < kCounted; ++i) {
            benchmark::DoNotOptimize(reader.Read(bytes).get());
        }
        taken = counting.Counted();
    }
    state.counters["allocs_per_read"] = static_cast<double>(taken.count) / kCounted;
    state.counters["heap_bytes_per_read"] = static_cast<double>(taken.bytes) / kCounted;
    state.counters["document_bytes"] = static_cast<double>(reader.DocumentBytes());
}
BENCHMARK(BM_MarshalRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MarshalWrite(benchmark::State& state) {
    const qw::RubyRef& value = Payload();
    qw::MarshalWriter writer;
    std::vector<std::uint8_t> sink;
    Alternate(state, "dump", 300, 20, [&] {
        sink.clear();
        writer.Write(*value, sink);
        benchmark::DoNotOptimize(sink.data());
    });
    constexpr int kCounted = 50;
    qw::bench::Allocations taken;
    {
        qw::bench::CountAllocations counting;
        for (int i = 0; i < kCounted; ++i) {
            sink.clear();
            writer.Write(*value, sink);
        }
        taken = counting.Counted();
    }
    state.counters["allocs_per_write"] = static_cast<double>(taken.count) / kCounted;
}
BENCHMARK(BM_MarshalWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A document read on its own (RubyMarshal::Read), as tests and tools do.
void BM_MarshalReadAlone(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = PayloadBytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw::RubyMarshal::Read(bytes).get());
    }
}
BENCHMARK(BM_MarshalReadAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
