/*
 * Turns the raw bytes of a key=value file into an IniLines and back. Loading settles the encoding
 * first, so the line splitter works on UTF-8 text whatever an editor saved. Writing formats all
 * lines, puts them in a temporary file next to the target and then moves that into place. Standard
 * exceptions thrown on the way end in Load and Write, which turn them into an empty optional or
 * false.
 */
#include "runtime/IniFile.h"

#include <exception>
#include <string>

#include "runtime/FailureText.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// NUL, TAB, LF, VT, FF, CR and blank, trimmed from both ends of keys and values.
constexpr std::string_view kStripped("\0\t\n\v\f\r ", 7);

// The result is a view into `text`, so it must not outlive it; text made of stripped characters
// alone gives an empty view.
std::string_view Stripped(std::string_view text) {
    std::size_t first = text.find_first_not_of(kStripped);
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(kStripped);
    return text.substr(first, last - first + 1);
}

// A Latin-1 byte is its own code point, so this cannot fail: E9 becomes the two bytes C3 A9, which
// is why twice the size is reserved.
std::string Latin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char byte : bytes) {
        TextHelpers::AppendUtf8(text, static_cast<unsigned char>(byte));
    }
    return text;
}

}  // namespace

std::optional<IniLines> IniFile::Load(const std::string& path, std::string_view shown, bool quiet) {
    try {
        if (Files::IsMissing(path)) {
            return IniLines();
        }
        return Parse(Files::ReadAll(path));
    } catch (const std::exception& failure) {
        if (!quiet) {
            Log::Write("could not read " + std::string(shown) + ": " + FailureText::Of(failure));
        }
        return std::nullopt;
    }
}

bool IniFile::Write(const std::string& path, std::string_view shown, const IniLines& lines) {
    const std::string temporary = path + std::string(TempSuffix);
    try {
        Files::WriteFlushed(temporary, Format(lines));
        Files::MoveOver(temporary, path);
        return true;
    } catch (const std::exception& failure) {
        // A failed write or move may leave a partial temporary file behind.
        Files::TryDelete(temporary);
        Log::Write("could not write " + std::string(shown) + ": " + FailureText::Of(failure));
        return false;
    }
}

IniLines IniFile::Parse(std::string_view bytes) {
    const std::string text = TextOf(bytes);
    const std::string_view all(text);
    IniLines lines;
    std::size_t start = 0;
    // The `<=` lets `start` reach the end after a final line break: for "a=1\n" it becomes 4, the
    // size, and the last round sees an empty line and stops.
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        std::string_view line =
            all.substr(start, end == std::string_view::npos ? all.size() - start : end - start);
        // The first equals sign splits the line, so "a=b=c" gives the value "b=c". A line without
        // one is dropped, and a repeated key keeps its first place with its last value.
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            lines.Set(Stripped(line.substr(0, equals)), Stripped(line.substr(equals + 1)));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

std::string IniFile::Format(const IniLines& lines) {
    std::string bytes;
    for (const auto& [key, value] : lines.Pairs()) {
        bytes += key;
        bytes += '=';
        // A line break left in a value would be read back as the start of another line.
        for (char c : value) {
            bytes += (c == '\r' || c == '\n') ? LineBreakStandIn : c;
        }
        bytes += '\n';
    }
    return bytes;
}

std::string IniFile::TextOf(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        return Utf16(bytes.substr(2), true);
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        return Utf16(bytes.substr(2), false);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    if (TextHelpers::IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return Latin1(bytes);
}

std::string IniFile::Utf16(std::string_view bytes, bool littleEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<unsigned char>(bytes[i]);
        auto second = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
        units.push_back(static_cast<char16_t>(littleEndian ? (second << 8) | first : (first << 8) | second));
    }
    return TextHelpers::Utf16ToUtf8(units);
}

void IniFile::TryDelete(const std::string& path) noexcept {
    Files::TryDelete(path);
}

}  // namespace qw
