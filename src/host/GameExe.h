#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

// Lets the game's 32-bit program use up to 4 GB of address space: when the running program is the game's
// RGSS3 program in the game's folder and its header lacks the large-address-aware flag, a copy with the
// flag is written beside it, the program before is kept as a backup and the two are swapped, so the next
// start of the game gets the room. The job runs once per process and ends in one log line. The player's
// program is never rewritten in place: at every failure it is the program before or the changed copy.
class GameExe {
public:
    static constexpr std::string_view BackupSuffix = ".before-4gb";
    static constexpr std::string_view NewSuffix = ".new";
    static constexpr std::uint16_t LargeAddressAware = 0x0020;  // IMAGE_FILE_LARGE_ADDRESS_AWARE
    static constexpr std::uint16_t MachineI386 = 0x014C;        // IMAGE_FILE_MACHINE_I386
    static constexpr std::size_t PeOffsetAt = 0x3C;
    static constexpr std::size_t MachineAt = 4;
    static constexpr std::size_t CharacteristicsAt = 22;
    // The shortest program file, and the lowest place of the PE signature.
    static constexpr std::size_t HeaderBytes = 64;
    // Bytes from the PE signature to the end of the COFF header.
    static constexpr std::size_t CoffEnd = 24;
    static constexpr std::string_view Rgss3 = "RGSS3";
    static constexpr std::string_view LibraryKey = "Library";
    // The error of a Failed outcome when Install.ini cannot be read: the mark of the change could not be kept.
    static constexpr std::string_view UnreadableMark =
        "Install.ini exists but could not be read, so the change could not be noted there";
    static constexpr int RenameTries = 3;
    static constexpr std::chrono::milliseconds RenameGap{200};
    // Smart App Control's state under HKEY_LOCAL_MACHINE, read as a DWORD only (RRF_RT_REG_DWORD).
    static constexpr const char16_t* PolicyKey = u"SYSTEM\\CurrentControlSet\\Control\\CI\\Policy";
    static constexpr const char16_t* PolicyValue = u"VerifiedAndReputablePolicyState";
    static constexpr unsigned long DwordOnly = 0x10;
    static constexpr unsigned long SmartAppControlOff = 0;
    static constexpr const char* ThreadName = "game exe";

    enum class Outcome {
        Set = 0,
        AlreadySet = 1,
        TakenBack = 2,
        SmartAppControl = 3,
        NotProgram = 4,
        BackupExists = 5,
        Failed = 6
    };

    // An outcome with the failure that came with it ("{kind}: {message}"), if any.
    struct Result {
        Outcome outcome = Outcome::Failed;
        std::optional<std::string> error;
        bool operator==(const Result&) const = default;
    };

    // Renames the file `from` to `to`; fails when `to` exists.
    using Move = std::function<void(const std::string& from, const std::string& to)>;

    // The whole job, once per process and never on the Android player: the running program in
    // `gameFolder`, if it is the game's RGSS3 program, gets the flag. Logs one line.
    static void AtBoot(const std::string& gameFolder);

    // The job for the program at `program` (none when the process reports no path): checks that it lies
    // in `gameFolder` and names an RGSS3 library in its ini, asks `smartAppControlOn` only then, applies
    // the change with `move` and logs the outcome. Never throws.
    static void Patch(const std::optional<std::string>& program, const std::string& gameFolder,
                      const std::function<bool()>& smartAppControlOn, const Move& move);

    // Checks and changes the program file at `exe`. Failures to read the program reach the caller; a
    // failed swap answers Failed with the program before back in place.
    static Result Apply(const std::string& exe, const std::string& gameFolder, bool smartAppControl,
                        const Move& move = &Rename);

    // `move` with up to RenameTries attempts, RenameGap apart, while it fails for a file-system reason
    // (std::system_error); the last such failure, or a failure of any other kind, reaches the caller.
    static void MoveRetrying(const std::string& from, const std::string& to, const Move& move);

    // True when Smart App Control's state is a DWORD other than SmartAppControlOff; false when it is
    // off, missing, of another type or unreadable, and where there is no registry.
    static bool SmartAppControlOn();

    // Where the characteristics field of the 32-bit i386 PE program in `bytes` lies, or none when the
    // bytes are no such program.
    static std::optional<std::size_t> CharacteristicsOf(std::string_view bytes);

    // Whether the game's ini beside `exe` (its extension made ".ini") names an RGSS3 library in any
    // letter case under the key "Library".
    static bool IsRgss3(const std::string& exe);

    // After a failed swap, when nothing is at `exe`: moves `backup` back, or else copies it; when both
    // fail, logs the line that asks the player to rename it by hand.
    static void PutBack(const std::string& exe, const std::string& backup, const Move& move);

    // Deletes a file, ignoring failures.
    static void TryDelete(const std::string& path) noexcept;

    // The log line of an outcome for the program named `name`.
    static std::string Describe(std::string_view name, Outcome outcome,
                                const std::optional<std::string>& error);

    // The file system's rename, failing when `to` exists. The default `move`.
    static void Rename(const std::string& from, const std::string& to);

    // The running process's executable path, or none.
    static std::optional<std::string> ProgramPath();

    // The last part of `path`, after its last "\" or "/".
    static std::string NameOf(std::string_view path);

private:
    static std::atomic<bool>& Tried();
    // Whether `program` lies directly in `folder`, both made full paths, compared ignoring case.
    static bool LiesIn(const std::string& program, const std::string& folder);
    // Copies `from` to `to` without overwriting; a copy that fails half-way is removed again.
    static void CopyNew(const std::string& from, const std::string& to);
};

}  // namespace qw
