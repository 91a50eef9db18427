/*
 * Sets the large-address-aware flag in the game's program by swapping in a changed copy. AtBoot
 * lets one call per process through to Patch, which checks the program's place and ini, has Apply
 * do the work and logs what Describe makes of the result. Apply goes through its refusals before
 * it touches a file, then writes the copy, moves the program to the backup name and moves the copy
 * into its place. Moving goes through the caller's Move, and PutBack undoes a swap that stopped
 * half-way.
 */
#include "host/GameExe.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "runtime/FailureText.h"
#include "runtime/Files.h"
#include "runtime/IniFile.h"
#include "runtime/InstallKey.h"
#include "runtime/Log.h"
#include "runtime/ModFolder.h"
#include "runtime/Platforms.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

namespace fs = std::filesystem;

// Little-endian: the bytes 4C 01 give 0x014C. The unsigned char casts keep a byte from 0x80 up
// from being sign-extended over the other byte. The caller must make sure that at + 1 is inside
// the bytes.
std::uint16_t Read16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::int32_t Read32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    // Stays signed, so a stored offset with its top bit set comes out negative and fails the
    // caller's lower bound.
    return static_cast<std::int32_t>(value);
}

fs::path PathOf(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string FullPath(const std::string& path) {
    return ModFolder::WithoutTrailingSeparator(Files::FullPath(path));
}

}  // namespace

std::atomic<bool>& GameExe::Tried() {
    // Allocated and not deleted, so the flag stays valid even while static objects are being
    // destroyed at exit.
    static std::atomic<bool>& tried = *new std::atomic<bool>(false);
    return tried;
}

void GameExe::AtBoot(const std::string& gameFolder) {
    // The exchange reads and sets in one step, so of two calls at the same time only one goes on.
    // A failed job also counts as tried and waits for the next process.
    if (Tried().exchange(true)) {
        return;
    }
    if (Platforms::OnAndroid()) {
        return;
    }
    Patch(ProgramPath(), gameFolder, &SmartAppControlOn, &Rename);
}

void GameExe::Patch(const std::optional<std::string>& program, const std::string& gameFolder,
                    const std::function<bool()>& smartAppControlOn, const Move& move) {
    try {
        if (!program || !LiesIn(*program, gameFolder)) {
            Log::Write("the game's program " + (program ? *program : std::string("?")) +
                       " lies outside the game's folder, so it keeps using up to 2 GB");
            return;
        }
        const std::string name = NameOf(*program);
        if (!IsRgss3(*program)) {
            Log::Write(name + " names no RGSS3 library in its ini, so it stays as it is");
            return;
        }
        const Result result = Apply(*program, gameFolder, smartAppControlOn(), move);
        Log::Write(Describe(name, result.outcome, result.error));
    } catch (...) {
        Log::Write("could not let the game's program use up to 4 GB, so it stays as it was: " +
                   FailureText::OfCurrent());
    }
}

bool GameExe::LiesIn(const std::string& program, const std::string& folder) {
    const std::string full = FullPath(program);
    const std::string parent = ModFolder::WithoutTrailingSeparator(TextOf(PathOf(full).parent_path()));
    return TextHelpers::EqualsIgnoreCase(parent, FullPath(folder));
}

GameExe::Result GameExe::Apply(const std::string& exe, const std::string& gameFolder, bool smartAppControl,
                               const Move& move) {
    std::string bytes = Files::ReadAll(exe);
    const std::optional<std::size_t> at = CharacteristicsOf(bytes);
    if (!at) {
        return {Outcome::NotProgram, std::nullopt};
    }
    const std::uint16_t characteristics = Read16(bytes, *at);
    // Asked before the mark, so a program that has the flag already needs no readable Install.ini.
    if ((characteristics & LargeAddressAware) != 0) {
        return {Outcome::AlreadySet, std::nullopt};
    }
    // Without its mark in Install.ini a changed program would be changed again at the next start after
    // the player put the program before back: when the file cannot be read, nothing changes.
    const std::optional<bool> setOnce = InstallKey::LargeAddressMark(gameFolder);
    if (!setOnce) {
        return {Outcome::Failed, std::string(UnreadableMark)};
    }
    // The mark is there but the flag is not: the program was changed once and an unflagged one has
    // taken its place since. That choice is kept.
    if (*setOnce) {
        return {Outcome::TakenBack, std::nullopt};
    }
    if (smartAppControl) {
        return {Outcome::SmartAppControl, std::nullopt};
    }
    const std::string backup = exe + std::string(BackupSuffix);
    const std::string fresh = exe + std::string(NewSuffix);
    // Move refuses an existing target, and the file already there may be the only copy of an
    // earlier program.
    if (!Files::IsMissing(backup)) {
        return {Outcome::BackupExists, std::nullopt};
    }

    bool moved = false;
    try {
        // Only this bit changes: 0x0102 becomes 0x0122, stored low byte first as 22 01.
        const std::uint16_t flagged = characteristics | LargeAddressAware;
        bytes[*at] = static_cast<char>(flagged & 0xFF);
        bytes[*at + 1] = static_cast<char>(flagged >> 8);
        // The whole copy is on disk before the first move, so a failed write leaves the program
        // where it was.
        Files::WriteFlushed(fresh, bytes);
        move(exe, backup);
        // From here until the second move succeeds nothing lies at exe. That is why the second
        // move is retried and why a failure now has to bring the backup back.
        moved = true;
        MoveRetrying(fresh, exe, move);
    } catch (...) {
        const std::string error = FailureText::OfCurrent();
        // A move that failed after all left nothing at the program's place: bring it back the same way.
        if (moved || (Files::IsMissing(exe) && !Files::IsMissing(backup))) {
            PutBack(exe, backup, move);
        }
        // Runs after PutBack, which restores from the backup and does not need the changed copy.
        TryDelete(fresh);
        return {Outcome::Failed, error};
    }

    try {
        InstallKey::NoteLargeAddressSet(gameFolder);
    } catch (...) {
        // The swap itself is done and stays, so the outcome is still Set; the error tells only
        // that the mark is missing.
        return {Outcome::Set, FailureText::OfCurrent()};
    }
    return {Outcome::Set, std::nullopt};
}

