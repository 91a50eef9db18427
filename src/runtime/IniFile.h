#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/IniLines.h"

namespace qw {

// The one reader and writer of the library's key=value files: no sections, no
// comments; reading is tolerant of the encodings editors produce, writing is
// always plain UTF-8 through a temporary file moved over the old one.
// Any thread: it keeps no state of its own.
class IniFile {
public:
    static constexpr std::string_view TempSuffix = ".tmp";
    static constexpr char LineBreakStandIn = ' ';

    // The lines of the file at `path`: empty when nothing is there; none when
    // something is there that cannot be opened, read or decoded, logged as
    // "could not read {shown}: ..." unless `quiet`.
    static std::optional<IniLines> Load(const std::string& path, std::string_view shown, bool quiet);

    // Writes `lines` as the whole new content of `path` through `path`.tmp,
    // flushed to the disk and moved over. Answers false after logging "could
    // not write {shown}: ..."; the old file is then untouched. Missing folders
    // are not created.
    static bool Write(const std::string& path, std::string_view shown, const IniLines& lines);

    // The lines held by the raw bytes of a file.
    static IniLines Parse(std::string_view bytes);

    // The bytes written for `lines`: key, "=", value with CR and LF made
    // blanks, LF; UTF-8 without a byte-order mark.
    static std::string Format(const IniLines& lines);

    // The text of a file's raw bytes as UTF-8: UTF-16 by its byte-order mark,
    // a UTF-8 mark skipped, then strict UTF-8, else Latin-1.
    static std::string TextOf(std::string_view bytes);

    // UTF-16 bytes in the given order as UTF-8; an odd last byte is dropped and
    // an unpaired surrogate becomes U+FFFD.
    static std::string Utf16(std::string_view bytes, bool littleEndian);

    // Deletes a file, ignoring any failure.
    static void TryDelete(const std::string& path) noexcept;
};

}  // namespace qw
