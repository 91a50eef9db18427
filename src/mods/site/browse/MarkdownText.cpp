#include "mods/site/browse/MarkdownText.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Work one match attempt of a pattern may take before it gives up; the engine turns it into match
// and depth limits.
constexpr std::chrono::milliseconds kPatternBudget(10);

// White space here is U+0009..U+000D, U+0085 and the Unicode separators (Zs, Zl, Zp, listed by code
// point so the engine can skip ahead to them); a word character is a letter, non-spacing mark, decimal
// digit or connector punctuation. (The engine's own \s also takes U+180E and its \w every number, so
// the classes are spelled out.)
constexpr std::string_view kSpaceChars =
    R"(\t-\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";
constexpr std::string_view kWordChars = R"(\p{L}\p{Mn}\p{Nd}\p{Pc})";

// Writes the classes \s, \S and \w of a pattern text as the explicit classes above.
std::string Spelled(std::string_view text) {
    std::string out;
    bool in_class = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == 's') {
                out += in_class ? std::string(kSpaceChars) : "[" + std::string(kSpaceChars) + "]";
            } else if (next == 'S' && !in_class) {
                out += "[^" + std::string(kSpaceChars) + "]";
            } else if (next == 'w') {
                out += in_class ? std::string(kWordChars) : "[" + std::string(kWordChars) + "]";
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        if (c == '[' && !in_class) {
            in_class = true;
            out += c;
            if (i + 1 < text.size() && text[i + 1] == '^') {
                out += text[++i];
            }
            if (i + 1 < text.size() && text[i + 1] == ']') {
                out += text[++i];
            }
            continue;
        }
        if (c == ']' && in_class) {
            in_class = false;
        }
        out += c;
    }
    return out;
}

Pattern* Make(std::string_view text) {
    Pattern::Options options;
    options.time_out = kPatternBudget;
    return new Pattern(Spelled(text), options);
}

bool NeedsCollapsing(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || (c >= '\t' && c <= '\r') || (c == ' ' && i + 1 < text.size() && text[i + 1] == ' ')) {
            return true;
        }
    }
    return false;
}

// One code span: the whole span [start, end) and its content [content, content_end).
struct Span {
    std::size_t start;
    std::size_t content;
    std::size_t content_end;
    std::size_t end;
};

// The code spans of `text` as CodePattern finds them from left to right, in linear time. At a run of
// backquotes (of which `left` remain from the start) the opening run is the longest that is found again
// after at least one character: inside the run itself (up to (left - 1) / 2 backquotes) or as part of a
// later run of the same line; the content ends at the first such place.
std::vector<Span> CodeSpans(std::string_view text) {
    struct BackquoteRun {
        std::size_t start;
        std::size_t length;
        std::size_t line;
    };
    std::vector<BackquoteRun> runs;
    std::size_t line = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            ++line;
            ++i;
        } else if (text[i] == '`') {
            std::size_t j = i;
            while (j < text.size() && text[j] == '`') {
                ++j;
            }
            runs.push_back({i, j - i, line});
            i = j;
        } else {
            ++i;
        }
    }
    std::vector<Span> spans;
    if (runs.empty()) {
        return spans;
    }
    // longest_after[i]: the longest run after run i on its line.
    std::vector<std::size_t> longest_after(runs.size(), 0);
    for (std::size_t i = runs.size() - 1; i-- > 0;) {
        if (runs[i + 1].line == runs[i].line) {
            longest_after[i] = std::max(runs[i + 1].length, longest_after[i + 1]);
        }
    }
    std::size_t run = 0;
    std::size_t at = runs[0].start;
    while (run < runs.size()) {
        const std::size_t run_end = runs[run].start + runs[run].length;
        if (at < runs[run].start) {
            at = runs[run].start;
        }
        if (at >= run_end) {
            ++run;
            continue;
        }
        const std::size_t left = run_end - at;
        const std::size_t inside = (left - 1) / 2;
        const std::size_t width = std::max(std::min(left, longest_after[run]), inside);
        if (width == 0) {
            // Nothing closes this backquote; a later one of the run has even less after it.
            ++at;
            continue;
        }
        std::size_t close = at + width + 1;
        std::size_t close_run = run;
        if (width > inside) {
            close_run = run + 1;
            while (runs[close_run].length < width) {
                ++close_run;
            }
            close = runs[close_run].start;
        }
        spans.push_back({at, at + width, close, close + width});
        at = close + width;
        run = close_run;
    }
    return spans;
}

}  // namespace

