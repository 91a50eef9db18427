#include "mods/local/ModScan.h"

#include <algorithm>
#include <atomic>
#include <deque>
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

// Bumped by every change of the memo from outside a look at a file (ModScan::Memo's Keep and
// Forget), which may give a path other hashes for the same size and write time.
std::atomic<std::uint64_t> memo_generation{0};

// One call a scan made to the file system and what it answered; a failure counts whatever its cause.
struct Observation {
    enum class Call : std::uint8_t { List, Look, Status };
    Call call = Call::List;
    std::string path;
    bool failed = false;
    std::vector<Files::Entry> entries;
    std::optional<Files::EntryStatus> look;
    std::optional<Files::Status> status;
};

// The path of `full` below `folder` when it lies there as text, else none.
std::optional<std::string_view> PartBelow(std::string_view full, std::string_view folder) {
    if (folder.empty() || full.size() <= folder.size() + 1 || full.substr(0, folder.size()) != folder ||
        !Files::IsSeparator(full[folder.size()]) || Files::IsSeparator(folder.back())) {
        return std::nullopt;
    }
    return full.substr(folder.size() + 1);
}

// The status of the file at `full`, looked at from `below` when it lies there.
std::optional<Files::Status> StatusThrough(Files::Below& below, const std::string& full) {
    if (const std::optional<std::string_view> part = PartBelow(full, below.Folder())) {
        return below.StatusOf(*part);
    }
    return Files::StatusOf(full);
}

// Whether the call answers now as it did; `below` looks at the files below the Patch folder.
bool StillSo(const Observation& seen, Files::Below& below) {
    try {
        switch (seen.call) {
            case Observation::Call::List:
                return !seen.failed && Files::List(seen.path) == seen.entries;
            case Observation::Call::Look:
                return !seen.failed && Files::EntryStatusOf(seen.path) == seen.look;
            case Observation::Call::Status:
                return !seen.failed && StatusThrough(below, seen.path) == seen.status;
        }
    } catch (const std::system_error&) {
        return seen.failed;
    }
    return false;
}

// The last scan over the listings of finding the mods, and everything it read: the record list
// (held, so its identity is never another list's), the listings it was given, the hash memo's
// generation and every call it made to the file system. While all of them are the same, so is its
// answer.
struct LastScan {
    std::mutex gate;
    bool kept = false;
    RecordList<BrowsedMod> mods;
    std::string game_folder;
    std::string patch;
    std::unordered_map<std::string, std::vector<Files::Entry>> listed;
    std::uint64_t generation = 0;
    std::vector<Observation> seen;
    std::shared_ptr<const std::map<std::string, ModState>> states;
};

LastScan& TheLastScan() {
    static LastScan& last = *new LastScan;
    return last;
}

void ForgetOne(const std::string& full) {
    MemoTable& memo = TheMemo();
    std::lock_guard<std::mutex> lock(memo.gate);
    memo.kept.erase(full);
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

// Where the path part that starts at `start` ends: at the next '/' or '\\', else at the end.
std::size_t PartEnd(std::string_view path, std::size_t start) {
    while (start < path.size() && path[start] != '/' && path[start] != '\\') {
        ++start;
    }
    return start;
}

// Orders names by length, then byte by byte: a quick order for finding a name exactly.
bool ShorterOrBefore(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A text that two names equal ignoring case share, made in `key`.
void FoldInto(std::string& key, std::string_view name) {
    key.clear();
    // Most names are ASCII, where folding lowers the letters A to Z and keeps every other byte (the
    // characters that fold into ASCII lie outside it, and take the long way below).
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        key.assign(name);
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return;
    }
    for (std::size_t at = 0; at < name.size();) {
        TextHelpers::AppendUtf8(key, TextHelpers::FoldCase(TextHelpers::NextCodePoint(name, at)));
    }
}

std::string FoldedKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    FoldInto(key, name);
    return key;
}

// The hashes listed for one path, the path spelled as it first appeared; the texts are the mod's
// records' own.
struct PathGroup {
    const std::string* path;
    std::vector<const std::string*> hashes;
};

// Entries grouped by path ignoring case, groups in order of first appearance.
class PathGroups {
public:
    void Add(const std::string& path, const std::string& hash) {
        auto [at, added] = index_.try_emplace(path, groups_.size());
        if (added) {
            groups_.push_back(PathGroup{&path, {}});
        }
        groups_[at->second].hashes.push_back(&hash);
    }
    const std::vector<PathGroup>& Groups() const { return groups_; }

private:
    std::map<std::string_view, std::size_t, PatchFolder::NameLess> index_;
    std::vector<PathGroup> groups_;
};

