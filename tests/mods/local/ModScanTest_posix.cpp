/*
 * Checks the scan and the clean-up of old DLLs where names may differ only in case and where Patch
 * may hold symbolic links or a pipe. Twin files get equal sizes and write times, so an answer that
 * mixes them up shows as a wrong state. Several tests scan twice, since the second answer can come
 * from the memo and has to agree with the first. A link that leads out of Patch must count as a
 * file that is not there, whoever asks.
 */
#include "mods/local/ModScan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "ModScanFixture.h"
#include "mods/local/ModHash.h"
#include "mods/local/PatchFolder.h"
#include "runtime/Log.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

TEST_F(ScanTest, NamesThatDifferOnlyInCaseAreTwoFilesWithTheirOwnHashes) {
    // Same size and the same write time: only the full path as spelled on disk tells them apart.
    Put("Twin.rb", "AAAA");
    // Where names ignore case this would overwrite Twin.rb, so the test needs a file system that
    // tells the two apart.
    Put("twin.rb", "BBBB");
    const auto when = fs::last_write_time(tree_.Fs("Patch/Twin.rb"));
    fs::last_write_time(tree_.Fs("Patch/twin.rb"), when);
    const BrowsedMod upper = MakeMod("upper", {MakeVersion("1", "Twin", {{"Twin.rb", HashOf("AAAA")}})});
    const BrowsedMod lower = MakeMod("lower", {MakeVersion("1", "twin", {{"twin.rb", HashOf("BBBB")}})});
    // The first scan reads both files, the second can answer from the memo. A memo keyed by a name
    // in folded case would give both mods the hashes of one file.
    for (int scan = 0; scan < 2; ++scan) {
        const auto states = Detect({upper, lower});
        EXPECT_EQ(states.at("site:upper").status, ModStatus::Current);
        EXPECT_EQ(states.at("site:lower").status, ModStatus::Current);
    }
    EXPECT_EQ(ModScan::HashesOf(PatchPath(), "twin.rb").hashes, ModHash::Hashes("twin.rb", "BBBB"));
    EXPECT_EQ(ModScan::HashesOf(PatchPath(), "Twin.rb").hashes, ModHash::Hashes("Twin.rb", "AAAA"));
}

// A scan over the mod names' listings that could not read a file logged it, so it is not kept: the
// next call with nothing changed reads and logs again. (A pipe in Patch is no file to read.)
TEST_F(ScanTest, AScanThatLoggedAFailureIsMadeAgainByTheNextCall) {
    // Built once and given to both calls, so nothing in the mods or the folder changes between
    // them and a kept answer would be used if there were one.
    const RecordList<BrowsedMod> mods =
        Catalogue({MakeMod("pipe", {MakeVersion("1", "Pipe", {{"Pipe.rb", HashOf("p")}})})});
    tree_.Folder("Patch");
    // A plain open of a pipe for reading waits until something opens it for writing, so a scan
    // that treated Pipe.rb as an ordinary file would hang here.
    ASSERT_EQ(::mkfifo(tree_.Path("Patch/Pipe.rb").c_str(), 0600), 0);
    for (int call = 1; call <= 2; ++call) {
        Log::Write("call " + std::to_string(call));  // so the log does not collapse the calls' lines
        PatchFolder::Listings listings;
        PatchFolder::ModNames(Game(), &listings);
        EXPECT_EQ(ModScan::Detect(mods, Game(), &listings).at("site:pipe").status, ModStatus::Changed);
        int logged = 0;
        for (const std::string& line : log_.Lines()) {
            logged += line.rfind("could not read Pipe.rb in Patch: ", 0) == 0 ? 1 : 0;
        }
        // The log grows over both calls, so the count is 1 and then 2. It would stay at 1 if the
        // second call reused the first one's result.
        EXPECT_EQ(logged, call);
    }
}

TEST_F(ScanTest, AScanFollowsNoLinkOutOfPatch) {
    // The same bytes as listed for Out/Out.rb, so following the link would make the version whole
    // and the state Current. Update shows that only the Out.rb in Patch was counted.
    tree_.File("Elsewhere/Out.rb", "out");
    Put("Out.rb", "out");
    fs::create_directory_symlink(tree_.Fs("Elsewhere"), tree_.Fs("Patch/Out"));
    const BrowsedMod out =
        MakeMod("out", {MakeVersion("1", "Out", {{"Out.rb", HashOf("out")}, {"Out/Out.rb", HashOf("out")}})});
    EXPECT_EQ(Detect({out}).at("site:out").status, ModStatus::Update);
    EXPECT_EQ(ModScan::HashesOf(PatchPath(), "Out/Out.rb"), ModScan::Lookup{});
}

