#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Pattern.h"

namespace qw {

// Turns the markdown of a mod's description or changelog into a few plain lines: one per paragraph,
// heading, list item and code line, inline markup dropped, white space runs made one blank, the number
// of lines and each line's length (in UTF-16 code units) capped. Stateless; the shared patterns are
// made once and may be used from any thread (the script thread and the "mods description" thread).
//
// The text is outside input, so no step may cost more than about linear time: every pattern has a
// match and depth limit, a block rule that reaches it counts as not matching, an inline step that
// reaches it leaves its text as it stands, and after a few such give-ups in one call the rest of the
// text is read as plain paragraphs. The emphasis, link and code-span steps are written so that a
// failed attempt is never repeated from a later start.
class MarkdownText {
public:
    static constexpr std::string_view ListMarker = "- ";
    // Give-ups in one call of Lines after which the rest of the text is read as plain paragraphs.
    static constexpr int MaxGiveUps = 3;

    // The plain lines of `markdown`: at most `max_lines` lines of at most `max_length` code units
    // (`max_length` at least 1).
    static std::vector<std::string> Lines(std::string_view markdown, std::size_t max_lines,
                                          std::size_t max_length);

    // Adds Plain(block) to `lines` through Add when the block is not empty, and empties the block.
    static void Flush(std::vector<std::string>& lines, std::string& block, std::size_t max_length);
    // One line of inline markdown (it holds no line feed) made plain.
    static std::string Plain(std::string_view text);
    // The inline replacements (images, links, addresses, tags, emphasis, escapes) on text that holds
    // no code span and no line feed.
    static std::string Unmarked(std::string_view text);
    // Appends `line` unless it is empty, cut to `max_length` code units without splitting a pair.
    static void Add(std::vector<std::string>& lines, std::string_view line, std::size_t max_length);

    static const Pattern& Fence();
    static const Pattern& Quote();
    static const Pattern& Rule();
    static const Pattern& Heading();
    static const Pattern& ListItem();
    static const Pattern& CodeSpan();
    static const Pattern& Image();
    static const Pattern& Link();
    static const Pattern& AutoLink();
    static const Pattern& Tag();
    static const Pattern& StrongStars();
    static const Pattern& StrongUnderscores();
    static const Pattern& Stars();
    static const Pattern& Underscores();
    static const Pattern& Escape();
    static const Pattern& Spaces();

private:
    struct Run;

    static void Flush(std::vector<std::string>& lines, std::string& block, std::size_t max_length, Run& run);
    static std::string Plain(std::string_view text, Run& run);
    static std::string Unmarked(std::string_view text, Run& run);
};

}  // namespace qw
