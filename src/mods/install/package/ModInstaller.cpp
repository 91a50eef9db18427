/*
 * Takes one install round from downloaded packages to files in Patch in two phases. Install first
 * downloads and checks each package and writes its files to a fresh round folder, or keeps them in
 * memory when the mod is to be staged. Then MoveIntoPlace copies the round's files over their
 * targets and runs the commit of the staged lines as its last step, so a failure anywhere up to
 * there can be undone from the backups in the round folder. Clearing out files of older versions
 * comes after the commit and does not fail the round when a file resists.
 */
#include "mods/install/package/ModInstaller.h"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "mods/install/package/InvalidPackageException.h"
#include "mods/install/package/StagedMod.h"
#include "mods/install/package/WaitingUpdate.h"
#include "mods/install/package/ZipArchive.h"
#include "mods/local/FolderGuard.h"
#include "mods/local/ModHash.h"
#include "runtime/Files.h"
#include "runtime/Log.h"

namespace qw {

namespace {

constexpr std::string_view Framework = "site:quillwork";
constexpr std::string_view Library = ".dll";
constexpr std::string_view TempFolder = "Temp";

[[noreturn]] void Mismatch(const std::string& message) {
    throw InvalidPackageException(InvalidPackageException::Reason::Mismatch, message);
}

// The ZIP reader's refusal in the player's words, naming the mod; its own words go to the log.
[[noreturn]] void Unreadable(const CatalogMod& mod, const InvalidPackageException& failure) {
    using Reason = InvalidPackageException::Reason;
    // The reader's own message is logged before the switch because the exceptions thrown below
    // carry only the player's sentence. FilesOfZip rethrows Mismatch itself, so that case does not
    // arrive here from it.
    Log::Write("the package of " + mod.name + " cannot be unpacked: " + failure.what());
    switch (failure.Why()) {
        case Reason::Unsupported:
            throw InvalidPackageException(failure.Why(), "The package of " + mod.name +
                                                             " uses a kind of compression the installer cannot read.");
        case Reason::TooLarge:
            throw InvalidPackageException(failure.Why(),
                                          "The package of " + mod.name + " unpacks to more than the installer takes.");
        case Reason::Damaged:
        case Reason::Mismatch:
            break;
    }
    throw InvalidPackageException(Reason::Damaged, "The package of " + mod.name + " is damaged.");
}

// Only `text` is lowered, and only A to Z, so `ending` must be given in lower case: "Mod.DLL" ends
// with ".dll", but nothing with a letter ends with ".DLL".
bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    text.remove_prefix(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ending[i]) {
            return false;
        }
    }
    return true;
}

// The folder holding `path`, or empty for a path without one.
std::string ParentOf(const std::string& path) {
    // The first loop drops the name, the second the separators before it, so "/a//b" gives "/a".
    // Stopping at one character keeps the root: "/b" gives "/". A bare "b" gives the empty string,
    // which ends the walk in MoveIntoPlace.
    std::size_t cut = path.size();
    while (cut > 0 && !Files::IsSeparator(path[cut - 1])) {
        --cut;
    }
    while (cut > 1 && Files::IsSeparator(path[cut - 1])) {
        --cut;
    }
    return cut == 0 ? std::string() : path.substr(0, cut);
}

std::string FileNameOf(const std::string& path) {
    std::size_t cut = path.size();
    while (cut > 0 && !Files::IsSeparator(path[cut - 1])) {
        --cut;
    }
    return path.substr(cut);
}

// Rethrows the exception being handled to learn its type, so it may be called only inside a catch
// block; elsewhere the bare throw would end the process.
std::string MessageOfCurrent() {
    try {
        throw;
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "a failure of an unknown kind";
    }
}

void RemoveTree(const std::string& folder) {
    for (const Files::Entry& entry : Files::List(folder)) {
        const std::string path = Files::Join(folder, entry.name);
        // A link to a folder is deleted as an entry and not entered, so the contents it points to
        // are not deleted along with the tree. Children go before the folder itself.
        if (entry.kind == Files::Kind::Folder && !entry.link) {
            RemoveTree(path);
        } else {
            Files::Delete(path);
        }
    }
    Files::DeleteFolder(folder);
}

}  // namespace

