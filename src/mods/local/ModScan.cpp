#include "mods/local/ModScan.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "mods/local/FolderGuard.h"
#include "mods/local/ModHash.h"
#include "mods/local/PatchFolder.h"
#include "mods/records/ModStatus.h"
#include "mods/records/VersionOrder.h"
#include "runtime/FailureText.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// The website entry of this library itself, which may remove the library's own files.
constexpr std::string_view kOwnEntry = "site:quillwork";

struct MemoTable {
    std::mutex gate;
    std::unordered_map<std::string, std::shared_ptr<const ModScan::KeptHashes>> kept;
};

MemoTable& TheMemo() {
    static MemoTable& memo = *new MemoTable;
    return memo;
}

std::shared_ptr<const ModScan::KeptHashes> KeptOf(const std::string& full) {
    MemoTable& memo = TheMemo();
    std::lock_guard<std::mutex> lock(memo.gate);
    auto found = memo.kept.find(full);
    return found == memo.kept.end() ? nullptr : found->second;
}

void KeepShared(const std::string& full, std::shared_ptr<const ModScan::KeptHashes> kept) {
    MemoTable& memo = TheMemo();
    std::lock_guard<std::mutex> lock(memo.gate);
    memo.kept.insert_or_assign(full, std::move(kept));
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && PatchFolder::Same(text.substr(text.size() - ending.size()), ending);
}

// `full` relative to the Patch folder, with the platform's separators.
std::string RelativeOf(const std::string& full, const std::string& patch) {
    std::string prefix = patch;
    if (!prefix.empty() && !Files::IsSeparator(prefix.back())) {
        prefix += Files::Separator();
    }
    if (PatchFolder::BeginsWithIgnoringCase(full, prefix)) {
        return full.substr(prefix.size());
    }
    return full;
}

// The folder that holds `full`.
std::string ParentOf(const std::string& full) {
    std::size_t cut = full.size();
    while (cut > 0 && !Files::IsSeparator(full[cut - 1])) {
        --cut;
    }
    while (cut > 1 && Files::IsSeparator(full[cut - 1])) {
        --cut;
    }
    return full.substr(0, cut);
}

// A text that two names equal ignoring case share.
std::string FoldedKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        TextHelpers::AppendUtf8(key, TextHelpers::FoldCase(TextHelpers::NextCodePoint(name, at)));
    }
    return key;
}

// The hashes listed for one path, the path spelled as it first appeared.
struct PathGroup {
    std::string path;
    std::vector<std::string> hashes;
};

// Entries grouped by path ignoring case, groups in order of first appearance.
class PathGroups {
public:
    void Add(const std::string& path, const std::string& hash) {
        auto [at, added] = index_.try_emplace(path, groups_.size());
        if (added) {
            groups_.push_back(PathGroup{path, {}});
        }
        groups_[at->second].hashes.push_back(hash);
    }
    const std::vector<PathGroup>& Groups() const { return groups_; }

private:
    std::map<std::string, std::size_t, PatchFolder::NameLess> index_;
    std::vector<PathGroup> groups_;
};

}  // namespace

std::optional<ModScan::KeptHashes> ModScan::Memo::Find(const std::string& full) {
    std::shared_ptr<const KeptHashes> kept = KeptOf(full);
    return kept ? std::optional<KeptHashes>(*kept) : std::nullopt;
}

void ModScan::Memo::Keep(const std::string& full, const KeptHashes& kept) {
    KeepShared(full, std::make_shared<const KeptHashes>(kept));
}

void ModScan::Memo::Forget(const std::string& full) {
    MemoTable& memo = TheMemo();
    std::lock_guard<std::mutex> lock(memo.gate);
    memo.kept.erase(full);
}

std::size_t ModScan::Memo::Count() {
    MemoTable& memo = TheMemo();
    std::lock_guard<std::mutex> lock(memo.gate);
    return memo.kept.size();
}

