/*
 * Checks how mod updates wait in a folder for the next start: numbered files hold their bytes, and
 * a tab-separated list tells where each one goes. Stage writes the numbered files and answers the
 * list lines, Commit appends those lines to the list, and Drop withdraws a mod's blocks together
 * with their numbered files. Free numbers come from the list itself, so Stage and the Commit of
 * its lines belong under one hold of Lock. Drop takes that lock on its own. Tables of lists feed
 * odd numbers, line ends and bytes to the list's readers.
 */
#include "mods/install/package/WaitingUpdate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "runtime/Files.h"
#include "support/GameFolderFixture.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::GameLog;
using test::TempTree;
using namespace std::string_literals;

// Both paths start at the root of the temporary tree, which plays the game folder. They are plain
// pointers, so a suffix must be a std::string, as in "0"s, for the plus to join them.
const char* const List = "Patch/Quillwork/Waiting/Waiting.txt";
const char* const Waiting = "Patch/Quillwork/Waiting/";

// --- NextNumber ---------------------------------------------------------------------------------

struct NumberCase {
    const char* what;
    std::string list;
    // Wider than 32 bits, since the number after 2147483647 is expected as 2147483648 and not as a
    // wrapped negative one.
    std::int64_t next;
};

// googletest finds this by argument-dependent lookup and shows the row's description in its
// output. Without it the struct would be printed as raw bytes.
void PrintTo(const NumberCase& row, std::ostream* out) {
    *out << row.what;
}

class WaitingNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(WaitingNumbers, FollowTheLargestFileNumber) {
    TempTree tree;
    tree.File("Waiting.txt", GetParam().list);
    EXPECT_EQ(WaitingUpdate::NextNumber(tree.Path("Waiting.txt")), GetParam().next);
}

// Only lines of exactly three fields that begin with "file" count, and their number must be bare
// digits within the signed 32-bit range. With 3 and 12 in the list the answer is 13, one past the
// largest and not the first gap. Signs, blanks, letters and numbers past the range are passed
// over, which leaves 0, while 007 counts as 7 and gives 8. A lone CR ends a line as LF does, so
// the 9 after it is seen and gives 10.
INSTANTIATE_TEST_SUITE_P(
    Lists, WaitingNumbers,
    testing::Values(
        NumberCase{"empty", "", 0},
        NumberCase{"3 and 12", "mod\tA\t1\nfile\t3\tPatch/a\nfile\t12\tPatch/b\nremove\tPatch/c\n", 13},
        NumberCase{"odd numbers", "file\t-1\tx\nfile\t+4\tx\nfile\t \tx\nfile\t4 \tx\nfile\tA\tx\nfile\t\tx\n", 0},
        NumberCase{"past the 32-bit range", "file\t2147483648\tx\nfile\t99999999999999999999\tx\n", 0},
        NumberCase{"the largest 32-bit number", "file\t2147483647\tx\n", 2147483648},
        NumberCase{"leading zeros", "file\t007\tx\n", 8},
        NumberCase{"other field counts and kinds", "file\t5\tx\ty\nfile\t6\nFile\t7\tx\n file\t8\tx\n", 0},
        NumberCase{"CR LF", "mod\tA\t1\r\nfile\t4\tx\r\n", 5},
        NumberCase{"a lone CR", "file\t4\tx\rfile\t9\tx", 10},
        NumberCase{"a byte-order mark", "\xEF\xBB\xBF" "file\t2\tx\n", 3},
        NumberCase{"bytes that are no UTF-8", "file\t6\tPatch/\xFF\xFE.rb\n", 7}));

// A missing list counts like an empty one and is no error, as on the first update ever staged.
TEST(WaitingUpdate, NoListNumbersFromZero) {
    TempTree tree;
    EXPECT_EQ(WaitingUpdate::NextNumber(tree.Path("Waiting.txt")), 0);
}

// A tab or line end inside a field would split it or its line when the list is read back. Each
// such character becomes one blank, so the CR LF in "1.2\r\n0" leaves two. An empty last field
// still gets its tab, which keeps the field count.
TEST(WaitingUpdate, LinesMakeTabsAndLineEndsInFieldsBlanks) {
    EXPECT_EQ(WaitingUpdate::Line({"mod", "Better\tMenus", "1.2\r\n0"}), "mod\tBetter Menus\t1.2  0");
    EXPECT_EQ(WaitingUpdate::Line({"remove", ""}), "remove\t");
    EXPECT_EQ(WaitingUpdate::Line({"file", "7", "Patch/a\nb.rb"}), "file\t7\tPatch/a b.rb");
}

