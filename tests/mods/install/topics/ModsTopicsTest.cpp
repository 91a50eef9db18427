/*
 * Checks the state a ModsTopics object keeps behind the topics it registers on a bridge context. A
 * file's stamp decides whether the cached site catalogue is read again, the first snapshot may
 * write Mods.ini and start a fetch round, and an ended round reaches each registered context as
 * one event. The tests share the fixture's context_, tree_, fetch_ and log_, and those that need
 * the topics call Make first. The stamp, Part and ElsewhereOf lookups are checked directly,
 * without a request.
 */
#include "mods/install/topics/ModsTopics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "mods/install/topics/ModsSite.h"
#include "mods/local/ModsIni.h"
#include "support/Values.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

const ListedVersion kTidy10{"1.0", {{"Tidy/main.rb", "tidy 1.0"}}};
const ListedMod kTidy{"tidy", "Tidy UI", "", {kTidy10}};

class ModsTopicsTest : public ModsTopicsFixture {};

TEST_F(ModsTopicsTest, TheTopicsStandInTheTableOrderAndASecondObjectIsRefused) {
    Make(context_);
    // The comparison starts at the second topic, so whatever stands first is not checked. The rest
    // must match name by name in this order, because vector equality is positional.
    const std::vector<std::string> topics(context_.Topics().begin() + 1, context_.Topics().end());
    EXPECT_EQ(topics, (std::vector<std::string>{"mods.state", "mods.plan", "mods.set", "mods.check", "mods.needs",
                                                "mods.browse", "mods.updates", "mods.require"}));
    // The context already has these topics from the first Make, so registering them again has to
    // throw instead of replacing them.
    EXPECT_THROW(Make(context_), std::invalid_argument);
}

TEST_F(ModsTopicsTest, StampIsLengthAndTicksAndChangesWithTheWriteTime) {
    const std::string path = tree_.Path("a.json");
    // A missing file still has a stamp, "-", so a file that appears later counts as a change.
    EXPECT_EQ(ModsTopics::StampOf(path), "-");
    tree_.File("a.json", "");
    const std::string empty = ModsTopics::StampOf(path);
    ASSERT_TRUE(empty.starts_with("0@")) << empty;
    tree_.File("a.json", "12345");
    // Whole seconds, which every file system and library keeps exactly.
    const auto written = std::chrono::floor<std::chrono::seconds>(std::filesystem::last_write_time(tree_.Fs("a.json")));
    // Writing the floored time back drops any fraction of a second, so that the later step of 3 s
    // is exact in ticks.
    std::filesystem::last_write_time(tree_.Fs("a.json"), written);
    const std::string stamp = ModsTopics::StampOf(path);
    EXPECT_TRUE(stamp.starts_with("5@")) << stamp;
    EXPECT_EQ(ModsTopics::StampOf(path), stamp);
    std::filesystem::last_write_time(tree_.Fs("a.json"), written + std::chrono::seconds(3));
    // The file still holds 5 bytes, so both stamps begin with "5@" and substr(2) leaves the bare
    // ticks.
    const std::string later = ModsTopics::StampOf(path);
    ASSERT_NE(later, stamp);
    // Three seconds are 30000000 ticks.
    EXPECT_EQ(std::stoll(later.substr(2)) - std::stoll(stamp.substr(2)), 30000000);
    // After 2020 and before 2100, counted from the year 1.
    EXPECT_GT(std::stoll(later.substr(2)), 637134336000000000);
    EXPECT_LT(std::stoll(later.substr(2)), 662751936000000000);
}

TEST_F(ModsTopicsTest, TheCatalogueIsReadAgainOnlyWhenTheStampOfTheListChanges) {
    auto topics = Make(context_);
    // With no list on disk, offered must still point at an empty list, because callers dereference
    // it without a check.
    const ModsTopics::KnownSite none = topics->Known();
    EXPECT_EQ(none.stamp, "-");
    EXPECT_FALSE(none.site);
    EXPECT_TRUE(none.offered->empty());

    CacheList({kTidy});
    // The same object notices the new file by itself: the stamp moved from "-" to a length and a
    // time.
    const ModsTopics::KnownSite first = topics->Known();
    EXPECT_TRUE(first.site);
    ASSERT_EQ(first.offered->size(), 1u);
    EXPECT_EQ(first.offered->at(0).id, "site:tidy");
    // The same list object while the file is unchanged.
    EXPECT_EQ(topics->Known().offered, first.offered);

    const auto path = tree_.Fs("Patch/Quillwork/Cache/site.json");
    // The content stays the same and the write time moves by 2 s. That alone must give a new stamp
    // and a newly built list, which is why the pointers differ while the id does not.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    const ModsTopics::KnownSite touched = topics->Known();
    EXPECT_NE(touched.stamp, first.stamp);
    EXPECT_NE(touched.offered, first.offered);
    EXPECT_EQ(touched.offered->at(0).id, "site:tidy");
}

