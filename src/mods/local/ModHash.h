#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mods/local/FileHashes.h"

namespace qw {

// Hashes mod files for comparison with the hashes the website lists: SHA-256 in lower-case hex, and
// for a Ruby script also the hash of its bytes without carriage returns, so a script saved with CR LF
// line ends matches a hash taken of its LF-only form. Stateless; any thread.
class ModHash {
public:
    static constexpr std::uint8_t CarriageReturn = 13;

    // For a script its carriage-return-free hash, for any other file its plain hash. Only the ending
    // of `name` (a file name or a relative path) counts.
    static std::string Of(std::string_view name, std::string_view bytes);
    // Both hashes of the bytes.
    static FileHashes Hashes(std::string_view name, std::string_view bytes);
    // Both hashes of the file at `path` (full), from one pass over it; `name` decides the script rule.
    // The file's failures are std::system_error.
    static FileHashes OfFile(const std::string& path, std::string_view name);
    // Whether a listed hash is either form, ignoring letter case.
    static bool Matches(const FileHashes& hashes, std::string_view hash);
    // Whether `name` ends in ".rb", ignoring case.
    static bool IsScript(std::string_view name);
};

}  // namespace qw