ModScan::Found ModScan::LookUp(const std::string& full, std::string_view path) {
    try {
        const std::optional<Files::Status> status = Files::StatusOf(full);
        if (!status) {
            Memo::Forget(full);
            return Found{};
        }
        const auto length = static_cast<std::int64_t>(status->length);
        std::shared_ptr<const KeptHashes> kept = KeptOf(full);
        if (kept && kept->length == length && kept->written == status->written) {
            return Found{true, std::move(kept)};
        }
        kept = std::make_shared<const KeptHashes>(KeptHashes{length, status->written, ModHash::OfFile(full, path)});
        KeepShared(full, kept);
        return Found{true, std::move(kept)};
    } catch (const std::system_error& failure) {
        Log::Write("could not read " + std::string(path) + " in Patch: " + failure.what());
        return Found{true, nullptr};
    }
}

ModScan::Lookup ModScan::HashesOf(const std::string& patch, std::string_view path) {
    const std::optional<std::string> full = FolderGuard::Inside(patch, PatchFolder::Resolve(patch, path));
    if (!full) {
        return Lookup{};
    }
    const Found found = LookUp(*full, path);
    return Lookup{found.present, found.kept ? std::optional<FileHashes>(found.kept->hashes) : std::nullopt};
}

// Resolves the paths of one scan over folder listings it keeps for the scan, so each folder is listed
// once however many paths pass through it, and a path whose part is not in its folder is absent
// without a look at the disk. Each path is looked up once, and a file that two spellings of a path
// reach once: it is read and logged at most once per scan.
class ModScan::ScanTable {
public:
    explicit ScanTable(std::string patch) : patch_(std::move(patch)) {}

    const Found& Find(const std::string& path) {
        auto found = by_path_.find(path);
        if (found != by_path_.end()) {
            return found->second;
        }
        return by_path_.emplace(path, Resolved(path)).first->second;
    }

private:
    struct Listing {
        bool listed = false;
        // In the system's order, and their positions sorted by name.
        std::vector<Files::Entry> entries;
        std::vector<std::size_t> sorted;
        // Folded name to the first entry of that name, made at the first name not there exactly.
        std::unordered_map<std::string, std::size_t> folded;
        bool folded_made = false;

        const Files::Entry* Exact(std::string_view name) const {
            auto at = std::lower_bound(sorted.begin(), sorted.end(), name,
                                       [&](std::size_t i, std::string_view key) { return entries[i].name < key; });
            return at != sorted.end() && entries[*at].name == name ? &entries[*at] : nullptr;
        }

