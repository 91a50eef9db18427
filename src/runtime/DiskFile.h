#pragma once

#include <string>
#include <string_view>

namespace qw {

// Whole-file operations on the platform's file system, with UTF-8 paths.
// Failures are std::system_error carrying the system's error code and a
// message that names the path.
// Any thread: it keeps no state of its own.
class DiskFile {
public:
    // True when nothing is at `path` (neither it nor one of its folders
    // exists). Any other answer of the system, such as a refused access,
    // counts as something being there, so a caller never mistakes an
    // unreadable file for a missing one.
    static bool IsMissing(const std::string& path);

    // All bytes of the file at `path`, opened so that others may read, write
    // or delete it meanwhile. A folder, a device or a pipe fails.
    static std::string ReadAll(const std::string& path);

    // Creates or truncates `path`, shared with nobody, writes `bytes`, flushes
    // them through to the disk and closes the file.
    static void WriteFlushed(const std::string& path, std::string_view bytes);

    // Moves `from` over `to`, replacing it.
    static void MoveOver(const std::string& from, const std::string& to);

    // Deletes the file at `path`, ignoring any failure.
    static void TryDelete(const std::string& path) noexcept;

    // Creates `folder` and its missing parents.
    static void CreateFolders(const std::string& folder);
};

}  // namespace qw