void GameExe::MoveRetrying(const std::string& from, const std::string& to, const Move& move) {
    for (int attempt = 1;; ++attempt) {
        try {
            move(from, to);
            return;
        } catch (const std::system_error&) {
            // Three attempts mean two pauses, so a move that keeps failing adds about 400 ms
            // before its last error goes to the caller.
            if (attempt >= RenameTries) {
                throw;
            }
        }
        std::this_thread::sleep_for(RenameGap);
    }
}

std::optional<std::size_t> GameExe::CharacteristicsOf(std::string_view bytes) {
    // The size check comes first: 64 bytes cover both letters and the four-byte offset at 60 to
    // 63.
    if (bytes.size() < HeaderBytes || bytes[0] != 'M' || bytes[1] != 'Z') {
        return std::nullopt;
    }
    const std::int64_t pe = Read32(bytes, PeOffsetAt);
    // The upper bound keeps the whole COFF header inside the file: with 200 bytes the offset may
    // be at most 176, and the last byte read is 176 + 23 = 199. Signed 64-bit values let a
    // negative offset compare correctly.
    if (pe < static_cast<std::int64_t>(HeaderBytes) ||
        pe > static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(CoffEnd)) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(pe);
    // The length 4 is given because the signature contains zero bytes; without it the view would
    // end after "PE" and never equal four bytes.
    if (bytes.substr(at, 4) != std::string_view("PE\0\0", 4) ||
        Read16(bytes, at + MachineAt) != MachineI386) {
        return std::nullopt;
    }
    return at + CharacteristicsAt;
}

bool GameExe::IsRgss3(const std::string& exe) {
    fs::path ini = PathOf(exe);
    // Game.exe leads to Game.ini in the same folder.
    ini.replace_extension(".ini");
    const std::optional<IniLines> lines = IniFile::Load(TextOf(ini), "the game's ini", false);
    if (!lines) {
        return false;
    }
    const std::string* library = lines->Find(LibraryKey);
    // Only part of the value has to match: System\rgss301.dll becomes upper case and then contains
    // RGSS3. A missing key counts as no.
    return library != nullptr && TextHelpers::ToUpper(*library).find(Rgss3) != std::string::npos;
}

void GameExe::PutBack(const std::string& exe, const std::string& backup, const Move& move) {
    // Something at exe is either the program before or the changed copy, and neither may be
    // overwritten.
    if (!Files::IsMissing(exe)) {
        return;
    }
    try {
        move(backup, exe);
        // A failed rename is dropped without a line, since copying may still work. The copy leaves
        // the backup where it is, so a later start finds it there.
        return;
    } catch (...) {
    }
    std::string message;
    try {
        CopyNew(backup, exe);
        return;
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
        message = "a failure of an unknown kind";
    }
    const std::string name = NameOf(exe);
    Log::Write("could not put " + name + " back: rename " + NameOf(backup) + " to " + name + " by hand (" +
               message + ")");
}

void GameExe::CopyNew(const std::string& from, const std::string& to) {
    // The source is read in full before the target is created, so an unreadable backup leaves
    // nothing at the program's place.
    Files::CreateNew(to, Files::ReadAll(from));
}

void GameExe::Rename(const std::string& from, const std::string& to) {
    Files::MoveNew(from, to);
}

void GameExe::TryDelete(const std::string& path) noexcept {
    Files::TryDelete(path);
}

std::string GameExe::Describe(std::string_view name, Outcome outcome,
                              const std::optional<std::string>& error) {
    const std::string n(name);
    switch (outcome) {
        case Outcome::Set:
            if (error) {
                return n + " now uses up to 4 GB from its next start; the program before is kept as " + n +
                       ".before-4gb; noting this in Install.ini failed, so if the program before is put "
                       "back, "
                       "the next start sets 4 GB again: " +
                       *error;
            }
            return n + " now uses up to 4 GB from its next start; the program before is kept as " + n +
                   ".before-4gb";
        case Outcome::AlreadySet:
            return n + " uses up to 4 GB";
        case Outcome::TakenBack:
            return n +
                   " uses up to 2 GB, since the player put back the program from before the framework set "
                   "it to 4 GB";
        case Outcome::SmartAppControl:
            return "skipped letting " + n +
                   " use up to 4 GB, since Windows' Smart App Control is on and would block the changed "
                   "program; it keeps using up to 2 GB";
        case Outcome::NotProgram:
            return n + " is no 32-bit Windows program, so it stays as it is";
        case Outcome::BackupExists:
            return n + " keeps using up to 2 GB, since " + n + ".before-4gb lies beside it already";
        case Outcome::Failed:
            // Failed shares the text after the switch, which also gives every path a return value.
            break;
    }
    return "could not let " + n + " use up to 4 GB, so it stays as it was: " + error.value_or("");
}

std::string GameExe::NameOf(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace qw