std::vector<std::string> ModInstaller::Install(std::span<const RoundMod> mods, const Download& download,
                                               std::string_view game_folder, const PathSet& waiting) {
    const std::string game = Files::FullPath(game_folder);
    const std::string patch = PatchFolder::PathOf(game);
    const std::string round = NewRoundFolder(patch);
    // MoveIntoPlace sets this when a put-back failed. It is passed by reference because that call
    // then ends in an exception and can return nothing.
    bool originals_kept = false;
    try {
        std::vector<MoveEntry> moves;
        std::vector<StagedMod> staged;
        std::vector<const CatalogMod*> staged_mods;
        // Every target of the round, moved or staged, so no mod's old files take another's new one.
        PathSet targets;
        // This loop finishes for the whole round before Patch is changed. If the third package
        // fails its check, the files of the first two exist only in the round folder or in memory,
        // and the catch below drops them.
        for (const RoundMod& entry : mods) {
            const CatalogMod& mod = entry.mod;
            std::string bytes = download(mod);
            std::vector<PackageFile> files;
            if (mod.archive) {
                files = FilesOfZip(mod, bytes, patch);
            } else {
                files.push_back(FileOfLink(mod, std::move(bytes), patch));
            }
            if (waiting.contains(entry.folder)) {
                // The targets are recorded before `files` is moved into `staged`; afterwards the
                // vector would have none to give.
                for (const PackageFile& file : files) {
                    targets.insert(file.target);
                }
                staged.push_back({mod.name, mod.version, std::move(files), {}});
                // Kept in step with `staged`: the same index names the same mod in both. The
                // pointers lead into `mods`, which outlives the round.
                staged_mods.push_back(&mod);
                continue;
            }
            for (const PackageFile& file : files) {
                // Sources are numbered across the whole round, not per mod: after a mod with two
                // files, the next mod's first file is "2". Equal file names in different mods
                // therefore cannot collide, nor can a source collide with a "backup-<n>".
                const std::string source = Files::Join(round, std::to_string(moves.size()));
                // The round's folder is new and this user's own: its files need no flush, as a crash
                // leaves them to nothing that reads them.
                Files::Rewrite(source, file.bytes);
                targets.insert(file.target);
                moves.push_back({source, file.target});
            }
        }
        // Needs `targets` complete, hence a loop of its own. If mod A no longer ships x and mod B,
        // later in the round, now does, x must not be listed for removal under A. It also has to
        // precede Stage, which turns `removes` into lines.
        for (std::size_t i = 0; i < staged.size(); ++i) {
            for (OldFile& old : OldFiles(*staged_mods[i], patch, targets)) {
                staged[i].removes.push_back(std::move(old.path));
            }
        }

        // The waiting folder stays locked from the first staged file through the commit and any
        // put-back; a round that stages nothing leaves it to others.
        std::unique_lock<std::mutex> hold(WaitingUpdate::Lock(), std::defer_lock);
        std::vector<std::string> lines;
        if (!staged.empty()) {
            hold.lock();
            lines = WaitingUpdate::Stage(game, staged);
        }
        // The commit runs inside MoveIntoPlace so that its failure also puts the moved files back.
        // With nothing staged, `lines` is empty and Commit returns at once.
        MoveIntoPlace(moves, round, game, [&] { WaitingUpdate::Commit(game, lines); }, originals_kept);
        if (hold.owns_lock()) {
            hold.unlock();
        }

        // Only mods moved now are cleared here; the old files of staged mods went into the list as
        // removals, since the running game still has those mods loaded.
        for (const RoundMod& entry : mods) {
            if (!waiting.contains(entry.folder)) {
                RemoveOldFiles(entry.mod, game, OldFiles(entry.mod, patch, targets));
            }
        }
        std::vector<std::string> written;
        written.reserve(moves.size());
        for (const MoveEntry& move : moves) {
            written.push_back(Shown(game, move.target));
        }
        for (const StagedMod& mod : staged) {
            for (const PackageFile& file : mod.files) {
                written.push_back(Shown(game, file.target));
            }
        }
        DeleteTree(round);
        return written;
    } catch (...) {
        // After a failed put-back the round folder holds the only copies of some earlier files, so
        // it must outlive the failure.
        if (!originals_kept) {
            DeleteTree(round);
        }
        throw;
    }
}

