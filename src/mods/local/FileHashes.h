#pragma once

#include <string>

namespace qw {

// The two hashes of one mod file, as ModHash makes them. A small value; any thread.
struct FileHashes {
    // Lower-case hexadecimal SHA-256 of the bytes exactly as stored.
    std::string raw;
    // For a script, the SHA-256 of the bytes without any carriage return; for any other file `raw`.
    std::string script;

    bool operator==(const FileHashes&) const = default;
};

}  // namespace qw
