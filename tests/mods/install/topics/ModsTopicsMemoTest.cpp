// The plan and the reply rows kept between calls: whatever input changes alone, the next answer is the
// one a ModsTopics that never answered before gives over the same folder.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mods/install/topics/ModsSite.h"
#include "support/Values.h"

namespace qw::test {
namespace {

const ListedVersion kTidy10{"1.0", {{"Tidy/main.rb", "tidy 1.0"}}};
const ListedVersion kTidy11{"1.1", {{"Tidy/main.rb", "tidy 1.1"}}};
const ListedMod kTidy{"tidy", "Tidy UI", "", {kTidy10}};
const ListedMod kTidyNewer{"tidy", "Tidy UI", "", {kTidy11, kTidy10}};
const ListedMod kTidyRenamed{"tidy", "Tidy Tools", "", {kTidy10}};

// What a case changes: the game folder, the fetch worker, and the context whose answers are kept.
struct Scene {
    const TempTree& tree;
    SyncFetch& fetch;
    // Calls a topic of the kept context.
    std::function<RubyRef(const std::string& topic, const RubyRef& request)> call;

    void Put(const std::string& path, const std::string& bytes) const { tree.File("Patch/" + path, bytes); }
    void CacheList(const std::vector<ListedMod>& mods) const {
        tree.File("Patch/Quillwork/Cache/site.json", SiteListOf(mods));
    }
    void Install(const ListedVersion& version) const {
        for (const auto& [path, bytes] : version.files) {
            Put(path, bytes);
        }
    }
    void EditIni(const std::string& bytes) const { tree.File("Patch/Quillwork/Mods.ini", bytes); }
    // Moves the last write time of a file under the game folder on by whole seconds, so a rewrite
    // within the same second cannot look unchanged to the hash memo or the catalogue's stamp.
    void Later(const std::string& path) const {
        const auto file = tree.Fs(path);
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(3));
    }
};

class ModsTopicsMemo : public ModsTopicsFixture {
protected:
    // Website mod Tidy and the scripts Alpha and Beta installed; the first answers wrote Mods.ini.
    void SetUp() override {
        CacheList({kTidy});
        Install(kTidy10);
        Put("Alpha.rb", "puts 1");
        Put("Beta.rb", "puts 2");
        memo_ = Make(context_);
        Answers(context_);
    }

    // The answers of "mods.state" and "mods.plan", in that order.
    static std::vector<RubyRef> Answers(BridgeContext& context) {
        return {Call(context, "mods.state", RubyNil::Value()), Call(context, "mods.plan", RubyNil::Value())};
    }

    // The answers of a ModsTopics of a new context over the same folder.
    std::vector<RubyRef> Fresh() {
        BridgeContext fresh(2, std::make_shared<RecordingLog>(), 1024);
        Make(fresh);
        return Answers(fresh);
    }

    // The bytes of Mods.ini, or "folder" when a folder stands in its place.
    std::string Held() const {
        return tree_.Fs("Patch/Quillwork/Mods.ini").has_filename() &&
                       std::filesystem::is_directory(tree_.Fs("Patch/Quillwork/Mods.ini"))
                   ? "folder"
                   : tree_.Read("Patch/Quillwork/Mods.ini");
    }

    Scene Here() {
        return Scene{tree_, fetch_, [this](const std::string& topic, const RubyRef& request) {
                         return Call(context_, topic, request);
                     }};
    }

