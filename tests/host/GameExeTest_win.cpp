/*
 * Tests the change that lets a game's 32-bit program use up to 4 GB against real Windows
 * behaviour: running processes, registry values and files held open by someone else. Most tests
 * lay out a game folder, call GameExe::Patch with their own check for Smart App Control and their
 * own rename step, then compare the log, the files' bytes and Install.ini. The helpers own their
 * processes and file handles and give them up on destruction, so a failed assertion leaves nothing
 * running or locked. The last test goes through the topic instead, where the job runs once per
 * process.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/GameExe.h"
#include "host/GameExeTestSupport.h"
#include "runtime/TextHelpers.h"
#include "topics/GameExeTopics.h"

namespace qw {
namespace {

using test::kFixtureCharacteristics;
using test::PeFixture;
using test::With16;

// Copies UTF-16 units one for one, which is right because wchar_t is 16 bits on Windows; surrogate
// pairs come through unchanged.
std::wstring Wide(const std::string& text) {
    const std::u16string units = TextHelpers::Utf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

// Runs `command` (a program and its arguments) and answers its exit code.
DWORD RunCommand(const std::string& command) {
    // CreateProcessW may write into the command line it is given, so it needs a writable buffer of
    // its own.
    std::wstring line = Wide(command);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
        // The same value as the start value of `code` below, so a command that never started also
        // fails a caller's check for 0.
        return 255;
    }
    // Without the wait, GetExitCodeProcess could answer STILL_ACTIVE in place of the command's own
    // code.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Callers append the type and data, hence the space at the end. /f overwrites without asking; a
// question would leave RunCommand waiting for ever. Writing under HKLM needs administrator rights.
constexpr const char* kPolicy =
    "reg.exe add \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\CI\\Policy\" "
    "/v VerifiedAndReputablePolicyState /f ";

// The exit code is ignored on purpose: reg.exe reports an error when the value does not exist,
// which is the usual state here.
void ForgetPolicy() {
    RunCommand(
        "reg.exe delete \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\CI\\Policy\" "
        "/v VerifiedAndReputablePolicyState /f");
}

// A copy of the program that keeps running until the test ends it.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& exe) {
        std::wstring line = L"\"" + Wide(exe) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // A failed start is recorded as a test failure but does not throw; a null hProcess then
        // marks the object as holding no process.
        if (!CreateProcessW(Wide(exe).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_)) {
            ADD_FAILURE() << "cannot start " << exe << ": error " << GetLastError();
        }
    }
    ~RunningProgram() {
        if (process_.hProcess != nullptr) {
            // TerminateProcess returns before the process is gone. The wait keeps the program's
            // file from still being in use when the test's folder is dealt with afterwards.
            TerminateProcess(process_.hProcess, 0);
            WaitForSingleObject(process_.hProcess, INFINITE);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // A timeout of 0 asks without waiting: WAIT_TIMEOUT means the process has not ended yet.
    bool Running() const {
        return process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
    }

private:
    PROCESS_INFORMATION process_{};
};

// A file held open with the given sharing, so the system refuses what that sharing does not allow.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(const std::string& path, DWORD share) { Hold(path, share); }
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Lets go of the earlier file first, so one object holds at most one and can hold the same
    // path again without being refused by its own handle.
    void Hold(const std::string& path, DWORD share) {
        Release();
        handle_ = CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "cannot hold " << path << ": error " << GetLastError();
    }
    void Release() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    // CreateFileW reports failure with this value and not with null, so it doubles as the mark for
    // holding nothing.
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::string SetLine() {
    return "Game.exe now uses up to 4 GB from its next start; the program before is kept as "
           "Game.exe.before-4gb";
}

class GameExeOnWindows : public test::GameExeFolder {
protected:
    // Runs after a failed assertion too, so a policy value set by one test does not reach the
    // next.
    void TearDown() override {
        ForgetPolicy();
        test::GameExeFolder::TearDown();
    }
};

TEST_F(GameExeOnWindows, ARunningProgramIsSwappedForTheChangedCopy) {
    const std::string original = PeFixture("plain32.exe");
    MakeGame(original);
    RunningProgram game(exe_);
    // Windows lets a running program's file be renamed but not overwritten, so the test means
    // something only if the program really runs.
    ASSERT_TRUE(game.Running());

    GameExe::Patch(
        exe_, root_.string(), [] { return false; }, &GameExe::Rename);

    EXPECT_EQ(Logged(), std::vector<std::string>{SetLine()});
    // 0x0020 is the large-address bit of the PE characteristics, and 0x032E has it set. Comparing
    // the whole file also shows that nothing outside these two bytes changed.
    EXPECT_EQ(ReadBytes(exe_), With16(original, kFixtureCharacteristics, 0x032E));
    EXPECT_EQ(ReadBytes(backup_), original);
    EXPECT_FALSE(std::filesystem::exists(fresh_));
    EXPECT_EQ(InstallLine("large_address"), "set");
    EXPECT_TRUE(game.Running());
}

TEST_F(GameExeOnWindows, ARunningProgramStaysAsItIsWhenInstallIniCannotBeRead) {
    const std::string original = PeFixture("plain32.exe");
    MakeGame(original);
    // A folder in the place of Install.ini gives a path that exists but cannot be read as a file.
    std::filesystem::create_directories(Path("Patch/Quillwork/Install.ini"));
    RunningProgram game(exe_);
    ASSERT_TRUE(game.Running());
    const std::map<std::string, std::string> before = Files();

    GameExe::Patch(
        exe_, root_.string(), [] { return false; }, &GameExe::Rename);

    const std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("could not read Install.ini: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "could not let Game.exe use up to 4 GB, so it stays as it was: " +
                            std::string(GameExe::UnreadableMark));
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadBytes(exe_), original);
}

TEST_F(GameExeOnWindows, SmartAppControlIsReadFromTheRegistryAsADwordOnly) {
    struct Case {
        const char* value;  // the arguments of reg add, or null for no value
        bool on;
    };
    // Both 1 and 2 count as on. The last two rows hold a 1 of another type and must read as off,
    // so the type is checked as well as the data.
    const Case cases[] = {
        {nullptr, false},
        {"/t REG_DWORD /d 0", false},
        {"/t REG_DWORD /d 1", true},
        {"/t REG_DWORD /d 2", true},
        {"/t REG_SZ /d 1", false},
        {"/t REG_QWORD /d 1", false},
    };
    for (const Case& c : cases) {
        // Each case starts without the value, so the first row finds none and no row sees what the
        // one before it wrote.
        ForgetPolicy();
        if (c.value != nullptr) {
            ASSERT_EQ(RunCommand(std::string(kPolicy) + c.value), 0u) << c.value;
        }
        EXPECT_EQ(GameExe::SmartAppControlOn(), c.on) << (c.value ? c.value : "no value");
    }
}

TEST_F(GameExeOnWindows, WhileSmartAppControlIsOnTheProgramStaysAsItIs) {
    MakeGame(PeFixture("plain32.exe"));
    ASSERT_EQ(RunCommand(std::string(kPolicy) + "/t REG_DWORD /d 1"), 0u);
    const std::map<std::string, std::string> before = Files();

    // Passes the real registry check, where the other tests pass a lambda that answers false.
    GameExe::Patch(exe_, root_.string(), &GameExe::SmartAppControlOn, &GameExe::Rename);

    EXPECT_EQ(Logged(),
              std::vector<std::string>{
                  "skipped letting Game.exe use up to 4 GB, since Windows' Smart App Control is on and "
                  "would block the changed program; it keeps using up to 2 GB"});
    EXPECT_EQ(Files(), before);
}

// The final rename meets a new file that another program holds (as a virus scanner may): the system refuses
// every attempt, and the program before goes back to its place, by a rename or, when the backup cannot be
// renamed either, by a copy. When even the copy cannot read it, the player is asked to rename it by hand.
struct PutBackCase {
    const char* name;
    bool hold_backup;  // the backup is held when it is to be moved back
    // Used only with hold_backup. A rename needs delete access, which neither share used below
    // grants; FILE_SHARE_READ still lets a copy read the backup, while 0 refuses that too.
    DWORD backup_share;
    bool restored;  // Game.exe holds the program before afterwards
    bool backup_left;
    bool asks_player;
};

class GameExeHeldSwap : public test::GameExeFolder, public ::testing::WithParamInterface<PutBackCase> {};

TEST_P(GameExeHeldSwap, TheProgramBeforeIsNeverLost) {
    const PutBackCase& c = GetParam();
    const std::string original = PeFixture("plain32.exe");
    MakeGame(original);
    RunningProgram game(exe_);
    HeldFile held_backup;
    int final_attempts = 0;
    // Takes the place of the plain rename and tells the steps apart by their source path: the new
    // file going in, the backup going back, or the first move of Game.exe, which passes straight
    // through.
    auto move = [&](const std::string& from, const std::string& to) {
        if (from == fresh_) {
            ++final_attempts;
            // Held for this one attempt and released on leaving the block, even by an exception,
            // so the new file can still be deleted once the attempts are used up.
            HeldFile held_new(fresh_, 0);
            GameExe::Rename(from, to);
            return;
        }
        if (from == backup_ && c.hold_backup) {
            // The backup exists only after Game.exe was moved aside, so it cannot be held any
            // earlier.
            held_backup.Hold(backup_, c.backup_share);
        }
        GameExe::Rename(from, to);
    };

    GameExe::Patch(
        exe_, root_.string(), [] { return false; }, move);
    // Must come before the checks: with a share of 0, reading the backup below would be refused.
    held_backup.Release();

    EXPECT_EQ(final_attempts, GameExe::RenameTries);
    const std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), c.asks_player ? 2u : 1u);
    if (c.asks_player) {
        const std::string ask =
            "could not put Game.exe back: rename Game.exe.before-4gb to Game.exe by hand (";
        EXPECT_EQ(lines[0].substr(0, ask.size()), ask) << lines[0];
    }
    // Only the start is compared, since the rest is the system's own error text.
    const std::string failed = "could not let Game.exe use up to 4 GB, so it stays as it was: system_error: ";
    EXPECT_EQ(lines.back().substr(0, failed.size()), failed) << lines.back();
    EXPECT_EQ(std::filesystem::exists(exe_), c.restored);
    if (c.restored) {
        EXPECT_EQ(ReadBytes(exe_), original);
    }
    EXPECT_EQ(std::filesystem::exists(backup_), c.backup_left);
    if (c.backup_left) {
        EXPECT_EQ(ReadBytes(backup_), original);
    }
    EXPECT_FALSE(std::filesystem::exists(fresh_));
    EXPECT_EQ(InstallLine("large_address"), "(none)");
}

// MovedBack renames the backup back, so none is left. CopiedBack is refused the rename but can
// read, so both files exist. LeftToThePlayer can do neither, so only the backup remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameExeHeldSwap,
    ::testing::Values(PutBackCase{"MovedBack", false, 0, true, false, false},
                      PutBackCase{"CopiedBack", true, FILE_SHARE_READ, true, true, false},
                      PutBackCase{"LeftToThePlayer", true, 0, false, true, true}),
    [](const ::testing::TestParamInfo<PutBackCase>& info) { return std::string(info.param.name); });

// The topic starts the job on its thread each time; the job runs once per process. This test program lies
// outside the game's folder of the test, so the one run ends in the line that says so.
TEST_F(GameExeOnWindows, TwoRequestsRunTheJobOnce) {
    // Passes only if nothing earlier in this process has started the job through the topic or
    // AtBoot; direct calls of Patch do not count as that run.
    const std::optional<std::string> program = GameExe::ProgramPath();
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(GameExe::NameOf(*program), "test_host.exe");
    const std::string line =
        "the game's program " + *program + " lies outside the game's folder, so it keeps using up to 2 GB";

    for (int i = 0; i < 2; ++i) {
        const RubyRef answer = GameExeTopics::LargeAddress(root_.string());
        EXPECT_TRUE(!answer || answer->IsNil());
    }
    // The job's thread writes its line when it is done; wait for it, but not for ever.
    std::vector<std::string> lines = Logged();
    // 600 waits of 50 ms give the thread about 30 seconds.
    for (int i = 0; i < 600 && std::find(lines.begin(), lines.end(), line) == lines.end(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lines = Logged();
    }
    // A further request, by the other way in, must not add a second line either.
    GameExe::AtBoot(root_.string());
    lines = Logged();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace qw
