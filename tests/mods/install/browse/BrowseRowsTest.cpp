/*
 * Checks the Ruby values that describe mods to the scripts: single rows, their needs, details and
 * ratings, whole collections, and the filter picks read from a request. Known builds a list of
 * website mods, Plan a set of installed ones, and a BrowseIndex joins both with the framework's
 * own version; the tests then ask BrowseRows or ModsBrowse about one mod against that index. Tests
 * that build full rows or ratings use a fixture with a temporary game folder, two idle workers and
 * a rating state that must be set before the rows object is made. Expected values are mostly
 * compared as whole hashes and arrays, so column order inside an array is part of what is checked.
 */
#include "mods/install/browse/BrowseRows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <optional>
#include <string>
#include <vector>

#include "bridge/marshal/RubyHash.h"
#include "bridge/marshal/RubyNil.h"
#include "mods/install/browse/BrowseIndex.h"
#include "mods/install/browse/ModsBrowse.h"
#include "mods/install/browse/BrowseMods.h"
#include "mods/records/ModKeys.h"
#include "mods/site/ModThumbnails.h"
#include "mods/site/catalogue/ModCache.h"
#include "mods/site/workers/ModPictures.h"
#include "mods/site/workers/ModRatings.h"
#include "support/TempFolder.h"
#include "support/Values.h"