struct MarkdownText::Run {
    int give_ups = 0;
    bool plain = false;

    void GaveUp() {
        if (++give_ups >= MaxGiveUps) {
            plain = true;
        }
    }

    // The match of a block rule; one that gives up counts as none.
    std::optional<PatternMatch> Match(const Pattern& pattern, std::string_view text) {
        try {
            return pattern.Match(text);
        } catch (const PatternTimeoutException&) {
            GaveUp();
            return std::nullopt;
        }
    }

    // `text` with each match replaced by its group `group`, or by `fixed` for group 0; a step that
    // gives up leaves the text as it stands.
    std::string Replace(const Pattern& pattern, std::string_view text, std::size_t group,
                        std::string_view fixed = {}) {
        try {
            return pattern.Replace(text, [group, fixed](const PatternMatch& match) {
                return std::string(group == 0 ? fixed : match.Group(group));
            });
        } catch (const PatternTimeoutException&) {
            GaveUp();
            return std::string(text);
        }
    }

    // Every white space run made one blank, the ends trimmed.
    std::string Collapsed(std::string_view text) {
        if (!NeedsCollapsing(text)) {
            return std::string(TextHelpers::Trim(text));
        }
        return std::string(TextHelpers::Trim(Replace(Spaces(), text, 0, " ")));
    }
};

namespace {

// The Tag pattern without its comment branch, for text after the last "-->", where no comment can end.
const Pattern& OpenOrCloseTag() {
    static const Pattern& pattern = *Make(R"(<(/?[A-Za-z][^>]*)>)");
    return pattern;
}

}  // namespace

const Pattern& MarkdownText::Fence() {
    static const Pattern& pattern = *Make(R"(^\s{0,3}(```|~~~))");
    return pattern;
}

const Pattern& MarkdownText::Quote() {
    static const Pattern& pattern = *Make(R"(^\s{0,3}(>\s?)+)");
    return pattern;
}

const Pattern& MarkdownText::Rule() {
    static const Pattern& pattern = *Make(R"(^\s{0,3}([-*_=])(\s*\1){2,}\s*$)");
    return pattern;
}

// The heading text is the shortest that leaves only optional closing hashes and white space. Written
// as runs: a white space run belongs to the text unless only hashes and white space follow it, so the
// closing part is tried once per run instead of once per character.
const Pattern& MarkdownText::Heading() {
    static const Pattern& pattern =
        *Make(R"(^\s{0,3}#{1,6}\s+((?:\S++|\s++(?!#*+\s*+$))*+)(\s+#+)?\s*$)");
    return pattern;
}

const Pattern& MarkdownText::ListItem() {
    static const Pattern& pattern = *Make(R"(^\s*(?:[-*+]|\d{1,9}[.)])\s+(.*)$)");
    return pattern;
}

const Pattern& MarkdownText::CodeSpan() {
    static const Pattern& pattern = *Make(R"((`+)(.+?)\1)");
    return pattern;
}

// (*SKIP): the starts up to the first "]" after an opening "[" all reach that same "]", so when the
// rest fails there, none of them can match.
const Pattern& MarkdownText::Image() {
    static const Pattern& pattern = *Make(R"(!\[[^\]]*+(*SKIP)\]\([^)]*\))");
    return pattern;
}

const Pattern& MarkdownText::Link() {
    static const Pattern& pattern = *Make(R"(\[([^\]]*+)(*SKIP)\]\([^)]*\))");
    return pattern;
}

