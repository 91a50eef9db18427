#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mods/local/FileHashes.h"
#include "mods/local/PatchFolder.h"
#include "mods/records/BrowsedMod.h"
#include "mods/records/ModState.h"
#include "mods/records/RecordLists.h"

namespace qw {

// Decides from the bytes on disk which website mods lie in the game's Patch folder and in which
// version, and removes them again file by file. Detect and Remove run on the script thread,
// DeleteOldDlls on the fetch worker; the hash memo is shared behind its own lock.
class ModScan {
public:
    // One entry of the hash memo: a file's size and last write time when it was hashed, and its hashes.
    struct KeptHashes {
        std::int64_t length = 0;
        // Nanoseconds since 1970-01-01 UTC.
        std::int64_t written = 0;
        FileHashes hashes;
        bool operator==(const KeptHashes&) const = default;
    };

    // What a look-up of one path found: whether a file is there, and its hashes when it could be read.
    struct Lookup {
        bool present = false;
        std::optional<FileHashes> hashes;
        bool operator==(const Lookup&) const = default;
    };

    // The files removed (or moved aside) and those that could not be, as the file lists spell them.
    struct Removal {
        std::vector<std::string> removed;
        std::vector<std::string> failed;
    };

    using Exists = std::function<bool(const std::string& path)>;
    using Matches = std::function<bool(const std::string& path, const std::string& hash)>;

    // The process's hash memo: full path on disk (exactly as resolved) to what it held when hashed.
    class Memo {
    public:
        static std::optional<KeptHashes> Find(const std::string& full);
        static void Keep(const std::string& full, const KeptHashes& kept);
        static void Forget(const std::string& full);
        static std::size_t Count();
    };

    // The state of each mod of `mods`, by its id (a later mod of the same id replaces an earlier one).
    static std::map<std::string, ModState> Detect(const RecordList<BrowsedMod>& mods, std::string_view game_folder);
    // The same, over the listings PatchFolder::ModNames has just made of the same game folder (it
    // takes them over); none, or listings of another game folder, lists afresh. Over such listings
    // the last answer stands while the list is the same object, the listings are equal and every
    // file call the last scan made answers as it did (the hash memo unchanged from outside too).
    static std::map<std::string, ModState> Detect(const RecordList<BrowsedMod>& mods, std::string_view game_folder,
                                                  PatchFolder::Listings* listings);
    // The same answer, shared rather than copied: while the last answer stands, the same object is
    // handed out again, so a caller may compare answers by identity before comparing them by value.
    static std::shared_ptr<const std::map<std::string, ModState>> DetectShared(const RecordList<BrowsedMod>& mods,
                                                                              std::string_view game_folder,
                                                                              PatchFolder::Listings* listings);
    // The decision for one mod, given whether a relative path is there and whether it holds a hash.
    static ModState StateOf(const BrowsedMod& mod, const Exists& exists, const Matches& matches);
    // The (path, hash) entries of the mod's versions, version by version, that are own to their version:
    // every loader row the path forms alone is the version's name.
    static std::vector<std::pair<std::string, std::string>> OwnFilesOf(const BrowsedMod& mod);

    // Deletes the `*.dll.old` files below the Patch folder that installs left beside loaded libraries.
    static void DeleteOldDlls(std::string_view game_folder);
    // Deletes the files of an installed website mod that match a version the website lists.
    static Removal Remove(const BrowsedMod& mod, const ModState& state, std::string_view game_folder);
    // Deletes the file `full` below the Patch folder `patch`; a `.dll` that cannot be deleted (loaded)
    // is moved to `.dll.old`. Failures are std::system_error.
    static void Delete(const std::string& full, const std::string& patch);
    // Deletes `folder` and then its parents while they are empty and below `patch`.
    static void DeleteEmptyFolders(const std::string& folder, const std::string& patch);

    // The look-up of the relative path `path` below the Patch folder `patch`, through the memo.
    static Lookup HashesOf(const std::string& patch, std::string_view path);

private:
    // The look-ups of one Detect call, with the folder listings they need.
    class ScanTable;
    // A look-up as the memo holds it, shared rather than copied: no hashes when the file could not
    // be read.
    struct Found {
        bool present = false;
        std::shared_ptr<const KeptHashes> kept;
    };
    // The look-up of the file at `full` (resolved inside Patch); `path` is its relative path.
    static Found LookUp(const std::string& full, std::string_view path);
    // The same, for a file whose size and last write time one look at it has just told.
    static Found LookUpKnown(const std::string& full, std::string_view path, std::int64_t length,
                             std::int64_t written);
    // The states of `mods` through the look-ups of `table`, into `states`.
    static void Scan(const std::vector<BrowsedMod>& mods, ScanTable& table, std::map<std::string, ModState>& states);
};

}  // namespace qw
