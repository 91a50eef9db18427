/*
 * Keeps an install's small persistent state in one ini file: its ratings key, the downloaded
 * slugs, the ratings switch, a key to forget and the large-address mark. Operations on that state
 * hold one process-wide mutex while they read the whole file, change the lines in memory and write
 * them all back, so lines they do not touch survive. A file that could not be read is kept apart
 * from an empty one, because writing after a failed read would lose its content.
 */
#include "runtime/InstallKey.h"

#include <cstdint>
#include <exception>

#include "runtime/Files.h"
#include "runtime/IniFile.h"
#include "runtime/Log.h"
#include "runtime/SecureRandom.h"
#include "runtime/Sha256.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

constexpr std::string_view kShown = "Install.ini";

// An Install.ini that is there but could not be read is never written over:
// the write would replace the key, the downloaded list, the key to forget and
// the large-address mark with a file holding fewer lines.
void LogKeptUnread() {
    Log::Write("did not write Install.ini: it exists but could not be read, so it keeps what it holds");
}

// Cuts at the last separator of either kind; a path without one gives an empty folder.
std::string FolderOf(const std::string& path) {
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

bool InstallKey::OrdinalLess::operator()(const std::string& a, const std::string& b) const {
    return TextHelpers::CompareOrdinal(a, b) < 0;
}

// The mutex is allocated once and not deleted, so a thread still running during static destruction
// can lock it. It is not recursive: code holding it must not call another method that locks it.
// Read and Write therefore take no lock and leave that to their callers.
std::mutex& InstallKey::Gate() {
    static std::mutex& gate = *new std::mutex;
    return gate;
}

std::string InstallKey::PathIn(const std::string& gameFolder) {
    std::string folder = gameFolder;
    // Trailing separators are dropped so that exactly one stands before the file path: "game//"
    // and "game" give the same result.
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    return folder + "/" + std::string(FilePath);
}

// Each byte of a key is two hex digits, in either case; the length is checked first, so an empty
// value is refused.
bool InstallKey::IsKey(std::string_view text) {
    if (text.size() != KeyBytes * 2) {
        return false;
    }
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

std::optional<IniLines> InstallKey::Read(const std::string& gameFolder) {
    return IniFile::Load(PathIn(gameFolder), kShown, false);
}

bool InstallKey::Write(const std::string& gameFolder, const IniLines& lines) {
    const std::string path = PathIn(gameFolder);
    try {
        // IniFile::Write does not create folders, so the parent must exist before it is called.
        Files::CreateFolders(FolderOf(path));
    } catch (const std::exception& failure) {
        Log::Write("could not write Install.ini: " + std::string(failure.what()));
        return false;
    }
    return IniFile::Write(path, kShown, lines);
}

InstallKey::SlugSet InstallKey::SlugsOf(const IniLines& lines) {
    SlugSet slugs;
    const std::string* downloaded = lines.Find(DownloadedLine);
    if (downloaded == nullptr) {
        return slugs;
    }
    std::string_view rest(*downloaded);
    while (!rest.empty()) {
        std::size_t blank = rest.find(' ');
        std::string_view part = rest.substr(0, blank);
        // Doubled, leading or trailing blanks give empty parts, which are skipped: "a  b" yields a
        // and b.
        if (!part.empty()) {
            slugs.emplace(part);
        }
        if (blank == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(blank + 1);
    }
    return slugs;
}

// A malformed value counts as no key at all, so callers need not tell damaged from absent.
std::optional<std::string> InstallKey::ValidKey(const IniLines& lines, std::string_view line) {
    const std::string* value = lines.Find(line);
    if (value == nullptr || !IsKey(*value)) {
        return std::nullopt;
    }
    return *value;
}

std::string InstallKey::NewKey() {
    std::uint8_t bytes[KeyBytes];
    SecureRandom::Fill(bytes);
    return Sha256::Hex(bytes);
}

namespace {

// Ratings are on unless the line holds exactly the Off value; a missing line or any other text
// means on.
bool RatingsOnIn(const IniLines& lines) {
    const std::string* ratings = lines.Find(InstallKey::RatingsLine);
    return ratings == nullptr || *ratings != InstallKey::Off;
}

}  // namespace

bool InstallKey::RatingsOn(const std::string& gameFolder) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    // An unreadable file counts as on here, while Current returns no key for it.
    return !lines || RatingsOnIn(*lines);
}

std::optional<std::string> InstallKey::Current(const std::string& gameFolder) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    if (!lines || !RatingsOnIn(*lines)) {
        return std::nullopt;
    }
    return ValidKey(*lines, KeyLine);
}

// Returns the stored key, or makes and stores one when the file was read, ratings are on and no
// valid key is there. An unread file gets no new key, since storing it would replace whatever the
// file holds.
std::optional<std::string> InstallKey::Bearer(const std::string& gameFolder) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    if (lines && !RatingsOnIn(*lines)) {
        return std::nullopt;
    }
    if (lines) {
        if (std::optional<std::string> key = ValidKey(*lines, KeyLine)) {
            return key;
        }
    }
    std::optional<std::string> made;
    if (lines) {
        try {
            std::string key = NewKey();
            lines->Set(KeyLine, key);
            // A new key starts with an empty downloaded list, so slugs noted earlier are not
            // carried over to it.
            lines->Remove(DownloadedLine);
            // The key is handed out only after it has been written; otherwise the next call would
            // find none and make a different one.
            if (Write(gameFolder, *lines)) {
                made = std::move(key);
            }
        } catch (const std::exception&) {
            made.reset();
        }
    }
    if (made) {
        Log::Write("made this install's key for the website's ratings");
    } else {
        Log::Write("could not keep a key for the website's ratings, so none is sent");
    }
    return made;
}