// --- Relative -----------------------------------------------------------------------------------

struct RelativeCase {
    const char* game;
    const char* path;
    const char* relative;
};

class WaitingRelative : public testing::TestWithParam<RelativeCase> {};

// The list holds paths with forward slashes on both platforms, whatever separators the given path
// has.
TEST_P(WaitingRelative, JoinsPartsWithSlashes) {
    EXPECT_EQ(WaitingUpdate::Relative(GetParam().game, GetParam().path), GetParam().relative);
}

#ifdef _WIN32
// Letter case does not matter when the game folder is compared here. A path on another drive has
// no relative form, so it stays absolute and only its separators change.
INSTANTIATE_TEST_SUITE_P(
    Paths, WaitingRelative,
    testing::Values(RelativeCase{"C:\\Games\\Hero", "C:\\Games\\Hero\\Patch\\Mod\\a.rb", "Patch/Mod/a.rb"},
                    RelativeCase{"C:\\Games\\Hero", "c:\\games\\HERO\\Patch\\a.rb", "Patch/a.rb"},
                    RelativeCase{"C:\\Games\\Hero", "C:\\Games\\Other\\a.rb", "../Other/a.rb"},
                    RelativeCase{"C:\\Games\\Hero", "D:\\Patch\\a.rb", "D:/Patch/a.rb"},
                    RelativeCase{"C:\\Games\\Hero", "C:\\Games\\Hero", "."}));
#else
// Here case does matter, so /games/HERO is a sibling folder reached through "..". A slash at the
// end of the game folder changes nothing, and a backslash inside a name still becomes a slash.
INSTANTIATE_TEST_SUITE_P(
    Paths, WaitingRelative,
    testing::Values(RelativeCase{"/games/hero", "/games/hero/Patch/Mod/a.rb", "Patch/Mod/a.rb"},
                    RelativeCase{"/games/hero", "/games/HERO/Patch/a.rb", "../HERO/Patch/a.rb"},
                    RelativeCase{"/games/hero/", "/games/hero/Patch/a\\b.rb", "Patch/a/b.rb"},
                    RelativeCase{"/games/hero", "/games/hero", "."}));
#endif

// --- Stage and Commit ---------------------------------------------------------------------------

class WaitingGame : public testing::Test {
protected:
    // Only Patch is made. The waiting folder is left out, so Stage has to create it, and the test
    // of an empty Commit can tell that it did not appear.
    void SetUp() override { tree_.Folder("Patch"); }

    // A StagedMod names its targets by full path, while the list shows them relative to the game
    // folder.
    std::string Target(const std::string& relative) const { return tree_.Path("Patch/" + relative); }

    // The icon's bytes hold a CR LF and a byte above 127, so any text conversion on the way to the
    // numbered file would show.
    StagedMod Menus() const {
        return {"Better Menus",
                "1.2.0",
                {{"menus", Target("BetterMenus/menus.rb")}, {"\x89PNG\r\n", Target("BetterMenus/icons.png")}},
                {Target("BetterMenus/old_menus.rb")}};
    }
    // The tab in the name and the line feed in the version would break the list's format if they
    // were written as they are.
    StagedMod Tabbed() const { return {"Odd\tName", "2\n", {{"odd", Target("Odd/odd.rb")}}, {}}; }

    // One hold covers both calls. Until Commit has run, the list does not show the numbers Stage
    // took, and a second Stage in between would take the same ones. The mutex is not recursive, so
    // Drop, which locks it itself, must not be called inside such a hold.
    std::vector<std::string> StageAndCommit(const std::vector<StagedMod>& mods) {
        const std::lock_guard<std::mutex> hold(WaitingUpdate::Lock());
        const std::vector<std::string> lines = WaitingUpdate::Stage(tree_.Path(), mods);
        WaitingUpdate::Commit(tree_.Path(), lines);
        return lines;
    }

    TempTree tree_;
};

