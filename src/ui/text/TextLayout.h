#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/FontGlyphs.h"
#include "ui/text/RowSegment.h"
#include "ui/text/TextSpan.h"

namespace qw {

// Measuring, cutting and wrapping text with a font's glyph widths. Widths are
// summed in 64 bits: a script may teach any 32-bit width, and no sum of them
// can overflow.
// Script thread only.
class TextLayout {
public:
    static constexpr std::string_view Ellipsis = "...";

    // The lines of one log row, each a list of segments.
    using RowLines = std::vector<std::vector<RowSegment>>;

    // The memory of Wrap, kept from call to call by a caller that wraps often:
    // the code points of the piece being wrapped, and the lines, whose strings
    // keep their capacity.
    class WrapBuffer {
    public:
        // The lines of the latest wrap.
        std::span<const std::string> Lines() const { return {lines_.data(), count_}; }

    private:
        friend class TextLayout;
        std::string& NextLine();

        std::vector<int32_t> points_;
        std::vector<std::string> lines_;
        std::size_t count_ = 0;
    };

    static int64_t Width(FontGlyphs& glyphs, std::span<const int32_t> points);
    static int64_t Width(FontGlyphs& glyphs, std::string_view text);

    // The text and tail when they fit `width`; else the longest prefix
    // (trailing blanks removed) that fits with "..." and the tail.
    static std::string Cut(FontGlyphs& glyphs, std::string_view text, int32_t width, std::string_view tail);
    // Greedy word wrap: line feeds end lines, white space collapses to one
    // blank, words wider than the line are broken between code points.
    static std::vector<std::string> Wrap(FontGlyphs& glyphs, std::string_view text, int32_t width);
    // The same into `buffer`, which asks for new memory only for longer texts.
    static void Wrap(FontGlyphs& glyphs, std::string_view text, int32_t width, WrapBuffer& buffer);
    // A wrap that keeps the text's positions: the lines as ranges that cover
    // every code point once, in order.
    static std::vector<TextSpan> Spans(FontGlyphs& glyphs, std::string_view text, int32_t width);
    static std::vector<TextSpan> Spans(FontGlyphs& glyphs, std::span<const int32_t> points, int32_t width);
    // The index of the span that holds a code-point position.
    static int32_t SpanOf(std::span<const TextSpan> spans, int32_t place);
    // For rows made of several part texts, the lines of each row.
    static std::vector<RowLines> Rows(FontGlyphs& glyphs, const std::vector<std::vector<std::string>>& rows,
                                      int32_t width);
    // The segments of one line of a row: `starts` holds where each part begins
    // in `points`.
    static std::vector<RowSegment> Segments(FontGlyphs& glyphs, std::span<const int32_t> points,
                                            std::span<const int32_t> starts, TextSpan span);
};

}  // namespace qw
