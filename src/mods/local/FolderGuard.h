#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qw {

// Keeps a path inside a folder: the path made full must lie below the folder, and the file system must
// not lead it elsewhere through a link (a symbolic link, a junction) on the way.
// Any thread: one guard per caller.
class FolderGuard {
public:
    // The full path of `path` when it lies below `folder` (never the folder itself), else none.
    static std::optional<std::string> Inside(std::string_view folder, std::string_view path);

private:
    // Where the file system leads a full path: its deepest existing part with every link followed,
    // then the rest as written. None when a link on the way leads nowhere (dangling or a loop).
    static std::optional<std::string> Followed(const std::string& full);
    static bool IsSeparator(char c);
    static char Separator();
};

}  // namespace qw