// Numbers run on across the mods of one Stage: the menus take 0 and 1, the odd mod takes 2.
// Removals need no number because they have no bytes to keep.
TEST_F(WaitingGame, StagingTwoModsWritesTheirFilesAndOneBlockEach) {
    GameLog log(tree_);
    StageAndCommit({Menus(), Tabbed()});
    EXPECT_EQ(tree_.Read(List),
              "mod\tBetter Menus\t1.2.0\n"
              "file\t0\tPatch/BetterMenus/menus.rb\n"
              "file\t1\tPatch/BetterMenus/icons.png\n"
              "remove\tPatch/BetterMenus/old_menus.rb\n"
              "mod\tOdd Name\t2 \n"
              "file\t2\tPatch/Odd/odd.rb\n");
    EXPECT_EQ(tree_.Read(Waiting + "0"s), "menus");
    EXPECT_EQ(tree_.Read(Waiting + "1"s), "\x89PNG\r\n");
    EXPECT_EQ(tree_.Read(Waiting + "2"s), "odd");
    EXPECT_FALSE(tree_.Exists(List + ".tmp"s));
    // The log keeps the tab and the line feed of the name and version, which the list has turned
    // into blanks.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Better Menus 1.2.0 waits for the next start: 2 files, 1 to remove",
                               "Odd\tName 2\n waits for the next start: 1 files, 0 to remove"}));
}

TEST_F(WaitingGame, StageAnswersLinesWithoutWritingTheList) {
    const std::lock_guard<std::mutex> hold(WaitingUpdate::Lock());
    const std::vector<StagedMod> mods{Tabbed()};
    // The answered lines carry no line ends; Commit adds those.
    EXPECT_EQ(WaitingUpdate::Stage(tree_.Path(), mods),
              (std::vector<std::string>{"mod\tOdd Name\t2 ", "file\t0\tPatch/Odd/odd.rb"}));
    EXPECT_FALSE(tree_.Exists(List));
    // Files no line names are numbered over by the next Stage.
    EXPECT_EQ(WaitingUpdate::Stage(tree_.Path(), mods)[1], "file\t0\tPatch/Odd/odd.rb");
}

struct CommitCase {
    const char* what;
    std::string before;
    std::string after;  // with "mod\tA\t1\nfile\t<n>\tPatch/A/a.rb\n" appended
};

void PrintTo(const CommitCase& row, std::ostream* out) {
    *out << row.what;
}

class WaitingCommit : public testing::TestWithParam<CommitCase> {};

TEST_P(WaitingCommit, AppendsLinesToTheListAsItIs) {
    TempTree tree;
    tree.File(List, GetParam().before);
    const std::lock_guard<std::mutex> hold(WaitingUpdate::Lock());
    // Staged before the list is changed, so the number follows the row's own list: a 4 in it makes
    // this file 5.
    const std::vector<StagedMod> mods{{"A", "1", {{"a", tree.Path("Patch/A/a.rb")}}, {}}};
    WaitingUpdate::Commit(tree.Path(), WaitingUpdate::Stage(tree.Path(), mods));
    EXPECT_EQ(tree.Read(List), GetParam().after);
}

// Old lines keep their own ends and their bytes, even those that are no UTF-8, while new lines end
// in LF. A last line without an end gets one first, or "mod" would run into its path. A lone CR
// already counts as an end, so nothing is put after it. Only a byte-order mark is lost.
INSTANTIATE_TEST_SUITE_P(
    Lists, WaitingCommit,
    testing::Values(
        CommitCase{"empty", "", "mod\tA\t1\nfile\t0\tPatch/A/a.rb\n"},
        CommitCase{"a block", "mod\tB\t2\nfile\t4\tPatch/B/b.rb\n",
                   "mod\tB\t2\nfile\t4\tPatch/B/b.rb\nmod\tA\t1\nfile\t5\tPatch/A/a.rb\n"},
        CommitCase{"no end on the last line", "mod\tB\t2\nfile\t4\tPatch/B/b.rb",
                   "mod\tB\t2\nfile\t4\tPatch/B/b.rb\nmod\tA\t1\nfile\t5\tPatch/A/a.rb\n"},
        CommitCase{"CR LF", "mod\tB\t2\r\nfile\t4\tPatch/B/b.rb\r\n",
                   "mod\tB\t2\r\nfile\t4\tPatch/B/b.rb\r\nmod\tA\t1\nfile\t5\tPatch/A/a.rb\n"},
        CommitCase{"a lone CR at the end", "file\t4\tx\r", "file\t4\tx\rmod\tA\t1\nfile\t5\tPatch/A/a.rb\n"},
        CommitCase{"a byte-order mark", "\xEF\xBB\xBF" "file\t1\tx\n", "file\t1\tx\nmod\tA\t1\nfile\t2\tPatch/A/a.rb\n"},
        CommitCase{"bytes that are no UTF-8", "# \xFF\xC0\x80\n", "# \xFF\xC0\x80\nmod\tA\t1\nfile\t0\tPatch/A/a.rb\n"}));

