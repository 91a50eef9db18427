#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Files.h"

namespace qw {

// The rules of the game's Patch folder: where it is, how a relative path is spelled under it on a file
// system that may or may not ignore case, which names a mod may have, which paths no mod may write,
// which mods are installed, and which loader rows a set of package files forms. Every operation may
// run on any thread; ModNames keeps what it made of the last names it found behind a lock.
class PatchFolder {
public:
    static constexpr std::string_view Name = "Patch";
    static constexpr std::string_view Script = ".rb";
    static constexpr std::string_view Loader = "Patch.rb";
    static constexpr std::string_view FrameworkEntry = "!Quillwork.rb";
    static constexpr std::string_view FrameworkFolder = "Quillwork";
    static constexpr std::string_view FrameworkSlug = "quillwork";
    static constexpr std::size_t MaxNameLength = 80;
    static constexpr std::array<std::string_view, 3> NotMods = {"Patch", "!Quillwork", "Quillwork"};
    static constexpr std::array<std::string_view, 22> DeviceNames = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

    // Why a path may not be written, completed by the caller ("..., which <fragment>").
    static constexpr std::string_view Outside = "would land outside the Patch folder";
    static constexpr std::string_view NotKept = "has a name that Windows would change or refuse";
    static constexpr std::string_view LoaderRefusal = "is the game's loader, which no mod may replace";
    static constexpr std::string_view FrameworkRefusal =
        "is the Quillwork's, which only the framework itself ships";

    // Orders names the way the Patch folder compares them: ordinally, ignoring case.
    struct NameLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    // Full path of the Patch folder of a game folder, each part spelled as on disk.
    static std::string PathOf(std::string_view game_folder);
    // Full path of `relative` ('/' or '\' between parts) under `folder`, each part spelled as on disk.
    static std::string Resolve(std::string_view folder, std::string_view relative);
    // `name` as an entry of `folder` spells it (the first entry equal ignoring case), else `name`.
    static std::string SpelledIn(std::string_view folder, std::string_view name);

    static bool IsName(std::string_view name);
    static bool IsScript(std::string_view name);
    static bool IsFrameworkFile(std::string_view path);
    static bool Same(std::string_view one, std::string_view other);
    // Whether `text` begins with `prefix`, code point by code point ignoring case.
    static bool BeginsWithIgnoringCase(std::string_view text, std::string_view prefix);

    // The reason no mod may write `path`, or none. `framework`: the writer is the library's own entry.
    static std::optional<std::string> RefusalOf(std::string_view path, bool framework);

    // The name under which the game's loader lists a package with these file paths.
    static std::string NameOf(std::string_view key, std::span<const std::string> paths);
    template <class FileMap>
    static std::string NameOf(std::string_view key, const FileMap& files) {
        std::vector<std::string> paths;
        paths.reserve(files.size());
        for (const auto& file : files) {
            paths.emplace_back(file.first);
        }
        return NameOf(key, std::span<const std::string>(paths));
    }

    // The loader rows these relative paths form, distinct and sorted ignoring case.
    static std::vector<std::string> RowsOf(std::span<const std::string> paths);
    // The loader row one relative path forms, or none; a part of `path`.
    static std::optional<std::string_view> RowOf(std::string_view path);

    // The folder listings that finding the mods made, kept for a scan of the same files right after
    // it, so that no folder is listed twice in one call: the full path of the Patch folder and, by the
    // full path of each folder listed (as joined below it), its entries.
    struct Listings {
        std::string game_folder;
        std::string patch;
        std::unordered_map<std::string, std::vector<Files::Entry>> entries;
    };

    // Names of the mods installed in the Patch folder of a game folder, sorted ignoring case.
    // `listings`, when given, takes the listings made on the way.
    static std::vector<std::string> ModNames(std::string_view game_folder, Listings* listings = nullptr);

    // Whether a folder in Patch is a mod folder: it, or a subfolder other than Patch at any depth,
    // holds a script. Hidden entries are skipped.
    static bool HoldsOwnScript(std::string_view folder);

private:
    // `below`, when given, opens the folders below its own.
    static bool HoldsOwnScript(std::string_view folder, Listings* listings, Files::Below* below);
    // Whether a file name matches "*.rb" under the platform's usual case rule for name patterns.
    static bool MatchesScriptPattern(std::string_view name);
    // Whether any file at any depth below `folder` matches "*.rb" and is a script name; hidden
    // entries are skipped, unreadable folders passed over and links to folders not followed.
    static bool ScriptBelow(std::string_view folder, Listings* listings, Files::Below* below);
};

}  // namespace qw
