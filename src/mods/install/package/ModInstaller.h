#pragma once

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mods/install/package/PackageFile.h"
#include "mods/local/PatchFolder.h"
#include "mods/records/CatalogMod.h"

namespace qw {

// Turns the downloaded packages of one install round into files in the game's Patch folder. Every
// package of the round is checked against its catalogue entry (each listed file present, unchanged and
// at a path a mod may write) before anything reaches Patch. The files of mods the running game has
// loaded are staged for its next start (WaitingUpdate); the others are moved into Patch in one pass,
// with a backup of each replaced file and a put-back of all of them on any failure. Afterwards files
// that older versions shipped and the new one does not are deleted when the player left them unchanged.
//
// What a failure or a crash leaves:
// - Before the moves Patch is untouched; files a Stage has already written wait in the waiting folder
//   named by no line of Waiting.txt, so the loader never applies them.
// - During the moves each target holds its old or its new bytes whole: a new file is written beside
//   its target under a name that is no script (target + NewSuffix), flushed, and moved over the target
//   only after the backup of the old bytes is flushed into the round's folder. A loaded library that
//   cannot be replaced is moved to "<name>.dll.old" first.
// - The commit of the staged lines replaces Waiting.txt whole, so it holds the old or the new list.
// - A failure of any kind puts every target back, newest first, then goes on to the caller. When a
//   put-back fails, the round's folder with the backups is kept and the log says where it is.
//
// The round's folder is made new and private (open to this user only) under the system's temporary
// folder, or under Patch/Quillwork/Temp where there is none.
//
// Threads: the install thread only, one round at a time. All file work goes through Files.
class ModInstaller {
public:
    static constexpr std::string_view OldDllSuffix = ".old";
    static constexpr std::string_view ZipPatch = "Patch/";
    static constexpr std::string_view RoundPrefix = "hgqw-mods-";
    static constexpr std::string_view NewSuffix = ".qw-new";

    // Names in Patch, compared ignoring case.
    using PathSet = std::set<std::string, PatchFolder::NameLess>;
    using Download = std::function<std::string(const CatalogMod&)>;

    struct RoundMod {
        CatalogMod mod;
        std::string folder;  // the mod's folder name in Patch
    };
    struct MoveEntry {
        std::string source;  // a file in the round's folder
        std::string target;
    };
    struct DoneEntry {
        std::string target;
        std::optional<std::string> backup;  // the copy of what the target held, none for a new file
        std::vector<std::string> created;   // folders made for the target, deepest first
    };
    struct OldFile {
        std::string path;     // full
        std::string version;  // of the older version that shipped it
        bool operator==(const OldFile&) const = default;
    };

    // Installs one round; answers the paths, relative to the game folder, of every file written into
    // Patch followed by every file staged. Fails with InvalidPackageException for a package that does
    // not match its catalogue entry, with the download's own failures, and with the file failures.
    static std::vector<std::string> Install(std::span<const RoundMod> mods, const Download& download,
                                            std::string_view game_folder, const PathSet& waiting);

    // A package path relative to Patch: '\' made '/' and a leading "Patch/" (any case) cut.
    static std::string PathInsidePatch(std::string_view name);
    // The checked files of a ZIP package.
    static std::vector<PackageFile> FilesOfZip(const CatalogMod& mod, std::string_view zip, const std::string& patch);
    // The checked file of a single-script package.
    static PackageFile FileOfLink(const CatalogMod& mod, std::string bytes, const std::string& patch);
    // Whether the bytes match the listed hash (a script's also without carriage returns); logs the verdict.
    static bool Checked(const CatalogMod& mod, std::string_view path, std::string_view bytes, std::string_view hash);
    // The full target of a path relative to Patch, or the failure that no mod may write it.
    static std::string Inside(const std::string& patch, std::string_view path, const CatalogMod& mod);
    static bool IsFramework(const CatalogMod& mod);

    // Moves the files into place in order, then runs `commit`; on any failure puts every target back
    // and rethrows. `originals_kept` is set when a put-back failed, so the round's folder must stay.
    static void MoveIntoPlace(std::span<const MoveEntry> moves, const std::string& round, const std::string& game,
                              const std::function<void()>& commit, bool& originals_kept);
    // Writes the bytes of `source` over `target` beside it first, then moved over it.
    static void CopyOver(const std::string& source, const std::string& target, const std::string& game);
    // Restores every target, last first; false when any could not be restored (each is logged).
    static bool PutBack(std::span<const DoneEntry> done, const std::string& game);

    // The files older versions shipped that this one does not, still installed unchanged, and not
    // `written` by this round.
    static std::vector<OldFile> OldFiles(const CatalogMod& mod, const std::string& patch, const PathSet& written);
    // Deletes them, logging each; a failure is logged and passed over.
    static void RemoveOldFiles(const CatalogMod& mod, const std::string& game, std::span<const OldFile> old);

    // A new private folder named RoundPrefix and random characters under the system's temporary
    // folder, or under Patch/Quillwork/Temp where there is none. The install job keeps its downloads
    // in one too.
    static std::string NewRoundFolder(const std::string& patch);
    // Deletes the folder and all in it; failures are passed over.
    static void DeleteTree(const std::string& folder) noexcept;

private:
    // `path` relative to the game folder with the platform's separator, for log lines.
    static std::string Shown(const std::string& game, const std::string& path);
};

}  // namespace qw