// The scheme ignores the case of ASCII letters only.
const Pattern& MarkdownText::AutoLink() {
    static const Pattern& pattern =
        *Make(R"(<((?:[Hh][Tt][Tt][Pp][Ss]?|[Mm][Aa][Ii][Ll][Tt][Oo]):[^>\s]++)(*SKIP)>)");
    return pattern;
}

const Pattern& MarkdownText::Tag() {
    static const Pattern& pattern = *Make(R"(<(/?[A-Za-z][^>]*|!--.*?--)>)");
    return pattern;
}

// (*COMMIT) in the emphasis patterns: whether a closing mark follows does not depend on where the
// opening one stands, so when none follows one opening mark, none follows any later one either.
const Pattern& MarkdownText::StrongStars() {
    static const Pattern& pattern = *Make(R"((?<!\\)\*\*(?=\S)(*COMMIT)(.+?)(?<=\S)\*\*)");
    return pattern;
}

const Pattern& MarkdownText::StrongUnderscores() {
    static const Pattern& pattern = *Make(R"((?<![\\\w])__(?=\S)(*COMMIT)(.+?)(?<=\S)__(?!\w))");
    return pattern;
}

const Pattern& MarkdownText::Stars() {
    static const Pattern& pattern =
        *Make(R"((?<![\\*])\*(?=[^\s*])(*COMMIT)(.+?)(?<=[^\s\\*])\*(?!\*))");
    return pattern;
}

const Pattern& MarkdownText::Underscores() {
    static const Pattern& pattern = *Make(R"((?<![\\\w])_(?=\S)(*COMMIT)(.+?)(?<=\S)_(?!\w))");
    return pattern;
}

const Pattern& MarkdownText::Escape() {
    static const Pattern& pattern = *Make(R"(\\([\\`*_{}\[\]()#+\-.!<>|~]))");
    return pattern;
}

const Pattern& MarkdownText::Spaces() {
    static const Pattern& pattern = *Make(R"(\s+)");
    return pattern;
}

std::vector<std::string> MarkdownText::Lines(std::string_view markdown, std::size_t max_lines,
                                             std::size_t max_length) {
    std::vector<std::string> lines;
    if (max_lines == 0 || markdown.empty()) {
        return lines;
    }
    std::string valid;
    if (!TextHelpers::IsValidUtf8(markdown)) {
        valid = TextHelpers::ToValidUtf8(markdown);
        markdown = valid;
    }
    Run run;
    std::string block;
    bool code = false;
    std::size_t pos = 0;
    // Lines are only ever appended, so once there are max_lines of them the rest cannot show.
    while (pos <= markdown.size() && lines.size() < max_lines) {
        const std::size_t feed = markdown.find('\n', pos);
        std::string_view line = markdown.substr(pos, feed == std::string_view::npos ? feed : feed - pos);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        pos = feed == std::string_view::npos ? markdown.size() + 1 : feed + 1;

        if (!run.plain && run.Match(Fence(), line)) {
            Flush(lines, block, max_length, run);
            code = !code;
            continue;
        }
        if (!run.plain && code) {
            Add(lines, TextHelpers::Trim(line), max_length);
            continue;
        }
        if (run.plain) {
            // After repeated give-ups the rest is read as plain paragraphs.
            const std::string_view text = TextHelpers::Trim(line);
            if (text.empty()) {
                Flush(lines, block, max_length, run);
            } else {
                if (!block.empty()) {
                    block += ' ';
                }
                block += text;
            }
            continue;
        }
        std::string unquoted;
        std::string_view s = line;
        if (line.find('>') != std::string_view::npos) {
            unquoted = run.Replace(Quote(), line, 0);
            s = unquoted;
        }
        const std::string_view trimmed = TextHelpers::Trim(s);
        if (trimmed.empty() || run.Match(Rule(), s)) {
            Flush(lines, block, max_length, run);
            continue;
        }
        if (s.find('#') != std::string_view::npos) {
            if (const auto heading = run.Match(Heading(), s)) {
                Flush(lines, block, max_length, run);
                Add(lines, Plain(heading->Group(1), run), max_length);
                continue;
            }
        }
        if (const auto item = run.Match(ListItem(), s)) {
            Flush(lines, block, max_length, run);
            block = ListMarker;
            block += TextHelpers::Trim(item->Group(1));
            continue;
        }
        if (!block.empty()) {
            block += ' ';
        }
        block += trimmed;
    }
    if (lines.size() < max_lines) {
        Flush(lines, block, max_length, run);
    }
    if (lines.size() > max_lines) {
        lines.resize(max_lines);
    }
    return lines;
}