TEST_F(ScanTest, InAModFolderAFileLinkCountsOnlyWhereItLeadsInsidePatch) {
    Put("Leak/Real.rb", "in");
    tree_.File("Elsewhere/Out.rb", "out");
    // Alias.rb leads to a file inside Patch and counts with that file's bytes. Out.rb leads
    // outside, and although its bytes match, its mod is Available and not even Changed.
    fs::create_symlink(tree_.Fs("Patch/Leak/Real.rb"), tree_.Fs("Patch/Leak/Alias.rb"));
    fs::create_symlink(tree_.Fs("Elsewhere/Out.rb"), tree_.Fs("Patch/Leak/Out.rb"));
    const BrowsedMod in = MakeMod("in", {MakeVersion("1", "Leak", {{"Leak/Alias.rb", HashOf("in")}})});
    const BrowsedMod out = MakeMod("out", {MakeVersion("1", "Leak", {{"Leak/Out.rb", HashOf("out")}})});
    for (int scan = 0; scan < 2; ++scan) {
        const auto states = Detect({in, out});
        EXPECT_EQ(states.at("site:in").status, ModStatus::Current);
        EXPECT_EQ(states.at("site:out").status, ModStatus::Available);
    }
    EXPECT_EQ(ModScan::HashesOf(PatchPath(), "Leak/Out.rb"), ModScan::Lookup{});
}

TEST_F(ScanTest, InAModFolderNamesThatDifferOnlyInCaseAreTwoFiles) {
    Put("Pair/Twin.txt", "AAAA");
    Put("Pair/twin.txt", "BBBB");
    const auto when = fs::last_write_time(tree_.Fs("Patch/Pair/Twin.txt"));
    fs::last_write_time(tree_.Fs("Patch/Pair/twin.txt"), when);
    // Each spelling asked first once, and a spelling of neither found by the folder's listing.
    const BrowsedMod upper = MakeMod("upper", {MakeVersion("1", "Pair", {{"Pair/Twin.txt", HashOf("AAAA")}})});
    const BrowsedMod lower = MakeMod("lower", {MakeVersion("1", "Pair", {{"Pair/twin.txt", HashOf("BBBB")}})});
    // Fits both files when case is ignored. It must get Twin.txt, with the bytes AAAA, whichever
    // mod asks first.
    const BrowsedMod other = MakeMod("other", {MakeVersion("1", "Pair", {{"Pair/TWIN.txt", HashOf("AAAA")}})});
    for (const auto& mods : {std::vector<BrowsedMod>{upper, lower, other}, std::vector<BrowsedMod>{lower, upper, other},
                             std::vector<BrowsedMod>{other, lower, upper}}) {
        const auto states = Detect(mods);
        EXPECT_EQ(states.at("site:upper").status, ModStatus::Current);
        EXPECT_EQ(states.at("site:lower").status, ModStatus::Current);
        EXPECT_EQ(states.at("site:other").status, ModStatus::Current);
    }
}

TEST_F(ScanTest, DeleteOldDllsSkipsHiddenFoldersAndFollowsNoLinkOutOfPatch) {
    // A leading dot hides a name: here it is the folder's, in the next line the file's own.
    Put(".hidden/A.dll.old", "1");
    Put("Mod/.B.dll.old", "2");
    Put("Mod/C.dll.old", "3");
    tree_.File("Elsewhere/D.dll.old", "4");
    fs::create_directory_symlink(tree_.Fs("Elsewhere"), tree_.Fs("Patch/Linked"));
    fs::create_symlink(tree_.Fs("Elsewhere/D.dll.old"), tree_.Fs("Patch/Mod/E.dll.old"));
    ModScan::DeleteOldDlls(Game());
    EXPECT_TRUE(Has(".hidden/A.dll.old"));
    EXPECT_TRUE(Has("Mod/.B.dll.old"));
    EXPECT_FALSE(Has("Mod/C.dll.old"));
    EXPECT_TRUE(tree_.Exists("Elsewhere/D.dll.old"));
    // is_symlink looks at the link itself, so this shows that the link was left alone, and the
    // line above that its target was.
    EXPECT_TRUE(fs::is_symlink(tree_.Fs("Patch/Mod/E.dll.old")));
    // The whole log is compared, so the skipped entries must pass without a line of their own.
    EXPECT_EQ(log_.Lines(),
              std::vector<std::string>{"deleted Mod/C.dll.old in Patch, a DLL an install renamed out of the way"});
}

}  // namespace
}  // namespace qw::test
