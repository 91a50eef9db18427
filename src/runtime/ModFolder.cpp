/*
 * Holds the library's folder and the game's folder in one mutex-guarded state and turns callers'
 * paths into absolute, normalised UTF-8 text. While a folder is unset, its getter works out a
 * fallback on each call and does not store it: the game folder comes from Root(), and Root() from
 * BaseFolder(). Text becomes a path in PathOf and returns through TextOf, so the encoding is
 * settled in those two places.
 */
#include "runtime/ModFolder.h"

#include <filesystem>
#include <mutex>

namespace qw {

namespace {

namespace fs = std::filesystem;

struct Folders {
    std::mutex gate;
    std::optional<std::string> root;
    std::optional<std::string> game_root;
};

Folders& State() {
    // Allocated and never deleted, so the mutex and both strings stay usable while other static
    // objects are destroyed at exit.
    static Folders& folders = *new Folders;
    return folders;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

fs::path PathOf(std::string_view utf8) {
    std::string text(utf8);
#ifndef _WIN32
    // Game scripts are written for Windows and may use "\" between folders; on POSIX it is a separator too.
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
#endif
    // The char8_t string makes std::filesystem read the bytes as UTF-8; a plain char string would
    // go through the system's code page on Windows.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string TextOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Normalised(const fs::path& path) {
    return ModFolder::WithoutTrailingSeparator(TextOf(path.lexically_normal()));
}

}  // namespace

std::string ModFolder::Root() {
    Folders& folders = State();
    {
        std::lock_guard<std::mutex> lock(folders.gate);
        if (folders.root) {
            return *folders.root;
        }
    }
    return WithoutTrailingSeparator(BaseFolder());
}

void ModFolder::SetRoot(std::string_view root) {
    Folders& folders = State();
    std::lock_guard<std::mutex> lock(folders.gate);
    folders.root = WithoutTrailingSeparator(root);
}

void ModFolder::SetGameRoot(std::string_view root) {
    const std::string absolute = Normalised(fs::absolute(PathOf(root)));
    Folders& folders = State();
    std::lock_guard<std::mutex> lock(folders.gate);
    folders.game_root = absolute;
}

std::string ModFolder::GameRoot() {
    Folders& folders = State();
    {
        std::lock_guard<std::mutex> lock(folders.gate);
        if (folders.game_root) {
            return *folders.game_root;
        }
    }
    // Runs after the lock is released, because Root() takes the same gate and std::mutex cannot be
    // locked twice by one thread.
    return GameRootOf(Root());
}

std::string ModFolder::GamePathOf(std::string_view path) {
    return GamePathOf(path, GameRoot());
}

std::string ModFolder::GamePathOf(std::string_view path, std::string_view game_root) {
    const fs::path relative = PathOf(path);
    if (relative.is_absolute()) {
        return Normalised(relative);
    }
    return Normalised(fs::absolute(PathOf(game_root) / relative));
}

std::string ModFolder::GameRootOf(std::string_view mod_folder) {
    fs::path folder = PathOf(WithoutTrailingSeparator(mod_folder)).lexically_normal();
    for (int level = 0; level < 2; ++level) {
        // A bare root or a single relative name has no level to drop: "/games/x/Patch/mod" gives
        // "/games/x", but "/mod" stops at "/".
        if (!folder.has_relative_path() || !folder.has_parent_path()) {
            break;
        }
        folder = PathOf(WithoutTrailingSeparator(TextOf(folder.parent_path())));
    }
    return WithoutTrailingSeparator(TextOf(folder));
}

std::string ModFolder::WithoutTrailingSeparator(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) {
        --end;
    }
    if (end == path.size()) {
        return std::string(path);
    }
    // Keep the separator of a root: "/", "\", "C:\".
    if (end == 0) {
        return std::string(path.substr(0, 1));
    }
    // "C:\\" shrinks to end 2, and three characters give back "C:\"; "C:" alone would mean the
    // current folder of that drive.
    if (end == 2 && path[1] == ':') {
        return std::string(path.substr(0, 3));
    }
    return std::string(path.substr(0, end));
}

}  // namespace qw
