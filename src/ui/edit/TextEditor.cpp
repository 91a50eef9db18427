/*
 * Holds the text as code points with a cursor, and applies typing, editing keys and scrolling to
 * them. Typed points pass through Type, which checks the length, pattern and number rules; the
 * constructor and Edit set text without those checks. Cursor changes after construction go through
 * MoveTo, except when TypeAll rolls back. Visible and FirstLine keep their scroll position between
 * calls and shift it only as far as the cursor demands. Spans passed in must describe the current
 * text.
 */
#include "ui/edit/TextEditor.h"

#include <algorithm>

#include "ui/text/CodePoints.h"
#include "ui/text/TextLayout.h"

namespace qw {

TextEditor::TextEditor(std::string_view text, std::optional<int32_t> max_chars,
                       std::optional<Pattern> allowed, std::optional<NumberRule> number)
    : text_(CodePoints::Of(text)),
      cursor_(static_cast<int32_t>(text_.size())),
      max_chars_(max_chars.value_or(DefaultMaxChars)),
      allowed_(std::move(allowed)),
      number_(number) {}

std::string TextEditor::Text() const {
    return CodePoints::Text(text_);
}

std::optional<int32_t> TextEditor::Settled() const {
    if (!number_) {
        return std::nullopt;
    }
    return number_->Settle(Text());
}

bool TextEditor::Matches(int32_t point) const {
    std::string one;
    CodePoints::Append(one, point);
    return matcher_ ? matcher_(*allowed_, one) : allowed_->IsMatch(one);
}

// Backspace is handled before the rules, so it works in a full box. Tab, Enter and Escape are only
// reported and leave the text alone. The length check precedes the pattern, so a full box costs no
// match.
EditOutcome TextEditor::Type(int32_t point) {
    if (point == BackspacePoint) {
        if (cursor_ == 0) {
            return EditOutcome::None;
        }
        text_.erase(text_.begin() + (cursor_ - 1));
        MoveTo(cursor_ - 1);
        return EditOutcome::Erased;
    }
    if (point == TabPoint) {
        return EditOutcome::Tab;
    }
    if (point == EnterPoint) {
        return EditOutcome::Enter;
    }
    if (point == EscapePoint) {
        return EditOutcome::Escape;
    }
    if (CodePoints::IsControl(point)) {
        return EditOutcome::None;
    }
    if (Length() >= max_chars_) {
        return EditOutcome::Refused;
    }
    if (allowed_ && !Matches(point)) {
        return EditOutcome::Refused;
    }
    if (!NumberTakes(point)) {
        return EditOutcome::Refused;
    }
    text_.insert(text_.begin() + cursor_, point);
    MoveTo(cursor_ + 1);
    return EditOutcome::Typed;
}

// All or nothing: with "12" in a box of at most 3, typing "345" accepts the 3, is refused at the 4
// and returns to "12". Only Refused rolls back; other outcomes let the loop go on.
EditOutcome TextEditor::TypeAll(std::span<const int32_t> points) {
    const std::vector<int32_t> text = text_;
    const int32_t cursor = cursor_;
    const int32_t blink = blink_;
    auto restore = [&] {
        text_ = text;
        cursor_ = cursor;
        blink_ = blink;
    };
    try {
        for (int32_t point : points) {
            if (Type(point) == EditOutcome::Refused) {
                restore();
                return EditOutcome::Refused;
            }
        }
    } catch (...) {
        // A match may throw midway, so the points already typed are taken back before the
        // exception passes on.
        restore();
        throw;
    }
    return EditOutcome::Typed;
}

bool TextEditor::NumberTakes(int32_t point) const {
    if (!number_) {
        return true;
    }
    std::string candidate;
    candidate.reserve(text_.size() + 4);
    // Runs one past the last point so that a cursor at the end still gets its insertion. Typing 5
    // into "12" with the cursor at 1 tests "152".
    for (int32_t i = 0; i <= Length(); ++i) {
        if (i == cursor_) {
            CodePoints::Append(candidate, point);
        }
        if (i < Length()) {
            CodePoints::Append(candidate, text_[static_cast<std::size_t>(i)]);
        }
    }
    return number_->Fits(candidate);
}

void TextEditor::Edit(std::string_view text, int64_t cursor) {
    text_ = CodePoints::Of(text);
    MoveTo(cursor);
}

void TextEditor::MoveTo(int64_t place) {
    cursor_ = static_cast<int32_t>(std::clamp<int64_t>(place, 0, Length()));
    blink_ = 0;
}

bool TextEditor::Follow(EditKeys keys, std::optional<std::span<const TextSpan>> spans) {
    const int32_t cursor = cursor_;
    const int32_t length = Length();
    // Counted up before the keys are applied, so that a move in this call leaves it at 0.
    ++blink_;
    if (Has(keys, EditKeys::Left)) {
        MoveTo(static_cast<int64_t>(cursor_) - 1);
    }
    if (Has(keys, EditKeys::Right)) {
        MoveTo(static_cast<int64_t>(cursor_) + 1);
    }
    if (spans) {
        MoveLine(*spans, (Has(keys, EditKeys::Down) ? 1 : 0) - (Has(keys, EditKeys::Up) ? 1 : 0));
    }
    if (Has(keys, EditKeys::Home)) {
        MoveTo(0);
    }
    if (Has(keys, EditKeys::End)) {
        MoveTo(Length());
    }
    // Delete comes last: it acts where the moves left the cursor, and the spans used above still
    // match the text.
    if (Has(keys, EditKeys::Delete) && cursor_ < Length()) {
        text_.erase(text_.begin() + cursor_);
        MoveTo(cursor_);
    }
    return cursor_ != cursor || Length() != length;
}

void TextEditor::MoveLine(std::span<const TextSpan> spans, int32_t step) {
    if (step == 0 || spans.empty()) {
        return;
    }
    const int64_t line = TextLayout::SpanOf(spans, cursor_);
    const int64_t target = line + step;
    if (target < 0 || target >= static_cast<int64_t>(spans.size())) {
        return;
    }
    const TextSpan& to = spans[static_cast<std::size_t>(target)];
    const bool last = target == static_cast<int64_t>(spans.size()) - 1;
    // Only the last line lets the cursor stand after its final point. From column 7, moving to a
    // middle line that starts at 10 with length 4 gives column 3, so cursor 13.
    const int64_t last_column = std::max<int64_t>(last ? to.Length : static_cast<int64_t>(to.Length) - 1, 0);
    const int64_t column = static_cast<int64_t>(cursor_) - spans[static_cast<std::size_t>(line)].Start;
    MoveTo(to.Start + std::min(last_column, column));
}

std::pair<int32_t, int32_t> TextEditor::Visible(FontGlyphs& glyphs, int32_t width,
                                                std::optional<int32_t> mask) {
    const int32_t mask_width = mask ? glyphs.Width(*mask) : 0;
    auto width_of = [&](int32_t point) -> int64_t { return mask ? mask_width : glyphs.Width(point); };
    // The old start is kept while the cursor still fits to its right. With width 50, points 10
    // wide, start 0 and cursor 8, the walk back stops at 3; moving the cursor to 5 then leaves the
    // start at 3.
    first_ = std::clamp(first_, 0, cursor_);
    int64_t sum = 0;
    int32_t start = cursor_;
    while (start > first_) {
        const int64_t next = sum + width_of(text_[static_cast<std::size_t>(start - 1)]);
        if (next > width) {
            break;
        }
        sum = next;
        --start;
    }
    first_ = start;
    int32_t end = cursor_;
    while (end < Length()) {
        const int64_t next = sum + width_of(text_[static_cast<std::size_t>(end)]);
        if (next > width) {
            break;
        }
        sum = next;
        ++end;
    }
    return {first_, end - first_};
}

int32_t TextEditor::FirstLine(std::span<const TextSpan> spans, int32_t rows) {
    const int64_t line = TextLayout::SpanOf(spans, cursor_);
    top_ = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(top_, line), line + 1 - rows));
    return top_;
}

bool TextEditor::ScrollLines(std::span<const TextSpan> spans, int32_t rows, int32_t step) {
    const int64_t top = FirstLine(spans, rows);
    const int64_t count = static_cast<int64_t>(spans.size());
    const int64_t wanted = std::max<int64_t>(std::min<int64_t>(top + step, count - rows), 0);
    if (wanted == top_) {
        return false;
    }
    top_ = static_cast<int32_t>(wanted);
    const int64_t line = TextLayout::SpanOf(spans, cursor_);
    const int64_t target = std::clamp<int64_t>(line, wanted, wanted + std::max(rows, 1) - 1);
    MoveLine(spans, static_cast<int32_t>(target - line));
    return true;
}

}  // namespace qw