        const Files::Entry* IgnoringCase(std::string_view name) {
            if (!folded_made) {
                folded_made = true;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    folded.try_emplace(FoldedKey(entries[i].name), i);
                }
            }
            auto found = folded.find(FoldedKey(name));
            return found == folded.end() ? nullptr : &entries[found->second];
        }
    };

    Listing& ListingOf(const std::string& folder) {
        auto found = listings_.find(folder);
        if (found != listings_.end()) {
            return found->second;
        }
        Listing listing;
        try {
            listing.entries = Files::List(folder);
            listing.sorted.resize(listing.entries.size());
            for (std::size_t i = 0; i < listing.sorted.size(); ++i) {
                listing.sorted[i] = i;
            }
            std::sort(listing.sorted.begin(), listing.sorted.end(),
                      [&](std::size_t x, std::size_t y) { return listing.entries[x].name < listing.entries[y].name; });
            listing.listed = true;
        } catch (const std::system_error&) {
            // Not a folder, or one that cannot be read: each name stands as written, as it does for
            // PatchFolder::SpelledIn.
        }
        return listings_.emplace(folder, std::move(listing)).first->second;
    }

    Found Resolved(const std::string& path) {
        std::string current = patch_;
        current.reserve(patch_.size() + path.size() + 8);
        bool plain = true;  // no part is "." or "..", and each is an entry of a listing and no link
        bool any = false;
        std::size_t start = 0;
        while (start < path.size()) {
            std::size_t stop = path.find_first_of("/\\", start);
            if (stop == std::string::npos) {
                stop = path.size();
            }
            const std::string_view part(path.data() + start, stop - start);
            const std::size_t next = stop + 1;
            if (part.empty()) {
                start = next;
                continue;
            }
            any = true;
            if (part == "." || part == "..") {
                plain = false;
            }
            Listing& listing = ListingOf(current);
            std::string_view spelled = part;
            if (listing.listed) {
                const Files::Entry* entry = listing.Exact(part);
                if (entry == nullptr) {
                    entry = listing.IgnoringCase(part);
                }
                if (entry == nullptr) {
                    // Nothing of that name is there, so neither is the file.
                    if (plain) {
                        Forget(current, std::string_view(path).substr(start));
                    }
                    return Found{};
                }
                spelled = entry->name;
                plain = plain && !entry->link;
            } else {
                plain = false;  // what it holds, links among it, is unknown
            }
            if (current.empty() || !Files::IsSeparator(current.back())) {
                current += Files::Separator();
            }
            current += spelled;
            start = next;
        }
        if (!any) {
            return Found{};
        }
        std::optional<std::string> full;
        if (plain && patch_is_full_) {
            // Made of entries that are no links below the Patch folder: where the text says.
            full = std::move(current);
        } else {
            full = FolderGuard::Inside(patch_, current);
        }
        if (!full) {
            return Found{};
        }
        auto found = by_full_.find(*full);
        if (found != by_full_.end()) {
            return found->second;
        }
        Found looked = LookUp(*full, path);
        by_full_.emplace(std::move(*full), looked);
        return looked;
    }

    // Drops the memo's entry of a path found absent from its folder's listing.
    static void Forget(std::string folder, std::string_view rest) {
        for (std::size_t start = 0; start < rest.size();) {
            std::size_t stop = rest.find_first_of("/\\", start);
            if (stop == std::string_view::npos) {
                stop = rest.size();
            }
            if (stop > start) {
                folder = Files::Join(folder, rest.substr(start, stop - start));
            }
            start = stop + 1;
        }
        Memo::Forget(folder);
    }

    std::string patch_;
    // The Patch folder is a full path without a trailing separator, as PathOf gives it, so a path
    // joined below it is full as well.
    bool patch_is_full_ = !patch_.empty() && !Files::IsSeparator(patch_.back()) && Files::FullPath(patch_) == patch_;
    std::unordered_map<std::string, Found> by_path_;
    std::unordered_map<std::string, Found> by_full_;
    std::unordered_map<std::string, Listing> listings_;
};

std::map<std::string, ModState> ModScan::Detect(const RecordList<BrowsedMod>& mods, std::string_view game_folder) {
    std::map<std::string, ModState> states;
    if (mods == nullptr) {
        return states;
    }
    ScanTable table(PatchFolder::PathOf(game_folder));
    const Exists exists = [&](const std::string& path) { return table.Find(path).present; };
    const Matches matches = [&](const std::string& path, const std::string& hash) {
        const Found& found = table.Find(path);
        return found.kept && ModHash::Matches(found.kept->hashes, hash);
    };
    for (const BrowsedMod& mod : *mods) {
        states.insert_or_assign(mod.id, StateOf(mod, exists, matches));
    }
    return states;
}

std::vector<std::pair<std::string, std::string>> ModScan::OwnFilesOf(const BrowsedMod& mod) {
    std::vector<std::pair<std::string, std::string>> own;
    for (const ModVersion& version : *mod.known) {
        for (const auto& [path, hash] : *version.files) {
            const std::optional<std::string_view> row = PatchFolder::RowOf(path);
            if (!row || PatchFolder::Same(*row, version.name)) {
                own.emplace_back(path, hash);
            }
        }
    }
    return own;
}