TEST_F(WaitingGame, CommitWithoutLinesTouchesNothing) {
    // Used only for its count of file calls. An empty set of lines must cost no call at all and
    // must not create the waiting folder.
    Files::FailingCall counting(0, {});
    WaitingUpdate::Commit(tree_.Path(), std::vector<std::string>());
    EXPECT_EQ(counting.Calls(), 0);
    EXPECT_FALSE(tree_.Exists(Waiting));
}

// Whichever call of Commit fails, the list holds its old bytes or its new ones, and no ".tmp" stays.
TEST_F(WaitingGame, AFailedCommitLeavesTheListAsItWas) {
    const std::string before = "mod\tB\t2\nfile\t0\tPatch/B/b.rb\n";
    const std::vector<std::string> lines{"mod\tA\t1"};
    int failures = 0;
    // Each round makes one later call fail. Once Commit has made fewer calls than the number set
    // to fail, nothing failed and every call has had its turn. If Commit made four calls, rounds 1
    // to 4 would each meet a failure and round 5 would end the loop.
    for (int call = 1;; ++call) {
        // Written anew each round, since a Commit that got through has left the longer list
        // behind.
        tree_.File(List, before);
        Files::FailingCall failing(call, std::make_error_code(std::errc::permission_denied));
        try {
            WaitingUpdate::Commit(tree_.Path(), lines);
            // Commit may return normally although a call failed, and then the new line must be
            // there in full.
            EXPECT_EQ(tree_.Read(List), before + "mod\tA\t1\n") << "call " << call;
        } catch (const std::system_error&) {
            EXPECT_EQ(tree_.Read(List), before) << "call " << call;
            ++failures;
        }
        EXPECT_FALSE(tree_.Exists(List + ".tmp"s)) << "call " << call;
        if (failing.Calls() < call) {
            break;
        }
    }
    EXPECT_GE(failures, 3);  // reading the list, writing and moving the ".tmp"
}

TEST_F(WaitingGame, AFailedStageWritesNoLine) {
    // A folder already standing at this path makes the write of file 1 fail after file 0 has been
    // written.
    tree_.Folder(Waiting + "1"s);  // where the second file goes
    const std::lock_guard<std::mutex> hold(WaitingUpdate::Lock());
    const std::vector<StagedMod> mods{Menus()};
    EXPECT_THROW(WaitingUpdate::Stage(tree_.Path(), mods), std::system_error);
    // The first file stays behind. No list line names it, so the next Stage takes number 0 again
    // and writes over it.
    EXPECT_EQ(tree_.Read(Waiting + "0"s), "menus");
    EXPECT_FALSE(tree_.Exists(List));
}

// --- Drop ---------------------------------------------------------------------------------------

struct DropCase {
    const char* what;
    std::string before;
    const char* name;
    bool dropped;
    std::string after;                  // the list's bytes after the Drop
    std::vector<std::string> deleted;  // numbered files gone, of 0 to 9
};

void PrintTo(const DropCase& row, std::ostream* out) {
    *out << row.what;
}

class WaitingDrop : public testing::TestWithParam<DropCase> {};

TEST_P(WaitingDrop, WithdrawsTheBlocksOfExactlyThatName) {
    const DropCase& row = GetParam();
    TempTree tree;
    tree.File(List, row.before);
    // All ten files exist in every row, whether or not its list names them, so a file deleted by
    // mistake shows up as well as one forgotten.
    for (int n = 0; n < 10; ++n) {
        tree.File(Waiting + std::to_string(n), std::to_string(n));
    }
    // Lies one folder above the numbered files, just where a "../keep" field would lead if it were
    // used as a path.
    tree.File("Patch/Quillwork/keep", "keep");
    GameLog log(tree);
    EXPECT_EQ(WaitingUpdate::Drop(tree.Path(), row.name), row.dropped);
    EXPECT_EQ(tree.Read(List), row.after);
    std::vector<std::string> deleted;
    for (int n = 0; n < 10; ++n) {
        if (!tree.Exists(Waiting + std::to_string(n))) {
            deleted.push_back(std::to_string(n));
        }
    }
    EXPECT_EQ(deleted, row.deleted);
    EXPECT_TRUE(tree.Exists("Patch/Quillwork/keep"));
    EXPECT_FALSE(tree.Exists(List + ".tmp"s));
    if (row.dropped) {
        // Finding the text at position 0 means that the last log line begins with it; what follows
        // is left open.
        EXPECT_EQ(log.Lines().back().rfind("dropped the update of " + std::string(row.name), 0), 0u);
    }
}

// A block runs from its "mod" line up to the next one, so the "file" and "remove" lines between
// belong to that mod.
const std::string TwoBlocks =
    "mod\tA\t1\nfile\t0\tPatch/A/a.rb\nremove\tPatch/A/old.rb\n"
    "mod\tB\t1\nfile\t1\tPatch/B/b.rb\n";

