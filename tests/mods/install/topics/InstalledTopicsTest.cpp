/*
 * Sends "mods.set" requests against a small Patch folder and checks what lands in Mods.ini and
 * what the reply says, and checks which version OfferOf picks from the cached website list.
 * Folders and Put lay out the mods, Set passes a request through the context, and Ini reads the
 * file back as text. The reply carries the new state together with the refusals, so the tests
 * compare both: a refused part must leave its lines alone while accepted parts are still written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/install/topics/ModsSite.h"
#include "mods/install/topics/ModsTopics.h"
#include "support/Values.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// Both versions hold the same path with different content, so the hash of Tidy/main.rb tells which
// of them an offer carries. The newer one stands first in kTidy.
const ListedVersion kTidy11{"1.1b", {{"Tidy/main.rb", "tidy 1.1"}}};
const ListedVersion kTidy10{"1.0", {{"Tidy/main.rb", "tidy 1.0"}}};
const ListedMod kTidy{"tidy-ui", "Tidy UI", "", {kTidy11, kTidy10}};

class InstalledTopicsTest : public ModsTopicsFixture {
protected:
    void SetUp() override {
        // Cleared before the topics are made, so that they meet a fetch that does not start and
        // the website list is what a test puts in the cache.
        fetch_.starts = false;
        topics_ = Make(context_);
    }
    RubyRef Set(const RubyRef& request) { return Call(context_, "mods.set", request); }
    std::string Ini() const { return tree_.Read("Patch/Quillwork/Mods.ini"); }
    // Each folder gets one file whose content is the folder's name, so no two mods of a test have
    // the same files.
    void Folders(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            Put(std::string(name) + "/main.rb", name);
        }
    }
    // The "refused" of a "mods.set" reply.
    static RubyRef RefusedOf(const RubyRef& reply) { return reply->AsHash()["value"]->AsHash()["refused"]; }
    // A refusal is a pair: the name as the request spelled it, then the text.
    static RubyRef Refusal(const char* name, const char* text) { return Array({name, text}); }

    // Made for context_, so a direct call to OfferOf or Current and a request through Set reach
    // the same topics.
    std::shared_ptr<ModsTopics> topics_;
};

TEST_F(InstalledTopicsTest, OfferOfPinsAnOlderVersionAndComparesVersionTextsIgnoringCase) {
    CacheList({kTidy});
    EXPECT_EQ(topics_->OfferOf("site:nothing", std::nullopt), std::nullopt);
    const std::optional<BrowsedMod> latest = topics_->OfferOf("site:tidy-ui", std::nullopt);
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->Latest(), "1.1b");
    // Differs from the listed "1.1b" by case alone, so the pinned offer equals the one made
    // without a version.
    EXPECT_EQ(topics_->OfferOf("site:tidy-ui", "1.1B"), latest);

    // Pinning makes the older version the offer's Latest() and takes its file hashes along, not
    // those of 1.1b.
    const std::optional<BrowsedMod> older = topics_->OfferOf("site:tidy-ui", "1.0");
    ASSERT_TRUE(older.has_value());
    EXPECT_EQ(older->id, "site:tidy-ui");
    EXPECT_EQ(older->Latest(), "1.0");
    EXPECT_EQ(older->install.files->at("Tidy/main.rb"), Sha256::HexOf("tidy 1.0"));
    // A version is named as the website writes it: the numbers alone find nothing.
    EXPECT_EQ(topics_->OfferOf("site:tidy-ui", "1.0.0"), std::nullopt);
    EXPECT_EQ(topics_->OfferOf("site:tidy-ui", "0.9"), std::nullopt);
    // Case is ignored for versions but not for ids.
    EXPECT_EQ(topics_->OfferOf("site:Tidy-UI", std::nullopt), std::nullopt);
}

TEST_F(InstalledTopicsTest, AnEmptySetWritesNothingNewAndAnswersTheState) {
    Folders({"Alpha", "Beta"});
    const RubyRef reply = Set(Hash({}));
    // The request names no mod, yet both folders have a line afterwards: on, with the tag Regular.
    EXPECT_EQ(Ini(), "Alpha=on Regular\nBeta=on Regular\n");
    const RubyHash& value = reply->AsHash()["value"]->AsHash();
    std::vector<std::string> keys;
    for (const auto& [key, item] : value) {
        keys.push_back(key->AsText());
    }
    // Compared as a list, so the order of the reply's keys counts too.
    EXPECT_EQ(keys, (Lines{"mods", "fetching", "site", "ini", "written", "refused"}));
    EXPECT_EQ(value["written"], RubyRef(true));
    EXPECT_EQ(value["refused"], Array({}));
    EXPECT_EQ(value["mods"]->AsArray().Count(), 2u);
}

TEST_F(InstalledTopicsTest, OnNamesAFolderInAnyCaseAndItsLineKeepsTheFoldersSpelling) {
    Folders({"MyMod", "Other"});
    topics_->Current();
    const RubyRef reply = Set(Hash({{"on", Hash({{"mymod", false}})}}));
    EXPECT_EQ(RefusedOf(reply), Array({}));
    EXPECT_EQ(Ini(), "MyMod=off Regular\nOther=on Regular\n");
    const RubyRef first = reply->AsHash()["value"]->AsHash()["mods"]->AsArray()[0];
    EXPECT_EQ(first->AsHash()["name"], RubyRef("MyMod"));
    EXPECT_EQ(first->AsHash()["on"], RubyRef(false));
}

// The mods named in an order share out the places they already held; the others stay put. From A B
// C D, the order D, B fills places 2 and 4 and gives A D C B. Then c, a fills places 1 and 3 and
// gives C D A B.
TEST_F(InstalledTopicsTest, AnOrderTakesThePlacesItsModsHeld) {
    Folders({"A", "B", "C", "D"});
    Set(Hash({{"on", Hash({{"C", false}})}}));
    EXPECT_EQ(RefusedOf(Set(Hash({{"order", Array({"D", "B"})}}))), Array({}));
    EXPECT_EQ(Ini(), "A=on Regular\nD=on Regular\nC=off Regular\nB=on Regular\n");
    // A mod that is off moves in its place too.
    EXPECT_EQ(RefusedOf(Set(Hash({{"order", Array({"c", "a"})}}))), Array({}));
    EXPECT_EQ(Ini(), "C=off Regular\nD=on Regular\nA=on Regular\nB=on Regular\n");
    // An empty order moves nothing and is no refusal.
    EXPECT_EQ(RefusedOf(Set(Hash({{"order", Array({})}}))), Array({}));
    EXPECT_EQ(Ini(), "C=off Regular\nD=on Regular\nA=on Regular\nB=on Regular\n");
}

TEST_F(InstalledTopicsTest, RefusalsComeInTheOrderTheyAriseAndARefusedOrderKeepsTheOnChanges) {
    Folders({"A", "B"});
    // The Quillwork folder gets no line in Mods.ini, although it holds a .rb file.
    Put("Quillwork/core.rb", "the library");
    const RubyRef reply = Set(Hash({{"on", Hash({{"Gone", true}, {"B", false}})},
                                    {"tag", Hash({{"A", "Data"}})},
                                    {"order", Array({"B", "Gone", "A"})}}));
    // Refusals of "on" come first, then "tag", then "order". One missing mod refuses the whole
    // order, so B and A are listed with Gone, but B=off from the same request is still written.
    EXPECT_EQ(RefusedOf(reply), Array({Refusal("Gone", "This mod is no longer in the Patch folder."),
                                       Refusal("A", "Tags come from the mod's author."),
                                       Refusal("B", "Every mod of an order must be in Patch."),
                                       Refusal("Gone", "Every mod of an order must be in Patch."),
                                       Refusal("A", "Every mod of an order must be in Patch.")}));
    EXPECT_EQ(Ini(), "A=on Regular\nB=off Regular\n");
    // "b" and "B" name the same mod, which makes the order name it twice; each entry is refused in
    // its own spelling.
    EXPECT_EQ(RefusedOf(Set(Hash({{"order", Array({"b", "A", "B"})}}))),
              Array({Refusal("b", "An order names a mod once."), Refusal("A", "An order names a mod once."),
                     Refusal("B", "An order names a mod once.")}));
    EXPECT_EQ(Ini(), "A=on Regular\nB=off Regular\n");
}

TEST_F(InstalledTopicsTest, AnOrderAcrossTagsIsRefused) {
    // The Maps folder holds the file the list gives for version 1, and the list puts that mod
    // under Data, while A has the tag Regular.
    const ListedMod maps{"maps", "Maps", "Data", {{"1", {{"Maps/maps.rb", "maps"}}}}};
    CacheList({maps});
    Put("Maps/maps.rb", "maps");
    Folders({"A"});
    EXPECT_EQ(RefusedOf(Set(Hash({{"order", Array({"A", "Maps"})}}))),
              Array({Refusal("A", "A mod moves only within its tag."),
                     Refusal("Maps", "A mod moves only within its tag.")}));
}

TEST_F(InstalledTopicsTest, AValueOfTheWrongKindFailsTheWholeRequestWithNothingWritten) {
    Folders({"A", "B"});
    topics_->Current();
    // Read after Current, so lines that Current itself may write are already in it and a later
    // difference comes from a request.
    const std::string before = Ini();
    // Where a valid change to A stands beside the wrong value, an unchanged Mods.ini shows that
    // nothing is written until the whole request has been read.
    const std::vector<std::pair<RubyRef, std::string>> cases = {
        {Hash({{"on", Hash({{"A", false}, {"B", "no"}})}}), "Expected true or false, found a String."},
        {Hash({{"on", Hash({{"A", false}})}, {"order", "A"}}), "Expected an Array, found a String."},
        {Hash({{"on", Hash({{"A", false}})}, {"order", Array({"A", 1})}}), "Expected a String, found an Integer."},
        {Hash({{"on", Array({})}}), "Expected a Hash, found an Array."},
        {Hash({{"on", Hash({{"A", false}})}, {"tag", 1}}), "Expected a Hash, found an Integer."},
        {RubyNil::Value(), "Expected a Hash, found nil."},
    };
    for (const auto& [request, text] : cases) {
        EXPECT_EQ(Set(request), ErrorEnvelope("bad_request", text)) << text;
        EXPECT_EQ(Ini(), before) << text;
    }
}

TEST_F(InstalledTopicsTest, AnUnreadableModsIniAnswersTheUnchangedPlan) {
    Folders({"A"});
    // A folder in the file's place makes Mods.ini impossible to read.
    tree_.Folder("Patch/Quillwork/Mods.ini");
    const RubyRef reply = Set(Hash({{"on", Hash({{"A", false}})}}));
    const RubyHash& value = reply->AsHash()["value"]->AsHash();
    EXPECT_EQ(value["ini"], RubyRef(false));
    EXPECT_EQ(value["written"], RubyRef(false));
    // A stays on in the reply because the change could not be kept.
    EXPECT_EQ(value["mods"]->AsArray()[0]->AsHash()["on"], RubyRef(true));
    const Lines logged = log_.Lines();
    // Must hold before the next step, which goes back two lines from the end of the log.
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(Lines(logged.end() - 2, logged.end()),
              (Lines{"Mods.ini cannot be read, so every mod counts as on and nothing is written",
                     "did not keep the changes to the mods: Mods.ini cannot be read"}));
}

}  // namespace
}  // namespace qw::test
