/*
 * Checks how the browse page picks, orders and counts mods. Passes and Matches decide whether a
 * mod is shown, Comparer and Latest put mods in order, and Filters builds the rows of choices with
 * the number of mods behind each. Small helpers build site metadata and picks from short brace
 * lists, and the tests hand the metadata on by pointer, where null stands for a mod without any.
 * No state is shared between tests.
 */
#include "mods/site/browse/ModBrowse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qw::test {
namespace {

using Texts = std::vector<std::string>;

RecordList<std::string> List(Texts texts) {
    return MakeRecordList(std::move(texts));
}

// Reports a date that can't be parsed and returns it empty. It uses EXPECT because GoogleTest's
// ASSERT macros work only in functions that return void.
std::optional<DateTimeOffset> At(const char* text) {
    std::optional<DateTimeOffset> time = DateTimeOffset::Parse(text);
    EXPECT_TRUE(time) << text;
    return time;
}

// Tests fill this by position, so {{}, {}, {}, {"en"}} sets just the languages. Four of the fields
// have the same type, so a change in their order would still compile and quietly move values to
// another list.
struct MetaFields {
    Texts platforms = {};
    std::vector<SiteCategory> categories = {};
    Texts keywords = {};
    Texts languages = {};
    Texts works_with = {};
};

// Sets only the five lists. Downloads, votes and dates keep the defaults of SiteMeta, and the
// ordering tests set those themselves.
SiteMeta MetaOf(const MetaFields& fields) {
    SiteMeta meta;
    meta.platforms = List(fields.platforms);
    meta.categories = MakeRecordList(std::vector<SiteCategory>(fields.categories));
    meta.keywords = List(fields.keywords);
    meta.languages = List(fields.languages);
    meta.works_with = List(fields.works_with);
    return meta;
}

// Starts from BrowsePicks::None, so a group that is left out has no picks. The games picked here
// are compared with the works_with list of a mod's metadata.
BrowsePicks PicksOf(const std::string& platform, Texts categories = {}, Texts keywords = {}, Texts languages = {},
                    Texts games = {}) {
    BrowsePicks picks = BrowsePicks::None(platform);
    picks.categories = List(std::move(categories));
    picks.keywords = List(std::move(keywords));
    picks.languages = List(std::move(languages));
    picks.games = List(std::move(games));
    return picks;
}

// The groups must hold together, but within a group one matching pick is enough: {"maps", "ui"}
// passes a mod that has only "ui". Case is ignored for keywords and languages and counts for
// platforms, category slugs and games. A mod without metadata, or with an empty platform list,
// counts as a pc mod.
TEST(ModBrowseTest, PassesEveryGroupOfPicks) {
    // A category is a slug followed by its shown name, and picks are compared with the slug.
    const SiteMeta android = MetaOf({{"android"}, {{"ui", "Interface"}}, {"Menu"}, {"EN"}, {"russian"}});
    const SiteMeta empty_platforms = MetaOf({});
    struct Case {
        const char* what;
        const SiteMeta* meta;
        BrowsePicks picks;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"no meta, pc", nullptr, PicksOf("pc"), true},
        {"no meta, any", nullptr, PicksOf("any"), true},
        {"no meta, android", nullptr, PicksOf("android"), false},
        {"no meta, a category", nullptr, PicksOf("any", {"ui"}), false},
        {"no meta, a game", nullptr, PicksOf("pc", {}, {}, {}, {"english"}), false},
        {"empty platforms are pc", &empty_platforms, PicksOf("pc"), true},
        {"empty platforms are not android", &empty_platforms, PicksOf("android"), false},
        {"platform listed", &android, PicksOf("android"), true},
        {"platform not listed", &android, PicksOf("pc"), false},
        {"platform case counts", &android, PicksOf("Android"), false},
        {"any lets all pass", &android, PicksOf("any"), true},
        {"category among alternatives", &android, PicksOf("any", {"maps", "ui"}), true},
        {"category slug case counts", &android, PicksOf("any", {"UI"}), false},
        {"keyword ignoring case", &android, PicksOf("any", {}, {"menu"}), true},
        {"keyword missing", &android, PicksOf("any", {}, {"maps"}), false},
        {"language ignoring case", &android, PicksOf("any", {}, {}, {"en"}), true},
        {"language missing", &android, PicksOf("any", {}, {}, {"de"}), false},
        {"game", &android, PicksOf("any", {}, {}, {}, {"english", "russian"}), true},
        {"game case counts", &android, PicksOf("any", {}, {}, {}, {"Russian"}), false},
        {"all groups hold", &android, PicksOf("android", {"ui"}, {"MENU"}, {"En"}, {"russian"}), true},
        {"one group fails", &android, PicksOf("android", {"ui"}, {"MENU"}, {"ja"}, {"russian"}), false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message. EXPECT then lets the remaining rows run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ModBrowse::Passes(c.meta, c.picks), c.passes);
    }
}

