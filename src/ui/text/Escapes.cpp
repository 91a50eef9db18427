/*
 * Lays out text with embedded escape codes as lines of positioned text and icon runs. Lines
 * decodes the text, Paragraphs turns it into measured pieces, Break spreads each paragraph over
 * lines of the given width, and Close turns the gathered pieces into one finished line. These
 * steps share a Work, which holds the colours, the line being filled and the finished lines;
 * pieces refer to colours by index, so the colours must stay in place until the last Close. Value
 * then turns the lines into Ruby arrays and hashes.
 */
#include "ui/text/Escapes.h"

#include <limits>

#include "ui/text/CodePoints.h"

namespace qw {

std::vector<TextLine> Escapes::Lines(FontGlyphs& glyphs, std::string_view text,
                                     std::optional<int32_t> width) {
    Work work{glyphs, {}, {}, {}};
    const std::vector<int32_t> points = CodePoints::Of(text);
    for (const std::vector<Piece>& paragraph : Paragraphs(work, points)) {
        Break(work, paragraph, width);
    }
    // A member of a local is not moved implicitly; without the move the lines would be copied.
    return std::move(work.lines);
}

RubyRef Escapes::Value(const std::vector<TextLine>& lines) {
    // The keys are made once and deliberately not freed, so no destructor runs for them at program
    // exit.
    static const RubyRef& width_key = *new RubyRef(RubyString::Utf8("width"));
    static const RubyRef& runs_key = *new RubyRef(RubyString::Utf8("runs"));
    static const RubyRef& x_key = *new RubyRef(RubyString::Utf8("x"));
    static const RubyRef& icon_key = *new RubyRef(RubyString::Utf8("icon"));
    static const RubyRef& text_key = *new RubyRef(RubyString::Utf8("text"));
    static const RubyRef& color_key = *new RubyRef(RubyString::Utf8("color"));
    auto answer = RubyArray::Make(lines.size());
    for (const TextLine& line : lines) {
        auto runs = RubyArray::Make(line.Runs.size());
        for (const TextRun& run : line.Runs) {
            auto hash = RubyHash::Make(3);
            hash->Add(x_key, run.X);
            if (run.Icon) {
                hash->Add(icon_key, *run.Icon);
            } else {
                hash->Add(text_key, RubyString::Utf8(run.Text));
                // A number wins over a name, and a run without either gets no color key.
                if (run.Color && run.Color->Number) {
                    hash->Add(color_key, *run.Color->Number);
                } else if (run.Color && run.Color->Name) {
                    hash->Add(color_key, RubyString::Utf8(*run.Color->Name));
                }
            }
            runs->Add(std::move(hash));
        }
        auto hash = RubyHash::Make(2);
        hash->Add(width_key, line.Width);
        hash->Add(runs_key, std::move(runs));
        answer->Add(std::move(hash));
    }
    return answer;
}

std::vector<std::vector<Escapes::Piece>> Escapes::Paragraphs(Work& work, std::span<const int32_t> points) {
    // Starts with one paragraph, so empty text still yields one empty line, and a trailing new
    // line adds another.
    std::vector<std::vector<Piece>> paragraphs(1);
    // An index into work.colors, with -1 for text before the first colour code.
    int32_t color = -1;
    std::size_t at = 0;
    while (at < points.size()) {
        const int32_t point = points[at];
        if (point == NewLinePoint) {
            // The colour carries over into the next paragraph.
            paragraphs.emplace_back();
            ++at;
            continue;
        }
        if (point == EscapePoint) {
            Code code = CodeAt(points, at + 1);
            // Next is at least one past the escape point, so the loop moves on even when no code
            // follows. Codes other than colour and icon vanish here together with their parameter.
            at = code.Next;
            if (code.Name == ColorCode) {
                work.colors.push_back(ColorOf(code.Parameter));
                color = static_cast<int32_t>(work.colors.size() - 1);
            } else if (code.Name == IconCode) {
                // A missing parameter or a name gives icon 0. The icon takes no colour, and the
                // current colour stays in force for the text after it.
                paragraphs.back().push_back({0, NumberOf(code.Parameter).value_or(0), -1, IconWidth});
            }
            continue;
        }
        ++at;
        // Tabs fall under this too, so "a", tab, "b" is laid out as "ab".
        if (CodePoints::IsControl(point)) {
            continue;
        }
        paragraphs.back().push_back({point, std::nullopt, color, work.glyphs.Width(point)});
    }
    return paragraphs;
}

// Reads the code that starts at `at`, just after the escape point. With "ab[12]x" there, Name is
// "AB", Parameter is "12" and Next points at the x. The letter run is greedy: without a bracket,
// letters that follow directly belong to the name.
Escapes::Code Escapes::CodeAt(std::span<const int32_t> points, std::size_t at) {
    Code code;
    code.Next = at;
    if (at >= points.size()) {
        return code;
    }
    // The range check comes first because narrowing could turn a larger point into an ASCII sign:
    // U+0124 would become 0x24. A sign code takes no parameter, so a bracket after it remains
    // text.
    if (points[at] < 128 && SignCodes.find(static_cast<char>(points[at])) != std::string_view::npos) {
        code.Name.push_back(static_cast<char>(points[at]));
        code.Next = at + 1;
        return code;
    }
    std::size_t end = at;
    while (end < points.size() && IsAsciiLetter(points[end])) {
        int32_t letter = points[end];
        code.Name.push_back(static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter));
        ++end;
    }
    // From here on, a bracket that does not parse leaves Next in front of it: in "ab[1x]" the
    // "[1x]" is shown as text.
    code.Next = end;
    if (code.Name.empty() || end >= points.size() || points[end] != '[') {
        return code;
    }
    // "[digits]" or "[name]", a name being a letter or underscore followed by
    // letters, digits and underscores. Anything else is no parameter.
    std::size_t inside = end + 1;
    std::size_t close = inside;
    if (close < points.size() && IsDigit(points[close])) {
        while (close < points.size() && IsDigit(points[close])) {
            ++close;
        }
    } else if (close < points.size() && (IsAsciiLetter(points[close]) || points[close] == '_')) {
        while (close < points.size() &&
               (IsAsciiLetter(points[close]) || IsDigit(points[close]) || points[close] == '_')) {
            ++close;
        }
    } else {
        return code;
    }
    if (close >= points.size() || points[close] != ']') {
        return code;
    }
    std::string parameter;
    for (std::size_t i = inside; i < close; ++i) {
        parameter.push_back(static_cast<char>(points[i]));
    }
    code.Parameter = std::move(parameter);
    code.Next = close + 1;
    return code;
}