InstallKey::SlugSet InstallKey::Downloaded(const std::string& gameFolder) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    return lines ? SlugsOf(*lines) : SlugSet();
}

void InstallKey::NoteDownloaded(const std::string& gameFolder, const std::string& slug) {
    ChangeDownloaded(gameFolder, slug, true);
}

void InstallKey::ForgetDownloaded(const std::string& gameFolder, const std::string& slug) {
    ChangeDownloaded(gameFolder, slug, false);
}

// Adds or removes one slug by rebuilding the whole downloaded line. Slugs are joined by blanks,
// the separator SlugsOf splits at, so a slug must not contain one.
void InstallKey::ChangeDownloaded(const std::string& gameFolder, const std::string& slug, bool downloaded) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    if (!lines) {
        return;  // unread: no key line is known, so nothing would be written
    }
    SlugSet slugs = SlugsOf(*lines);
    bool changed = downloaded ? slugs.insert(slug).second : slugs.erase(slug) > 0;
    // A repeated note or the removal of an absent slug costs no write, and without a key line no
    // downloads are recorded.
    if (!changed || !lines->Contains(KeyLine)) {
        return;
    }
    std::string joined;
    for (const std::string& s : slugs) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += s;
    }
    lines->Set(DownloadedLine, joined);
    Write(gameFolder, *lines);
}

bool InstallKey::Turn(const std::string& gameFolder, bool on) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    if (!lines) {
        LogKeptUnread();
        return false;
    }
    if (on) {
        // An absent line already means on, so turning on removes it; the next Bearer call then
        // makes a key.
        lines->Remove(RatingsLine);
    } else {
        // The key is copied to the forget line before its own line is removed, so ToForget can
        // still find it. Turning off a second time finds no key and leaves the earlier forget line
        // in place.
        if (std::optional<std::string> key = ValidKey(*lines, KeyLine)) {
            lines->Set(ForgetLine, *key);
        }
        lines->Set(RatingsLine, Off);
        lines->Remove(KeyLine);
        lines->Remove(DownloadedLine);
    }
    return Write(gameFolder, *lines);
}

std::optional<std::string> InstallKey::ToForget(const std::string& gameFolder) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    return lines ? ValidKey(*lines, ForgetLine) : std::nullopt;
}

void InstallKey::Forgotten(const std::string& gameFolder) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    // The file is rewritten only if the forget line was there.
    if (lines && lines->Remove(ForgetLine)) {
        Write(gameFolder, *lines);
    }
}

bool InstallKey::LargeAddressSetOnce(const std::string& gameFolder) {
    // An unreadable file is reported as not set; LargeAddressMark keeps the two cases apart.
    return LargeAddressMark(gameFolder).value_or(false);
}

// None means the file could not be read; false means it was read, or is missing, and does not hold
// the mark.
std::optional<bool> InstallKey::LargeAddressMark(const std::string& gameFolder) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    if (!lines) {
        return std::nullopt;
    }
    const std::string* mark = lines->Find(LargeAddressLine);
    return mark != nullptr && *mark == Set;
}

void InstallKey::NoteLargeAddressSet(const std::string& gameFolder) {
    std::lock_guard lock(Gate());
    std::optional<IniLines> lines = Read(gameFolder);
    if (!lines) {
        LogKeptUnread();
        return;
    }
    lines->Set(LargeAddressLine, Set);
    Write(gameFolder, *lines);
}

}  // namespace qw