namespace qw {
namespace {

using test::Array;
using test::Known;
using test::Plan;
using test::Planned;
using test::State;
using test::WebMod;

const RubyRef& Nil() {
    return RubyNil::Value();
}

// Passes on the reference that the hash's own lookup returns. A caller that hands in a temporary
// hash must therefore use the result within the same expression, as the one-line checks below do.
const RubyRef& At(const RubyRef& hash, std::string_view key) {
    return hash->AsHash()[key];
}

// StatusFor: an update that already meets a collection's version counts as current there.
TEST(BrowseStatusFor, MeetsTheCollectionsVersion) {
    // The field least is the version a collection asks for; left empty, no collection has a say
    // and the mod's own status stands.
    struct Case {
        ModState state;
        std::string least;
        std::string status;
    };
    // The collection lifts an update to current only when the installed version reaches its own:
    // 1.2.0 meets 1.2, because a trailing zero makes no difference, while 1.2 falls short of 1.3.
    // Two updates stay updates whatever the collection asks for: one whose files need a repair
    // (the third argument, true), although 1.2 is above 1.0, and one with no installed version to
    // compare. Changed and available mods keep their status too.
    const Case cases[] = {
        {State(ModStatus::Update, "1.2"), "1.2", "current"},
        {State(ModStatus::Update, "1.2.0"), "1.2", "current"},
        {State(ModStatus::Update, "1.3"), "1.2", "current"},
        {State(ModStatus::Update, "1.2"), "1.3", "update"},
        {State(ModStatus::Update, "1.2"), "", "update"},
        {State(ModStatus::Update, "1.2", true), "1.0", "update"},
        {State(ModStatus::Update), "1.0", "update"},
        {State(ModStatus::Current, "1.3"), "", "current"},
        {State(ModStatus::Changed), "1.0", "changed"},
        {State(ModStatus::Available), "1.0", "available"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModsBrowse::StatusFor(c.state, c.least), c.status) << c.state.ToString() << " least " << c.least;
    }
}

TEST(BrowseSearchOf, JoinsThePresentTextsAndKeywords) {
    // The cases keep a pointer to this object, so it has to live as long as they do. Its two
    // keywords come last in the joined text, in list order.
    SiteMeta meta;
    meta.keywords = MakeRecordList(std::vector<std::string>{"cute", "tiles"});
    struct Case {
        std::string name, summary, author;
        const SiteMeta* meta;
        std::string text;
    };
    // Texts are joined with line breaks, and an empty one leaves out its break as well: an empty
    // summary gives Name, Ann, cute, tiles with no blank line between. A null meta and the shared
    // empty one both add nothing, and when all parts are missing the result is an empty text.
    const Case cases[] = {
        {"Name", "Sum", "Ann", &meta, "Name\nSum\nAnn\ncute\ntiles"},
        {"Name", "", "Ann", &meta, "Name\nAnn\ncute\ntiles"},
        {"Name", "Sum", "Ann", nullptr, "Name\nSum\nAnn"},
        {"Name", "Sum", "Ann", &SiteMeta::None(), "Name\nSum\nAnn"},
        {"", "", "", nullptr, ""},
        {"", "", "", &meta, "cute\ntiles"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrowseRows::SearchOf(c.name, c.summary, c.author, c.meta), c.text) << c.name << "|" << c.summary;
    }
}

TEST(BrowseKeys, RowsMatchByFolderAndSlugOnly) {
    // Slug, folder and name are chosen to give three different keys. Folding drops case and
    // punctuation, so Big-Tiles becomes bigtiles and BigTiles_v2 becomes bigtilesv2. The display
    // name adds tilesdeluxe only in the second check, where ModKeys::Of is called with true; rows
    // leave it out, so a shared title alone does not match two mods.
    const BrowsedMod mod = WebMod("Big-Tiles").Folder("BigTiles_v2").Name("Tiles Deluxe").Make();
    EXPECT_EQ(BrowseRows::KeysOf(mod), (std::set<std::string>{"bigtiles", "bigtilesv2"}));
    EXPECT_EQ(ModKeys::Of(mod, true), (std::set<std::string>{"bigtiles", "bigtilesv2", "tilesdeluxe"}));
    // The slug is what follows the first colon, so a later colon stays in it: site:a:b gives a:b.
    // An id without a colon comes back whole.
    EXPECT_EQ(ModKeys::SlugOf("site:a:b"), "a:b");
    EXPECT_EQ(ModKeys::SlugOf("plain"), "plain");
}

TEST(BrowseInstalledVersionOf, RepairShowsAQuestionMark) {
    // A mod that needs a repair hides its version behind a question mark, even though 1.0 is known
    // here, since its files do not match that version. A mod that is not installed has no version
    // at all, which is a different answer from the question mark.
    EXPECT_EQ(BrowseRows::InstalledVersionOf(State(ModStatus::Update, "1.0", true)), "?");
    EXPECT_EQ(BrowseRows::InstalledVersionOf(State(ModStatus::Current, "1.0")), "1.0");
    EXPECT_EQ(BrowseRows::InstalledVersionOf(State(ModStatus::Available)), std::nullopt);
}

// BringsOf: what installing a mod brings along, breadth first, each once.
TEST(BrowseBringsOf, FollowsTheChainOfMissingRequirements) {
    // The cases below pick mods by their position in this list, from 0 for a to 15 for s. A mod
    // inserted in the middle would shift the later positions, along with the 12 and 13 used for m
    // and n, so new ones belong at the end.
    const RecordList<BrowsedMod> known = Known({
        WebMod("a").Needs("b").Make(),
        WebMod("b").Needs("c").Make(),
        WebMod("c").Make(),
        WebMod("d").Needs("Quillwork").Needs("e").Make(),
        WebMod("e").Make(),
        WebMod("f").Needs("g").Make(),
        WebMod("g").Make(),
        WebMod("x").Needs("y").Make(),
        WebMod("y").Needs("x").Make(),
        WebMod("i").Needs("nowhere").Make(),
        WebMod("k").Needs("b").Needs("c").Needs("B").Make(),
        WebMod("l").Needs("m").Make(),
        WebMod("m").Make(),
        WebMod("n").Needs("n_v1").Make(),
        WebMod("nv1").Make(),
        WebMod("s").Needs("s").Make(),
    });
    // These refer to elements of the shared list, and the plan is given their addresses. The list
    // has to stay alive and unchanged while the index is in use.
    const BrowsedMod& m = (*known)[12];
    const BrowsedMod& n = (*known)[13];
    // "g" lies in Patch with no website entry; "m" is installed; an older "n" lies in Patch as "n_v1".
    const BrowseIndex index(known, Plan({Planned("g"), Planned("m", &m), Planned("n_v1", &n)}), "1.0");
    struct Case {
        std::size_t mod;
        std::vector<std::string> brings;
    };
    // Mod a needs b, which needs c, so both are brought, the nearer one first. Mod d needs
    // Quillwork as well as e, but the framework itself is not listed as something to bring. Mods x
    // and y need each other: the walk from x brings y and stops when it returns to its start. Mod
    // k names b twice, once as B, and gets it once. A requirement that no list knows (i), one
    // already in place (f, l) and a mod that needs itself (s) bring nothing.
    const Case cases[] = {
        {0, {"site:b", "site:c"}},
        {3, {"site:e"}},
        {5, {}},
        {7, {"site:y"}},
        {9, {}},
        {10, {"site:b", "site:c"}},
        {11, {}},
        // The installed mod is this mod at another version: it does not provide, the website mod does.
        {13, {"site:nv1"}},
        {15, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrowseRows::BringsOf((*known)[c.mod], index), c.brings) << (*known)[c.mod].id;
    }
}

TEST(BrowseNeedsOf, NamesTheWebsiteModThatProvides) {
    // Mod a has three kinds of requirement: one that a website mod provides, one that nothing
    // provides, and the framework itself, whose version comes from the index and not from an
    // installed mod.
    const RecordList<BrowsedMod> known = Known({
        WebMod("a").Needs("b", "2.0").Needs("unknownlib").Needs("Quillwork", "1.5").Make(),
        WebMod("b").Name("Bee").Make(),
    });
    const BrowsedMod& a = (*known)[0];
    const BrowsedMod& b = (*known)[1];
    // The framework version carries a pre-release and a build part. The row for Quillwork shows it
    // as 1.4.0, and that is below the wanted 1.5, so the state is version.
    const BrowseIndex none(known, Plan({}), "1.4.0-beta+5");
    // Each row holds the name, the wanted version, the state, the version in place, its folder and
    // the id of a website mod to go to. A known provider is shown by its display name, Bee, while
    // an unknown one keeps the text of the requirement and has nil for the id.
    EXPECT_EQ(BrowseRows::NeedsOf(a, none),
              Array({Array({"Bee", "2.0", "missing", "", "", "site:b"}),
                     Array({"unknownlib", "", "missing", "", "", Nil()}),
                     Array({"Quillwork", "1.5", "version", "1.4.0", "", Nil()})}));

    // "b" installed at 1.0 under another folder; "a" itself installed at an older version does not count.
    const BrowseIndex installed(known, Plan({Planned("bee_folder", &b, true, "1.0"), Planned("a", &a)}), "2.0");
    // Version 1.0 is below the wanted 2.0, so the state is version and not missing. The id turns
    // nil because the provider lies in bee_folder, which is not the folder the website mod uses.
    // Quillwork is now at 2.0, which meets 1.5, so its state is on.
    EXPECT_EQ(BrowseRows::NeedsOf(a, installed),
              Array({Array({"Bee", "2.0", "version", "1.0", "bee_folder", Nil()}),
                     Array({"unknownlib", "", "missing", "", "", Nil()}),
                     Array({"Quillwork", "1.5", "on", "2.0", "", Nil()})}));
    // The provider's folder is the website's folder: the row points at that website mod.
    const BrowseIndex same_folder(known, Plan({Planned("b", &b, false, "2.1")}), "2.0");
    // The provider is new enough, 2.1 against 2.0, but switched off, so the state is off. Its
    // folder b is the website mod's own, which brings the id back.
    EXPECT_EQ(BrowseRows::NeedsOf(a, same_folder),
              Array({Array({"Bee", "2.0", "off", "2.1", "b", "site:b"}),
                     Array({"unknownlib", "", "missing", "", "", Nil()}),
                     Array({"Quillwork", "1.5", "on", "2.0", "", Nil()})}));
}

// Notes that fill each list the details show. The load hints mix a slug in another case (B, which
// finds b and shows as Bee) with one that no mod has, which is shown as written.
VersionNotes DetailedNotes() {
    VersionNotes notes;
    notes.save_safety = "add-only";
    notes.load_after = MakeRecordList(std::vector<std::string>{"B", "unknown-mod"});
    notes.load_before = MakeRecordList(std::vector<std::string>{"c"});
    notes.known_issues = MakeRecordList(std::vector<std::string>{"Slow on big maps."});
    notes.options = MakeRecordList(std::vector<SiteOption>{{"Speed", "How fast.", std::nullopt}});
    // Four ways a key can be shown: 65 becomes the letter A, 112 becomes F1, 186 has no short name
    // and becomes Key 186, and an option without a code gives an empty text.
    notes.hotkeys = MakeRecordList(std::vector<SiteOption>{
        {"Open", "", 65}, {"Toggle", "", 186}, {"Unbound", "", std::nullopt}, {"F", "", 112}});
    notes.conflicts = MakeRecordList(std::vector<SiteConflict>{{"c", "Both draw the map."}});
    return notes;
}

// The site's half of the details. Two entries test the fallbacks: the language xx has no display
// name and the category maps has an empty one, so both show their raw value.
SiteMeta DetailedMeta() {
    SiteMeta meta;
    meta.works_with = MakeRecordList(std::vector<std::string>{"steam"});
    meta.languages = MakeRecordList(std::vector<std::string>{"en", "zh-hans", "xx"});
    meta.categories = MakeRecordList(std::vector<SiteCategory>{{"ui", "Interface"}, {"maps", ""}});
    meta.keywords = MakeRecordList(std::vector<std::string>{"cute"});
    meta.credits = MakeRecordList(std::vector<SiteCredit>{{"Ann", "art"}});
    meta.license = SiteLicense{"MIT", "with-credit", "no"};
    meta.links = MakeRecordList(std::vector<SiteLink>{{"source", "https://example.org/src"}});
    return meta;
}

TEST(BrowseDetailsOf, ShowsHintsByNameKeysByNameAndConflicts) {
    const RecordList<BrowsedMod> known = Known({
        WebMod("a").Notes(DetailedNotes()).Make(),
        WebMod("b").Name("Bee").Make(),
        WebMod("c").Name("Sea").Make(),
    });
    const BrowsedMod& a = (*known)[0];
    const BrowsedMod& c = (*known)[2];
    // The clash names A in capitals while the mod's slug is a; the match still has to succeed, as
    // slugs and folders are compared by their folded keys.
    VersionNotes declares;
    declares.conflicts = MakeRecordList(std::vector<SiteConflict>{{"A", "Old clash."}});
    PlannedMod loose = Planned("LooseScript");
    loose.mod.notes = declares;
    // "a" installed (its own entry is skipped), "c" installed and off, a script without website entry
    // that names "a" as a conflict.
    const BrowseIndex index(known, Plan({Planned("a", &a), Planned("c", &c, false), loose}), "1.0");
    // Stands for the installed copy of a, put together by hand. The details are worked out from an
    // InstalledMod, and its known entry is what lets the index recognise a's own line in the plan
    // and skip it.
    InstalledMod self;
    self.name = a.folder;
    self.known = a;
    self.version = a.Latest();
    // The notes are optional and are dereferenced in the call below, so they have to be set here
    // first.
    self.notes = a.known->front().notes;

    const RubyRef details = BrowseRows::DetailsOf(DetailedMeta(), *self.notes, self, index);
    // A conflict row holds the name, the reason, whether the other mod is switched on, and its
    // folder. Both directions end up in one list: Sea is named by a's own notes and is off, while
    // LooseScript names a and is on. A mod without a website entry shows its folder name in place
    // of a title.
    EXPECT_EQ(details, test::Hash({
                           {"save", "add-only"},
                           {"conflicts", Array({Array({"Sea", "Both draw the map.", false, "c"}),
                                                Array({"LooseScript", "Old clash.", true, "LooseScript"})})},
                           {"load_after", Array({"Bee", "unknown-mod"})},
                           {"load_before", Array({"Sea"})},
                           {"known_issues", Array({"Slow on big maps."})},
                           {"options", Array({Array({"Speed", "How fast."})})},
                           {"hotkeys", Array({Array({"Open", "A"}), Array({"Toggle", "Key 186"}),
                                              Array({"Unbound", ""}), Array({"F", "F1"})})},
                           {"works_with", Array({"steam"})},
                           {"languages", Array({"English", "Chinese, simplified", "xx"})},
                           {"categories", Array({"Interface", "maps"})},
                           {"keywords", Array({"cute"})},
                           {"credits", Array({Array({"Ann", "art"})})},
                           {"license", Array({"MIT", "with-credit", "no"})},
                           {"links", Array({Array({"source", "https://example.org/src"})})},
                       }));

    // A mod with no conflicts of its own still meets those that installed mods declare against it.
    InstalledMod sea;
    // This mod is handed in with empty notes, so the conflict found can only come from the other
    // side: the installed a declares c, and c's row shows a's name and folder with a's reason.
    sea.name = c.folder;
    sea.known = c;
    EXPECT_EQ(At(BrowseRows::DetailsOf(SiteMeta::None(), VersionNotes::None(), sea, index), "conflicts"),
              Array({Array({"Mod a", "Both draw the map.", true, "a"})}));

    // A mod with no website entry of its own skips the installed mods that have none either.
    InstalledMod elsewhere;
    // The name equals the one LooseScript declares a conflict with, yet none is listed, because
    // neither side has a website entry. The same call shows the answers for empty notes and empty
    // site data: nil for the license and not-stated for save safety, not absent keys.
    elsewhere.name = "a";
    const RubyRef other = BrowseRows::DetailsOf(SiteMeta::None(), VersionNotes::None(), elsewhere, index);
    EXPECT_EQ(At(other, "conflicts"), Array({}));
    EXPECT_EQ(At(other, "license"), Nil());
    EXPECT_EQ(At(other, "save"), "not-stated");
}

// A game folder with the workers the rows read, none of which ever starts a thread.
class BrowseRowsFixture : public ::testing::Test {
protected:
    // Both workers get a starter that drops the work it is handed and returns false, so nothing
    // runs in the background and no picture can arrive during a test. The routines that would load
    // a picture or send a vote throw if they are called.
    BrowseRowsFixture()
        : pictures_(ModPictures::Routines{[](const std::string&) -> std::string { throw std::runtime_error("no"); },
                                          [](std::function<void()>) { return false; }}),
          ratings_(ModRatings::Operations{
              [](const std::string&) -> std::string { return "{}"; },
              [](const std::string&, const std::optional<std::string>&, const std::string&) -> VoteAnswer {
                  throw std::runtime_error("no");
              },
              [](const std::string&) {}, [](std::function<void()>) { return false; },
              [] { return std::chrono::system_clock::now(); }}) {
        // The sources hold plain pointers to the two workers of this fixture. The workers are
        // declared before sources_, so they are built before it and destroyed after it.
        sources_.game_folder = game_.Text();
        sources_.pictures = &pictures_;
        sources_.ratings = &ratings_;
        sources_.has_page = [](const std::string& page) { return page.starts_with("https://"); };
    }

