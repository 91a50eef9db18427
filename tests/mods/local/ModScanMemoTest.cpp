#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ModScanFixture.h"
#include "mods/local/ModScan.h"
#include "mods/local/PatchFolder.h"
#include "runtime/Log.h"
#include "support/TempFolder.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

// A game as the mods topics scan it on every call: the names of the mods, then the scan over the
// listings that finding them made. Each case changes one thing the scan reads between two such
// calls; the second answer must be a fresh scan's, never the first one kept.
class ModScanMemo;

struct MemoCase {
    std::string name;
    std::function<void(ModScanMemo&)> change;
    std::string id;      // the mod whose state the change moves
    std::string status;  // its state after the change
};

void PrintTo(const MemoCase& c, std::ostream* out) {
    *out << c.name;
}

class ModScanMemo : public ScanTest, public ::testing::WithParamInterface<MemoCase> {
public:
    void SetUp() override {
        Put("Kept.rb", "kept");
        Put("Folder/main.rb", "main");
        Put("Folder/data/a.txt", "a");
        mods_ = Catalogue({
            MakeMod("kept", {MakeVersion("1", "Kept", {{"Kept.rb", HashOf("kept")}})}),
            MakeMod("folder", {MakeVersion("1", "Folder",
                                           {{"Folder/main.rb", HashOf("main")}, {"Folder/data/a.txt", HashOf("a")}})}),
            MakeMod("absent", {MakeVersion("1", "Absent", {{"Absent.rb", HashOf("absent")}})}),
        });
        game_ = Game();
    }

    std::map<std::string, ModState> Call() const {
        PatchFolder::Listings listings;
        PatchFolder::ModNames(game_, &listings);
        return ModScan::Detect(mods_, game_, &listings);
    }

    void Write(const std::string& path, const std::string& bytes) const { Put(path, bytes); }
    // Rewrites a file under Patch and moves its write time by a second, so no clock step hides it.
    void Rewrite(const std::string& path, const std::string& bytes) const {
        const fs::path file = tree_.Fs("Patch/" + path);
        const auto written = fs::last_write_time(file);
        WriteFile(file, bytes);
        fs::last_write_time(file, written + std::chrono::seconds(1));
    }
    void Remove(const std::string& path) const { fs::remove_all(tree_.Fs("Patch/" + path)); }
    std::string Full(const std::string& path) const { return Files::Join(PatchPath(), Native(path)); }

    RecordList<BrowsedMod> mods_;
    std::string game_;
    // A second game, for the case that scans another game folder.
    TempTree other_;
};

TEST_P(ModScanMemo, EachInputChangedAloneGivesAFreshAnswer) {
    const std::map<std::string, ModState> first = Call();
    EXPECT_EQ(first.at("site:kept").status, ModStatus::Current);
    EXPECT_EQ(first.at("site:folder").status, ModStatus::Current);
    EXPECT_EQ(first.at("site:absent").status, ModStatus::Available);
    ASSERT_EQ(Call(), first);  // unchanged: the same answer

    GetParam().change(*this);
    const std::map<std::string, ModState> second = Call();
    EXPECT_EQ(second.at(GetParam().id).status, GetParam().status);
    EXPECT_NE(second, first);
    // A scan of its own, which keeps nothing between calls, agrees.
    EXPECT_EQ(second, ModScan::Detect(mods_, game_));
    EXPECT_EQ(Call(), second);
}