void MarkdownText::Flush(std::vector<std::string>& lines, std::string& block, std::size_t max_length) {
    Run run;
    Flush(lines, block, max_length, run);
}

void MarkdownText::Flush(std::vector<std::string>& lines, std::string& block, std::size_t max_length,
                         Run& run) {
    if (block.empty()) {
        return;
    }
    Add(lines, run.plain ? run.Collapsed(block) : Plain(block, run), max_length);
    block.clear();
}

std::string MarkdownText::Plain(std::string_view text) {
    Run run;
    return Plain(text, run);
}

std::string MarkdownText::Plain(std::string_view text, Run& run) {
    std::string out;
    std::size_t copied = 0;
    if (!run.plain && text.find('`') != std::string_view::npos) {
        for (const Span& span : CodeSpans(text)) {
            out += Unmarked(text.substr(copied, span.start - copied), run);
            out += TextHelpers::Trim(text.substr(span.content, span.content_end - span.content));
            copied = span.end;
        }
    }
    out += Unmarked(text.substr(copied), run);
    return run.Collapsed(out);
}

std::string MarkdownText::Unmarked(std::string_view text) {
    Run run;
    return Unmarked(text, run);
}

std::string MarkdownText::Unmarked(std::string_view text, Run& run) {
    std::string out(text);
    const auto has = [&out](std::string_view needle) { return out.find(needle) != std::string::npos; };
    // Each step runs only when its text can match at all, and none runs once the call reads plainly.
    if (!run.plain && has("![")) {
        out = run.Replace(Image(), out, 0);
    }
    if (!run.plain && has("](")) {
        out = run.Replace(Link(), out, 1);
    }
    if (!run.plain && has("<") && has(">")) {
        out = run.Replace(AutoLink(), out, 1);
        // A comment ends at the first "-->" after it; after the last one only tags can match, and no
        // match crosses it, as its ">" ends any tag before.
        const std::size_t last_end = out.rfind("-->");
        if (last_end == std::string::npos) {
            out = run.Replace(OpenOrCloseTag(), out, 0);
        } else {
            const int before = run.give_ups;
            const std::string_view all(out);
            std::string tagless = run.Replace(Tag(), all.substr(0, last_end + 3), 0);
            tagless += run.Replace(OpenOrCloseTag(), all.substr(last_end + 3), 0);
            if (run.give_ups == before) {
                out = std::move(tagless);
            }
        }
    }
    if (!run.plain && has("**")) {
        out = run.Replace(StrongStars(), out, 1);
    }
    if (!run.plain && has("__")) {
        out = run.Replace(StrongUnderscores(), out, 1);
    }
    if (!run.plain && has("*")) {
        out = run.Replace(Stars(), out, 1);
    }
    if (!run.plain && has("_")) {
        out = run.Replace(Underscores(), out, 1);
    }
    if (!run.plain && has("\\")) {
        out = run.Replace(Escape(), out, 1);
    }
    return out;
}

void MarkdownText::Add(std::vector<std::string>& lines, std::string_view line, std::size_t max_length) {
    if (line.empty()) {
        return;
    }
    lines.emplace_back(TextHelpers::CutUtf16(line, max_length));
}

}  // namespace qw
