#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "runtime/IniLines.h"

namespace qw {

// The installation's own state in Patch/Quillwork/Install.ini under the
// game's folder: ratings on or off, the key sent to the website, the mods
// downloaded with it, a key the website is still to forget and the
// large-address mark. Every operation reads the file afresh and, where it
// changes something, writes it back, all under one process-wide lock.
// Any thread: every operation takes the process-wide lock.
class InstallKey {
public:
    static constexpr std::string_view FilePath = "Patch/Quillwork/Install.ini";
    static constexpr std::size_t KeyBytes = 32;
    static constexpr std::string_view KeyLine = "key";
    static constexpr std::string_view RatingsLine = "ratings";
    static constexpr std::string_view ForgetLine = "forget";
    static constexpr std::string_view DownloadedLine = "downloaded";
    static constexpr std::string_view LargeAddressLine = "large_address";
    static constexpr std::string_view Off = "off";
    static constexpr std::string_view Set = "set";

    // Slugs in ordinal order (by UTF-16 code units).
    struct OrdinalLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using SlugSet = std::set<std::string, OrdinalLess>;

    static bool RatingsOn(const std::string& gameFolder);
    static std::optional<std::string> Current(const std::string& gameFolder);
    static std::optional<std::string> Bearer(const std::string& gameFolder);
    static SlugSet Downloaded(const std::string& gameFolder);
    static void NoteDownloaded(const std::string& gameFolder, const std::string& slug);
    static void ForgetDownloaded(const std::string& gameFolder, const std::string& slug);
    static void ChangeDownloaded(const std::string& gameFolder, const std::string& slug, bool downloaded);
    static bool Turn(const std::string& gameFolder, bool on);
    static std::optional<std::string> ToForget(const std::string& gameFolder);
    static void Forgotten(const std::string& gameFolder);
    static bool LargeAddressSetOnce(const std::string& gameFolder);
    // Whether `large_address` is "set"; none when Install.ini exists but cannot be read (logged), so a
    // caller about to change the program can tell that it could not note the change either.
    static std::optional<bool> LargeAddressMark(const std::string& gameFolder);
    static void NoteLargeAddressSet(const std::string& gameFolder);

    // Exactly 64 hexadecimal digits of either case.
    static bool IsKey(std::string_view text);

    // The full path of the file under `gameFolder`.
    static std::string PathIn(const std::string& gameFolder);

private:
    static std::mutex& Gate();
    // The file's lines; empty when it is missing, none when it exists but
    // cannot be read (logged).
    static std::optional<IniLines> Read(const std::string& gameFolder);
    static bool Write(const std::string& gameFolder, const IniLines& lines);
    static SlugSet SlugsOf(const IniLines& lines);
    static std::optional<std::string> ValidKey(const IniLines& lines, std::string_view line);
    static std::string NewKey();
};

}  // namespace qw
