#include "mods/local/PatchFolder.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// The pieces of `text` between the separators, empty pieces kept.
std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string WithSlashes(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string_view WithoutScriptEnding(std::string_view script) {
    return script.substr(0, script.size() - 3);
}

// Keeps the first spelling of names equal ignoring case, then sorts them ignoring case.
std::vector<std::string> DistinctSorted(std::vector<std::string> names) {
    // Names equal ignoring case sort next to each other, the first spelling first.
    std::stable_sort(names.begin(), names.end(), PatchFolder::NameLess{});
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& one, const std::string& other) { return PatchFolder::Same(one, other); }),
                names.end());
    return names;
}

// Windows compares names through its own upper-case table, so a protected name also matches a
// spelling whose upper case equals it (a dotless i upper-cases to I without folding to i).
bool SameOnDisk(std::string_view one, std::string_view other) {
    // Between ASCII texts both ways come down to comparing ASCII letters in either case (only other
    // characters, such as the long s or the Kelvin sign, fold or upper-case into ASCII).
    const auto ascii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(one) && ascii(other)) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        return one.size() == other.size() &&
               std::equal(one.begin(), one.end(), other.begin(), [&](char a, char b) { return upper(a) == upper(b); });
    }
    // Both ways map one code point to one, so texts of different lengths in code points differ.
    const auto length = [](std::string_view text) {
        std::size_t count = 0;
        for (std::size_t pos = 0; pos < text.size(); ++count) {
            TextHelpers::NextCodePoint(text, pos);
        }
        return count;
    };
    if (length(one) != length(other)) {
        return false;
    }
    return PatchFolder::Same(one, other) || TextHelpers::ToUpper(one) == TextHelpers::ToUpper(other);
}

bool IsDeviceName(std::string_view part) {
    // Windows opens the device for the bare name, with any extension and with blanks before the dot.
    std::string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    static constexpr std::string_view more[] = {"COM\u00B9", "COM\u00B2", "COM\u00B3", "LPT\u00B9",
                                                "LPT\u00B2", "LPT\u00B3", "CONIN$",    "CONOUT$"};
    for (std::string_view device : PatchFolder::DeviceNames) {
        if (SameOnDisk(base, device)) {
            return true;
        }
    }
    for (std::string_view device : more) {
        if (SameOnDisk(base, device)) {
            return true;
        }
    }
    return false;
}

// Whether Windows keeps a path part as written: it drops trailing dots and blanks, opens devices for
// their names, refuses control characters and <>:"|?*, and "~digit" may be the short name of
// another entry.
bool KeptAsWritten(std::string_view part) {
    if (part.back() == '.' || part.back() == ' ') {
        return false;
    }
    for (size_t i = 0; i < part.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(part[i]);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
        if (std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
        if (c == '~' && i + 1 < part.size() && part[i + 1] >= '0' && part[i + 1] <= '9') {
            return false;
        }
    }
    return !IsDeviceName(part);
}

std::string_view TrimDots(std::string_view text) {
    while (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    return text;
}

using Entry = Files::Entry;

// The names that the last finding of the mods gathered, in the order met, and what it made of them:
// the mods, and the lines it logged about names left out.
struct LastNames {
    std::mutex gate;
    bool kept = false;
    std::vector<std::string> gathered;
    std::vector<std::string> mods;
    std::vector<std::string> logged;
};

LastNames& TheLastNames() {
    static LastNames& last = *new LastNames;
    return last;
}

bool IsFolder(const Entry& entry) {
    return entry.kind == Files::Kind::Folder;
}

// The entries directly in `folder`, or none with `failure` set when it cannot be listed; a folder
// below the one of `below` (when given) is opened from it.
std::optional<std::vector<Entry>> ListEntries(std::string_view folder, std::string& failure,
                                              Files::Below* below = nullptr) {
    try {
        if (below != nullptr) {
            const std::string& top = below->Folder();
            if (!top.empty() && !Files::IsSeparator(top.back()) && folder.size() > top.size() + 1 &&
                folder.substr(0, top.size()) == top && Files::IsSeparator(folder[top.size()])) {
                return below->List(folder.substr(top.size() + 1));
            }
        }
        return Files::List(std::string(folder));
    } catch (const std::system_error& error) {
        failure = error.code().message();
        return std::nullopt;
    }
}

// The same, kept in `listings` when given; the entries handed back point into them then.
const std::vector<Entry>* ListEntries(std::string_view folder, std::string& failure,
                                      PatchFolder::Listings* listings, std::optional<std::vector<Entry>>& own,
                                      Files::Below* below) {
    own = ListEntries(folder, failure, below);
    if (!own) {
        return nullptr;
    }
    if (listings == nullptr) {
        return &*own;
    }
    // A folder already kept (which a walk without links never meets twice) keeps its first listing.
    auto [at, added] = listings->entries.try_emplace(std::string(folder));
    if (!added) {
        return &*own;
    }
    at->second = std::move(*own);
    own.reset();
    return &at->second;
}

}  // namespace

bool PatchFolder::NameLess::operator()(std::string_view a, std::string_view b) const {
    return TextHelpers::CompareOrdinalIgnoreCase(a, b) < 0;
}

bool PatchFolder::Same(std::string_view one, std::string_view other) {
    return TextHelpers::EqualsIgnoreCase(one, other);
}

bool PatchFolder::BeginsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    size_t t = 0;
    size_t p = 0;
    while (p < prefix.size()) {
        if (t >= text.size()) {
            return false;
        }
        if (TextHelpers::FoldCase(TextHelpers::NextCodePoint(text, t)) !=
            TextHelpers::FoldCase(TextHelpers::NextCodePoint(prefix, p))) {
            return false;
        }
    }
    return true;
}

