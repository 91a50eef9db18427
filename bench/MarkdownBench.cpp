// MarkdownText::Lines over 8 MiB of ordinary changelog text and over 8 MiB of each hostile shape, every
// line kept (no early stop at a line cap) and cut at 400 code units. times_ordinary is a shape's time
// over the ordinary text's: at most 10 is the mark.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstddef>
#include <limits>
#include <string>

#include "mods/site/browse/MarkdownText.h"

namespace {

constexpr std::size_t kBytes = 8u << 20;
constexpr std::size_t kAllLines = std::numeric_limits<std::size_t>::max();

// Appends whole units until the text has at least kBytes, so it can run over by less than one
// unit, which the reserve allows for. With "*a " that is 2,796,203 units, or 8,388,609 bytes. The
// unit must not be empty, or the loop would never end.
std::string Repeated(const std::string& unit) {
    std::string text;
    text.reserve(kBytes + unit.size());
    while (text.size() < kBytes) {
        text += unit;
    }
    return text;
}

// Built once and never destroyed, so repeated runs of a benchmark reuse the same text. The shapes
// below keep their texts the same way.
const std::string& Ordinary() {
    static const std::string& text = *new std::string(Repeated(
        "## Version 1.4.2\n"
        "\n"
        "A maintenance release with a few **important** fixes and one _small_ feature.\n"
        "It needs [Core Framework](https://mods.example/core) 2.0 or newer.\n"
        "\n"
        "- Fixed the `Window_Base#draw_text` crash when the font is missing.\n"
        "- The options menu remembers the last page (thanks to *Ann*).\n"
        "  It is kept in the save file.\n"
        "1. Install the update.\n"
        "2) Start a new game or load a save.\n"
        "\n"
        "> Note: saves from 1.3 load fine, see <https://mods.example/faq>.\n"
        "\n"
        "```ruby\n"
        "  $game_system.option(:fast) # turns it on\n"
        "```\n"
        "---\n"));
    return text;
}

// CPU time of the whole process, so time spent waiting for a processor does not count.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double SecondsOf(const std::string& text) {
    const double start = CpuSeconds();
    // The returned lines are a temporary that dies at the end of this statement, so freeing them
    // is part of the measured time.
    benchmark::DoNotOptimize(qw::MarkdownText::Lines(text, kAllLines, 400));
    return CpuSeconds() - start;
}

// The ordinary text's time, the fastest of three rounds.
double OrdinarySeconds() {
    // The initialiser runs once per process, so every shape is compared with the same baseline.
    static const double seconds = [] {
        double best = SecondsOf(Ordinary());
        for (int i = 0; i < 2; ++i) {
            const double again = SecondsOf(Ordinary());
            best = again < best ? again : best;
        }
        return best;
    }();
    return seconds;
}

