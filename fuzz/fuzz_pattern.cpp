// Patterns and subjects as a script might send them: compiling either works or throws PatternException,
// and matching either answers or throws PatternTimeoutException; spans stay inside the subject.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/Pattern.h"

using qw::Pattern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    Pattern::Options options;
    options.ignore_case = (data[0] & 1) != 0;
    options.ecmascript = (data[0] & 2) != 0;
    options.time_out = std::chrono::milliseconds(5);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = rest.find('\0');
    const std::string_view text = rest.substr(0, split);
    const std::string_view subject =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    try {
        const Pattern pattern(text, options);
        for (const auto& match : pattern.Matches(subject)) {
            for (std::size_t i = 0; i < match.Size(); ++i) {
                if (match.Success(i) && match.End(i) > subject.size()) {
                    std::abort();
                }
            }
        }
    } catch (const qw::PatternException&) {
    } catch (const qw::PatternTimeoutException&) {
    }
    return 0;
}