std::string PatchFolder::PathOf(std::string_view game_folder) {
    return Resolve(Files::FullPath(game_folder), Name);
}

std::string PatchFolder::Resolve(std::string_view folder, std::string_view relative) {
    std::string current(folder);
    std::string slashed = WithSlashes(relative);
    for (std::string_view part : SplitKeepingEmpty(slashed, '/')) {
        if (!part.empty()) {
            current = Files::Join(current, SpelledIn(current, part));
        }
    }
    return current;
}

std::string PatchFolder::SpelledIn(std::string_view folder, std::string_view name) {
    if (!Files::IsFolder(std::string(folder))) {
        return std::string(name);
    }
    std::string failure;
    auto entries = ListEntries(folder, failure);
    if (!entries) {
        return std::string(name);
    }
    const Entry* first = nullptr;
    for (const Entry& entry : *entries) {
        if (entry.name == name) {
            return std::string(name);
        }
        if (first == nullptr && Same(entry.name, name)) {
            first = &entry;
        }
    }
    return first != nullptr ? first->name : std::string(name);
}

bool PatchFolder::IsName(std::string_view name) {
    size_t length = TextHelpers::Utf16Length(name);
    if (length < 1 || length > MaxNameLength) {
        return false;
    }
    if (name.find_first_of(std::string_view("\0/\\=", 4)) != std::string_view::npos) {
        return false;
    }
    if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') {
        return false;
    }
    std::string_view base = name.substr(0, name.find('.'));
    for (std::string_view device : DeviceNames) {
        if (Same(base, device)) {
            return false;
        }
    }
    for (std::string_view reserved : NotMods) {
        if (Same(name, reserved)) {
            return false;
        }
    }
    return true;
}

bool PatchFolder::IsScript(std::string_view name) {
    if (name.size() < Script.size()) {
        return false;
    }
    std::string_view ending = name.substr(name.size() - Script.size());
    return ending[0] == '.' && (ending[1] == 'r' || ending[1] == 'R') &&
           (ending[2] == 'b' || ending[2] == 'B');
}

bool PatchFolder::IsFrameworkFile(std::string_view path) {
    return Same(path, FrameworkEntry) || BeginsWithIgnoringCase(path, "Quillwork/");
}

std::optional<std::string> PatchFolder::RefusalOf(std::string_view path, bool framework) {
    if (path.find(':') != std::string_view::npos) {
        return std::string(Outside);
    }
    std::string slashed = WithSlashes(path);
    std::vector<std::string_view> parts = SplitKeepingEmpty(slashed, '/');
    for (std::string_view part : parts) {
        if (part.empty() || TrimDots(TextHelpers::Trim(part)).empty()) {
            return std::string(Outside);
        }
    }
    // Every writer, the library's own entry too, keeps to names Windows does not alter: otherwise
    // "Patch.rb." or "Quillwork./Install.ini" would land on the protected files below.
    for (std::string_view part : parts) {
        if (!KeptAsWritten(part)) {
            return std::string(NotKept);
        }
    }
    if (framework) {
        return std::nullopt;
    }
    if (parts.size() == 1 && SameOnDisk(parts[0], Loader)) {
        return std::string(LoaderRefusal);
    }
    if (parts.size() == 1 && SameOnDisk(parts[0], FrameworkEntry)) {
        return std::string(FrameworkRefusal);
    }
    if (SameOnDisk(parts[0], FrameworkFolder)) {
        return std::string(FrameworkRefusal);
    }
    return std::nullopt;
}

std::string PatchFolder::NameOf(std::string_view key, std::span<const std::string> paths) {
    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (const std::string& path : paths) {
        sorted.push_back(WithSlashes(path));
    }
    std::stable_sort(sorted.begin(), sorted.end(), NameLess{});
    std::vector<std::string_view> scripts;
    std::vector<std::string> folders;
    for (const std::string& path : sorted) {
        if (Same(path, FrameworkEntry)) {
            return std::string(FrameworkFolder);
        }
        size_t slash = path.find('/');
        if (slash == std::string::npos) {
            if (IsScript(path)) {
                scripts.push_back(WithoutScriptEnding(path));
            }
        } else {
            folders.emplace_back(path.substr(0, slash));
        }
    }
    folders = DistinctSorted(std::move(folders));
    for (std::string_view script : scripts) {
        for (const std::string& folder : folders) {
            if (Same(script, folder)) {
                return std::string(script);
            }
        }
    }
    if (scripts.size() == 1) {
        return std::string(scripts[0]);
    }
    if (scripts.size() >= 2 || folders.empty()) {
        return std::string(key);
    }
    return folders[0];
}