// The search is split at white space, including the ideographic space U+3000. Each term must occur
// in the text, in whatever order, and the start of a word is enough: "men bet" finds "Better
// Menus". A search without terms matches everything, even an empty text. Case is ignored without
// changing lengths, so "SS" does not find "ß", yet a final sigma matches the capital one.
TEST(ModBrowseTest, MatchesEveryTermIgnoringCase) {
    struct Case {
        const char* text;
        const char* search;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"Better Menus", "", true},
        {"Better Menus", " \t\u3000 ", true},
        {"", "", true},
        {"Better Menus", "menus BETTER", true},
        {"Better Menus", "  men  bet ", true},
        {"Better Menus", "menus maps", false},
        {"", "a", false},
        {"Straße Karte", "STRASSE", false},
        {"ÄRGER im Dorf", "ärger DORF", true},
        {"Σίσυφος", "ΣΊΣΥΦΟΣ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.search);
        EXPECT_EQ(ModBrowse::Matches(c.text, c.search), c.matches);
    }
}

// Sorts the items stably by the order's comparer, as the browse topic does, and gives their names.
Texts Sorted(std::string_view order, std::vector<ModBrowse::Item> items) {
    // The comparer gives a negative number when a comes first, zero for a tie and a positive
    // number otherwise, while stable_sort wants a yes or no, hence the < 0 below. The items were
    // taken by value, so the caller can sort the same list again in another order.
    const ModBrowse::ItemComparer compare = ModBrowse::Comparer(order);
    std::stable_sort(items.begin(), items.end(),
                     [&](const ModBrowse::Item& a, const ModBrowse::Item& b) { return compare(a, b) < 0; });
    Texts names;
    for (const ModBrowse::Item& item : items) {
        names.emplace_back(item.name);
    }
    return names;
}

// Each order has its own way to settle ties. Four mods share 50 downloads: the later update comes
// first, undated mods follow, and those two go by name. Under "rating" the three mods with 9
// upvotes go by name alone, so "Alpha undated" precedes "new" although it has no date.
TEST(ModBrowseTest, OrdersWithTiesAndMissingDates) {
    SiteMeta old_popular;
    old_popular.downloads = 50;
    old_popular.upvotes = 1;
    old_popular.updated_at = At("2024-01-01T00:00:00Z");
    old_popular.created_at = At("2023-01-01T00:00:00Z");
    // Keeps the downloads and the creation date of old_popular, so the two tie under "downloads"
    // and "newest" and differ only in update time and upvotes.
    SiteMeta new_popular = old_popular;
    new_popular.updated_at = At("2024-03-01T00:00:00Z");
    new_popular.upvotes = 9;
    SiteMeta undated_popular;
    undated_popular.downloads = 50;
    undated_popular.upvotes = 9;
    SiteMeta rare;
    rare.downloads = 3;
    rare.updated_at = At("2025-01-01T00:00:00Z");
    rare.created_at = At("2025-01-01T00:00:00Z");

    // "zeta undated" stands before "Alpha undated" on purpose of the check: a stable sort that saw
    // them as equal would leave them in this wrong order. The items point to the metadata above,
    // which must outlive them.
    const std::vector<ModBrowse::Item> items = {
        {"zeta undated", &undated_popular}, {"Alpha undated", &undated_popular}, {"old", &old_popular},
        {"rare", &rare},                    {"none", nullptr},                   {"new", &new_popular},
    };
    EXPECT_EQ(Sorted("downloads", items),
              (Texts{"new", "old", "Alpha undated", "zeta undated", "rare", "none"}));
    EXPECT_EQ(Sorted("updated", items),
              (Texts{"rare", "new", "old", "Alpha undated", "none", "zeta undated"}));
    EXPECT_EQ(Sorted("newest", items),
              (Texts{"rare", "new", "old", "Alpha undated", "none", "zeta undated"}));
    // "none" comes last although its name sorts before "rare": a mod without metadata ranks below
    // one whose upvotes were never set.
    EXPECT_EQ(Sorted("rating", items),
              (Texts{"Alpha undated", "new", "zeta undated", "old", "rare", "none"}));
    // An unknown or empty order falls back to the name. Order names are case-sensitive, so
    // "Downloads" is unknown too.
    const Texts by_name = {"Alpha undated", "new", "none", "old", "rare", "zeta undated"};
    for (const char* order : {"name", "Downloads", "Updated", "", "whatever"}) {
        SCOPED_TRACE(order);
        EXPECT_EQ(Sorted(order, items), by_name);
    }
}

