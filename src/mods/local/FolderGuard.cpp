#include "mods/local/FolderGuard.h"

#include "mods/local/PatchFolder.h"
#include "runtime/Files.h"

namespace qw {

namespace {

// `folder` without one trailing separator, then the platform's separator.
std::string PrefixOf(std::string_view folder) {
    std::string prefix(folder);
    if (!prefix.empty() && Files::IsSeparator(prefix.back())) {
        prefix.pop_back();
    }
    prefix += Files::Separator();
    return prefix;
}

}  // namespace

std::optional<std::string> FolderGuard::Inside(std::string_view folder, std::string_view path) {
    std::string full = Files::FullPath(path);
    if (!PatchFolder::BeginsWithIgnoringCase(full, PrefixOf(folder))) {
        return std::nullopt;
    }
    // The text lies inside; where the file system leads it must lie inside as well.
    auto led = Files::Followed(full);
    auto led_folder = Files::Followed(Files::FullPath(folder));
    if (!led || !led_folder || !PatchFolder::BeginsWithIgnoringCase(*led, PrefixOf(*led_folder))) {
        return std::nullopt;
    }
    return full;
}

}  // namespace qw