std::optional<int32_t> Escapes::NumberOf(const std::optional<std::string>& parameter) {
    if (!parameter || parameter->empty() || !IsDigit(static_cast<unsigned char>((*parameter)[0]))) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (char c : *parameter) {
        if (!IsDigit(static_cast<unsigned char>(c))) {
            break;
        }
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the parameter
        // is. 2147483648 gives 0, while 2147483647 is kept.
        if (value > std::numeric_limits<int32_t>::max()) {
            return 0;
        }
    }
    return static_cast<int32_t>(value);
}

TextColor Escapes::ColorOf(const std::optional<std::string>& parameter) {
    if (!parameter) {
        return TextColor{0, std::nullopt};
    }
    // A leading digit decides for a number. CodeAt lets names start only with a letter or
    // underscore, so the two forms cannot be confused.
    if (std::optional<int32_t> number = NumberOf(parameter)) {
        return TextColor{number, std::nullopt};
    }
    // Names hold ASCII letters, digits and underscores only.
    std::string name = *parameter;
    // Lower case makes "Red" and "red" the same name, which lets Close join their text into one
    // run.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return TextColor{std::nullopt, std::move(name)};
}

// Fills lines group by group, a group being neighbouring pieces that are all spaces or all not.
// With width 50 and pieces 10 wide, "abc def" reaches 40 after the space; "def" would make 70, so
// "abc" is closed and "def" starts the next line. Colour plays no part in grouping, so a colour
// change inside a word is no place to break.
void Escapes::Break(Work& work, std::span<const Piece> pieces, std::optional<int32_t> width) {
    int64_t sum = 0;
    std::size_t at = 0;
    while (at < pieces.size()) {
        const bool space = pieces[at].IsSpace();
        std::size_t end = at + 1;
        while (end < pieces.size() && pieces[end].IsSpace() == space) {
            ++end;
        }
        const std::span<const Piece> group = pieces.subspan(at, end - at);
        int64_t t = 0;
        for (const Piece& piece : group) {
            t += piece.Width;
        }
        at = end;
        // Spaces never start a new line; they may run past the width, and Close cuts them if they
        // end the line.
        if (!width || space) {
            work.line.insert(work.line.end(), group.begin(), group.end());
            sum += t;
            continue;
        }
        const int64_t w = *width;
        if (sum + t > w && !work.line.empty()) {
            Close(work);
            sum = 0;
        }
        if (t <= w) {
            work.line.insert(work.line.end(), group.begin(), group.end());
            sum += t;
            continue;
        }
        // A word wider than a whole line is split between pieces: seven pieces of 10 at width 50
        // become five and two. A piece that is itself too wide still gets placed, because an empty
        // line is not closed for it.
        for (const Piece& piece : group) {
            if (sum + piece.Width > w && !work.line.empty()) {
                Close(work);
                sum = 0;
            }
            work.line.push_back(piece);
            sum += piece.Width;
        }
    }
    // Writes out the remainder, and gives an empty paragraph its empty line.
    Close(work);
}