TEST(ModBrowseTest, DatesCompareAsInstantsWhateverTheirOffsets) {
    SiteMeta east;
    east.updated_at = At("2024-05-01T12:00:00+02:00");  // 10:00Z
    SiteMeta utc;
    utc.updated_at = At("2024-05-01T11:00:00Z");
    SiteMeta same_instant;
    same_instant.updated_at = At("2024-05-01T06:00:00-04:00");  // 10:00Z
    // "a west" and "b east" are the same instant, so the name decides between them, although "b
    // east" is listed first.
    EXPECT_EQ(Sorted("updated", {{"b east", &east}, {"c utc", &utc}, {"a west", &same_instant}}),
              (Texts{"c utc", "a west", "b east"}));
    // Latest gives a positive number when its first date is the later one and treats a missing
    // date as earlier than any other. Lists show the latest first, so a comparer has to turn this
    // sign around.
    EXPECT_EQ(ModBrowse::Latest(east.updated_at, same_instant.updated_at), 0);
    EXPECT_LT(ModBrowse::Latest(east.updated_at, utc.updated_at), 0);
    EXPECT_GT(ModBrowse::Latest(utc.updated_at, east.updated_at), 0);
    EXPECT_LT(ModBrowse::Latest(std::nullopt, utc.updated_at), 0);
    EXPECT_GT(ModBrowse::Latest(utc.updated_at, std::nullopt), 0);
    EXPECT_EQ(ModBrowse::Latest(std::nullopt, std::nullopt), 0);
}

// A tag without a known name is returned as it was given, which also covers the empty tag.
TEST(ModBrowseTest, LanguageNamesIgnoreCaseAndFallBackToTheTag) {
    EXPECT_EQ(ModBrowse::LanguageName("en"), "English");
    EXPECT_EQ(ModBrowse::LanguageName("EN"), "English");
    EXPECT_EQ(ModBrowse::LanguageName("zh-hans"), "Chinese, simplified");
    EXPECT_EQ(ModBrowse::LanguageName("zh-Hant"), "Chinese, traditional");
    EXPECT_EQ(ModBrowse::LanguageName("eo"), "eo");
    EXPECT_EQ(ModBrowse::LanguageName(""), "");
}

// The expected form of a BrowseCount: the value that a pick holds, the name shown, the number of
// mods and whether it is picked.
struct Row {
    std::string value;
    std::string name;
    std::int32_t mods;
    bool picked;
};

// Compares the complete lists, so the order of the rows is checked as well as their content.
void ExpectRows(const RecordList<BrowseCount>& rows, const std::vector<Row>& expected) {
    std::vector<BrowseCount> wanted;
    for (const Row& row : expected) {
        wanted.push_back(BrowseCount{row.value, row.name, row.mods, row.picked});
    }
    EXPECT_EQ(*rows, wanted);
}

// The pointers lead into the given vector, so it must stay alive and must not grow while they are
// used.
std::vector<const SiteMeta*> Pointers(const std::vector<SiteMeta>& metas) {
    std::vector<const SiteMeta*> pointers;
    for (const SiteMeta& meta : metas) {
        pointers.push_back(&meta);
    }
    return pointers;
}