// Whether a path of a version is own to it: every loader row the path forms alone is its name.
bool IsOwn(const ModVersion& version, std::string_view path) {
    const std::optional<std::string_view> row = PatchFolder::RowOf(path);
    return !row || PatchFolder::Same(*row, version.name);
}

// The decision of ModScan::StateOf, over any callables: a scan calls them for every path it asks about.
template <class Exists, class Matches>
ModState StateWith(const BrowsedMod& mod, const Exists& exists, const Matches& matches) {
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
                if (IsOwn(version, path) && exists(path)) {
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
    // The own files are those of OwnFilesOf, visited in place rather than copied.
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
        for (const ModVersion& version : *mod.known) {
            if (&version == installed) {
                continue;  // every path of its own is one of its paths
            }
            for (const auto& [path, hash] : *version.files) {
                if (IsOwn(version, path) && !its(path) && matches(path, hash)) {
                    return ModState{std::string(ModStatus::Update), *installed, true};
                }
            }
        }
        const bool newer = mod.install.version != installed->version &&
                           VersionOrder::Compare(mod.install.version, installed->version) > 0;
        return ModState{std::string(newer ? ModStatus::Update : ModStatus::Current), *installed, false};
    }

    PathGroups groups;
    for (const ModVersion& version : *mod.known) {
        for (const auto& [path, hash] : *version.files) {
            if (IsOwn(version, path)) {
                groups.Add(path, hash);
            }
        }
    }
    bool kept = false;
    bool script = false;
    for (const PathGroup& group : groups.Groups()) {
        const std::string& path = *group.path;
        if (!exists(path)) {
            continue;
        }
        kept = true;
        const bool any = std::any_of(group.hashes.begin(), group.hashes.end(),
                                     [&](const std::string* hash) { return matches(path, *hash); });
        if (!any) {
            return ModState{std::string(ModStatus::Changed), std::nullopt, false};
        }
        script = script || EndsWithIgnoringCase(path, PatchFolder::Script);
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

}  // namespace

std::optional<ModScan::KeptHashes> ModScan::Memo::Find(const std::string& full) {
    std::shared_ptr<const KeptHashes> kept = KeptOf(full);
    return kept ? std::optional<KeptHashes>(*kept) : std::nullopt;
}

void ModScan::Memo::Keep(const std::string& full, const KeptHashes& kept) {
    KeepShared(full, std::make_shared<const KeptHashes>(kept));
    memo_generation.fetch_add(1);
}

void ModScan::Memo::Forget(const std::string& full) {
    ForgetOne(full);
    memo_generation.fetch_add(1);
}

std::size_t ModScan::Memo::Count() {
    MemoTable& memo = TheMemo();
    std::lock_guard<std::mutex> lock(memo.gate);
    return memo.kept.size();
}

ModScan::Found ModScan::LookUp(const std::string& full, std::string_view path) {
    std::optional<Files::Status> status;
    try {
        status = Files::StatusOf(full);
    } catch (const std::system_error& failure) {
        Log::Write("could not read " + std::string(path) + " in Patch: " + failure.what());
        return Found{true, nullptr};
    }
    if (!status) {
        ForgetOne(full);
        return Found{};
    }
    return LookUpKnown(full, path, static_cast<std::int64_t>(status->length), status->written);
}

ModScan::Found ModScan::LookUpKnown(const std::string& full, std::string_view path, std::int64_t length,
                                    std::int64_t written) {
    try {
        std::shared_ptr<const KeptHashes> kept = KeptOf(full);
        if (kept && kept->length == length && kept->written == written) {
            return Found{true, std::move(kept)};
        }
        kept = std::make_shared<const KeptHashes>(KeptHashes{length, written, ModHash::OfFile(full, path)});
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
// at most once however many paths pass through it, and a path whose part is not in its folder is
// absent without a further look at the disk. Each path is looked up once, and a file that two
// spellings of a path reach once: it is read and logged at most once per scan.
//
// The listings hang together as a tree below the Patch folder. A path of plain parts (no "." or "..",
// no link and no folder that cannot be listed on the way) walks the tree part by part and finds its
// file's look-up beside the file's entry, without making or hashing a text per question. Any other
// path takes the long way through the texts of its folders. Below the Patch folder itself a folder
// that tells letter case apart is not listed while every name asked is there as spelled: the look at
// each name is then the file's one status look as well.
class ModScan::ScanTable {
public:
    // `shared`: the listings that finding the mods has just made, taken over rather than made again.
    // `seen`, when given, takes every call the scan makes to the file system, in order.
    ScanTable(std::string patch, PatchFolder::Listings* shared, std::vector<Observation>* seen = nullptr)
        : patch_(std::move(patch)), shared_(shared), seen_(seen) {}

    // Whether the scan's answer follows from its calls in `seen` alone: it logged nothing, and made
    // no look at the disk that `seen` does not hold.
    bool Keepable() const { return keepable_ && patch_is_full_; }

    const Found& Find(std::string_view path) {
        if (patch_is_full_) {
            if (const Found* found = Walked(path)) {
                return *found;
            }
        }
        return Traced(path);
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static inline const bool kLooksAsWritten = !Files::IsSeparator('\\');

    struct Listing {
        // The folder's full path, as the parts leading to it spell it.
        std::string folder;
        bool listed = false;
        // Entries found one at a time, each by a look at its name as asked, in a folder known to tell
        // letter case apart: there a name found so is the entry's own spelling. The whole folder is
        // listed only when a name is not there as asked.
        bool partial = false;
        bool tells_case = false;
        // In the system's order, and their positions sorted by length and name.
        std::vector<Files::Entry> entries;
        std::vector<std::size_t> sorted;
        // Folded name to the first entry of that name, made at the first name not there exactly.
        std::unordered_map<std::string, std::size_t> folded;
        bool folded_made = false;
        // Beside each entry, once a path has passed through it: the listing of the folder it names,
        // the look-up of the file it is, and what the look that found it told (for no link).
        std::vector<Listing*> below;
        std::vector<const Found*> found;
        std::vector<std::optional<Files::Status>> looked;
        std::size_t last = kNone;
        // The last name a whole listing was found not to hold: a mod's paths mostly begin alike.
        std::string missing;
        bool missed = false;

        std::size_t Exact(std::string_view name) const {
            auto at = std::lower_bound(sorted.begin(), sorted.end(), name, [&](std::size_t i, std::string_view key) {
                return ShorterOrBefore(entries[i].name, key);
            });
            return at != sorted.end() && entries[*at].name == name ? *at : kNone;
        }

        // `key` is a buffer to fold `name` in.
        std::size_t IgnoringCase(std::string_view name, std::string& key) {
            if (!folded_made) {
                folded_made = true;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    folded.try_emplace(FoldedKey(entries[i].name), i);
                }
            }
            FoldInto(key, name);
            auto found = folded.find(key);
            return found == folded.end() ? kNone : found->second;
        }

        // Adds an entry found by a look at it.
        std::size_t Add(std::string_view name, const Files::EntryStatus& look) {
            Files::Entry entry;
            entry.name = std::string(name);
            entry.kind = look.status.kind;
            entry.link = look.link;
            entry.hidden = !name.empty() && name.front() == '.';
            const std::size_t at = entries.size();
            entries.push_back(std::move(entry));
            below.push_back(nullptr);
            found.push_back(nullptr);
            looked.push_back(look.link ? std::nullopt : std::optional<Files::Status>(look.status));
            sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), name,
                                           [&](std::size_t i, std::string_view key) {
                                               return ShorterOrBefore(entries[i].name, key);
                                           }),
                          at);
            return at;
        }
    };

    // Lists the folder of `listing` whole, unless its entries are `given`; what its entries found
    // before keep beside them.
    void Fill(Listing& listing, std::optional<std::vector<Files::Entry>> given = std::nullopt) {
        Listing before = std::move(listing);
        listing = Listing{};
        listing.folder = std::move(before.folder);
        try {
            listing.entries = given ? std::move(*given) : Listed(listing.folder);
            listing.sorted.resize(listing.entries.size());
            for (std::size_t i = 0; i < listing.sorted.size(); ++i) {
                listing.sorted[i] = i;
            }
            std::sort(listing.sorted.begin(), listing.sorted.end(), [&](std::size_t x, std::size_t y) {
                return ShorterOrBefore(listing.entries[x].name, listing.entries[y].name);
            });
            listing.listed = true;
        } catch (const std::system_error&) {
            // Not a folder, or one that cannot be read: each name stands as written, as it does for
            // PatchFolder::SpelledIn.
        }
        listing.below.assign(listing.entries.size(), nullptr);
        listing.found.assign(listing.entries.size(), nullptr);
        listing.looked.assign(listing.entries.size(), std::nullopt);
        for (std::size_t i = 0; i < before.entries.size(); ++i) {
            const std::size_t at = listing.Exact(before.entries[i].name);
            if (at != kNone) {
                listing.below[at] = before.below[i];
                listing.found[at] = before.found[i];
                listing.looked[at] = listing.entries[at].link ? std::nullopt : before.looked[i];
            }
        }
    }

    // The listing of `folder`, listed whole when it is new.
    Listing& ListingOf(const std::string& folder) {
        auto found = listings_.find(folder);
        if (found != listings_.end()) {
            return found->second;
        }
        Listing& listing = listings_[folder];
        listing.folder = folder;
        Fill(listing, Taken(folder));
        return listing;
    }

    // The shared listing of `folder`, taken out of the shared ones; none when there is none.
    std::optional<std::vector<Files::Entry>> Taken(const std::string& folder) {
        if (shared_ == nullptr) {
            return std::nullopt;
        }
        auto found = shared_->entries.find(folder);
        if (found == shared_->entries.end()) {
            return std::nullopt;
        }
        std::optional<std::vector<Files::Entry>> taken(std::move(found->second));
        shared_->entries.erase(found);
        return taken;
    }

    bool Shared(const std::string& folder) const { return shared_ != nullptr && shared_->entries.contains(folder); }

    // The listing of the folder that entry `at` of `holder` names; a new one starts empty, to be
    // filled name by name, unless the scan has met a folder that ignores case.
    Listing& ListingBelow(Listing& holder, std::size_t at) {
        Listing*& below = holder.below[at];
        if (below == nullptr) {
            std::string folder = Files::Join(holder.folder, holder.entries[at].name);
            auto found = listings_.find(folder);
            if (found != listings_.end()) {
                below = &found->second;
            } else if (ignores_case_ || !kLooksAsWritten || Shared(folder)) {
                below = &ListingOf(folder);
            } else {
                Listing& listing = listings_[folder];
                listing.folder = std::move(folder);
                listing.listed = true;
                listing.partial = true;
                below = &listing;
            }
        }
        return *below;
    }

    // The entry of `listing` spelled exactly so, else the first one equal ignoring case, else kNone
    // (and the listing may turn out not listed). The files of one folder are mostly asked about one
    // after another, so the last name found is tried first.
    std::size_t Named(Listing& listing, std::string_view name) {
        if (listing.last != kNone && listing.entries[listing.last].name == name) {
            return listing.last;
        }
        std::size_t at = listing.Exact(name);
        if (at == kNone && listing.partial) {
            at = Looked(listing, name);
        }
        if (at == kNone && !listing.partial && listing.listed) {
            if (listing.missed && listing.missing == name) {
                return kNone;
            }
            at = listing.IgnoringCase(name, folded_);
            if (at == kNone) {
                listing.missing.assign(name);
                listing.missed = true;
            }
        }
        if (at != kNone && listing.entries[at].name == name) {
            listing.last = at;
        }
        return at;
    }

    // In a listing filled name by name: the entry that a look at `name` finds, or, when there is
    // none as asked, the entry of the listing made whole spelled exactly so (kNone if none).
    std::size_t Looked(Listing& listing, std::string_view name) {
        std::optional<Files::EntryStatus> look;
        if (LooksAsWritten(name)) {
            try {
                look = LookAt(Files::Join(listing.folder, name));
            } catch (const std::system_error&) {
                look.reset();  // the listing tells the rest
            }
        }
        if (look && (listing.tells_case || TellsCase(listing, name))) {
            return listing.Add(name, *look);
        }
        Fill(listing);
        return listing.Exact(name);
    }

    // Whether a look at `name` finds only an entry spelled exactly so, in a folder that tells case
    // apart: a name of plain ASCII, not "." or "..", on a system that compares names byte by byte
    // otherwise. (Windows also finds a name by its short form and without its trailing dots, and a
    // file system may find a name by another Unicode normalisation of it.)
    static bool LooksAsWritten(std::string_view name) {
        return kLooksAsWritten && name != "." && name != ".." &&
               std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    }

    // Whether the folder of `listing` tells letter case apart, found by a look at `name` (which is
    // there) in other letter case.
    bool TellsCase(Listing& listing, std::string_view name) {
        std::string other(name);
        for (char& c : other) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (other == name) {
            return false;  // no letters to tell by
        }
        try {
            if (!LookAt(Files::Join(listing.folder, other))) {
                listing.tells_case = true;
                return true;
            }
            ignores_case_ = true;
        } catch (const std::system_error&) {
            // Unknown: the listing tells.
        }
        return false;
    }

    // The look-up of a path of plain parts through the tree, or null when the path is not plain.
    const Found* Walked(std::string_view path) {
        if (root_ == nullptr) {
            root_ = &ListingOf(patch_);
        }
        Listing* holder = nullptr;
        std::size_t at = kNone;
        std::size_t start = 0;
        while (start < path.size()) {
            const std::size_t stop = PartEnd(path, start);
            const std::string_view part = path.substr(start, stop - start);
            if (part.empty()) {
                start = stop + 1;
                continue;
            }
            if (part == "." || part == "..") {
                return nullptr;
            }
            Listing& listing = holder == nullptr ? *root_ : ListingBelow(*holder, at);
            if (!listing.listed) {
                return nullptr;  // what it holds, links among it, is unknown
            }
            at = Named(listing, part);
            if (!listing.listed) {
                return nullptr;
            }
            if (at == kNone) {
                // Nothing of that name is there, so neither is the file.
                Forget(listing.folder, path.substr(start));
                return &absent_;
            }
            if (listing.entries[at].link) {
                return nullptr;
            }
            holder = &listing;
            start = stop + 1;
        }
        if (holder == nullptr) {
            return &absent_;
        }
        const Found*& slot = holder->found[at];
        if (slot == nullptr) {
            // Made of entries that are no links below the Patch folder: where the text says.
            std::string full = Files::Join(holder->folder, holder->entries[at].name);
            auto traced = by_full_.find(full);
            if (traced != by_full_.end()) {
                slot = traced->second;
            } else if (const std::optional<Files::Status>& look = holder->looked[at]) {
                // The look that found the entry is the file's one look.
                slot = &founds_.emplace_back(
                    Noted(LookUpKnown(full, path, static_cast<std::int64_t>(look->length), look->written)));
            } else {
                slot = &founds_.emplace_back(StatusLookUp(full, path));
            }
        }
        return slot;
    }

    // Where in the tree a full path's file would keep its look-up, or null when no walk of plain
    // parts reaches that text.
    const Found** SlotOf(std::string_view full) {
        if (root_ == nullptr || full.size() <= patch_.size() + 1 || full.substr(0, patch_.size()) != patch_ ||
            !Files::IsSeparator(full[patch_.size()])) {
            return nullptr;
        }
        Listing* listing = root_;
        std::size_t start = patch_.size() + 1;
        for (;;) {
            std::size_t stop = start;
            while (stop < full.size() && !Files::IsSeparator(full[stop])) {
                ++stop;
            }
            const std::size_t at = listing->Exact(full.substr(start, stop - start));
            if (at == kNone || listing->entries[at].link) {
                return nullptr;
            }
            if (stop == full.size()) {
                return &listing->found[at];
            }
            listing = listing->below[at];
            if (listing == nullptr) {
                return nullptr;
            }
            start = stop + 1;
        }
    }

    // The look-up of any path, through the texts of its folders; remembered by the path's text.
    const Found& Traced(std::string_view path) {
        std::string key(path);
        auto known = by_path_.find(key);
        if (known != by_path_.end()) {
            return *known->second;
        }
        const Found& found = Resolved(path);
        by_path_.emplace(std::move(key), &found);
        return found;
    }

    const Found& Resolved(std::string_view path) {
        std::string current = patch_;
        current.reserve(patch_.size() + path.size() + 8);
        bool plain = true;  // no part is "." or "..", and each is an entry of a listing and no link
        bool any = false;
        std::size_t start = 0;
        while (start < path.size()) {
            const std::size_t stop = PartEnd(path, start);
            const std::string_view part = path.substr(start, stop - start);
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
            const std::size_t at = listing.listed ? Named(listing, part) : kNone;
            if (listing.listed) {
                if (at == kNone) {
                    // Nothing of that name is there, so neither is the file.
                    if (plain) {
                        Forget(current, path.substr(start));
                    }
                    return absent_;
                }
                spelled = listing.entries[at].name;
                plain = plain && !listing.entries[at].link;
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
            return absent_;
        }
        std::optional<std::string> full;
        if (plain && patch_is_full_) {
            full = std::move(current);
        } else {
            full = FolderGuard::Inside(patch_, current);
            keepable_ = false;  // it looks at the disk on its own
        }
        if (!full) {
            return absent_;
        }
        auto found = by_full_.find(*full);
        if (found != by_full_.end()) {
            return *found->second;
        }
        const Found** slot = SlotOf(*full);
        if (slot != nullptr && *slot != nullptr) {
            return **slot;
        }
        const Found& looked = founds_.emplace_back(StatusLookUp(*full, path));
        if (slot != nullptr) {
            *slot = &looked;
        }
        by_full_.emplace(std::move(*full), &looked);
        return looked;
    }

    // Drops the memo's entry of a path found absent from its folder's listing. Most listed mods lie
    // not in Patch, so the path is joined in one buffer the scan reuses.
    // A mod's versions mostly list the same paths, asked one after another: a path just forgotten is
    // not forgotten again.
    void Forget(const std::string& folder, std::string_view rest) {
        if (rest == forgotten_rest_ && folder == forgotten_folder_) {
            return;
        }
        forgotten_folder_.assign(folder);
        forgotten_rest_.assign(rest);
        forgetting_.assign(folder);
        for (std::size_t start = 0; start < rest.size();) {
            const std::size_t stop = PartEnd(rest, start);
            if (stop > start) {
                if (forgetting_.empty() || !Files::IsSeparator(forgetting_.back())) {
                    forgetting_ += Files::Separator();
                }
                forgetting_.append(rest.substr(start, stop - start));
            }
            start = stop + 1;
        }
        ForgetOne(forgetting_);
    }

    // Files::List of `folder`, noted.
    std::vector<Files::Entry> Listed(const std::string& folder) {
        return Observed(Observation::Call::List, folder, &Files::List, &Observation::entries);
    }

    // Files::EntryStatusOf of `path`, noted.
    std::optional<Files::EntryStatus> LookAt(const std::string& path) {
        return Observed(Observation::Call::Look, path, &Files::EntryStatusOf, &Observation::look);
    }

    // `look(path)`, noted as `call` with its answer kept in `answer`, or as failed.
    template <class Answer>
    Answer Observed(Observation::Call call, const std::string& path, Answer (*look)(const std::string&),
                    Answer Observation::*answer) {
        Observation* seen = Note(call, path);
        try {
            Answer found = look(path);
            if (seen != nullptr) {
                seen->*answer = found;
            }
            return found;
        } catch (const std::system_error&) {
            if (seen != nullptr) {
                seen->failed = true;
            }
            throw;
        }
    }

    // ModScan::LookUp, its look at the file noted.
    Found StatusLookUp(const std::string& full, std::string_view path) {
        Observation* seen = Note(Observation::Call::Status, full);
        std::optional<Files::Status> status;
        try {
            status = StatusThrough(below_, full);
        } catch (const std::system_error& failure) {
            if (seen != nullptr) {
                seen->failed = true;
            }
            keepable_ = false;
            Log::Write("could not read " + std::string(path) + " in Patch: " + failure.what());
            return Found{true, nullptr};
        }
        if (seen != nullptr) {
            seen->status = status;
        }
        if (!status) {
            ForgetOne(full);
            return Found{};
        }
        return Noted(LookUpKnown(full, path, static_cast<std::int64_t>(status->length), status->written));
    }

    // A look-up that found a file it could not read has logged it.
    Found Noted(Found found) {
        if (found.present && !found.kept) {
            keepable_ = false;
        }
        return found;
    }

    Observation* Note(Observation::Call call, const std::string& path) {
        if (seen_ == nullptr) {
            return nullptr;
        }
        Observation& seen = seen_->emplace_back();
        seen.call = call;
        seen.path = path;
        return &seen;
    }

    std::string patch_;
    PatchFolder::Listings* shared_ = nullptr;
    std::vector<Observation>* seen_ = nullptr;
    bool keepable_ = true;
    // The files below the Patch folder are looked at from it.
    Files::Below below_{patch_};
    // The Patch folder is a full path without a trailing separator, as PathOf gives it, so a path
    // joined below it is full as well.
    bool patch_is_full_ = !patch_.empty() && !Files::IsSeparator(patch_.back()) && Files::FullPath(patch_) == patch_;
    // A folder of this scan ignores letter case, so the others are listed whole at once.
    bool ignores_case_ = false;
    const Found absent_{};
    Listing* root_ = nullptr;
    // Every look-up of the scan, where the tree and the maps below point.
    std::deque<Found> founds_;
    std::unordered_map<std::string, const Found*> by_path_;
    std::unordered_map<std::string, const Found*> by_full_;
    std::unordered_map<std::string, Listing> listings_;
    // The buffer Named folds names in; the folder and rest of the last path forgotten, and the
    // buffer Forget joins them in.
    std::string folded_;
    std::string forgotten_folder_;
    std::string forgotten_rest_;
    std::string forgetting_;
};

std::map<std::string, ModState> ModScan::Detect(const RecordList<BrowsedMod>& mods, std::string_view game_folder) {
    return Detect(mods, game_folder, nullptr);
}

std::map<std::string, ModState> ModScan::Detect(const RecordList<BrowsedMod>& mods, std::string_view game_folder,
                                                PatchFolder::Listings* listings) {
    return *DetectShared(mods, game_folder, listings);
}

std::shared_ptr<const std::map<std::string, ModState>> ModScan::DetectShared(const RecordList<BrowsedMod>& mods,
                                                                            std::string_view game_folder,
                                                                            PatchFolder::Listings* listings) {
    auto states = std::make_shared<std::map<std::string, ModState>>();
    if (mods == nullptr) {
        return states;
    }
    if (listings != nullptr && listings->game_folder != game_folder) {
        listings = nullptr;  // made for another game
    }
    if (listings == nullptr) {
        ScanTable table(PatchFolder::PathOf(game_folder), nullptr);
        Scan(*mods, table, *states);
        return states;
    }
    // Finding the mods lists Patch afresh on every call, so the last scan over its listings stands
    // while they, the list and every look the scan made are the same.
    LastScan& last = TheLastScan();
    std::lock_guard<std::mutex> lock(last.gate);
    const std::uint64_t generation = memo_generation.load();
    if (last.kept && last.mods == mods && last.game_folder == game_folder && last.patch == listings->patch &&
        last.generation == generation && last.listed == listings->entries) {
        Files::Below below(listings->patch);
        if (std::all_of(last.seen.begin(), last.seen.end(),
                        [&](const Observation& seen) { return StillSo(seen, below); })) {
            return last.states;
        }
    }
    last.kept = false;
    last.states.reset();
    std::unordered_map<std::string, std::vector<Files::Entry>> listed = listings->entries;
    std::vector<Observation> seen;
    ScanTable table(listings->patch, listings, &seen);
    Scan(*mods, table, *states);
    if (table.Keepable()) {
        last.kept = true;
        last.mods = mods;
        last.game_folder = std::string(game_folder);
        last.patch = listings->patch;
        last.listed = std::move(listed);
        last.generation = generation;
        last.seen = std::move(seen);
        last.states = states;
    }
    return states;
}

void ModScan::Scan(const std::vector<BrowsedMod>& mods, ScanTable& table, std::map<std::string, ModState>& states) {
    const auto exists = [&](const std::string& path) { return table.Find(path).present; };
    const auto matches = [&](const std::string& path, const std::string& hash) {
        const Found& found = table.Find(path);
        return found.kept && ModHash::Matches(found.kept->hashes, hash);
    };
    for (const BrowsedMod& mod : mods) {
        states.insert_or_assign(mod.id, StateWith(mod, exists, matches));
    }
}

std::vector<std::pair<std::string, std::string>> ModScan::OwnFilesOf(const BrowsedMod& mod) {
    std::vector<std::pair<std::string, std::string>> own;
    for (const ModVersion& version : *mod.known) {
        for (const auto& [path, hash] : *version.files) {
            if (IsOwn(version, path)) {
                own.emplace_back(path, hash);
            }
        }
    }
    return own;
}

ModState ModScan::StateOf(const BrowsedMod& mod, const Exists& exists, const Matches& matches) {
    return StateWith(mod, exists, matches);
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
        const std::string& path = *group.path;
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
                                            [&](const std::string* hash) { return ModHash::Matches(hashes, *hash); });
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