std::string ModInstaller::PathInsidePatch(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    // One leading folder is cut, once: "patch\a\b" becomes "a/b", while "Patch/Patch/b" becomes
    // "Patch/b". The entry "Patch/" itself becomes the empty string, which FilesOfZip skips as a
    // folder.
    if (path.size() >= ZipPatch.size() && EndsWithIgnoringCase(path.substr(0, ZipPatch.size()), "patch/")) {
        path.erase(0, ZipPatch.size());
    }
    return path;
}

std::vector<PackageFile> ModInstaller::FilesOfZip(const CatalogMod& mod, std::string_view zip,
                                                  const std::string& patch) {
    try {
        ZipArchive archive(zip);
        const std::vector<ZipArchive::Entry>& entries = archive.Entries();
        std::map<std::string, std::size_t> keys;
        std::vector<const std::string*> order;
        order.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Entries are keyed by their path after the cut, so "a/b" and "Patch/a/b" count as the
            // same file and are refused as a duplicate. Repeated folder entries are harmless and
            // passed over.
            auto [at, fresh] = keys.emplace(PathInsidePatch(entries[i].name), i);
            const std::string& key = at->first;
            if (!fresh) {
                if (!key.empty() && key.back() != '/') {
                    Mismatch(mod.name + " holds " + key + " twice.");
                }
                continue;
            }
            // Pointers to map keys stay valid as the map grows, so `order` can keep the archive's
            // order for the log without copying the names.
            order.push_back(&key);
        }
        std::vector<PackageFile> files;
        files.reserve(mod.files->size());
        // The catalog's list drives the unpacking: an entry it does not name is not read, merely
        // logged below, and a named file that is absent fails the package.
        for (const auto& [path, hash] : *mod.files) {
            const auto at = keys.find(path);
            if (at == keys.end()) {
                Mismatch(mod.name + " lacks " + path + ".");
            }
            std::string bytes = archive.Read(at->second);
            if (!Checked(mod, path, bytes, hash)) {
                Mismatch(path + " of " + mod.name + " differs from the version the website keeps.");
            }
            std::string target = Inside(patch, path, mod);
            files.push_back({std::move(bytes), std::move(target)});
        }
        for (const std::string* key : order) {
            if (!key->empty() && key->back() != '/' && !mod.files->contains(*key)) {
                Log::Write("left out " + *key + " of " + mod.name +
                           ", which is none of the files the catalog names for Patch");
            }
        }
        return files;
    } catch (const InvalidPackageException& failure) {
        // A mismatch already carries a message for the player. The other reasons come from the ZIP
        // reader and are reworded.
        if (failure.Why() == InvalidPackageException::Reason::Mismatch) {
            throw;
        }
        Unreadable(mod, failure);
    }
}

PackageFile ModInstaller::FileOfLink(const CatalogMod& mod, std::string bytes, const std::string& patch) {
    if (mod.files->size() != 1) {
        Mismatch(mod.name + " names no single script.");
    }
    const auto& [path, hash] = *mod.files->begin();
    std::string target = Inside(patch, PathInsidePatch(path), mod);
    // Tested on the resolved target, since that is the name the file will have on disk.
    if (!PatchFolder::IsScript(FileNameOf(target))) {
        Mismatch(mod.name + " would not be installed as a script.");
    }
    if (!Checked(mod, path, bytes, hash)) {
        Mismatch(mod.name + " differs from the version the website checked. It may just have been updated: try "
                            "again in a minute.");
    }
    return {std::move(bytes), std::move(target)};
}

bool ModInstaller::Checked(const CatalogMod& mod, std::string_view path, std::string_view bytes,
                           std::string_view hash) {
    const std::string what = std::string(path) + " of " + mod.name + " " + mod.version;
    // A verdict is returned instead of thrown because the two callers word the refusal
    // differently.
    if (ModHash::Matches(ModHash::Hashes(path, bytes), hash)) {
        Log::Write(what + " matches the catalog, " + std::to_string(bytes.size()) + " bytes");
        return true;
    }
    Log::Write(what + " differs from the catalog: hash " + Log::Short(ModHash::Of(path, bytes)) +
               ", the catalog says " + Log::Short(hash));
    return false;
}

