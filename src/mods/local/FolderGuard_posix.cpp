/*
 * Resolves links in a path whose last parts may not exist yet, by climbing to the nearest existing
 * ancestor and resolving that.
 */
#include <filesystem>
#include <system_error>
#include <vector>

#include "mods/local/FolderGuard.h"

namespace qw {

namespace fs = std::filesystem;

bool FolderGuard::IsSeparator(char c) {
    return c == '/';
}

char FolderGuard::Separator() {
    return '/';
}

std::optional<std::string> FolderGuard::Followed(const std::string& full) {
    fs::path current(full);
    std::vector<fs::path> rest;
    while (true) {
        std::error_code error;
        // symlink_status sees a dangling link as existing, so canonical() below refuses it.
        if (fs::exists(fs::symlink_status(current, error))) {
            fs::path led = fs::canonical(current, error);
            if (error) {
                return std::nullopt;
            }
            // Names were gathered from the end: for /a/b/c with only /a present, rest is c, b, so
            // walking backwards restores b/c.
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
                led /= *it;
            }
            return led.string();
        }
        // The root is its own parent, so without this stop the climb would never end.
        if (!current.has_relative_path()) {
            return full;
        }
        rest.push_back(current.filename());
        current = current.parent_path();
    }
}

}  // namespace qw
