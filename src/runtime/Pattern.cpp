#include "runtime/Pattern.h"

#include <pcre2.h>

#include <string>

#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Matching work allowed per millisecond of a time-out; one unit is one step of the engine's
// backtracking, which takes a few tens of nanoseconds.
constexpr long long kMatchStepsPerMillisecond = 20000;
constexpr long long kDepthPerMillisecond = 2000;

std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) {
        return "error " + std::to_string(code);
    }
    return std::string(reinterpret_cast<const char*>(buffer));
}

// JavaScript's white space and line terminators, as class items in the ECMAScript dialect's syntax.
constexpr std::string_view kEcmaSpaces =
    R"(\x09-\x0d \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff)";
constexpr std::string_view kEcmaAnyButLineEnd = R"([^\n\r\u2028\u2029])";

// The pattern with JavaScript's meaning of \s, \S (outside classes) and "." spelled out, which the
// engine would otherwise read as ASCII white space and as any character but a line feed.
std::string EcmaScriptSource(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool in_class = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == 's') {
                if (in_class) {
                    out.append(kEcmaSpaces);
                } else {
                    out.append("[").append(kEcmaSpaces).append("]");
                }
            } else if (next == 'S' && !in_class) {
                out.append("[^").append(kEcmaSpaces).append("]");
            } else {
                out.push_back(c);
                out.push_back(next);
            }
            continue;
        }
        if (in_class) {
            in_class = c != ']';
        } else if (c == '[') {
            in_class = true;
            out.push_back(c);
            // A "]" right after "[" or "[^" closes the class, as in JavaScript.
            if (i + 1 < text.size() && text[i + 1] == '^') {
                out.push_back(text[++i]);
            }
            if (i + 1 < text.size() && text[i + 1] == ']') {
                out.push_back(text[++i]);
                in_class = false;
            }
            continue;
        } else if (c == '.') {
            out.append(kEcmaAnyButLineEnd);
            continue;
        }
        out.push_back(c);
    }
    return out;
}

uint32_t Clamp(long long value) {
    if (value < 1) {
        return 1;
    }
    return value > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

struct Pattern::Compiled {
    // Takes any bytes: each call looks ahead for the end of the well-formed text from its start.
    pcre2_code* code = nullptr;
    // The same pattern for text known to be well-formed, which needs no such look at each call (a walk
    // over many matches would otherwise read the rest of the subject once per match).
    pcre2_code* well_formed = nullptr;
    pcre2_match_context* context = nullptr;

    ~Compiled() {
        pcre2_match_context_free(context);
        pcre2_code_free(well_formed);
        pcre2_code_free(code);
    }
};

Pattern::Pattern(std::string_view text) : Pattern(text, Options{}) {}

Pattern::Pattern(std::string_view text, Options options) : text_(text) {
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options.ecmascript) {
        flags |= PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY;
    } else {
        flags |= PCRE2_UCP;
    }
    if (options.ignore_case) {
        flags |= PCRE2_CASELESS;
    }
    pcre2_compile_context* compile_context = pcre2_compile_context_create(nullptr);
    if (compile_context == nullptr) {
        throw std::bad_alloc();
    }
    if (options.ecmascript) {
        pcre2_set_compile_extra_options(compile_context, PCRE2_EXTRA_ALT_BSUX);
    }
    const std::string source = options.ecmascript ? EcmaScriptSource(text_) : text_;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), flags, &error,
                                     &offset, compile_context);
    if (code == nullptr) {
        pcre2_compile_context_free(compile_context);
        throw PatternException("The pattern " + text_ + " is not valid: " + ErrorText(error) + " at offset " +
                               std::to_string(offset) + ".");
    }
    auto compiled = std::make_shared<Compiled>();
    compiled->code = code;
    // The same pattern for subjects known to be valid UTF-8, which match faster without the checks.
    compiled->well_formed = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                          flags & ~PCRE2_MATCH_INVALID_UTF, &error, &offset, compile_context);
    pcre2_compile_context_free(compile_context);
    if (compiled->well_formed == nullptr) {
        throw PatternException("The pattern " + text_ + " is not valid: " + ErrorText(error) + " at offset " +
                               std::to_string(offset) + ".");
    }
    compiled->context = pcre2_match_context_create(nullptr);
    if (compiled->context == nullptr) {
        throw std::bad_alloc();
    }
    if (options.time_out) {
        const long long ms = options.time_out->count();
        pcre2_set_match_limit(compiled->context, Clamp(ms * kMatchStepsPerMillisecond));
        pcre2_set_depth_limit(compiled->context, Clamp(ms * kDepthPerMillisecond));
    }
    compiled_ = std::move(compiled);
}