ModState ModScan::StateOf(const BrowsedMod& mod, const Exists& exists, const Matches& matches) {
    auto whole = [&](const ModVersion& version) {
        return !version.files->empty() &&
               std::all_of(version.files->begin(), version.files->end(),
                           [&](const auto& entry) { return matches(entry.first, entry.second); });
    };
    const ModVersion* installed = nullptr;
    for (const ModVersion& version : *mod.known) {
        if (whole(version)) {
            installed = &version;
            break;
        }
    }
    if (installed == nullptr) {
        // Most listed mods are not installed: when none of their own files lies in Patch they are
        // available, which needs no copy of the file list and no grouping.
        bool any = false;
        for (const ModVersion& version : *mod.known) {
            for (const auto& [path, hash] : *version.files) {
                const std::optional<std::string_view> row = PatchFolder::RowOf(path);
                if ((!row || PatchFolder::Same(*row, version.name)) && exists(path)) {
                    any = true;
                    break;
                }
            }
            if (any) {
                break;
            }
        }
        if (!any) {
            return ModState{std::string(ModStatus::Available), std::nullopt, false};
        }
    }
    const std::vector<std::pair<std::string, std::string>> own_files = OwnFilesOf(mod);
    if (installed != nullptr) {
        // Whether a path is one of the installed version's, ignoring case; most are spelled alike.
        std::set<std::string_view, PatchFolder::NameLess> its_paths;
        auto its = [&](const std::string& path) {
            if (installed->files->count(path) != 0) {
                return true;
            }
            if (its_paths.empty()) {
                for (const auto& entry : *installed->files) {
                    its_paths.insert(entry.first);
                }
            }
            return its_paths.count(path) != 0;
        };
        for (const auto& [path, hash] : own_files) {
            if (!its(path) && matches(path, hash)) {
                return ModState{std::string(ModStatus::Update), *installed, true};
            }
        }
        const bool newer = VersionOrder::Compare(mod.install.version, installed->version) > 0;
        return ModState{std::string(newer ? ModStatus::Update : ModStatus::Current), *installed, false};
    }

    PathGroups groups;
    for (const auto& [path, hash] : own_files) {
        groups.Add(path, hash);
    }
    bool kept = false;
    bool script = false;
    for (const PathGroup& group : groups.Groups()) {
        if (!exists(group.path)) {
            continue;
        }
        kept = true;
        const bool any = std::any_of(group.hashes.begin(), group.hashes.end(),
                                     [&](const std::string& hash) { return matches(group.path, hash); });
        if (!any) {
            return ModState{std::string(ModStatus::Changed), std::nullopt, false};
        }
        script = script || EndsWithIgnoringCase(group.path, PatchFolder::Script);
    }
    if (script) {
        const ModVersion* best = nullptr;
        std::size_t best_count = 0;
        for (const ModVersion& version : *mod.known) {
            const auto count = static_cast<std::size_t>(
                std::count_if(version.files->begin(), version.files->end(),
                              [&](const auto& entry) { return matches(entry.first, entry.second); }));
            if (best == nullptr || count > best_count ||
                (count == best_count && VersionOrder::Compare(version.version, best->version) > 0)) {
                best = &version;
                best_count = count;
            }
        }
        return ModState{std::string(ModStatus::Update), *best, true};
    }
    return ModState{std::string(kept ? ModStatus::Changed : ModStatus::Available), std::nullopt, false};
}

void ModScan::Delete(const std::string& full, const std::string& patch) {
    const std::string relative = RelativeOf(full, patch);
    try {
        Files::Delete(full);
    } catch (const std::system_error& failure) {
        if (!EndsWithIgnoringCase(full, ".dll")) {
            throw;
        }
        // Windows refuses to delete a loaded library but lets it be renamed.
        Files::MoveOver(full, full + ".old");
        Log::Write("renamed " + relative + " in Patch out of the way, which is likely loaded: " + failure.what());
        return;
    }
    Log::Write("removed " + relative + " in Patch");
}

