// Wrapping a 2,000-character message in a font whose glyphs are all known, as
// the flow layout and the text topics do every time a message is laid out.
#include <benchmark/benchmark.h>

#include <string>

#include "AllocationCounter.h"
#include "ui/text/Escapes.h"
#include "ui/text/FontGlyphs.h"
#include "ui/text/TextLayout.h"

namespace {

// One font shared by the benchmarks here, taught on the first call only. Advances run from 6 to 12
// by code point, 'T' (84) getting 6 and 'e' (101) getting 9, so line widths vary with the letters.
qw::FontGlyphs& KnownFont() {
    static qw::FontGlyphs& font = *new qw::FontGlyphs("VL Gothic", 24, false, false);
    static bool taught = false;
    if (!taught) {
        for (int32_t point = 32; point < 127; ++point) {
            font.Learn(point, 6 + point % 7);
        }
        // The two wide characters in Message; a character added there outside printable ASCII must
        // be taught here too.
        font.Learn(0x3002, 24);
        font.Learn(0x6F22, 24);
        taught = true;
    }
    return font;
}

// About 2,000 code points of words of mixed length with a few wide glyphs.
std::string Message(bool escapes) {
    const char* words[] = {"The",    "knight", "draws",   "his",  "sword,", "and",
                           "the",    "dragon", "answers", "with", "fire",   "\xE6\xBC\xA2\xE3\x80\x82",
                           "Nobody", "moves."};
    std::string text;
    std::size_t points = 0;
    // Stops at the first word that reaches 2000: 25 rounds of the 14 words make 1950 points, and
    // nine more words bring it to 2001.
    for (std::size_t i = 0; points < 2000; ++i) {
        const std::string word = words[i % std::size(words)];
        if (escapes && i % 9 == 0) {
            // The literal is split because "\x1bC" would be read as one longer hex escape. Codes
            // are not added to points, so both variants hold the same words.
            text +=
                "\x1b"
                "C[" +
                std::to_string(i % 8) + "]";
        }
        text += word;
        text += ' ';
        // Word 11 is the wide one, two characters in six bytes, so its size cannot be used; the
        // index must follow if the words are reordered.
        points += (i % std::size(words) == 11 ? 2 : word.size()) + 1;
    }
    return text;
}

void BM_Wrap2000(benchmark::State& state) {
    qw::FontGlyphs& font = KnownFont();
    const std::string text = Message(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw::TextLayout::Wrap(font, text, 480));
    }
    // Checked after the loop, since a time taken with unknown glyphs would not be that of a fully
    // known font.
    if (!font.Missing().empty()) {
        state.SkipWithError("a glyph of the message was not known");
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Wrap2000);

// The same with the wrap's memory kept from call to call, as "ui.text.wrap" keeps it.
void BM_Wrap2000IntoABuffer(benchmark::State& state) {
    qw::FontGlyphs& font = KnownFont();
    const std::string text = Message(false);
    qw::TextLayout::WrapBuffer buffer;
    // Lets the buffer grow to this text's size before counting begins.
    qw::TextLayout::Wrap(font, text, 480, buffer);
    qw::bench::Allocations taken;
    {
        qw::bench::CountAllocations counting;
        for (auto _ : state) {
            qw::TextLayout::Wrap(font, text, 480, buffer);
            benchmark::DoNotOptimize(buffer.Lines().data());
        }
        // Read before the counters below are set, as filling them may allocate too.
        taken = counting.Counted();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    state.counters["allocs_per_wrap"] = static_cast<double>(taken.count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Wrap2000IntoABuffer);

// Same text and width as BM_Wrap2000, so the two times compare directly.
void BM_Spans2000(benchmark::State& state) {
    qw::FontGlyphs& font = KnownFont();
    const std::string text = Message(false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw::TextLayout::Spans(font, text, 480));
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Spans2000);

// The escapes add 40 colour-style codes of five bytes, one every nine words, to the same message.
void BM_EscapeLines2000(benchmark::State& state) {
    qw::FontGlyphs& font = KnownFont();
    const std::string text = Message(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw::Escapes::Lines(font, text, 480));
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_EscapeLines2000);

}  // namespace
