/*
 * Fits text into pixel widths by shortening it, by wrapping it into new strings, or by wrapping it
 * into ranges over the original code points. Wrap sends each line-feed-separated piece through
 * WrapPiece, which builds lines in a reusable buffer. Rows joins the parts of a row, lets Spans
 * choose the breaks, and has Segments map each range back to the parts. Every measurement goes
 * through FontGlyphs, so merely measuring can add points to the font's missing set.
 */
#include "ui/text/TextLayout.h"

#include <algorithm>

#include "runtime/TextHelpers.h"
#include "ui/text/CodePoints.h"

namespace qw {

namespace {

// The last line of Wrap (always lines.back()): its width and whether it
// holds any point.
struct WrapLine {
    int64_t width = 0;
    bool empty = true;
};

// `points` and `next_line` are the wrap buffer's.
template <class NextLine>
void WrapPiece(FontGlyphs& glyphs, std::string_view piece, int32_t width, std::vector<int32_t>& points,
               NextLine&& next_line) {
    points.clear();
    for (std::size_t at = 0; at < piece.size();) {
        points.push_back(static_cast<int32_t>(TextHelpers::NextCodePoint(piece, at)));
    }
    const int64_t space = glyphs.Width(32);
    // A line is opened before any point is looked at, so an empty or all-blank piece still yields
    // one empty line.
    std::string* current = &next_line();
    WrapLine line;
    auto fresh = [&] {
        // The pointer must be taken anew, because adding a line can move the strings that the old
        // one pointed into.
        current = &next_line();
        line = WrapLine{};
    };
    const std::size_t count = points.size();
    std::size_t at = 0;
    while (at < count) {
        if (CodePoints::IsSpace(points[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < count && !CodePoints::IsSpace(points[end])) {
            ++end;
        }
        const std::span<const int32_t> word(points.data() + at, end - at);
        const int64_t w = TextLayout::Width(glyphs, word);
        // The blank is counted only between words. With a line of 20, a blank of 5 and a word of
        // 25, 50 is needed, which still fits a width of 50.
        const int64_t needed = line.empty ? w : line.width + space + w;
        if (needed <= width) {
            if (!line.empty) {
                current->push_back(' ');
            }
            for (int32_t point : word) {
                CodePoints::Append(*current, point);
            }
            line.width = needed;
            line.empty = false;
        } else {
            if (!line.empty) {
                fresh();
            }
            // A word that is only too wide for the rest of the old line also comes here. With
            // non-negative widths it then fits the fresh line and is not split.
            for (int32_t point : word) {
                const int64_t t = glyphs.Width(point);
                // The test for an empty line lets a point wider than the whole line be placed
                // anyway, instead of leaving an empty line before it.
                if (line.width + t > width && !line.empty) {
                    fresh();
                }
                CodePoints::Append(*current, point);
                line.width += t;
                line.empty = false;
            }
        }
        at = end;
    }
}

}  // namespace

int64_t TextLayout::Width(FontGlyphs& glyphs, std::span<const int32_t> points) {
    int64_t sum = 0;
    for (int32_t point : points) {
        sum += glyphs.Width(point);
    }
    return sum;
}

int64_t TextLayout::Width(FontGlyphs& glyphs, std::string_view text) {
    return Width(glyphs, CodePoints::Of(text));
}

std::string TextLayout::Cut(FontGlyphs& glyphs, std::string_view text, int32_t width, std::string_view tail) {
    const int64_t dots = Width(glyphs, Ellipsis);
    const int64_t tail_width = Width(glyphs, tail);
    const std::vector<int32_t> points = CodePoints::Of(text);
    const std::size_t count = points.size();

    // before[i]: the width of points[0..i); kept[i]: the length of that
    // prefix without its trailing blanks. Each prefix the search tries is
    // then measured in constant time.
    std::vector<int64_t> before(count + 1, 0);
    std::vector<std::size_t> kept(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        before[i + 1] = before[i] + glyphs.Width(points[i]);
        // For "ab", two blanks and "c", the kept lengths run 0, 1, 2, 2, 2, 5, so a cut after four
        // points ends at "b".
        kept[i + 1] = CodePoints::IsStripped(points[i]) ? kept[i] : i + 1;
    }
    // A text that fits comes back whole, with its trailing blanks.
    if (before[count] + tail_width <= width) {
        std::string whole;
        whole.reserve(text.size() + tail.size());
        whole.append(text).append(tail);
        return whole;
    }
    // Halves the range between lo, a length that fits, and hi, one that is too long or the full
    // count. Five points of 10, dots of 15, no tail and a width of 40: 2 fits with 35, 3 fails
    // with 45, so two points stay. The search needs prefix widths that do not shrink, as
    // non-negative glyph widths ensure. Length 0 is never tested, so a tiny width still gives the
    // dots and the tail.
    std::size_t lo = 0;
    std::size_t hi = count;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (before[kept[mid]] + dots + tail_width <= width) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    std::string cut = CodePoints::Text(std::span<const int32_t>(points.data(), kept[lo]));
    cut.append(Ellipsis).append(tail);
    return cut;
}

// Hands out old strings before making new ones. The reference holds only until a later call has to
// grow the list.
std::string& TextLayout::WrapBuffer::NextLine() {
    if (count_ == lines_.size()) {
        lines_.emplace_back();
    }
    std::string& line = lines_[count_++];
    line.clear();
    return line;
}

void TextLayout::Wrap(FontGlyphs& glyphs, std::string_view text, int32_t width, WrapBuffer& buffer) {
    // Only the count is reset; the strings stay and lend their capacity to the new lines.
    buffer.count_ = 0;
    auto next_line = [&buffer]() -> std::string& { return buffer.NextLine(); };
    std::size_t from = 0;
    while (true) {
        const std::size_t feed = text.find('\n', from);
        if (feed == std::string_view::npos) {
            // The rest after the last feed is wrapped even when empty, so "a" followed by a line
            // feed gives two lines, the second one empty.
            WrapPiece(glyphs, text.substr(from), width, buffer.points_, next_line);
            return;
        }
        WrapPiece(glyphs, text.substr(from, feed - from), width, buffer.points_, next_line);
        from = feed + 1;
    }
}

std::vector<std::string> TextLayout::Wrap(FontGlyphs& glyphs, std::string_view text, int32_t width) {
    WrapBuffer buffer;
    Wrap(glyphs, text, width, buffer);
    std::vector<std::string> lines;
    lines.reserve(buffer.count_);
    for (std::size_t i = 0; i < buffer.count_; ++i) {
        lines.push_back(std::move(buffer.lines_[i]));
    }
    return lines;
}

std::vector<TextSpan> TextLayout::Spans(FontGlyphs& glyphs, std::string_view text, int32_t width) {
    return Spans(glyphs, CodePoints::Of(text), width);
}

std::vector<TextSpan> TextLayout::Spans(FontGlyphs& glyphs, std::span<const int32_t> points, int32_t width) {
    std::vector<TextSpan> spans;
    const int32_t count = static_cast<int32_t>(points.size());
    int32_t start = 0;
    int32_t at = 0;
    int64_t used = 0;
    // The open line is the range from start up to at, and used is its width; closing it begins the
    // next one at the same position, so no point is lost or doubled.
    auto close = [&] {
        spans.push_back({start, at - start});
        start = at;
        used = 0;
    };
    while (at < count) {
        const bool space = CodePoints::IsSpace(points[at]);
        int32_t end = at + 1;
        while (end < count && CodePoints::IsSpace(points[end]) == space) {
            ++end;
        }
        const std::span<const int32_t> run = points.subspan(at, end - at);
        if (space) {
            // White space never starts a line: it stays on the line it follows.
            used += Width(glyphs, run);
            at = end;
            continue;
        }
        const int64_t c = Width(glyphs, run);
        if (used + c > width && start < at) {
            close();
        }
        // A single point wider than the line is taken whole, as it can't be split.
        if (c <= width || run.size() == 1) {
            at = end;
            used += c;
            continue;
        }
        for (int32_t point : run) {
            const int64_t e = glyphs.Width(point);
            if (used + e > width && start < at) {
                close();
            }
            ++at;
            used += e;
        }
    }
    // The last line is added without a test, so an empty text gives the one span (0, 0).
    spans.push_back({start, count - start});
    return spans;
}

int32_t TextLayout::SpanOf(std::span<const TextSpan> spans, int32_t place) {
    // Searching from the end finds the last span that starts at or before the place. A place past
    // the end gives the last span; a negative place or an empty list gives 0.
    for (std::size_t i = spans.size(); i > 0; --i) {
        if (spans[i - 1].Start <= place) {
            return static_cast<int32_t>(i - 1);
        }
    }
    return 0;
}

std::vector<TextLayout::RowLines> TextLayout::Rows(FontGlyphs& glyphs,
                                                   const std::vector<std::vector<std::string>>& rows,
                                                   int32_t width) {
    std::vector<RowLines> answer;
    answer.reserve(rows.size());
    std::vector<int32_t> points;
    std::vector<int32_t> starts;
    for (const std::vector<std::string>& parts : rows) {
        points.clear();
        starts.clear();
        for (const std::string& part : parts) {
            // The parts are measured as one text, so a word that runs from one part into the next
            // is not broken at the seam. Parts "ab" and "cd" start at 0 and 2.
            starts.push_back(static_cast<int32_t>(points.size()));
            const std::vector<int32_t> of = CodePoints::Of(part);
            points.insert(points.end(), of.begin(), of.end());
        }
        RowLines lines;
        for (const TextSpan& span : Spans(glyphs, points, width)) {
            lines.push_back(Segments(glyphs, points, starts, span));
        }
        answer.push_back(std::move(lines));
    }
    return answer;
}

std::vector<RowSegment> TextLayout::Segments(FontGlyphs& glyphs, std::span<const int32_t> points,
                                             std::span<const int32_t> starts, TextSpan span) {
    std::vector<RowSegment> segments;
    const int64_t count = static_cast<int64_t>(points.size());
    const int64_t span_end = static_cast<int64_t>(span.Start) + span.Length;
    int64_t x = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int64_t part_end = i + 1 < starts.size() ? starts[i + 1] : count;
        // Takes the overlap of the part and the line. With starts 0 and 3, five points and the
        // span (2, 3), part 0 gives point 2 and part 1 gives points 3 and 4.
        const int64_t lo = std::max<int64_t>(starts[i], span.Start);
        const int64_t hi = std::min(span_end, part_end);
        // Parts without a point on this line get no segment, so part numbers can skip. The other
        // two tests keep subspan within the points.
        if (lo >= hi || lo < 0 || hi > count) {
            continue;
        }
        const std::span<const int32_t> range =
            points.subspan(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
        const int64_t w = Width(glyphs, range);
        segments.push_back({x, static_cast<int32_t>(i), CodePoints::Text(range), w});
        x += w;
    }
    return segments;
}

}  // namespace qw
