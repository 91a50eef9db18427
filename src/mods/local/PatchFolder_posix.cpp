#include <filesystem>
#include <system_error>

#include "mods/local/PatchFolder.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

bool IsHidden(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

}  // namespace

std::optional<std::vector<PatchFolder::Entry>> PatchFolder::ListEntries(std::string_view folder,
                                                                        std::string& failure) {
    std::error_code error;
    fs::directory_iterator it(fs::path(std::string(folder)), error);
    std::vector<Entry> entries;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        Entry entry;
        entry.name = it->path().filename().string();
        std::error_code ignored;
        entry.directory = it->is_directory(ignored);
        entry.hidden = IsHidden(entry.name);
        entries.push_back(std::move(entry));
    }
    if (error) {
        failure = error.message();
        return std::nullopt;
    }
    return entries;
}

bool PatchFolder::IsDirectory(std::string_view path) {
    std::error_code error;
    return fs::is_directory(fs::path(std::string(path)), error);
}

std::string PatchFolder::FullPath(std::string_view path) {
    std::error_code error;
    fs::path full = path.empty() ? fs::current_path(error) : fs::absolute(fs::path(std::string(path)), error);
    std::string text = full.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string PatchFolder::Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

bool PatchFolder::MatchesScriptPattern(std::string_view name) {
    // Name patterns tell case apart here.
    return name.size() >= Script.size() && name.substr(name.size() - Script.size()) == Script;
}

bool PatchFolder::ScriptBelow(std::string_view folder) {
    std::error_code error;
    fs::recursive_directory_iterator it(fs::path(std::string(folder)),
                                        fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code ignored;
        bool directory = it->is_directory(ignored);
        if (IsHidden(name)) {
            if (directory) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!directory && MatchesScriptPattern(name) && IsScript(name)) {
            return true;
        }
    }
    return false;
}

}  // namespace qw