// "ui" appears three times but in two mods, so it counts 2, and it takes the first name met,
// "interface". Sorting by name ignores case, which puts "interface" between "Art" and "Maps". The
// pick "gone" is in no mod and gets no row, because nothing supplies a name for it.
TEST(ModBrowseTest, CategoriesFromTheModsAreNamedByTheFirstAndSortedByName) {
    const std::vector<SiteMeta> metas = {
        MetaOf({{}, {{"ui", "interface"}, {"ui", "Twice"}}}),
        MetaOf({{}, {{"maps", "Maps"}, {"ui", "User interface"}}}),
        MetaOf({{}, {{"art", "Art"}}}),
    };
    std::vector<const SiteMeta*> pointers = Pointers(metas);
    // A mod without metadata in the middle of the list must be skipped without disturbing the
    // counts.
    pointers.insert(pointers.begin() + 1, nullptr);
    const BrowseFilters filters = ModBrowse::Filters(pointers, nullptr, PicksOf("pc", {"gone", "maps"}));
    ExpectRows(filters.categories, {{"art", "Art", 1, false}, {"ui", "interface", 2, false}, {"maps", "Maps", 1, true}});
}

// With the website's options, their order and names win over those in the mods, so "ui" is shown
// as "Interface" and not "Mine". "maps" and "art" have no mods and no pick and drop out, while
// "sound" stays with a count of 0 because it is picked.
TEST(ModBrowseTest, CategoriesOfTheWebsiteKeepItsOrderAndDropUnusedUnpicked) {
    const std::vector<SiteMeta> metas = {MetaOf({{}, {{"ui", "Mine"}}}), MetaOf({{}, {{"ui", "Mine"}}})};
    SiteFilterOptions options;
    options.categories = MakeRecordList(std::vector<SiteCategory>{
        {"maps", "Maps"}, {"ui", "Interface"}, {"art", "Art"}, {"sound", "Sound"}});
    const BrowseFilters filters = ModBrowse::Filters(Pointers(metas), &options, PicksOf("pc", {"sound"}));
    ExpectRows(filters.categories, {{"ui", "Interface", 2, false}, {"sound", "Sound", 0, true}});
}

TEST(ModBrowseTest, KeywordsCutAtThirtyThenThePicks) {
    // Keyword k<n> is used by 40 - n mods, so k34 ranks 35th.
    std::vector<SiteMeta> metas;
    for (int m = 0; m < 40; ++m) {
        Texts keywords;
        // Mod m gets k0 to k(39 - m), so the counts run from 40 down to 1 without ties and the
        // ranking is certain.
        for (int k = 0; k < 40 - m; ++k) {
            keywords.push_back("k" + std::to_string(k));
        }
        metas.push_back(MetaOf({{}, {}, keywords}));
    }
    const BrowseFilters filters =
        ModBrowse::Filters(Pointers(metas), nullptr, PicksOf("pc", {}, {"K34", "unused", "k3"}));
    std::vector<Row> expected;
    for (int k = 0; k < 30; ++k) {
        expected.push_back({"k" + std::to_string(k), "k" + std::to_string(k), 40 - k, k == 3});
    }
    // Picks beyond the cut follow in the order they were picked and keep the spelling of the pick.
    // K34 still gets its real count, 40 - 34 = 6, found without regard to case. k3 is already
    // among the first 30, so it is only marked there and not repeated.
    expected.push_back({"K34", "K34", 6, true});
    expected.push_back({"unused", "unused", 0, true});
    ExpectRows(filters.keywords, expected);
}

// "Menu" and "menu" in one mod count once, and the row keeps the first spelling met. Rows go by
// count and then by name, so "Maps" comes before "Menu" at 2 each. The pick "ZOOM" marks the
// existing "zoom" row instead of adding one.
TEST(ModBrowseTest, KeywordsGroupIgnoringCaseAndCountEachModOnce) {
    const std::vector<SiteMeta> metas = {
        MetaOf({{}, {}, {"Menu", "menu", "Maps"}}),
        MetaOf({{}, {}, {"MENU", "zoom"}}),
        MetaOf({{}, {}, {"maps", "Art"}}),
    };
    ExpectRows(ModBrowse::Filters(Pointers(metas), nullptr, PicksOf("pc", {}, {"ZOOM"})).keywords,
               {{"Maps", "Maps", 2, false}, {"Menu", "Menu", 2, false}, {"Art", "Art", 1, false},
                {"zoom", "zoom", 1, true}});

    // The website's keywords in its order; the cut comes before unused ones are dropped.
    SiteFilterOptions options;
    Texts offered = {"unused0", "zoom"};
    for (int k = 1; k < 30; ++k) {
        offered.push_back("unused" + std::to_string(k));
    }
    // "menu" is the 32nd entry, after "unused0", "zoom" and 29 more unused words. It falls behind
    // the cut at 30 and is missing from the result although two mods use it.
    offered.push_back("menu");
    options.keywords = List(offered);
    ExpectRows(ModBrowse::Filters(Pointers(metas), &options, PicksOf("pc")).keywords, {{"zoom", "zoom", 1, false}});
}