std::vector<std::string> PatchFolder::RowsOf(std::span<const std::string> paths) {
    std::vector<std::string> rows;
    for (const std::string& path : paths) {
        if (std::optional<std::string_view> row = RowOf(path)) {
            rows.emplace_back(*row);
        }
    }
    return DistinctSorted(std::move(rows));
}

std::optional<std::string_view> PatchFolder::RowOf(std::string_view path) {
    const size_t first = path.find('/');
    const size_t last = path.rfind('/');
    if (!IsScript(last == std::string_view::npos ? path : path.substr(last + 1))) {
        return std::nullopt;
    }
    if (first == std::string_view::npos) {
        return WithoutScriptEnding(path);
    }
    if (first == last) {
        return path.substr(0, first);
    }
    const size_t second = path.find('/', first + 1);
    if (Same(path.substr(first + 1, second - first - 1), Name)) {
        return std::nullopt;
    }
    return path.substr(0, first);
}

std::vector<std::string> PatchFolder::ModNames(std::string_view game_folder, Listings* listings) {
    std::string patch = PathOf(game_folder);
    if (listings != nullptr) {
        listings->game_folder = std::string(game_folder);
        listings->patch = patch;
        listings->entries.clear();
    }
    if (!Files::IsFolder(patch)) {
        return {};
    }
    std::string failure;
    std::optional<std::vector<Entry>> own;
    // The folders below Patch are opened from it.
    Files::Below below(patch);
    const std::vector<Entry>* entries = ListEntries(patch, failure, listings, own, nullptr);
    if (!entries) {
        Log::Write("could not list the mods in Patch: " + failure);
        return {};
    }
    std::vector<std::string> names;
    for (const Entry& entry : *entries) {
        if (!IsFolder(entry) && IsScript(entry.name)) {
            names.emplace_back(WithoutScriptEnding(entry.name));
        }
    }
    for (const Entry& entry : *entries) {
        if (IsFolder(entry) && HoldsOwnScript(Files::Join(patch, entry.name), listings, &below)) {
            names.push_back(entry.name);
        }
    }
    // What follows depends on the gathered names alone: the same names in the same order give the
    // same mods and log the same lines.
    LastNames& last = TheLastNames();
    std::lock_guard<std::mutex> lock(last.gate);
    if (!last.kept || last.gathered != names) {
        last.kept = false;
        last.gathered = names;
        last.mods.clear();
        last.logged.clear();
        for (std::string& name : DistinctSorted(std::move(names))) {
            if (IsName(name)) {
                last.mods.push_back(std::move(name));
                continue;
            }
            bool reserved = std::any_of(NotMods.begin(), NotMods.end(),
                                        [&](std::string_view other) { return Same(name, other); });
            if (!reserved) {
                last.logged.push_back("Patch/" + name +
                                      " is left out of the mods: rename it without \"=\" and trailing dots or spaces");
            }
        }
        last.kept = true;
    }
    for (const std::string& line : last.logged) {
        Log::Write(line);
    }
    return last.mods;
}

bool PatchFolder::HoldsOwnScript(std::string_view folder) {
    return HoldsOwnScript(folder, nullptr, nullptr);
}

bool PatchFolder::HoldsOwnScript(std::string_view folder, Listings* listings, Files::Below* below) {
    std::string failure;
    std::optional<std::vector<Entry>> own;
    const std::vector<Entry>* entries = ListEntries(folder, failure, listings, own, below);
    if (!entries) {
        return false;
    }
    for (const Entry& entry : *entries) {
        if (!entry.hidden && !IsFolder(entry) && MatchesScriptPattern(entry.name) && IsScript(entry.name)) {
            return true;
        }
    }
    for (const Entry& entry : *entries) {
        if (!entry.hidden && IsFolder(entry) && !Same(entry.name, Name) &&
            ScriptBelow(Files::Join(folder, entry.name), listings, below)) {
            return true;
        }
    }
    return false;
}

bool PatchFolder::ScriptBelow(std::string_view folder, Listings* listings, Files::Below* below) {
    std::vector<std::string> pending{std::string(folder)};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        std::string failure;
        std::optional<std::vector<Entry>> own;
        // A folder that cannot be read is passed over.
        const std::vector<Entry>* entries = ListEntries(current, failure, listings, own, below);
        if (!entries) {
            continue;
        }
        for (const Entry& entry : *entries) {
            if (entry.hidden) {
                continue;
            }
            if (!IsFolder(entry)) {
                if (MatchesScriptPattern(entry.name) && IsScript(entry.name)) {
                    return true;
                }
            } else if (!entry.link) {
                pending.push_back(Files::Join(current, entry.name));
            }
        }
    }
    return false;
}

}  // namespace qw
