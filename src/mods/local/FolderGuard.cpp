#include "mods/local/FolderGuard.h"

#include "mods/local/PatchFolder.h"

namespace qw {

namespace {

// `folder` without one trailing separator, then the platform's separator.
std::string PrefixOf(std::string_view folder, char separator, bool (*is_separator)(char)) {
    std::string prefix(folder);
    if (!prefix.empty() && is_separator(prefix.back())) {
        prefix.pop_back();
    }
    prefix += separator;
    return prefix;
}

}  // namespace

std::optional<std::string> FolderGuard::Inside(std::string_view folder, std::string_view path) {
    std::string full = PatchFolder::FullPath(path);
    if (!PatchFolder::BeginsWithIgnoringCase(full, PrefixOf(folder, Separator(), IsSeparator))) {
        return std::nullopt;
    }
    // The text lies inside; where the file system leads it must lie inside as well.
    auto led = Followed(full);
    auto led_folder = Followed(PatchFolder::FullPath(folder));
    if (!led || !led_folder ||
        !PatchFolder::BeginsWithIgnoringCase(*led, PrefixOf(*led_folder, Separator(), IsSeparator))) {
        return std::nullopt;
    }
    return full;
}

}  // namespace qw