void Run(benchmark::State& state, const std::string& text) {
    // Taken before the loop, so the baseline's rounds stay out of the benchmark's own timing.
    const double ordinary = OrdinarySeconds();
    double seconds = 0;
    for (auto _ : state) {
        seconds += SecondsOf(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // The mean time of an iteration over the baseline: 10 iterations taking 2 s against 0.05 s
    // give 0.2 / 0.05 = 4. The baseline is a fastest round and not a mean, so even the ordinary
    // text can come out slightly above 1. A baseline of zero reports 0 instead of dividing by it.
    state.counters["times_ordinary"] = ordinary > 0 ? seconds / static_cast<double>(state.iterations()) / ordinary : 0;
}

void BM_MarkdownOrdinary(benchmark::State& state) {
    Run(state, Ordinary());
}
BENCHMARK(BM_MarkdownOrdinary)->Unit(benchmark::kMillisecond);

void BM_MarkdownStars(benchmark::State& state) {
    // Each star stands after a blank and before a letter, so it can open emphasis but not close
    // it, and all of them share one paragraph.
    static const std::string& text = *new std::string(Repeated("*a "));
    Run(state, text);
}
BENCHMARK(BM_MarkdownStars)->Unit(benchmark::kMillisecond);

void BM_MarkdownUnderscores(benchmark::State& state) {
    static const std::string& text = *new std::string(Repeated("_a "));
    Run(state, text);
}
BENCHMARK(BM_MarkdownUnderscores)->Unit(benchmark::kMillisecond);

void BM_MarkdownBrackets(benchmark::State& state) {
    // Millions of opening brackets meet a single closing one, and the link target after it has no
    // closing parenthesis.
    static const std::string& text = *new std::string(Repeated("[") + "](x");
    Run(state, text);
}
BENCHMARK(BM_MarkdownBrackets)->Unit(benchmark::kMillisecond);

void BM_MarkdownTagOpenings(benchmark::State& state) {
    // The only ">" stands at the very end, so each earlier "<a" has no close of its own.
    static const std::string& text = *new std::string(Repeated("<a") + " >");
    Run(state, text);
}
BENCHMARK(BM_MarkdownTagOpenings)->Unit(benchmark::kMillisecond);

void BM_MarkdownOneHeadingWithBlankRuns(benchmark::State& state) {
    // A single line: 2,048 runs of 4,096 blanks, each after an "a". The last "#" is followed by
    // "x", so it is not a closing mark that could be trimmed.
    static const std::string& text = *new std::string("# " + Repeated("a" + std::string(4096, ' ')) + "#x");
    Run(state, text);
}
BENCHMARK(BM_MarkdownOneHeadingWithBlankRuns)->Unit(benchmark::kMillisecond);

void BM_MarkdownManyHeadingsWithBlankRuns(benchmark::State& state) {
    // Each heading is 4,007 bytes with one run of blanks and one of tabs, so the cost repeats over
    // about 2,094 lines instead of growing within one.
    static const std::string& text =
        *new std::string(Repeated("# a" + std::string(2000, ' ') + "b" + std::string(2000, '\t') + "#x\n"));
    Run(state, text);
}
BENCHMARK(BM_MarkdownManyHeadingsWithBlankRuns)->Unit(benchmark::kMillisecond);

// Shapes beyond the listed ones, each aimed at one rule: short paragraphs of unclosed emphasis, comment
// openings without an end, long backquote runs, links whose text never closes.
void BM_MarkdownShortUnclosedParagraphs(benchmark::State& state) {
    // The cut at 3,000 bytes leaves exactly 1,000 openers, and the blank line ends the paragraph,
    // so unclosed emphasis cannot carry over into the next.
    static const std::string& text = *new std::string(Repeated(Repeated("*a ").substr(0, 3000) + "\n\n"));
    Run(state, text);
}
BENCHMARK(BM_MarkdownShortUnclosedParagraphs)->Unit(benchmark::kMillisecond);

void BM_MarkdownCommentOpenings(benchmark::State& state) {
    // One paragraph of 1,200 comment openings. The blanks before its ">" keep it from forming
    // "-->", so no comment ends. The next line repeats this paragraph to the full size.
    static const std::string& text = *new std::string(Repeated("<!-- ").substr(0, 6000) + " >\n\n");
    static const std::string& many = *new std::string(Repeated(text));
    Run(state, many);
}
BENCHMARK(BM_MarkdownCommentOpenings)->Unit(benchmark::kMillisecond);

void BM_MarkdownBackquoteRuns(benchmark::State& state) {
    // Each paragraph holds one run of 500 backquotes and no second run of that length to close it.
    static const std::string& text = *new std::string(Repeated("x" + std::string(500, '`') + "a\n\n"));
    Run(state, text);
}
BENCHMARK(BM_MarkdownBackquoteRuns)->Unit(benchmark::kMillisecond);

void BM_MarkdownOpenLinks(benchmark::State& state) {
    // The "]" is followed by "x" and not "(", so none of the 3,000 brackets before it becomes an
    // inline link.
    static const std::string& text = *new std::string(Repeated(std::string(3000, '[') + "]x)\n\n"));
    Run(state, text);
}
BENCHMARK(BM_MarkdownOpenLinks)->Unit(benchmark::kMillisecond);

}  // namespace