std::string ModInstaller::Inside(const std::string& patch, std::string_view path, const CatalogMod& mod) {
    // Both tests must pass: the rules for the path as written, and the guard on the full path it
    // resolves to. Failing either one ends in the same refusal.
    if (!PatchFolder::RefusalOf(path, IsFramework(mod))) {
        if (std::optional<std::string> full = FolderGuard::Inside(patch, PatchFolder::Resolve(patch, path))) {
            return *full;
        }
    }
    Mismatch(mod.name + " would write " + std::string(path) + ", which no mod may write in the Patch folder.");
}

bool ModInstaller::IsFramework(const CatalogMod& mod) {
    return mod.key == Framework;
}

void ModInstaller::MoveIntoPlace(std::span<const MoveEntry> moves, const std::string& round, const std::string& game,
                                 const std::function<void()>& commit, bool& originals_kept) {
    std::vector<DoneEntry> done;
    done.reserve(moves.size());
    try {
        for (const MoveEntry& move : moves) {
            DoneEntry entry{move.target, std::nullopt, {}};
            if (!Files::IsMissing(move.target)) {
                std::string backup = Files::Join(round, "backup-" + std::to_string(done.size()));
                // The backup is complete before the entry joins `done`. If this copy fails, the
                // target is still untouched and PutBack does not try to restore it from a partial
                // backup.
                Files::CopyFlushed(move.target, backup);
                entry.backup = std::move(backup);
            }
            // The folders about to be made, so a put-back can take them away again.
            for (std::string folder = ParentOf(move.target); !folder.empty() && Files::IsMissing(folder);
                 folder = ParentOf(folder)) {
                entry.created.push_back(folder);
            }
            // Recorded before the folders are made and the target is written, so a failure halfway
            // through either step is undone too.
            done.push_back(std::move(entry));
            // For Patch/a/b/c with "a" missing, `created` is Patch/a/b, then Patch/a. Making the
            // first, deepest one makes the others.
            if (!done.back().created.empty()) {
                Files::CreateFolders(done.back().created.front());
            }
            CopyOver(move.source, move.target, game);
            Log::Write("wrote " + Shown(game, move.target) +
                       (done.back().backup ? ", replacing the file there" : ", a new file"));
        }
        commit();
    } catch (...) {
        if (!PutBack(done, game)) {
            originals_kept = true;
            Log::Write("the files that could not be put back keep their earlier bytes in " + round +
                       " (backup-<n> for the n-th file written)");
        }
        throw;
    }
}

void ModInstaller::CopyOver(const std::string& source, const std::string& target, const std::string& game) {
    const std::string fresh = target + std::string(NewSuffix);
    try {
        // The source is read, not moved, so a backup survives being put back and is still there if
        // a later step fails.
        Files::WriteFlushed(fresh, Files::ReadAll(source));
        try {
            Files::MoveOver(fresh, target);
        } catch (const std::system_error& failure) {
            // A library the game has loaded may refuse to be replaced, but not to be renamed.
            if (!EndsWithIgnoringCase(target, Library) || Files::IsMissing(target)) {
                throw;
            }
            const std::string old = target + std::string(OldDllSuffix);
            Log::Write("could not overwrite " + Shown(game, target) + ", which is likely loaded, so it is renamed to " +
                       FileNameOf(old) + ": " + failure.what());
            // If the second move fails, the target's name is vacant, and PutBack fills it again
            // from the backup MoveIntoPlace took.
            Files::MoveOver(target, old);
            Files::MoveOver(fresh, target);
        }
    } catch (...) {
        Files::TryDelete(fresh);
        throw;
    }
}