void Escapes::Close(Work& work) {
    std::vector<Piece>& line = work.line;
    std::size_t kept = line.size();
    // Trailing spaces count neither in the runs nor in the width; leading ones are kept.
    while (kept > 0 && line[kept - 1].IsSpace()) {
        --kept;
    }
    TextLine closed;
    std::string text;
    int64_t x = 0;
    int64_t run_x = 0;
    // Needed beside open_color, since -1 there is a valid state: a run without colour.
    bool open = false;
    int32_t open_color = -1;
    auto color_of = [&](int32_t index) -> std::optional<TextColor> {
        if (index < 0) {
            return std::nullopt;
        }
        return work.colors[static_cast<std::size_t>(index)];
    };
    auto same = [&](int32_t a, int32_t b) {
        if (a < 0 || b < 0) {
            return a < 0 && b < 0;
        }
        // Compares by value as well as by index, so repeating a colour code does not split a run.
        return a == b || work.colors[static_cast<std::size_t>(a)] == work.colors[static_cast<std::size_t>(b)];
    };
    for (std::size_t i = 0; i < kept; ++i) {
        const Piece& piece = line[i];
        if (piece.Icon) {
            // An icon ends the open text run and becomes a run of its own, so text after it starts
            // a new run at its own x.
            if (open) {
                Flush(closed.Runs, text, run_x, color_of(open_color));
                open = false;
            }
            closed.Runs.push_back({x, std::string(), std::nullopt, piece.Icon});
        } else {
            if (!open || !same(open_color, piece.Color)) {
                if (open) {
                    Flush(closed.Runs, text, run_x, color_of(open_color));
                }
                open = true;
                open_color = piece.Color;
                run_x = x;
            }
            CodePoints::Append(text, piece.Point);
        }
        x += piece.Width;
    }
    if (open) {
        Flush(closed.Runs, text, run_x, color_of(open_color));
    }
    closed.Width = x;
    work.lines.push_back(std::move(closed));
    // Break relies on an empty line to start the next one and to tell whether anything has been
    // placed.
    line.clear();
}

void Escapes::Flush(std::vector<TextRun>& runs, std::string& text, int64_t x,
                    const std::optional<TextColor>& color) {
    if (!text.empty()) {
        runs.push_back({x, std::move(text), color, std::nullopt});
    }
    // A moved-from string has no specified content, so it is emptied before the next run is
    // gathered.
    text.clear();
}

}  // namespace qw