TEST_F(ModsTopicsTest, TheFirstSnapshotWritesModsIniAndAnUnreadableOneIsLeftAlone) {
    auto topics = Make(context_);
    // With no mods installed there is nothing to record, so no Mods.ini appears.
    const Snapshot nothing = topics->Current();
    EXPECT_TRUE(nothing.ini_readable);
    EXPECT_TRUE(nothing.installed->empty());
    EXPECT_FALSE(tree_.Exists("Patch/Quillwork/Mods.ini"));

    Put("Alpha.rb", "puts 1");
    // The first snapshot that finds a mod missing from Mods.ini writes it there as on.
    const Snapshot one = topics->Current();
    ASSERT_EQ(one.installed->size(), 1u);
    EXPECT_TRUE(one.ini_readable);
    EXPECT_FALSE(one.site);
    EXPECT_EQ(tree_.Read("Patch/Quillwork/Mods.ini"), "Alpha=on Regular\n");

    std::filesystem::remove(tree_.Fs("Patch/Quillwork/Mods.ini"));
    // A folder under the file's name makes reading fail without relying on permissions. The file
    // has to be removed first to free the name.
    tree_.Folder("Patch/Quillwork/Mods.ini");
    const Snapshot unreadable = topics->Current();
    EXPECT_FALSE(unreadable.ini_readable);
    ASSERT_EQ(unreadable.plan.mods->size(), 1u);
    // When the switches cannot be read, a mod counts as on instead of silently dropping out of the
    // plan.
    EXPECT_TRUE(unreadable.plan.mods->at(0).on);
    const Lines logged = log_.Lines();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "Mods.ini cannot be read, so every mod counts as on and nothing is written");
}

TEST_F(ModsTopicsTest, TheFirstSnapshotStartsTheProcesssFirstFetchOnly) {
    fetch_.list = SiteListOf({kTidy});
    auto topics = Make(context_);
    // Registering the topics must not fetch; the first snapshot does, and a second one adds no
    // further round.
    EXPECT_EQ(fetch_.fetch.Rounds(), 0);
    topics->Current();
    EXPECT_EQ(fetch_.fetch.Rounds(), 1);
    topics->Current();
    EXPECT_EQ(fetch_.fetch.Rounds(), 1);
}

TEST_F(ModsTopicsTest, FetchedIsPostedOncePerEndedRoundAndToANewContext) {
    Make(context_);
    // No round has ended yet, so there is nothing to tell.
    EXPECT_EQ(Drain(context_, 1), RubyNil::Value());

    fetch_.list = SiteListOf({kTidy});
    ASSERT_TRUE(fetch_.fetch.Again(Game()));
    // Only a mod list was supplied, so the event says site true and collections false. The next
    // drain is nil because a round is told once per context.
    const RubyRef told = Array({Array({"mods.fetched", Hash({{"site", true}, {"collections", false}})})});
    EXPECT_EQ(Drain(context_, 2), told);
    EXPECT_EQ(Drain(context_, 3), RubyNil::Value());

    // Without a list the round fails, yet its end is still told, now with site false.
    fetch_.list.reset();
    ASSERT_TRUE(fetch_.fetch.Again(Game()));
    const RubyRef failed = Array({Array({"mods.fetched", Hash({{"site", false}, {"collections", false}})})});
    EXPECT_EQ(Drain(context_, 4), failed);
    EXPECT_EQ(Drain(context_, 5), RubyNil::Value());

    // This context is registered after both rounds, and learns the result of the latest one, not
    // of each.
    BridgeContext second(2, std::make_shared<RecordingLog>(), 1024);
    Make(second);
    EXPECT_EQ(Drain(second, 1), failed);
    EXPECT_EQ(Drain(second, 2), RubyNil::Value());
}

TEST_F(ModsTopicsTest, InstallingIsAStatusTopicOfTheContext) {
    Make(context_);
    context_.Events().Post("mods.installing", Hash({{"done", 1}}));
    // Both posts fall before one drain. A status topic keeps its latest value, so done 1 is
    // replaced by done 2 and a single event comes out.
    context_.Events().Post("mods.installing", Hash({{"done", 2}}));
    EXPECT_EQ(Drain(context_, 1), Array({Array({"mods.installing", Hash({{"done", 2}})})}));
}

TEST_F(ModsTopicsTest, APartIsAHashOrAnEmptyOne) {
    // Nil and a missing key both mean an empty part, while any other kind, such as the 3 here,
    // throws.
    const RubyRef request = Hash({{"on", Hash({{"a", true}})}, {"off", RubyNil::Value()}, {"bad", 3}});
    EXPECT_EQ(ModsTopics::Part(request->AsHash(), "on"), Hash({{"a", true}}));
    EXPECT_EQ(ModsTopics::Part(request->AsHash(), "off"), Hash({}));
    EXPECT_EQ(ModsTopics::Part(request->AsHash(), "gone"), Hash({}));
    try {
        ModsTopics::Part(request->AsHash(), "bad");
        FAIL() << "accepted";
    } catch (const RubyValueException& failure) {
        EXPECT_STREQ(failure.what(), "Expected a Hash, found an Integer.");
    }
}

TEST_F(ModsTopicsTest, ElsewhereFindsAModListedOnlyForOtherPlatformsByItsId) {
    // The only package is for a platform called "elsewhere", so the mod is in the list but has
    // nothing to install here.
    tree_.File("Patch/Quillwork/Cache/site.json",
               R"({"mods":[{"slug":"away","name":"Away","versions":[{"version":"1","uploadedAt":"2024-05-01",)"
               R"("packages":[{"platform":"elsewhere","url":"https://example.invalid/a.zip","files":[]}]}]}]})");
    auto topics = Make(context_);
    const std::optional<SiteMod> away = topics->ElsewhereOf("site:away");
    ASSERT_TRUE(away.has_value());
    EXPECT_EQ(away->slug, "away");
    // The id is compared with its case and needs its "site:" prefix, so neither of these two finds
    // the mod.
    EXPECT_EQ(topics->ElsewhereOf("site:Away"), std::nullopt);
    EXPECT_EQ(topics->ElsewhereOf("away"), std::nullopt);
}

}  // namespace
}  // namespace qw::test