    test::TempFolder game_;
    ModPictures pictures_;
    ModRatings ratings_;
    BrowseRows::Sources sources_;
    BrowseRatings state_;
};

TEST_F(BrowseRowsFixture, AddRatingTellsWhyAModCannotBeUpvoted) {
    std::map<std::string, std::string, InstallKey::OrdinalLess> votes{{"voted", "up"}};
    // Votes are read back from the cache in the game folder, so the file has to be written before
    // rows are made. The test stops here if that fails, since the last case could not show its
    // vote.
    ASSERT_TRUE(ModCache::StoreVotes(game_.Text(), ModRatings::VotesBody(votes)));
    SiteMeta meta;
    meta.upvotes = 7;
    struct Case {
        bool on;
        std::vector<std::string> downloaded;
        std::string slug;
        const SiteMeta* meta;
        RubyRef upvotes, vote, rate;
    };
    // Without site data all three values are nil. Otherwise the first obstacle is named: with
    // ratings off and nothing downloaded the answer is RatingsOff, not NotDownloaded. Slugs are
    // compared exactly here, so a downloaded A does not count for a. A nil rate means nothing
    // stands in the way of an upvote, and a vote cast earlier shows as up.
    const Case cases[] = {
        {true, {"a"}, "a", nullptr, Nil(), Nil(), Nil()},
        {false, {}, "a", &meta, 7, Nil(), "RatingsOff"},
        {false, {"a"}, "a", &meta, 7, Nil(), "RatingsOff"},
        {true, {}, "a", &meta, 7, Nil(), "NotDownloaded"},
        {true, {"A"}, "a", &meta, 7, Nil(), "NotDownloaded"},
        {true, {"a"}, "a", &meta, 7, Nil(), Nil()},
        {true, {"voted"}, "voted", &meta, 7, "up", Nil()},
    };
    for (const Case& c : cases) {
        state_.on = c.on;
        state_.downloaded = InstallKey::SlugSet(c.downloaded.begin(), c.downloaded.end());
        // Made anew for each case, after state_ has its values, so no case depends on whether a
        // rows object would notice a later change to the state.
        const BrowseRows rows(sources_, state_, false);
        // AddRating writes into a hash the caller owns. Starting from an empty one lets the
        // comparison also prove that it adds just these three keys.
        auto row = RubyHash::Make();
        rows.AddRating(*row, c.slug, c.meta);
        EXPECT_EQ(RubyRef(row), test::Hash({{"upvotes", c.upvotes}, {"vote", c.vote}, {"rate", c.rate}}))
            << c.slug << " on " << c.on;
    }
}

TEST_F(BrowseRowsFixture, RowsOfAnOfferedModFollowItsInstalledState) {
    SiteThumbnail thumbnail;
    thumbnail.url = "https://mods.example/a.png";
    thumbnail.spoiler = true;
    BrowsedMod offered = WebMod("a", "1.3").Needs("b").Make();
    offered.thumbnail = thumbnail;
    // Larger than 4294967295, the most an unsigned 32-bit number can hold, so a row that narrowed
    // the size on its way to Ruby would fail the check further down.
    offered.bytes = 5000000000;
    offered.page = "https://mods.example/a";
    offered.newer_elsewhere = "1.4";
    // The list takes copies, so all changes to offered have to come before this line; a later
    // change would not reach the rows.
    const RecordList<BrowsedMod> known = Known({offered, WebMod("b").Make(), WebMod("quillwork").Tag("Framework").Make()});
    const BrowsedMod& a = (*known)[0];
    const BrowseRows rows(sources_, state_, true);

    const BrowseIndex none(known, Plan({}), "1.0");
    const RubyRef fresh = rows.BrowsedOf(a, State(ModStatus::Available), none);
    // The number of keys matches the list spelled out in the next test. A key added to one kind of
    // row has to be added to the other and to both tests.
    ASSERT_EQ(fresh->AsHash().Count(), 29u);
    EXPECT_EQ(At(fresh, "id"), "site:a");
    EXPECT_EQ(At(fresh, "page"), true);
    EXPECT_EQ(At(fresh, "tag"), "Regular");
    // A mod that is not installed still gets the folder it would go to, while place is empty and
    // the installed version and the on switch are nil. The row also names what installing it
    // brings along, here b.
    EXPECT_EQ(At(fresh, "brings"), Array({"site:b"}));
    EXPECT_EQ(At(fresh, "installed"), Nil());
    EXPECT_EQ(At(fresh, "place"), "");
    EXPECT_EQ(At(fresh, "folder"), "a");
    EXPECT_EQ(At(fresh, "on"), Nil());
    EXPECT_EQ(At(fresh, "latest"), "1.3");
    EXPECT_EQ(At(fresh, "bytes"), RubyRef(std::int64_t{5000000000}));
    EXPECT_EQ(At(fresh, "picture"), Nil());
    EXPECT_EQ(At(fresh, "spoiler"), true);
    // The mod has a picture address but no cached file, so the row gives no path and says that a
    // picture is still to come.
    EXPECT_EQ(At(fresh, "picture_waits"), true);
    EXPECT_EQ(At(fresh, "framework"), false);
    EXPECT_EQ(At(fresh, "newer_elsewhere"), "1.4");
    // The fixture's state is untouched here: ratings count as on and nothing has been downloaded,
    // so the missing download is the reason given.
    EXPECT_EQ(At(fresh, "rate"), "NotDownloaded");
    EXPECT_EQ(At(rows.BrowsedOf((*known)[2], State(ModStatus::Available), none), "framework"), true);

    // Installed under an older folder, switched off and tagged by Mods.ini; its files need a repair.
    const BrowseIndex installed(known, Plan({Planned("a_old", &a, false, "1.2", "Title")}), "1.0");
    // What is installed wins over what the website says: the tag is Title and not Regular, the
    // folder is a_old and not a. The state asks for a repair, so the version shows as a question
    // mark although the plan knows 1.2.
    const RubyRef row = rows.BrowsedOf(a, State(ModStatus::Update, "1.2", true), installed);
    EXPECT_EQ(At(row, "tag"), "Title");
    EXPECT_EQ(At(row, "status"), "update");
    EXPECT_EQ(At(row, "installed"), "?");
    EXPECT_EQ(At(row, "place"), "Patch");
    EXPECT_EQ(At(row, "folder"), "a_old");
    EXPECT_EQ(At(row, "on"), false);

    // Once the picture is cached, the row shows its path and waits no more.
    const std::string relative = ModThumbnails::PathOf(thumbnail.url);
    // The cache path is relative to the game folder, and an output stream does not create missing
    // folders, so these have to exist first.
    std::filesystem::create_directories((game_.Path() / test::Utf8Path(relative)).parent_path());
    // The stream is a temporary, so it is closed and its bytes are written out by the end of this
    // statement, before the next row looks for the file.
    std::ofstream(game_.Path() / test::Utf8Path(relative)) << "png";
    const RubyRef pictured = rows.BrowsedOf(a, State(ModStatus::Available), none);
    EXPECT_EQ(At(pictured, "picture"), relative);
    EXPECT_EQ(At(pictured, "picture_waits"), false);
}

TEST_F(BrowseRowsFixture, RowOfAModListedForOtherPlatforms) {
    // A SiteMod, not a BrowsedMod: the site lists it, but not for this platform, so its row is put
    // together from the site's record and has no install state to follow.
    SiteMod mod;
    mod.slug = "droid";
    mod.name = "Droid";
    mod.tag = "Data";
    SiteVersion version;
    version.version = "2.0";
    // The conflict names loose, which the plan below does contain, but without a website entry.
    // That makes the empty conflict list at the end a real check and not a lack of data.
    version.notes.conflicts = MakeRecordList(std::vector<SiteConflict>{{"loose", "Clash."}});
    mod.versions = MakeRecordList(std::vector<SiteVersion>{version});
    mod.meta.upvotes = 3;
    const RecordList<BrowsedMod> known = Known({WebMod("a").Make()});
    // Installed mods without a website entry are not compared with it, those with one are.
    const BrowseIndex index(known, Plan({Planned("loose"), Planned("a", &(*known)[0])}), "1.0");
    // Marked as downloaded so that rate comes out nil; otherwise it would be NotDownloaded.
    state_.downloaded = {"droid"};
    const BrowseRows rows(sources_, state_, false);
    const RubyRef row = rows.ElsewhereRowOf(mod, index);
    const std::vector<std::string> keys = {
        "id", "name", "author", "source", "page", "summary", "tag", "by_hand", "brings", "status", "installed",
        "place", "folder", "on", "latest", "bytes", "files", "notes", "picture", "spoiler", "picture_waits",
        "framework", "needs", "newer_elsewhere", "search", "details", "upvotes", "vote", "rate"};
    std::vector<std::string> got;
    // Collects the keys in the order the hash gives them. The comparison is between ordered lists,
    // so a row that fills in the same keys in another order fails.
    for (const auto& [key, value] : row->AsHash()) {
        got.push_back(key->AsText());
    }
    EXPECT_EQ(got, keys);
    EXPECT_EQ(At(row, "id"), "site:droid");
    EXPECT_EQ(At(row, "tag"), "Data");
    // The tag is Data, and such a mod is marked as one to install by hand. The status is a fixed
    // other_platform, whatever the plan holds.
    EXPECT_EQ(At(row, "by_hand"), true);
    EXPECT_EQ(At(row, "status"), "other_platform");
    EXPECT_EQ(At(row, "folder"), "droid");
    EXPECT_EQ(At(row, "latest"), "2.0");
    EXPECT_EQ(At(row, "page"), false);
    EXPECT_EQ(At(At(row, "details"), "conflicts"), Array({}));
    EXPECT_EQ(At(row, "upvotes"), 3);
    EXPECT_EQ(At(row, "rate"), Nil());
}

TEST(BrowseCollectionOf, MembersOfEveryKind) {
    const RecordList<BrowsedMod> known = Known({WebMod("a", "1.3").Make(), WebMod("d").Tag("Data").Make()});
    SiteMod droid;
    droid.slug = "droid";
    droid.tag = "Data";
    const RecordList<SiteMod> elsewhere = MakeRecordList(std::vector<SiteMod>{droid});
    const BrowseIndex index(known, Plan({Planned("a_v1", &(*known)[0], false, "1.2")}), "1.0");
    // States are looked up by website id. The collection's other two members, droid and gone, have
    // no entry here and still have to get a status.
    std::map<std::string, ModState> states{{"site:a", State(ModStatus::Update, "1.2")},
                                           {"site:d", State(ModStatus::Available)}};
    SiteCollection collection;
    collection.slug = "starter";
    collection.name = "Starter";
    collection.page = "https://mods.example/c/starter";
    // Each entry gives a slug, the version the collection wants and whether the site calls it
    // available. The four cover an installed mod, one the site calls unavailable, one for other
    // platforms and one no list knows.
    collection.mods = MakeRecordList(std::vector<CollectionEntry>{
        {"a", "1.2", true}, {"d", "", false}, {"droid", "3.0", true}, {"gone", "", true}});
    const RubyRef hash = ModsBrowse::CollectionOf(collection, elsewhere, states, index,
                                                  [](const std::string& page) { return !page.empty(); });
    // Names the eleven values of a member row in one place, so each expected member below reads as
    // one line in this order.
    const auto member = [](std::string slug, RubyRef id, std::string name, RubyRef version, bool available,
                           bool other, bool by_hand, std::string status, RubyRef installed, RubyRef folder,
                           RubyRef on) {
        return test::Hash({{"slug", slug}, {"id", id}, {"name", name}, {"version", version},
                           {"available", available}, {"other_platform", other}, {"by_hand", by_hand},
                           {"status", status}, {"installed", installed}, {"folder", folder}, {"on", on}});
    };
    // Mod a is an update by itself, but 1.2 is what the collection wants, so it shows as current
    // while version gives the latest, 1.3. The entry for d names no version, so the mod's own 1.0
    // is used. droid takes 3.0 from the entry and its slug as a name, and both droid and gone are
    // unavailable although their entries say otherwise, as neither is offered here.
    EXPECT_EQ(hash, test::Hash({
                        {"slug", "starter"},
                        {"id", "collection:starter"},
                        {"name", "Starter"},
                        {"summary", ""},
                        {"author", ""},
                        {"page", true},
                        {"mods", Array({
                                     member("a", "site:a", "Mod a", "1.3", true, false, false, "current", "1.2",
                                            "a_v1", false),
                                     member("d", "site:d", "Mod d", "1.0", false, false, true, "available", Nil(),
                                            "d", Nil()),
                                     member("droid", Nil(), "droid", "3.0", false, true, true, "available", Nil(),
                                            Nil(), Nil()),
                                     member("gone", Nil(), "gone", Nil(), false, false, false, "available", Nil(),
                                            Nil(), Nil()),
                                 })},
                    }));
}

TEST(BrowseFoundOf, OfferedModsFirstThenOtherPlatforms) {
    const RecordList<BrowsedMod> known = Known({WebMod("big-tiles").Name("Big Tiles").Make()});
    SiteMod droid;
    droid.slug = "droid-pack";
    droid.name = "Droid Pack";
    const RecordList<SiteMod> elsewhere = MakeRecordList(std::vector<SiteMod>{droid});
    struct Case {
        std::string name;
        std::optional<std::string> found;
    };
    // A name may be a full id, a title or a slug, and case, spaces and punctuation are ignored:
    // big_tiles and Big Tiles both lead to site:big-tiles. An empty name, or one like -- that
    // holds nothing but punctuation, must find nothing instead of matching some mod whose key is
    // empty too.
    const Case cases[] = {
        {"site:big-tiles", "site:big-tiles"}, {"Big Tiles", "site:big-tiles"}, {"big_tiles", "site:big-tiles"},
        {"site:droid-pack", "site:droid-pack"}, {"droid pack", "site:droid-pack"}, {"DroidPack", "site:droid-pack"},
        {"nothing", std::nullopt}, {"", std::nullopt}, {"--", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModsBrowse::FoundOf(c.name, known, elsewhere), c.found) << c.name;
    }
}

TEST(BrowsePicksOf, ReadsTheListsAndRefusesWrongKinds) {
    // Each entry takes another path: a platform other than the own one, a list with a duplicate, a
    // nil in place of a list, and a list with a value that is not among the known games.
    const RubyRef request = test::Hash({{"picks", test::Hash({{"platform", "android"},
                                                              {"categories", Array({"ui", "ui", "maps"})},
                                                              {"keywords", Nil()},
                                                              {"games", Array({"russian", "klingon"})}})}});
    const BrowsePicks picks = ModsBrowse::PicksOf(request->AsHash(), "pc");
    // The second ui is dropped and the order kept. Nil gives an empty list and not a null one, so
    // the lists can be read without a check, and the unknown klingon is left out quietly.
    EXPECT_EQ(*picks.categories, (std::vector<std::string>{"ui", "maps"}));
    EXPECT_TRUE(picks.keywords->empty());
    EXPECT_EQ(*picks.games, (std::vector<std::string>{"russian"}));
    EXPECT_EQ(picks.platform, "android");
    // Two categories and one game make three, and android counts as a fourth because it differs
    // from the own platform, pc.
    EXPECT_EQ(picks.CountFor("pc"), 4);
    // Platform names are matched exactly. An unknown text such as Android falls back to the own
    // platform, whereas a value of the wrong kind is refused below.
    EXPECT_EQ(ModsBrowse::PicksOf(test::Hash({{"picks", test::Hash({{"platform", "Android"}})}})->AsHash(), "pc")
                  .platform,
              "pc");
    EXPECT_EQ(ModsBrowse::PicksOf(test::Hash({})->AsHash(), "android"), BrowsePicks::None("android"));

    struct Refused {
        RubyRef picks;
        std::string message;
    };
    // A wrong kind of value throws at each level: the picks themselves, a list, an element of a
    // list and the platform. The message names both the expected and the found kind, and the
    // scripts' side can see it, so the wording is checked in full.
    const Refused refused[] = {
        {Array({}), "Expected a Hash, found an Array."},
        {test::Hash({{"languages", "en"}}), "Expected an Array, found a String."},
        {test::Hash({{"keywords", Array({1})}}), "Expected a String, found an Integer."},
        {test::Hash({{"platform", 5}}), "Expected a String, found an Integer."},
    };
    for (const Refused& r : refused) {
        // The failure line is reached only when PicksOf returns without throwing. It does not end
        // the test, so the remaining cases still run.
        try {
            ModsBrowse::PicksOf(test::Hash({{"picks", r.picks}})->AsHash(), "pc");
            ADD_FAILURE() << r.message;
        } catch (const RubyValueException& failure) {
            EXPECT_EQ(std::string(failure.what()), r.message);
        }
    }
}

}  // namespace
}  // namespace qw
