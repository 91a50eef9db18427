#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qw {

// A pattern text that does not compile.
class PatternException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A match that ran past the pattern's time-out (its match or depth limit).
class PatternTimeoutException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One match of a Pattern: byte offsets into the subject it was found in. The subject must outlive it.
class PatternMatch {
public:
    static constexpr std::size_t Unset = static_cast<std::size_t>(-1);

    PatternMatch(std::string_view subject, std::vector<std::pair<std::size_t, std::size_t>> spans)
        : subject_(subject), spans_(std::move(spans)) {}

    // Number of groups including group 0, the whole match.
    std::size_t Size() const { return spans_.size(); }
    // Whether group `i` took part in the match.
    bool Success(std::size_t i) const { return i < spans_.size() && spans_[i].first != Unset; }
    // Start and length in bytes of group `i`; Unset and 0 for a group that did not take part.
    std::size_t Start(std::size_t i = 0) const { return Success(i) ? spans_[i].first : Unset; }
    std::size_t Length(std::size_t i = 0) const {
        return Success(i) ? spans_[i].second - spans_[i].first : 0;
    }
    std::size_t End(std::size_t i = 0) const { return Success(i) ? spans_[i].second : Unset; }
    // The text of group `i`; empty for a group that did not take part.
    std::string_view Group(std::size_t i = 0) const {
        return Success(i) ? subject_.substr(spans_[i].first, Length(i)) : std::string_view();
    }

private:
    std::string_view subject_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

// A compiled regular expression over UTF-8 text. Character classes and \b are Unicode-aware (\d any
// decimal digit, \s any white space, \w letters, marks, digits and connector punctuation), except in the
// EcmaScript dialect, where they are ASCII as in JavaScript. Ill-formed UTF-8 in a subject never matches
// a character but does not fail the match. A time-out bounds the work of one match; a match that runs
// past it throws PatternTimeoutException. Copies share the compiled code; matching is safe from any
// number of threads at once.
class Pattern {
public:
    struct Options {
        bool ignore_case = false;
        // JavaScript's \uXXXX, \u{...} and \xhh escapes, ASCII classes, unset back-references match empty.
        bool ecmascript = false;
        // None: the engine's default limits only.
        std::optional<std::chrono::milliseconds> time_out;
    };

    // Throws PatternException naming the pattern, the engine's reason and its offset.
    explicit Pattern(std::string_view text);
    Pattern(std::string_view text, Options options);

    const std::string& Text() const { return text_; }
    // Number of capturing groups, not counting group 0.
    std::size_t GroupCount() const;

    bool IsMatch(std::string_view subject, std::size_t start = 0) const;
    // The first match at or after byte `start`, or none.
    std::optional<PatternMatch> Match(std::string_view subject, std::size_t start = 0) const;
    // Every match from left to right, never overlapping; an empty match is followed by a search one
    // character further on.
    std::vector<PatternMatch> Matches(std::string_view subject) const;
    // `subject` with every match replaced by what `replacement` makes of it.
    std::string Replace(std::string_view subject,
                        const std::function<std::string(const PatternMatch&)>& replacement) const;

private:
    struct Compiled;

    std::optional<PatternMatch> MatchAt(std::string_view subject, std::size_t start, bool not_empty_at_start,
                                        bool well_formed) const;

    std::string text_;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace qw
