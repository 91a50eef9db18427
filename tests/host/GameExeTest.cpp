/*
 * Checks the job that sets the large-address flag in the PE header of a 32-bit Game.exe, so that
 * it can use up to 4 GB, and that refusals and failures leave a whole program behind. Patch
 * compares the folders, looks for RGSS3 in the ini, asks for Smart App Control's state and logs
 * one line; Apply does the change with a new file, a backup and a mark in Install.ini. That mark
 * and the backup carry the state from one start to the next. Most tests work on real files in the
 * GameExeFolder fixture, with failures injected through the move function or Files::FailingCall.
 */
#include "host/GameExe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "host/GameExeTestSupport.h"
#include "runtime/Files.h"

namespace qw {
namespace {

using test::GameExeFolder;
using test::kFixtureCharacteristics;
using test::kFixturePe;
using test::PeFixture;
using test::Read16At;
using test::With16;
using test::With32;
using Outcome = GameExe::Outcome;

// A header of `length` bytes: "MZ", the PE offset `pe`, and at `pe` (when it fits) the signature and the
// machine; nothing else of a program.
std::string Header(std::size_t length, std::int32_t pe, std::uint16_t machine = GameExe::MachineI386) {
    // The length must leave room for the two letters and the four bytes of the offset; the cases
    // below use 200.
    std::string bytes(length, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // A negative offset is stored as its unsigned bit pattern, INT32_MIN as 0x80000000.
    bytes = With32(bytes, GameExe::PeOffsetAt, static_cast<std::uint32_t>(pe));
    // Six bytes are the four of the signature and the two of the machine. The sign is tested
    // first, since -1 cast to size_t plus 6 would wrap round to 5 and seem to fit.
    if (pe >= 0 && static_cast<std::size_t>(pe) + 6 <= length) {
        // The length 4 is given because the literal holds zero bytes, at which a plain C string
        // would end.
        bytes.replace(static_cast<std::size_t>(pe), 4, std::string("PE\0\0", 4));
        bytes = With16(bytes, static_cast<std::size_t>(pe) + GameExe::MachineAt, machine);
    }
    return bytes;
}

// --- the header checks ---------------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    std::string bytes;
    // Where the characteristics field starts in the bytes, or none when the header must be
    // refused.
    std::optional<std::size_t> at;
};

class GameExeHeader : public ::testing::TestWithParam<HeaderCase> {};

// CharacteristicsOf only locates the field and does not judge its value, so the plain and the
// flagged fixture give the same offset.
TEST_P(GameExeHeader, FindsTheCharacteristicsOfA32BitProgramOnly) {
    EXPECT_EQ(GameExe::CharacteristicsOf(GetParam().bytes), GetParam().at);
}

// Signature and COFF header take 4 + 20 = 24 bytes from the PE offset. In 200 bytes, 176 + 24 =
// 200 just fits and 177 + 24 = 201 does not; the fixture cut at kFixturePe + 23 is one byte short
// in the same way. Stored low byte first, 0x4D5A reads "ZM" instead of "MZ", and the 1 written two
// bytes into the signature spoils its first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameExeHeader,
    ::testing::Values(
        HeaderCase{"Plain", PeFixture("plain32.exe"), kFixtureCharacteristics},
        HeaderCase{"Flagged", PeFixture("large32.exe"), kFixtureCharacteristics},
        HeaderCase{"Machine8664", With16(PeFixture("plain32.exe"), kFixturePe + 4, 0x8664), std::nullopt},
        HeaderCase{"ShorterThan64", PeFixture("plain32.exe").substr(0, 63), std::nullopt},
        HeaderCase{"CutInsideTheCoffHeader", PeFixture("plain32.exe").substr(0, kFixturePe + 23),
                   std::nullopt},
        HeaderCase{"NoMz", With16(PeFixture("plain32.exe"), 0, 0x4D5A), std::nullopt},
        HeaderCase{"NoPeSignature", With16(PeFixture("plain32.exe"), kFixturePe + 2, 1), std::nullopt},
        HeaderCase{"OffsetPastLengthLess24", Header(200, 177), std::nullopt},
        HeaderCase{"OffsetAtLengthLess24", Header(200, 176), 176 + GameExe::CharacteristicsAt},
        HeaderCase{"OffsetBelow64", Header(200, 63), std::nullopt},
        HeaderCase{"OffsetAt64", Header(200, 64), 64 + GameExe::CharacteristicsAt},
        HeaderCase{"OffsetNegative", Header(200, INT32_MIN), std::nullopt},
        HeaderCase{"OffsetHuge", Header(200, INT32_MAX), std::nullopt}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// --- the change ------------------------------------------------------------------------------------------

struct SetCase {
    const char* name;
    // The characteristics before and after the change. The flag is the bit 0x0020, so 0x0102
    // becomes 0x0122 and 0x030E becomes 0x032E; the other bits must stay.
    std::uint16_t before;
    std::uint16_t after;
    bool stale_new;  // a .new file of an earlier failed run lies beside the program
};

// GameExeFolder is a gtest fixture already, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class GameExeSet : public GameExeFolder, public ::testing::WithParamInterface<SetCase> {};

TEST_P(GameExeSet, WritesTheFlagOnceAndKeepsTheProgramBefore) {
    const SetCase& c = GetParam();
    const std::string original = With16(PeFixture("plain32.exe"), kFixtureCharacteristics, c.before);
    MakeGame(original);
    if (c.stale_new) {
        WriteBytes(fresh_, "left over");
    }

    // The parentheses around the Result keep the comma inside its braces from splitting the
    // macro's arguments.
    EXPECT_EQ(GameExe::Apply(exe_, root_.string(), false), (GameExe::Result{Outcome::Set, std::nullopt}));

    // The expected bytes are the original with just this one field replaced, so a change anywhere
    // else in the program fails too.
    EXPECT_EQ(ReadBytes(exe_), With16(original, kFixtureCharacteristics, c.after));
    EXPECT_EQ(ReadBytes(backup_), original);
    // Holds for the stale case as well: the left-over file must neither stop the change nor remain
    // after it.
    EXPECT_FALSE(std::filesystem::exists(fresh_));
    EXPECT_EQ(InstallLine("large_address"), "set");
    EXPECT_TRUE(Logged().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GameExeSet,
                         ::testing::Values(SetCase{"Characteristics0102", 0x0102, 0x0122, false},
                                           SetCase{"AsBuilt", 0x030E, 0x032E, false},
                                           SetCase{"OverAStaleNewFile", 0x0102, 0x0122, true}),
                         [](const ::testing::TestParamInfo<SetCase>& info) {
                             return std::string(info.param.name);
                         });

// Runs Apply three times on one folder. The second run finds the flag in the program. The third
// finds a program without the flag but with the large_address=set line that the first run left in
// Install.ini, and takes this as the player's decision.
TEST_F(GameExeFolder, TheChangedProgramIsLeftAloneAndOneThePlayerPutBackStaysAsItIs) {
    const std::string original = PeFixture("plain32.exe");
    MakeGame(original);
    ASSERT_EQ(GameExe::Apply(exe_, root_.string(), false).outcome, Outcome::Set);

    // The next start of the game: the program holds the flag.
    std::map<std::string, std::string> before = Files();
    EXPECT_EQ(GameExe::Apply(exe_, root_.string(), false).outcome, Outcome::AlreadySet);
    EXPECT_EQ(Files(), before);

    // The player puts the program before back.
    std::filesystem::remove(exe_);
    // The rename leaves no backup behind, so the result below comes from the mark in Install.ini
    // and not from a backup in the way.
    std::filesystem::rename(backup_, exe_);
    before = Files();
    EXPECT_EQ(GameExe::Apply(exe_, root_.string(), false).outcome, Outcome::TakenBack);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadBytes(exe_), original);
}

struct RefusalCase {
    const char* name;
    std::string program;
    std::string install_ini;  // empty for none
    // The backup gets a text that is no program, so overwriting it would show in the comparison of
    // the files.
    bool backup_there;
    bool smart_app_control;
    Outcome outcome;
};

class GameExeRefusal : public GameExeFolder, public ::testing::WithParamInterface<RefusalCase> {};

// Builds the folder from the case, takes a snapshot and expects the same files after Apply. A
// refusal must therefore leave no new file, no backup and no mark, besides not touching the
// program.
TEST_P(GameExeRefusal, ChangesNothing) {
    const RefusalCase& c = GetParam();
    MakeGame(c.program);
    if (!c.install_ini.empty()) {
        WriteBytes(Path("Patch/Quillwork/Install.ini"), c.install_ini);
    }
    if (c.backup_there) {
        WriteBytes(backup_, "kept by the player");
    }
    const std::map<std::string, std::string> before = Files();

    EXPECT_EQ(GameExe::Apply(exe_, root_.string(), c.smart_app_control),
              (GameExe::Result{c.outcome, std::nullopt}));

    EXPECT_EQ(Files(), before);
}

// A program that has the flag already is AlreadySet even while Smart App Control is on, since
// nothing has to be changed. SetOnceBefore has the mark but not the flag, which means the player
// took the change back. An existing backup stops the change instead of being replaced, and a
// broken header or an empty file ends as NotProgram.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameExeRefusal,
    ::testing::Values(
        RefusalCase{"Flagged", PeFixture("large32.exe"), "", false, false, Outcome::AlreadySet},
        RefusalCase{"FlaggedWhileSmartAppControlIsOn", PeFixture("large32.exe"), "", false, true,
                    Outcome::AlreadySet},
        RefusalCase{"SetOnceBefore", PeFixture("plain32.exe"), "key=x\nlarge_address=set\n", false, false,
                    Outcome::TakenBack},
        RefusalCase{"SmartAppControlOn", PeFixture("plain32.exe"), "", false, true, Outcome::SmartAppControl},
        RefusalCase{"BackupBesideIt", PeFixture("plain32.exe"), "", true, false, Outcome::BackupExists},
        RefusalCase{"Machine8664", With16(PeFixture("plain32.exe"), kFixturePe + 4, 0x8664), "", false, false,
                    Outcome::NotProgram},
        RefusalCase{"ShorterThan64", PeFixture("plain32.exe").substr(0, 63), "", false, false,
                    Outcome::NotProgram},
        RefusalCase{"OffsetPastTheEnd", With32(PeFixture("plain32.exe"), GameExe::PeOffsetAt, 3584 - 23), "",
                    false, false, Outcome::NotProgram},
        RefusalCase{"Empty", "", "", false, false, Outcome::NotProgram}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// --- failures of the swap --------------------------------------------------------------------------------

// The file system's rename, with the failures a test asks for.
struct FailingMoves {
    // The moves are told apart by comparing paths, so these two must be spelled exactly as Apply
    // passes them to the move function.
    std::string fresh;
    std::string backup;
    int fail_aside = 0;                  // moves of the program to its backup that fail
    int fail_final = 0;                  // moves of the new file over the program that fail
    bool final_fails_otherwise = false;  // the final move fails with no file-system error
    int fail_back = 0;                   // moves of the backup back that fail
    // Counts each try of the final move, failed ones included.
    int final_attempts = 0;

    // The returned function keeps a pointer to this object and counts in it, so the object must
    // outlive the function and stay where it is.
    GameExe::Move Move() {
        return [this](const std::string& from, const std::string& to) {
            // The counter goes down only for moves to the backup. With 1 the first such move
            // throws and the next passes; below zero it goes on passing.
            if (to == backup && fail_aside-- > 0) {
                throw std::system_error(EACCES, std::generic_category(), "moving aside refused");
            }
            if (from == fresh) {
                ++final_attempts;
                // Tested before fail_final, so this kind of failure repeats at every attempt and
                // uses up no counter.
                if (final_fails_otherwise) {
                    throw std::runtime_error("the final move broke");
                }
                if (fail_final-- > 0) {
                    throw std::system_error(EBUSY, std::generic_category(), "the program is held");
                }
            }
            if (from == backup && fail_back-- > 0) {
                throw std::system_error(EACCES, std::generic_category(), "moving back refused");
            }
            // A move that is not made to fail is carried out on the disk. The failures throw
            // before this point, so a refused move leaves both files as they were.
            GameExe::Rename(from, to);
        };
    }
};

struct SwapCase {
    const char* name;
    int fail_aside;
    int fail_final;
    bool final_fails_otherwise;
    int fail_back;
    int final_attempts;
    Outcome outcome;
    // Only the start is compared, since what() of a system_error goes on with the system's own
    // text for the code, which differs between platforms.
    std::string error_start;
    bool backup_left;  // the put-back copied the backup instead of moving it
};

class GameExeSwap : public GameExeFolder, public ::testing::WithParamInterface<SwapCase> {};

// Apply gets the failing moves in place of the real rename. Afterwards the program is either the
// changed one with backup and mark, or the original without a mark; the .new file is gone in both
// cases.
TEST_P(GameExeSwap, LeavesTheProgramBeforeOrTheChangedOneInPlace) {
    const SwapCase& c = GetParam();
    const std::string original = PeFixture("plain32.exe");
    MakeGame(original);
    // Filled by position, so the values must keep the order of the fields in FailingMoves;
    // final_attempts is left at its 0.
    FailingMoves moves{fresh_, backup_, c.fail_aside, c.fail_final, c.final_fails_otherwise, c.fail_back};

    const GameExe::Result result = GameExe::Apply(exe_, root_.string(), false, moves.Move());

    EXPECT_EQ(result.outcome, c.outcome);
    if (c.error_start.empty()) {
        EXPECT_EQ(result.error, std::nullopt);
    } else {
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->substr(0, c.error_start.size()), c.error_start) << *result.error;
    }
    EXPECT_EQ(moves.final_attempts, c.final_attempts);
    EXPECT_FALSE(std::filesystem::exists(fresh_));
    if (c.outcome == Outcome::Set) {
        EXPECT_EQ(ReadBytes(exe_), With16(original, kFixtureCharacteristics, 0x032E));
        EXPECT_EQ(ReadBytes(backup_), original);
        EXPECT_EQ(InstallLine("large_address"), "set");
        // The checks below are for a failed swap. A successful one always keeps its backup, so
        // backup_left is not read for it.
        return;
    }
    EXPECT_EQ(ReadBytes(exe_), original);
    EXPECT_EQ(std::filesystem::exists(backup_), c.backup_left);
    if (c.backup_left) {
        EXPECT_EQ(ReadBytes(backup_), original);
    }
    // A mark left by a failed swap would make the next start take the unchanged program for one
    // the player had put back.
    EXPECT_EQ(InstallLine("large_address"), "(none)");
}

// The final move gets three attempts: after two failures the third works, after three the original
// is put back. An error of another kind ends it at the first attempt. Moving aside and moving back
// are not retried, as one failure is enough to end the swap or to make the put-back copy; the copy
// leaves the backup in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameExeSwap,
    ::testing::Values(SwapCase{"FinalRenameFailsTwice", 0, 2, false, 0, 3, Outcome::Set, "", false},
                      SwapCase{"FinalRenameFailsThreeTimes", 0, 3, false, 0, 3, Outcome::Failed,
                               "system_error: the program is held", false},
                      SwapCase{"FinalRenameFailsOtherwise", 0, 0, true, 0, 1, Outcome::Failed,
                               "runtime_error: the final move broke", false},
                      SwapCase{"MovingAsideFails", 1, 0, false, 0, 0, Outcome::Failed,
                               "system_error: moving aside refused", false},
                      SwapCase{"MovingBackFailsSoItIsCopied", 0, 3, false, 1, 3, Outcome::Failed,
                               "system_error: the program is held", true}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

// With a program in place PutBack must not even try a move, or the older backup could take the
// place of the present program.
TEST_F(GameExeFolder, PutBackLeavesAProgramInPlaceAlone) {
    WriteBytes(exe_, "in place");
    WriteBytes(backup_, "before");
    int moves = 0;
    GameExe::PutBack(exe_, backup_, [&](const std::string&, const std::string&) { ++moves; });
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(ReadBytes(exe_), "in place");
    EXPECT_EQ(ReadBytes(backup_), "before");
}

// Neither file exists here, so the move and the copy both fail. PutBack must not throw but log one
// line that tells the player which file to rename, with the cause in brackets at its end.
TEST_F(GameExeFolder, PutBackThatCanNeitherMoveNorCopyAsksThePlayer) {
    GameExe::PutBack(exe_, backup_, &GameExe::Rename);
    EXPECT_FALSE(std::filesystem::exists(exe_));
    const std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 1u);
    const std::string start = "could not put Game.exe back: rename Game.exe.before-4gb to Game.exe by hand (";
    EXPECT_EQ(lines[0].substr(0, start.size()), start) << lines[0];
    EXPECT_EQ(lines[0].back(), ')');
}

// A plain std::filesystem::rename may replace an existing target. Rename must throw instead and
// leave both files alone, so that a move can never destroy a backup or a program.
TEST_F(GameExeFolder, RenameNeverReplacesAFile) {
    WriteBytes(Path("a"), "a");
    WriteBytes(Path("b"), "b");
    EXPECT_THROW(GameExe::Rename(Path("a"), Path("b")), std::system_error);
    EXPECT_EQ(ReadBytes(Path("a")), "a");
    EXPECT_EQ(ReadBytes(Path("b")), "b");
    GameExe::Rename(Path("a"), Path("c"));
    EXPECT_FALSE(std::filesystem::exists(Path("a")));
    EXPECT_EQ(ReadBytes(Path("c")), "a");
}

// Each call of the whole job that touches the disk fails in turn, once: whichever it is, Game.exe is whole
// afterwards, either the program before (with no backup left to block the next start) or the changed one
// with the program before kept beside it.
TEST_F(GameExeFolder, WhicheverFileStepFailsGameExeIsWholeBeforeOrAfter) {
    const std::string original = PeFixture("plain32.exe");
    const std::string changed = With16(original, kFixtureCharacteristics, 0x032E);
    // Sets the folder up afresh, runs the whole job with the given file call failing and returns
    // how many calls were counted. With 0 none fails.
    auto run = [&](int fail_at) {
        for (const auto& entry : std::filesystem::directory_iterator(root_)) {
            // Logs stays while everything else goes, so neither a backup nor a mark from the run
            // before can influence this one.
            if (entry.path().filename() != "Logs") {
                std::filesystem::remove_all(entry.path());
            }
        }
        MakeGame(original);
        // Made after MakeGame, so the setup is neither counted nor made to fail, and gone when the
        // lambda returns, so the checks read the disk undisturbed. Files before the colons means
        // the class, not the fixture's function of that name.
        Files::FailingCall failing(fail_at, std::make_error_code(std::errc::io_error));
        GameExe::Patch(
            exe_, root_.string(), [] { return false; }, &GameExe::Rename);
        return failing.Calls();
    };

    // The run without a failure gives the number of steps to go through and shows that the job
    // succeeds by itself; otherwise the loop would prove nothing.
    const int steps = run(0);
    ASSERT_EQ(ReadBytes(exe_), changed);
    // Guards against a count so low that the loop below would hardly test anything.
    ASSERT_GE(steps, 8);
    int before = 0;
    int after = 0;
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("file step " + std::to_string(step) + " of " + std::to_string(steps));
        run(step);
        const std::string program = ReadBytes(exe_);
        // The changed program may stand even though a step failed, for example when only the note
        // in Install.ini could not be written; then the backup must be there.
        if (program == changed) {
            ++after;
            EXPECT_EQ(ReadBytes(backup_), original);
        } else {
            ++before;
            EXPECT_EQ(program, original);
            EXPECT_FALSE(std::filesystem::exists(backup_));
        }
    }
    // Both endings must have occurred, or the failures did not reach the steps on both sides of
    // the swap.
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

struct RetryCase {
    const char* name;
    int failures;        // of the file system, before the move works
    bool other_failure;  // the first failure is of another kind
    // How often the move must have been called in the end, the successful call included.
    int calls;
    bool thrown;
};

class GameExeRetry : public ::testing::TestWithParam<RetryCase> {};

// The move touches no file; it only counts its calls and throws as the case asks, so the number of
// attempts is seen directly.
TEST_P(GameExeRetry, TriesThreeTimesWhileTheFileSystemRefuses) {
    const RetryCase& c = GetParam();
    int calls = 0;
    auto move = [&](const std::string&, const std::string&) {
        ++calls;
        if (c.other_failure) {
            throw std::invalid_argument("not a move");
        }
        // With 2 failures the calls 1 and 2 throw and call 3 returns. With 5 the third call still
        // throws, and MoveRetrying gives up and passes the error on.
        if (calls <= c.failures) {
            throw std::system_error(EACCES, std::generic_category(), "held");
        }
    };
    if (c.thrown) {
        EXPECT_ANY_THROW(GameExe::MoveRetrying("from", "to", move));
    } else {
        EXPECT_NO_THROW(GameExe::MoveRetrying("from", "to", move));
    }
    EXPECT_EQ(calls, c.calls);
}

// OtherFailure ends after one call: only a file-system error is worth another attempt, since a
// program that is held may be let go.
INSTANTIATE_TEST_SUITE_P(Cases, GameExeRetry,
                         ::testing::Values(RetryCase{"AtOnce", 0, false, 1, false},
                                           RetryCase{"AtTheThirdAttempt", 2, false, 3, false},
                                           RetryCase{"Never", 5, false, 3, true},
                                           RetryCase{"OtherFailure", 0, true, 1, true}),
                         [](const ::testing::TestParamInfo<RetryCase>& info) {
                             return std::string(info.param.name);
                         });

// --- the game's ini ----------------------------------------------------------------------------------------

struct IniCase {
    const char* name;
    const char* program;
    std::optional<std::string> ini;  // Game.ini's bytes; none for no file
    bool rgss3;
};

class GameExeIni : public GameExeFolder, public ::testing::WithParamInterface<IniCase> {};

// Only the ini is written, never the program, so IsRgss3 has to work from the program's path
// alone. A missing or unsuitable ini is an ordinary answer and logs nothing.
TEST_P(GameExeIni, TheLibraryEntryMustNameRgss3) {
    const IniCase& c = GetParam();
    if (c.ini) {
        WriteBytes(Path("Game.ini"), *c.ini);
    }
    EXPECT_EQ(GameExe::IsRgss3(Path(c.program)), c.rgss3);
    EXPECT_TRUE(Logged().empty());
}

// The key Library must match in its letter case, while the value may be in any. A program without
// an extension still leads to Game.ini. The UTF-16 text needs its length, as it is full of zero
// bytes: 2 for the byte order mark and 13 characters of 2 make 28. In it \0003 is the zero byte
// \000 followed by the digit 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameExeIni,
    ::testing::Values(IniCase{"Rgss301", "Game.exe", "[Game]\r\nLibrary=System\\RGSS301.dll\r\n", true},
                      IniCase{"LowerCaseValue", "Game.exe", "Library=system\\rgss300.dll\n", true},
                      IniCase{"Rgss2", "Game.exe", "[Game]\r\nLibrary=System\\RGSS202E.dll\r\n", false},
                      IniCase{"KeyInLowerCase", "Game.exe", "library=System\\RGSS301.dll\n", false},
                      IniCase{"NoLibraryEntry", "Game.exe", "Title=RGSS3\n", false},
                      IniCase{"NoIni", "Game.exe", std::nullopt, false},
                      IniCase{"ProgramWithoutExtension", "Game", "Library=RGSS301.dll\n", true},
                      IniCase{"Utf16Ini", "Game.exe",
                              std::string("\xFF\xFEL\0i\0b\0r\0a\0r\0y\0=\0R\0G\0S\0S\0003\0", 28), true}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

// An Install.ini that cannot be read could not keep the mark of the change, so a program the player puts back
// later would be changed again at the next start: nothing changes, and the line says why.
TEST_F(GameExeFolder, AnUnreadableInstallIniChangesNothing) {
    MakeGame(PeFixture("plain32.exe"));
    // A folder under the file's name exists but cannot be read as a file, which gives the failure
    // on any platform without changing permissions.
    std::filesystem::create_directories(Path("Patch/Quillwork/Install.ini"));
    const std::map<std::string, std::string> before = Files();

    const GameExe::Result result = GameExe::Apply(exe_, root_.string(), false);

    EXPECT_EQ(result, (GameExe::Result{Outcome::Failed, std::string(GameExe::UnreadableMark)}));
    EXPECT_EQ(Files(), before);
    const std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 looks only at the start of the line; what follows is the system's own
    // error text.
    EXPECT_EQ(lines[0].rfind("could not read Install.ini: ", 0), 0u) << lines[0];
    EXPECT_EQ(GameExe::Describe("Game.exe", result.outcome, result.error),
              "could not let Game.exe use up to 4 GB, so it stays as it was: Install.ini exists but could not be "
              "read, so the change could not be noted there");
}

TEST_F(GameExeFolder, AnUnreadableIniIsLoggedAndNamesNoLibrary) {
    // Unlike a missing Game.ini, which is passed over silently, one that exists but cannot be read
    // must leave a line in the log.
    std::filesystem::create_directories(Path("Game.ini"));
    EXPECT_FALSE(GameExe::IsRgss3(exe_));
    const std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("could not read the game's ini: ", 0), 0u) << lines[0];
}

// --- the job and its lines ---------------------------------------------------------------------------------

struct JobCase {
    const char* name;
    std::string program;  // Game.exe's bytes; empty for a folder in its place
    std::string ini;
    std::string place;        // the program's path relative to the game's folder, "-" for none
    std::string game_folder;  // relative to the test's folder
    bool smart_app_control;
    // 0 where the job must end before the question, at the folder check or the ini check;
    // otherwise 1.
    int asked;         // times Smart App Control's state is asked
    std::string line;  // the one line logged; "{path}" stands for the program's path
    bool starts_with = false;
};

class GameExeJob : public GameExeFolder, public ::testing::WithParamInterface<JobCase> {};

// Runs Patch on a folder Game inside the test's folder, so that a case can name the right folder,
// another one or the one above. Whatever the ending, exactly one line must be logged.
TEST_P(GameExeJob, EndsInOneLine) {
    const JobCase& c = GetParam();
    std::filesystem::create_directories(Path("Game"));
    const std::string program = Path("Game/Game.exe");
    if (c.program.empty()) {
        // A folder in the program's place makes reading it fail, while the path itself passes the
        // folder check.
        std::filesystem::create_directories(program);
    } else {
        WriteBytes(program, c.program);
    }
    WriteBytes(Path("Game/Game.ini"), c.ini);
    int asked = 0;
    // Passed as a function so that Patch asks only when it needs the answer; the counter shows
    // whether it did.
    auto smart_app_control = [&] {
        ++asked;
        return c.smart_app_control;
    };
    std::optional<std::string> place;
    if (c.place != "-") {
        place = Path(c.place);
    }

    GameExe::Patch(place, Path(c.game_folder), smart_app_control, &GameExe::Rename);

    std::string line = c.line;
    // The test's folder is known only at run time, so the path is put in here; 6 is the length of
    // "{path}".
    if (const std::size_t at = line.find("{path}"); at != std::string::npos) {
        line.replace(at, 6, place.value_or("?"));
    }
    const std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 1u);
    if (c.starts_with) {
        EXPECT_EQ(lines[0].substr(0, line.size()), line);
    } else {
        EXPECT_EQ(lines[0], line);
    }
    EXPECT_EQ(asked, c.asked);
}

const char* const kRgss3Ini = "Library=System\\RGSS301.dll\r\n";

// The ways of ending follow the order of the checks: the folder first, then the ini, then Smart
// App Control, then the program itself. The folder x/../Game/ must equal Game once both are
// normalised, and a program in a subfolder counts as outside. "MZ not really" begins like a
// program but has only 13 bytes. Unreadable compares just the start, since the system's text
// follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameExeJob,
    ::testing::Values(
        JobCase{"Set", PeFixture("plain32.exe"), kRgss3Ini, "Game/Game.exe", "Game", false, 1,
                "Game.exe now uses up to 4 GB from its next start; the program before is kept as "
                "Game.exe.before-4gb"},
        JobCase{"GameFolderWrittenOtherwise", PeFixture("large32.exe"), kRgss3Ini, "Game/Game.exe",
                "x/../Game/", false, 1, "Game.exe uses up to 4 GB"},
        JobCase{"NoPath", PeFixture("plain32.exe"), kRgss3Ini, "-", "Game", false, 0,
                "the game's program ? lies outside the game's folder, so it keeps using up to 2 GB"},
        JobCase{"OutsideTheGameFolder", PeFixture("plain32.exe"), kRgss3Ini, "Game/Game.exe", "Other", false,
                0, "the game's program {path} lies outside the game's folder, so it keeps using up to 2 GB"},
        JobCase{"InASubfolder", PeFixture("plain32.exe"), kRgss3Ini, "Game/Game.exe", ".", false, 0,
                "the game's program {path} lies outside the game's folder, so it keeps using up to 2 GB"},
        JobCase{"NoRgss3", PeFixture("plain32.exe"), "Library=System\\RGSS202E.dll\r\n", "Game/Game.exe",
                "Game", false, 0, "Game.exe names no RGSS3 library in its ini, so it stays as it is"},
        JobCase{"SmartAppControl", PeFixture("plain32.exe"), kRgss3Ini, "Game/Game.exe", "Game", true, 1,
                "skipped letting Game.exe use up to 4 GB, since Windows' Smart App Control is on and would "
                "block the changed program; it keeps using up to 2 GB"},
        JobCase{"NotAProgram", "MZ not really", kRgss3Ini, "Game/Game.exe", "Game", false, 1,
                "Game.exe is no 32-bit Windows program, so it stays as it is"},
        JobCase{
            "Unreadable", "", kRgss3Ini, "Game/Game.exe", "Game", false, 1,
            "could not let the game's program use up to 4 GB, so it stays as it was: system_error: ", true}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

// The folders of the program and the game are compared ignoring case: a program that is no program then
// gets past the folder check to the header check.
TEST_F(GameExeFolder, TheGameFolderMatchesInAnyLetterCase) {
    MakeGame("no program", kIni);
    std::string folder = root_.string();
    for (char& c : folder) {
        // Swaps upper and lower case of the ASCII letters, so the spelling differs from the real
        // folder whatever case that has; other characters stay.
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A'
                                                   : (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    // Ending at the header check also means nothing has to be written below the swapped name,
    // which a case-sensitive file system takes for another folder.
    GameExe::Patch(
        exe_, folder, [] { return false; }, &GameExe::Rename);
    EXPECT_EQ(Logged(),
              std::vector<std::string>{"Game.exe is no 32-bit Windows program, so it stays as it is"});
}

struct DescribeCase {
    Outcome outcome;
    std::optional<std::string> error;
    std::string line;
};

class GameExeDescribe : public ::testing::TestWithParam<DescribeCase> {};

// Describe only turns an outcome and an error into text, so every wording is checked without any
// file.
TEST_P(GameExeDescribe, NamesTheProgram) {
    EXPECT_EQ(GameExe::Describe("Game.exe", GetParam().outcome, GetParam().error), GetParam().line);
}

// Set can come with an error: the program was changed but the mark could not be written, so the
// line adds what this means for a program put back later. The cases have no names, so gtest
// numbers them by their place in the list.
INSTANTIATE_TEST_SUITE_P(
    Lines, GameExeDescribe,
    ::testing::Values(
        DescribeCase{Outcome::Set, std::nullopt,
                     "Game.exe now uses up to 4 GB from its next start; the program before is kept as "
                     "Game.exe.before-4gb"},
        DescribeCase{
            Outcome::Set, "system_error: disk full",
            "Game.exe now uses up to 4 GB from its next start; the program before is kept as "
            "Game.exe.before-4gb; noting this in Install.ini failed, so if the program before is put "
            "back, the next start sets 4 GB again: system_error: disk full"},
        DescribeCase{Outcome::AlreadySet, std::nullopt, "Game.exe uses up to 4 GB"},
        DescribeCase{
            Outcome::TakenBack, std::nullopt,
            "Game.exe uses up to 2 GB, since the player put back the program from before the framework "
            "set it to 4 GB"},
        DescribeCase{
            Outcome::SmartAppControl, std::nullopt,
            "skipped letting Game.exe use up to 4 GB, since Windows' Smart App Control is on and would "
            "block the changed program; it keeps using up to 2 GB"},
        DescribeCase{Outcome::NotProgram, std::nullopt,
                     "Game.exe is no 32-bit Windows program, so it stays as it is"},
        DescribeCase{Outcome::BackupExists, std::nullopt,
                     "Game.exe keeps using up to 2 GB, since Game.exe.before-4gb lies beside it already"},
        DescribeCase{Outcome::Failed, "system_error: held",
                     "could not let Game.exe use up to 4 GB, so it stays as it was: system_error: held"}));

}  // namespace
}  // namespace qw
