#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qw {

// The library's own folder (Root) and the game's folder (GameRoot), and paths under the game's folder.
// Paths are UTF-8. The start-up sets both folders once, before other threads read them.
class ModFolder {
public:
    // The library's folder without trailing separator; until set, the folder of the library's own file.
    static std::string Root();
    // Stores `root` without its trailing separators.
    static void SetRoot(std::string_view root);

    // Stores `root` made absolute and normalised, without trailing separators.
    static void SetGameRoot(std::string_view root);
    // The folder set by SetGameRoot, or else GameRootOf(Root()).
    static std::string GameRoot();

    // `path` joined to GameRoot() (or to `game_root`), made absolute and normalised; an absolute `path`
    // is only normalised.
    static std::string GamePathOf(std::string_view path);
    static std::string GamePathOf(std::string_view path, std::string_view game_root);

    // Two folder levels above `mod_folder` (the library lives in a folder inside the game's Patch
    // folder); where a level is missing, the root stands for it.
    static std::string GameRootOf(std::string_view mod_folder);

    // `path` without trailing "\" and "/", though a root such as "/" or "C:\" keeps its separator.
    static std::string WithoutTrailingSeparator(std::string_view path);

private:
    // The folder of the file of the library's own module, or of the program where that is unknown.
    static std::string BaseFolder();
};

}  // namespace qw
