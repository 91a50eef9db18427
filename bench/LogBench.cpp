// What the script thread pays for a log line (the enqueue only; the writer thread does the file work),
// and the text helpers on a line of mixed text.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace {

qw::Log::Book& BenchBook() {
    // The book is created on first use and never destroyed, so no destructor runs at exit. Its
    // clock stands still, which keeps the date the same for the whole run.
    static qw::Log::Book& book = *new qw::Log::Book(qw::Log::Settings{
        .game_root = [] { return (std::filesystem::temp_directory_path() / "qw-log-bench").string(); },
        .now = [] { return qw::Log::LocalTime{2024, 3, 9, 12, 0, 0}; },
        .start = qw::Log::LocalTime{2024, 3, 9, 12, 0, 0},
        .flush_timeout = qw::Log::FlushTimeout,
        .flush_at_exit = false,
    });
    return book;
}

void BM_LogWriteAt(benchmark::State& state) {
    qw::Log::Book& book = BenchBook();
    const std::string line = "[script] the hero opened the chest in the north cave";
    for (auto _ : state) {
        book.WriteAt("12:00:00", line);
    }
    // Flushing after the loop keeps the file work out of the timing. It has to come before the
    // removal, or lines still queued could be written after the folder is gone.
    book.Flush();
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "qw-log-bench");
}
BENCHMARK(BM_LogWriteAt);

// Mixes UTF-8 sequences of one, two, three and four bytes. Its 40 bytes make 31 UTF-16 units, the
// four-byte sequence counting as two.
const std::string kMixed =
    "Caf\xC3\xA9 \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 Sword of the \xF0\x9F\x98\x80 King  ";

void BM_Utf16Length(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw::TextHelpers::Utf16Length(kMixed));
    }
}
BENCHMARK(BM_Utf16Length);

void BM_CompareOrdinalIgnoreCase(benchmark::State& state) {
    // Made before the loop, so only the comparison is timed. The two strings differ in case alone,
    // which gives the comparison no early difference to stop at.
    const std::string upper = qw::TextHelpers::ToUpper(kMixed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw::TextHelpers::CompareOrdinalIgnoreCase(kMixed, upper));
    }
}
BENCHMARK(BM_CompareOrdinalIgnoreCase);

}  // namespace