void ModScan::DeleteEmptyFolders(const std::string& folder, const std::string& patch) {
    std::string current = folder;
    while (FolderGuard::Inside(patch, current)) {
        const std::string relative = RelativeOf(current, patch);
        try {
            if (!Files::IsFolder(current) || !Files::List(current).empty()) {
                return;
            }
            Files::DeleteFolder(current);
        } catch (const std::system_error& failure) {
            Log::Write("could not remove the folder " + relative + " in Patch: " + failure.what());
            return;
        }
        Log::Write("removed the empty folder " + relative + " in Patch");
        current = ParentOf(current);
    }
}

ModScan::Removal ModScan::Remove(const BrowsedMod& mod, const ModState& state, std::string_view game_folder) {
    Removal removal;
    if (!state.installed) {
        return removal;
    }
    const std::string patch = PatchFolder::PathOf(game_folder);
    const bool own_entry = mod.install.key == kOwnEntry;
    PathGroups groups;
    for (const ModVersion& version : *mod.known) {
        for (const auto& [path, hash] : *version.files) {
            groups.Add(path, hash);
        }
    }
    std::vector<std::string> folders;
    for (const PathGroup& group : groups.Groups()) {
        const std::string& path = group.path;
        if (std::optional<std::string> refusal = PatchFolder::RefusalOf(path, own_entry)) {
            Log::Write("kept " + path + " in Patch, which " + *refusal);
            continue;
        }
        try {
            const std::optional<std::string> full = FolderGuard::Inside(patch, PatchFolder::Resolve(patch, path));
            if (!full || Files::IsMissing(*full)) {
                continue;
            }
            const FileHashes hashes = ModHash::OfFile(*full, path);
            const bool listed = std::any_of(group.hashes.begin(), group.hashes.end(),
                                            [&](const std::string& hash) { return ModHash::Matches(hashes, hash); });
            if (!listed) {
                Log::Write("kept " + path + " in Patch, which differs from every version of " + mod.name +
                           " the website lists");
                continue;
            }
            Delete(*full, patch);
            removal.removed.push_back(path);
            folders.push_back(ParentOf(*full));
        } catch (const std::system_error& failure) {
            Log::Write("could not remove " + path + " of " + mod.name + " in Patch: " + failure.what());
            removal.failed.push_back(path);
        }
    }
    std::vector<std::string> distinct;
    for (std::string& folder : folders) {
        const bool seen = std::any_of(distinct.begin(), distinct.end(),
                                      [&](const std::string& other) { return PatchFolder::Same(folder, other); });
        if (!seen) {
            distinct.push_back(std::move(folder));
        }
    }
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : distinct) {
        DeleteEmptyFolders(folder, patch);
    }
    return removal;
}

void ModScan::DeleteOldDlls(std::string_view game_folder) {
    try {
        const std::string patch = PatchFolder::PathOf(game_folder);
        if (!Files::IsFolder(patch)) {
            return;
        }
        std::vector<std::string> pending{patch};
        while (!pending.empty()) {
            const std::string folder = std::move(pending.back());
            pending.pop_back();
            std::vector<Files::Entry> entries;
            try {
                entries = Files::List(folder);
            } catch (const std::system_error&) {
                continue;  // a folder that cannot be opened is passed over
            }
            for (const Files::Entry& entry : entries) {
                // A link or junction may lead out of the game: it is neither searched nor deleted.
                if (entry.hidden || entry.link) {
                    continue;
                }
                const std::string full = Files::Join(folder, entry.name);
                if (entry.kind == Files::Kind::Folder) {
                    pending.push_back(full);
                    continue;
                }
                if (entry.kind != Files::Kind::File || !EndsWithIgnoringCase(entry.name, ".dll.old")) {
                    continue;
                }
                try {
                    Files::Delete(full);
                } catch (const std::system_error&) {
                    continue;  // still loaded, or not ours to delete: the next clean-up tries again
                }
                Log::Write("deleted " + RelativeOf(full, patch) + " in Patch, a DLL an install renamed out of the way");
            }
        }
    } catch (const std::exception& failure) {
        Log::Write("could not look for old DLLs in Patch: " + FailureText::Kind(failure) + ": " + failure.what());
    }
}

}  // namespace qw
