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
};

}  // namespace qw
