// Turns any bytes into plain lines on a thread with the library's 512 KiB stack, as the description
// worker does, and checks what the callers rely on: at most the asked number of lines, each non-empty,
// well-formed UTF-8 of at most the asked length in UTF-16 code units, without a line feed or leading
// white space; and stopping at the line cap gives the first lines of the whole result.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "mods/site/browse/MarkdownText.h"
#include "runtime/TextHelpers.h"
#include "runtime/Threads.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Input {
    std::string text;
    std::size_t max_lines;
    std::size_t max_length;
};

void* Run(void* argument) {
    const Input& input = *static_cast<Input*>(argument);
    const std::vector<std::string> lines = qw::MarkdownText::Lines(input.text, input.max_lines, input.max_length);
    Check(lines.size() <= input.max_lines);
    for (const std::string& line : lines) {
        Check(!line.empty());
        Check(qw::TextHelpers::IsValidUtf8(line));
        Check(qw::TextHelpers::Utf16Length(line) <= input.max_length);
        Check(line.find('\n') == std::string::npos);
        std::size_t pos = 0;
        Check(!qw::TextHelpers::IsWhiteSpace(qw::TextHelpers::NextCodePoint(line, pos)));
    }
    const std::vector<std::string> all =
        qw::MarkdownText::Lines(input.text, std::numeric_limits<std::size_t>::max(), input.max_length);
    Check(all.size() >= lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Check(all[i] == lines[i]);
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    Input input{std::string(reinterpret_cast<const char*>(data) + 2, size - 2), static_cast<std::size_t>(data[0] % 64),
                static_cast<std::size_t>(data[1]) * 2 + 1};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, qw::Threads::StackBytes);
    pthread_t thread;
    Check(pthread_create(&thread, &attributes, Run, &input) == 0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    return 0;
}
