#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/Pattern.h"
#include "ui/edit/EditKeys.h"
#include "ui/edit/NumberRule.h"
#include "ui/text/FontGlyphs.h"
#include "ui/text/TextSpan.h"

namespace qw {

// The text, cursor and rules of one entry box, held as code points: typing one character at a time
// under a length limit, a pattern of allowed characters and a whole-number rule, moving the cursor
// by editing keys and wrapped lines, the cursor's blink, and the part of the text a box shows.
// Script thread only.
class TextEditor {
public:
    static constexpr int32_t BlinkTicks = 30;
    static constexpr int32_t DefaultMaxChars = 10000;
    static constexpr int32_t EnterPoint = 13;
    static constexpr int32_t EscapePoint = 27;
    static constexpr int32_t BackspacePoint = 8;
    static constexpr int32_t TabPoint = 9;

    // Runs one match of the allowed pattern; the edit model passes matches through its budget of
    // matching time. Empty: the pattern is matched directly.
    using Matcher = std::function<bool(const Pattern&, std::string_view)>;

    // The initial text is taken as it is: neither the limit, the pattern nor the rule applies to it.
    // The cursor starts at its end.
    explicit TextEditor(std::string_view text, std::optional<int32_t> max_chars = std::nullopt,
                        std::optional<Pattern> allowed = std::nullopt,
                        std::optional<NumberRule> number = std::nullopt);

    std::string Text() const;
    const std::vector<int32_t>& Points() const { return text_; }
    int32_t Length() const { return static_cast<int32_t>(text_.size()); }
    int32_t Cursor() const { return cursor_; }
    int32_t MaxChars() const { return max_chars_; }
    const std::optional<Pattern>& Allowed() const { return allowed_; }
    const std::optional<NumberRule>& Number() const { return number_; }
    // The rule's settled value of the text; none without a rule or when the text is no number.
    std::optional<int32_t> Settled() const;
    // Shown for the first 30 ticks after the cursor last moved, hidden for the next 30, and so on.
    bool CursorShown() const { return (blink_ / BlinkTicks) % 2 == 0; }

    void SetMatcher(Matcher matcher) { matcher_ = std::move(matcher); }

    // Types one code point. A pattern that runs past its time-out throws PatternTimeoutException and
    // changes nothing.
    EditOutcome Type(int32_t point);
    // Types the points in order, all or nothing: when one is refused (or a match fails), text and
    // cursor return to what they were and the answer is Refused (or the failure goes on).
    EditOutcome TypeAll(std::span<const int32_t> points);
    // Without a number rule true; else whether the text with the point inserted at the cursor fits.
    bool NumberTakes(int32_t point) const;
    // Replaces the whole text, unchecked, then moves the cursor there.
    void Edit(std::string_view text, int64_t cursor);
    // Moves the cursor (clamped to the text) and restarts the blink.
    void MoveTo(int64_t place);
    // One tick of editing keys; `spans` are the box's wrapped lines, or none for a box without rows.
    // Answers whether the cursor or the length changed.
    bool Follow(EditKeys keys, std::optional<std::span<const TextSpan>> spans);
    // Moves the cursor `step` lines down (up when negative), keeping its column.
    void MoveLine(std::span<const TextSpan> spans, int32_t step);
    // The (first, length) range a one-line box `width` pixels wide shows, keeping the cursor in view;
    // with a mask every point is measured as the mask.
    std::pair<int32_t, int32_t> Visible(FontGlyphs& glyphs, int32_t width, std::optional<int32_t> mask);
    // The first line a box of `rows` lines shows, keeping the cursor's line in view.
    int32_t FirstLine(std::span<const TextSpan> spans, int32_t rows);
    // Scrolls the window `step` lines, keeping the cursor inside it; whether the window moved.
    bool ScrollLines(std::span<const TextSpan> spans, int32_t rows, int32_t step);

private:
    bool Matches(int32_t point) const;

    std::vector<int32_t> text_;
    int32_t cursor_ = 0;
    int32_t max_chars_;
    std::optional<Pattern> allowed_;
    std::optional<NumberRule> number_;
    Matcher matcher_;
    int32_t first_ = 0;
    int32_t top_ = 0;
    int32_t blink_ = 0;
};

}  // namespace qw
