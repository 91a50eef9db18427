#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mods/install/package/StagedMod.h"

namespace qw {

// The updates that wait for the game's next start, in Patch/Quillwork/Waiting: each staged file under
// a decimal number as its name, and the list Waiting.txt of blocks, one a staged mod ("mod", name,
// version), its files ("file", number, path) and the older files to delete ("remove", path), fields
// joined by TAB, every line ending in LF, paths relative to the game folder with '/'. The game's loader
// applies the blocks at its next start and clears them; the library only adds blocks and withdraws
// them. The list is read and written as bytes: what it holds beyond this library's lines is kept as it
// is, and each rewrite goes to Waiting.txt.tmp, flushed, then moved over the list.
//
// Threads: Stage and Commit run on the install thread, Drop on the script thread. Lock() is one lock
// for the process: the installer holds it from Stage through Commit and its put-back, and Drop takes it
// for its rewrite and its deletes, so a Drop never deletes a number that a Stage has just reused.
class WaitingUpdate {
public:
    static constexpr std::string_view FolderName = "Waiting";
    static constexpr std::string_view ListName = "Waiting.txt";
    static constexpr std::string_view ModLine = "mod";
    static constexpr std::string_view FileLine = "file";
    static constexpr std::string_view RemoveLine = "remove";

    // The lock around every change of the waiting folder; Stage and Commit expect their caller to hold it.
    static std::mutex& Lock();

    // The full path of the waiting folder of a game folder.
    static std::string FolderOf(std::string_view game_folder);

    // Writes the files of `mods` into the waiting folder under new numbers (flushed to the disk) and
    // answers the lines that name them, not yet in the list. Fails with std::system_error; files
    // already written then stay without a line, and the next Stage reuses their numbers.
    static std::vector<std::string> Stage(std::string_view game_folder, std::span<const StagedMod> mods);
    // Appends `lines` to the list, each ending in LF; no lines touch nothing. Fails with
    // std::system_error, the list then as it was.
    static void Commit(std::string_view game_folder, std::span<const std::string> lines);
    // Withdraws every block of the mod of this display name (case counts) and deletes its numbered
    // files; false, with the list untouched, when no block has the name. Fails with std::system_error.
    static bool Drop(std::string_view game_folder, std::string_view name);

    // The first free file number after those the list at `list` names (0 for no list). Fails with
    // std::system_error when the list cannot be read.
    static std::int64_t NextNumber(const std::string& list);
    // `path` relative to `game` with the platform's case rule for paths, '/' between its parts.
    static std::string Relative(std::string_view game, std::string_view path);
    // One line of the list, without its line end: the fields with TAB, LF and CR made blanks, joined
    // by TAB.
    static std::string Line(std::initializer_list<std::string_view> fields);

private:
    // Whether two parts of a path name the same folder or file on this platform.
    static bool SamePart(std::string_view one, std::string_view other);
};

}  // namespace qw