// The shared answer: the same object while nothing changed, a new one with the fresh scan's states as
// soon as one input changed alone.
TEST_P(ModScanMemo, TheSharedAnswerIsKeptOnlyWhileEveryInputIsTheSame) {
    const auto shared = [this] {
        PatchFolder::Listings listings;
        PatchFolder::ModNames(game_, &listings);
        return ModScan::DetectShared(mods_, game_, &listings);
    };
    const std::shared_ptr<const std::map<std::string, ModState>> first = shared();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, Call());
    EXPECT_EQ(shared(), first);  // unchanged: the same object

    GetParam().change(*this);
    const std::shared_ptr<const std::map<std::string, ModState>> second = shared();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->at(GetParam().id).status, GetParam().status);
    EXPECT_EQ(*second, ModScan::Detect(mods_, game_));
    // The first answer handed out is left as it was.
    EXPECT_EQ(first->at("site:kept").status, ModStatus::Current);
    EXPECT_EQ(shared(), second);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ModScanMemo,
    ::testing::Values(
        MemoCase{"AFileAdded", [](ModScanMemo& t) { t.Write("Absent.rb", "absent"); }, "site:absent",
                 std::string(ModStatus::Current)},
        MemoCase{"AFileRemoved", [](ModScanMemo& t) { t.Remove("Kept.rb"); }, "site:kept",
                 std::string(ModStatus::Available)},
        MemoCase{"AFileRewrittenWithTheSameLength", [](ModScanMemo& t) { t.Rewrite("Kept.rb", "KEPT"); },
                 "site:kept", std::string(ModStatus::Changed)},
        MemoCase{"AFileDeepInAFolderRewritten", [](ModScanMemo& t) { t.Rewrite("Folder/data/a.txt", "b"); },
                 "site:folder", std::string(ModStatus::Changed)},
        MemoCase{"AFolderOfAModRemoved", [](ModScanMemo& t) { t.Remove("Folder/data"); }, "site:folder",
                 std::string(ModStatus::Update)},
        MemoCase{"AFileRenamedInOtherCase",
                 [](ModScanMemo& t) {
                     t.Remove("Kept.rb");
                     t.Write("KEPT.rb", "other");
                 },
                 "site:kept", std::string(ModStatus::Changed)},
        MemoCase{"ANewRecordList",
                 [](ModScanMemo& t) {
                     t.mods_ = Catalogue({MakeMod("kept", {MakeVersion("2", "Kept", {{"Kept.rb", HashOf("new")}})})});
                 },
                 "site:kept", std::string(ModStatus::Changed)},
        MemoCase{"OtherHashesKeptForTheSameFile",
                 [](ModScanMemo& t) {
                     std::optional<ModScan::KeptHashes> kept = ModScan::Memo::Find(t.Full("Kept.rb"));
                     ASSERT_TRUE(kept.has_value());
                     kept->hashes.raw = kept->hashes.script = HashOf("else");
                     ModScan::Memo::Keep(t.Full("Kept.rb"), *kept);
                 },
                 "site:kept", std::string(ModStatus::Changed)},
        MemoCase{"AnotherGameFolder",
                 [](ModScanMemo& t) {
                     t.other_.File("Patch/Absent.rb", "absent");
                     t.game_ = t.other_.Path();
                 },
                 "site:absent", std::string(ModStatus::Current)}),
    [](const ::testing::TestParamInfo<MemoCase>& info) { return info.param.name; });

// What finding the mods makes of their names is kept too: the same names give the same mods and log
// the same lines again, and any change of the names gives fresh ones.
TEST_F(ScanTest, ModNamesAnswersAndLogsAsAFreshCallWhateverTheNamesBefore) {
    Put("Beta.rb", "b");
    Put("alpha/main.rb", "a");
    Put("Bad=1/main.rb", "x");
    // A line between the calls, so the log does not collapse theirs into a count.
    int calls = 0;
    const auto names = [&] {
        Log::Write("call " + std::to_string(++calls));
        return PatchFolder::ModNames(Game());
    };
    const auto left_out = [&] {
        int count = 0;
        for (const std::string& line : log_.Lines()) {
            count += line.rfind("Patch/Bad=1 is left out of the mods", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Beta"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Beta"}));
    EXPECT_EQ(left_out(), 2);

    const struct {
        std::function<void()> change;
        std::vector<std::string> names;
    } cases[] = {
        {[&] { Put("Gamma.rb", "g"); }, {"alpha", "Beta", "Gamma"}},
        {[&] { fs::remove(tree_.Fs("Patch/Beta.rb")); }, {"alpha", "Gamma"}},
        // Through another name: Windows may keep the spelling of a rename in other case alone.
        {[&] {
             fs::rename(tree_.Fs("Patch/alpha"), tree_.Fs("Patch/moving"));
             fs::rename(tree_.Fs("Patch/moving"), tree_.Fs("Patch/ALPHA"));
         },
         {"ALPHA", "Gamma"}},
        {[&] { fs::remove_all(tree_.Fs("Patch/Bad=1")); }, {"ALPHA", "Gamma"}},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(names(), c.names);
    }
    EXPECT_EQ(left_out(), 5);  // logged by every call while the folder was there
}

}  // namespace
}  // namespace qw::test