bool ModInstaller::PutBack(std::span<const DoneEntry> done, const std::string& game) {
    bool all = true;
    // Newest first matters twice. A target written by two moves ends with the bytes from before
    // the first, and folders made inside earlier new folders are gone before those are tried.
    for (auto entry = done.rbegin(); entry != done.rend(); ++entry) {
        try {
            if (entry->backup) {
                CopyOver(*entry->backup, entry->target, game);
                Log::Write("put the earlier " + Shown(game, entry->target) + " back");
            } else if (!Files::IsMissing(entry->target)) {
                Files::Delete(entry->target);
                Log::Write("deleted the new " + Shown(game, entry->target) + " again");
            }
        } catch (...) {
            Log::Write("could not put " + Shown(game, entry->target) + " back: " + MessageOfCurrent());
            all = false;
            // The new file may still be in place, so its folders are left alone; the remaining
            // entries are still restored.
            continue;
        }
        // Folders made for the target go again while empty; one still in use stops the rest.
        for (const std::string& folder : entry->created) {
            try {
                Files::DeleteFolder(folder);
            } catch (...) {
                break;
            }
        }
    }
    return all;
}

std::vector<ModInstaller::OldFile> ModInstaller::OldFiles(const CatalogMod& mod, const std::string& patch,
                                                          const PathSet& written) {
    std::vector<OldFile> result;
    PathSet taken;
    const bool framework = IsFramework(mod);
    for (const ModVersion& version : *mod.versions) {
        for (const auto& [path, hash] : *version.files) {
            if (mod.files->contains(path) || PatchFolder::RefusalOf(path, framework)) {
                continue;
            }
            std::string full;
            try {
                std::optional<std::string> inside = FolderGuard::Inside(patch, PatchFolder::Resolve(patch, path));
                if (!inside || written.contains(*inside) || taken.contains(*inside) || Files::IsMissing(*inside)) {
                    continue;
                }
                full = std::move(*inside);
                // The hash shows that the file is still as that version shipped it; a file the
                // player edited matches none and stays.
                if (!ModHash::Matches(ModHash::OfFile(full, full), hash)) {
                    continue;
                }
            } catch (...) {
                Log::Write("could not read " + (full.empty() ? path : full) + " of an older " + mod.name + ": " +
                           MessageOfCurrent());
                continue;
            }
            // Marked only after a match, so each version gets its try. With 1.0 and 1.1 shipping
            // different bytes and 1.1's on disk, 1.0 is passed over and 1.1 is recorded; a further
            // version with the same bytes adds no second entry.
            taken.insert(full);
            result.push_back({std::move(full), version.version});
        }
    }
    return result;
}

void ModInstaller::RemoveOldFiles(const CatalogMod& mod, const std::string& game, std::span<const OldFile> old) {
    for (const OldFile& file : old) {
        // The new files are already committed here, so a file that cannot be deleted is left
        // behind and does not undo the install.
        try {
            Files::Delete(file.path);
            Log::Write("removed " + Shown(game, file.path) + ", which " + mod.name + " " + file.version +
                       " shipped and " + mod.version + " no longer does");
        } catch (...) {
            Log::Write("could not remove " + Shown(game, file.path) + " of an older " + mod.name + ": " +
                       MessageOfCurrent());
        }
    }
}

std::string ModInstaller::Shown(const std::string& game, const std::string& path) {
    std::string relative = WaitingUpdate::Relative(game, path);
    for (char& c : relative) {
        if (c == '/') {
            c = Files::Separator();
        }
    }
    return relative;
}

std::string ModInstaller::NewRoundFolder(const std::string& patch) {
    std::optional<std::string> parent = Files::TemporaryFolder();
    if (!parent) {
        parent = Files::Join(Files::Join(patch, PatchFolder::FrameworkFolder), TempFolder);
        Files::CreateFolders(*parent);
    }
    return Files::CreateUniqueFolder(*parent, RoundPrefix);
}

void ModInstaller::DeleteTree(const std::string& folder) noexcept {
    // A second go takes what a passing lock (a virus scanner, an indexer) kept the first from deleting.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Install calls this while handling a failure, and that failure must reach its caller, so
        // nothing thrown here may escape.
        try {
            if (Files::IsMissing(folder)) {
                return;
            }
            RemoveTree(folder);
            return;
        } catch (...) {
        }
    }
}

}  // namespace qw