// Ties in use are settled by the shown name and not the tag, ignoring case: "eo", which has no
// name of its own, stands before "French" and "Japanese". The pick "RU" is used by no mod, so it
// is added at the end with a count of 0, but it still gets its name.
TEST(ModBrowseTest, LanguagesGroupIgnoringCaseAndSortByUseThenName) {
    const std::vector<SiteMeta> metas = {
        MetaOf({{}, {}, {}, {"EN", "de", "en"}}),
        MetaOf({{}, {}, {}, {"en", "eo"}}),
        MetaOf({{}, {}, {}, {"ja", "De"}}),
        MetaOf({{}, {}, {}, {"fr"}}),
    };
    const BrowseFilters filters = ModBrowse::Filters(Pointers(metas), nullptr, PicksOf("pc", {}, {}, {"de", "RU"}));
    ExpectRows(filters.languages, {
                                      {"EN", "English", 2, false},
                                      {"de", "German", 2, true},
                                      {"eo", "eo", 1, false},
                                      {"fr", "French", 1, false},
                                      {"ja", "Japanese", 1, false},
                                      {"RU", "Russian", 0, true},
                                  });
}

// Unlike the other groups, games have a fixed set of rows, which stay even when there are no mods.
// "russian" twice in one mod counts once, and "English" does not count for "english" because case
// matters here.
TEST(ModBrowseTest, GameRowsAreAlwaysThreeInTableOrder) {
    const std::vector<SiteMeta> metas = {
        MetaOf({{}, {}, {}, {}, {"russian", "russian", "English"}}),
        MetaOf({{}, {}, {}, {}, {"russian"}}),
    };
    ExpectRows(ModBrowse::Filters(Pointers(metas), nullptr, PicksOf("pc", {}, {}, {}, {"untranslated"})).games,
               {{"english", "english", 0, false}, {"russian", "russian", 2, false},
                {"untranslated", "untranslated", 0, true}});
    const BrowseFilters none = ModBrowse::Filters({}, nullptr, PicksOf("pc"));
    ExpectRows(none.games, {{"english", "english", 0, false}, {"russian", "russian", 0, false},
                            {"untranslated", "untranslated", 0, false}});
    EXPECT_TRUE(none.categories->empty());
    EXPECT_TRUE(none.keywords->empty());
    EXPECT_TRUE(none.languages->empty());
}

// Adds up the picks in the four lists, plus one if the chosen platform differs from the one given.
// "any" with one category counts 2 against "pc", while five picks on the given platform count just
// 5.
TEST(ModBrowseTest, CountForCountsEveryPickAndAnotherPlatform) {
    EXPECT_EQ(PicksOf("any", {"ui"}).CountFor("pc"), 2);
    EXPECT_EQ(PicksOf("pc", {"ui"}).CountFor("pc"), 1);
    EXPECT_EQ(BrowsePicks::None("pc").CountFor("pc"), 0);
    EXPECT_EQ(BrowsePicks::None("android").CountFor("pc"), 1);
    EXPECT_EQ(PicksOf("android", {"a", "b"}, {"k"}, {"en"}, {"russian"}).CountFor("android"), 5);
    const BrowsePicks none = BrowsePicks::None("pc");
    // None gives lists that exist and are empty, so they can be read through -> without a check.
    EXPECT_TRUE(none.categories->empty() && none.keywords->empty() && none.languages->empty() && none.games->empty());
    EXPECT_EQ(none.platform, "pc");
}

}  // namespace
}  // namespace qw::test