std::size_t Pattern::GroupCount() const {
    uint32_t count = 0;
    pcre2_pattern_info(compiled_->code, PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
}

std::optional<PatternMatch> Pattern::MatchAt(std::string_view subject, std::size_t start,
                                             bool not_empty_at_start, bool well_formed) const {
    if (start > subject.size()) {
        return std::nullopt;
    }
    // Well-formed: the caller checked the subject once and `start` is a character boundary.
    pcre2_code* code = well_formed ? compiled_->well_formed : compiled_->code;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (data == nullptr) {
        throw std::bad_alloc();
    }
    uint32_t flags = not_empty_at_start ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    if (well_formed) {
        flags |= PCRE2_NO_UTF_CHECK;
    }
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, flags,
                               data, compiled_->context);
    if (rc < 0) {
        pcre2_match_data_free(data);
        if (rc == PCRE2_ERROR_NOMATCH) {
            return std::nullopt;
        }
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
            throw PatternTimeoutException("The pattern " + text_ + " ran past its time-out.");
        }
        throw std::runtime_error("The pattern " + text_ + " could not be matched: " + ErrorText(rc) + ".");
    }
    const uint32_t pairs = pcre2_get_ovector_count(data);
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
    const std::size_t groups = GroupCount() + 1;
    std::vector<std::pair<std::size_t, std::size_t>> spans(groups,
                                                           {PatternMatch::Unset, PatternMatch::Unset});
    for (std::size_t i = 0; i < groups && i < pairs; ++i) {
        if (vector[2 * i] != PCRE2_UNSET) {
            spans[i] = {vector[2 * i], vector[2 * i + 1]};
        }
    }
    pcre2_match_data_free(data);
    return PatternMatch(subject, std::move(spans));
}

bool Pattern::IsMatch(std::string_view subject, std::size_t start) const {
    return Match(subject, start).has_value();
}

std::optional<PatternMatch> Pattern::Match(std::string_view subject, std::size_t start) const {
    return MatchAt(subject, start, false, false);
}

std::vector<PatternMatch> Pattern::Matches(std::string_view subject) const {
    std::vector<PatternMatch> found;
    std::size_t start = 0;
    bool after_empty = false;
    const bool well_formed = TextHelpers::IsValidUtf8(subject);
    while (start <= subject.size()) {
        std::optional<PatternMatch> match = MatchAt(subject, start, after_empty, well_formed);
        if (!match && after_empty) {
            // Nothing non-empty at the place of the empty match: go one character further.
            if (start >= subject.size()) {
                break;
            }
            ++start;
            while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) {
                ++start;
            }
            after_empty = false;
            continue;
        }
        if (!match) {
            break;
        }
        start = match->End();
        after_empty = match->Length() == 0;
        found.push_back(std::move(*match));
    }
    return found;
}

std::string Pattern::Replace(std::string_view subject,
                             const std::function<std::string(const PatternMatch&)>& replacement) const {
    std::string out;
    std::size_t copied = 0;
    for (const PatternMatch& match : Matches(subject)) {
        out.append(subject.substr(copied, match.Start() - copied));
        out.append(replacement(match));
        copied = match.End();
    }
    out.append(subject.substr(copied));
    return out;
}

}  // namespace qw