// Names match whole and by case. When nothing matches, the list keeps its exact bytes; when a
// block goes, the remaining lines are written with LF and without a byte-order mark. A mod staged
// twice loses both blocks, here files 0, 2 and 3, and lines before the first block stay. A file is
// deleted only for a number in its plain form, so "../keep", "4/../5", "-6" and "007" delete
// nothing and only 8 goes. File 42 does not exist, yet 9 after it is still deleted.
INSTANTIATE_TEST_SUITE_P(
    Lists, WaitingDrop,
    testing::Values(
        DropCase{"no such name", TwoBlocks + "\xFF\r\n", "C", false, TwoBlocks + "\xFF\r\n", {}},
        DropCase{"another case", TwoBlocks, "a", false, TwoBlocks, {}},
        DropCase{"one block", TwoBlocks, "A", true, "mod\tB\t1\nfile\t1\tPatch/B/b.rb\n", {"0"}},
        DropCase{"staged twice",
                 "# kept\n" + TwoBlocks + "mod\tA\t2\nfile\t2\tPatch/A/a.rb\nfile\t3\tPatch/A/c.rb\nmod\tC\t1\n",
                 "A",
                 true,
                 "# kept\nmod\tB\t1\nfile\t1\tPatch/B/b.rb\nmod\tC\t1\n",
                 {"0", "2", "3"}},
        DropCase{"CR LF, a lone CR and a byte-order mark",
                 "\xEF\xBB\xBF" "mod\tB\t1\r\nfile\t1\tPatch/B/\xFF.rb\rmod\tA\t1\r\nfile\t0\tx\r\n",
                 "A",
                 true,
                 "mod\tB\t1\nfile\t1\tPatch/B/\xFF.rb\n",
                 {"0"}},
        DropCase{"fields that are no numbers",
                 "mod\tA\t1\nfile\t../keep\tx\nfile\t4/../5\tx\nfile\t-6\tx\nfile\t007\tx\nfile\t8\tx\n",
                 "A",
                 true,
                 "",
                 {"8"}},
        DropCase{"a numbered file already gone", "mod\tA\t1\nfile\t42\tx\nfile\t9\tx\n", "A", true, "", {"9"}}));

TEST_F(WaitingGame, DropFindsANameAsTheListHoldsIt) {
    StageAndCommit({Tabbed(), Menus()});
    // The caller passes the mod's real name with its tab, and Drop must match it with "Odd Name"
    // in the list.
    EXPECT_TRUE(WaitingUpdate::Drop(tree_.Path(), "Odd\tName"));
    // The menus keep number 1 although 0 is free again; a Drop does not renumber what stays.
    EXPECT_EQ(tree_.Read(List).rfind("mod\tBetter Menus\t1.2.0\nfile\t1\t", 0), 0u);
    EXPECT_FALSE(tree_.Exists(Waiting + "0"s));
    EXPECT_TRUE(tree_.Exists(Waiting + "1"s));
}

TEST_F(WaitingGame, DropWithoutAListIsFalse) {
    EXPECT_FALSE(WaitingUpdate::Drop(tree_.Path(), "A"));
    EXPECT_FALSE(tree_.Exists(List));
}

// A Drop waits while an install holds the lock from Stage through Commit.
TEST_F(WaitingGame, DropWaitsForTheInstallersLock) {
    // Atomic because the dropping thread writes it while this one reads it.
    std::atomic<bool> done{false};
    std::thread dropping;
    {
        // The inner scope frees the lock before the join. Joining inside it would never end, as
        // Drop could not get the lock.
        const std::lock_guard<std::mutex> hold(WaitingUpdate::Lock());
        const std::vector<StagedMod> mods{Menus()};
        const std::vector<std::string> lines = WaitingUpdate::Stage(tree_.Path(), mods);
        dropping = std::thread([&] {
            WaitingUpdate::Drop(tree_.Path(), "Better Menus");
            done = true;
        });
        // Gives the thread time to reach the lock. A thread that starts late cannot make the check
        // below fail, it only makes it weaker.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done);
        WaitingUpdate::Commit(tree_.Path(), lines);
    }
    dropping.join();
    EXPECT_TRUE(done);
    // Drop ran after Commit and so found the block. Had it run earlier, there would have been no
    // list to search and the block would still stand here.
    EXPECT_EQ(tree_.Read(List), "");
    EXPECT_FALSE(tree_.Exists(Waiting + "0"s));
}

}  // namespace
}  // namespace qw