    std::shared_ptr<ModsTopics> memo_;
};

struct MemoCase {
    const char* name;
    std::function<void(const Scene&)> change;
};

class ModsTopicsMemoChange : public ModsTopicsMemo, public testing::WithParamInterface<MemoCase> {};

TEST_P(ModsTopicsMemoChange, TheNextAnswersAreThoseOfANewObject) {
    const std::vector<RubyRef> before = Answers(context_);
    // Unchanged, the kept answers are the ones a new object gives.
    ASSERT_EQ(before, Fresh());

    GetParam().change(Here());
    const std::vector<RubyRef> after = Answers(context_);
    const std::string written = Held();
    EXPECT_NE(after, before) << GetParam().name;
    EXPECT_EQ(after, Fresh()) << GetParam().name;
    // Asked again with nothing changed, the kept answers stand.
    EXPECT_EQ(Answers(context_), after) << GetParam().name;
    EXPECT_EQ(Held(), written) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    EachInputAlone, ModsTopicsMemoChange,
    testing::Values(
        MemoCase{"Mods.ini switches a mod off",
                 [](const Scene& test) {
                     const std::string held = test.tree.Read("Patch/Quillwork/Mods.ini");
                     std::string off = held;
                     off.replace(off.find("Alpha=on"), 8, "Alpha=off");
                     test.EditIni(off);
                 }},
        MemoCase{"Mods.ini reorders with the same length and write time",
                 [](const Scene& test) {
                     const auto path = test.tree.Fs("Patch/Quillwork/Mods.ini");
                     const auto written = std::filesystem::last_write_time(path);
                     test.EditIni("Beta=on Regular\nAlpha=on Regular\nTidy=on Regular\n");
                     std::filesystem::last_write_time(path, written);
                 }},
        MemoCase{"Mods.ini loses a line, which is written back",
                 [](const Scene& test) { test.EditIni("Alpha=off Regular\nTidy=on Regular\n"); }},
        MemoCase{"Mods.ini cannot be read",
                 [](const Scene& test) {
                     std::filesystem::remove(test.tree.Fs("Patch/Quillwork/Mods.ini"));
                     test.tree.Folder("Patch/Quillwork/Mods.ini");
                 }},
        MemoCase{"a mod folder is added",
                 [](const Scene& test) { test.Put("Gamma/main.rb", "puts 3"); }},
        MemoCase{"a script is removed",
                 [](const Scene& test) { std::filesystem::remove(test.tree.Fs("Patch/Beta.rb")); }},
        MemoCase{"a mod folder is removed",
                 [](const Scene& test) { std::filesystem::remove_all(test.tree.Fs("Patch/Tidy")); }},
        MemoCase{"a script is renamed in another letter case",
                 [](const Scene& test) {
                     // Through another name: a file system that ignores letter case may ignore a
                     // rename that changes only the case.
                     std::filesystem::rename(test.tree.Fs("Patch/Beta.rb"), test.tree.Fs("Patch/Beta.moving"));
                     std::filesystem::rename(test.tree.Fs("Patch/Beta.moving"), test.tree.Fs("Patch/BETA.rb"));
                 }},
        MemoCase{"a mod's file is rewritten with the same length",
                 [](const Scene& test) {
                     test.Put("Tidy/main.rb", "tidy 1.X");
                     test.Later("Patch/Tidy/main.rb");
                 }},
        MemoCase{"a newer version is installed",
                 [](const Scene& test) {
                     test.CacheList({kTidyNewer});
                     test.Later("Patch/Quillwork/Cache/site.json");
                     test.Install(kTidy11);
                     test.Later("Patch/Tidy/main.rb");
                 }},
        MemoCase{"a new website list",
                 [](const Scene& test) {
                     test.CacheList({kTidyNewer});
                     test.Later("Patch/Quillwork/Cache/site.json");
                 }},
        MemoCase{"a new website list renames a mod whose files changed, and only the list differs",
                 [](const Scene& test) {
                     // The scan finds the same states over both lists: none recognises a version.
                     test.Put("Tidy/main.rb", "tidy 1.X");
                     test.Later("Patch/Tidy/main.rb");
                     test.call("mods.state", RubyNil::Value());
                     test.CacheList({kTidyRenamed});
                     test.Later("Patch/Quillwork/Cache/site.json");
                 }},
        MemoCase{"the website list is gone",
                 [](const Scene& test) {
                     std::filesystem::remove(test.tree.Fs("Patch/Quillwork/Cache/site.json"));
                 }},
        MemoCase{"a fetch round starts",
                 [](const Scene& test) {
                     test.fetch.hold = true;
                     ASSERT_TRUE(test.fetch.fetch.Again(test.tree.Path()));
                 }},
        MemoCase{"mods.set switches a mod off",
                 [](const Scene& test) {
                     const RubyRef reply =
                         test.call("mods.set", Hash({{"on", Hash({{"Alpha", false}})}}));
                     ASSERT_EQ(reply->AsHash()["value"]->AsHash()["written"], RubyRef(true));
                 }}),
    [](const testing::TestParamInfo<MemoCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += *c;
            }
        }
        return name;
    });

TEST_F(ModsTopicsMemo, APlanModsIniCouldNotTakeIsWrittenOnTheNextCall) {
    // Mods.ini lacks lines and cannot be replaced while a folder stands where its temporary file goes.
    tree_.File("Patch/Quillwork/Mods.ini", "Alpha=off Regular\n");
    tree_.Folder("Patch/Quillwork/Mods.ini.tmp");
    const std::vector<RubyRef> first = Answers(context_);
    EXPECT_EQ(tree_.Read("Patch/Quillwork/Mods.ini"), "Alpha=off Regular\n");

    // Nothing the plan is made of changed, yet the write is tried again and now succeeds.
    std::filesystem::remove(tree_.Fs("Patch/Quillwork/Mods.ini.tmp"));
    EXPECT_EQ(Answers(context_), first);
    EXPECT_EQ(tree_.Read("Patch/Quillwork/Mods.ini"), "Alpha=off Regular\nBeta=on Regular\nTidy=on Regular\n");
}

}  // namespace
}  // namespace qw::test
