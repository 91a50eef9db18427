/*
 * Checks how a mod's page data and the notes of a version are read from JSON into records. Most
 * values of the wrong kind become an empty text, a zero, an empty list or "not-stated", and only a
 * few cases throw. Texts are trimmed before they are judged. Lists are held by pointer, so tests
 * compare their contents by dereferencing them, while whole records compare by the identity of
 * their lists.
 */
#include "mods/records/SiteMeta.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mods/records/VersionNotes.h"
#include "mods/records/SiteFormatException.h"

namespace qw::test {
namespace {

using Texts = std::vector<std::string>;
using nlohmann::json;

// Passes the versions list on separately, as Read wants it, or an empty one if the key is missing.
// A "versions" value that is no array makes get_ref throw, so test texts must give an array or
// leave it out.
SiteMeta MetaOf(const char* mod_text) {
    const json mod = json::parse(mod_text);
    const auto found = mod.find("versions");
    return SiteMeta::Read(mod, found != mod.end() ? found->get_ref<const json::array_t&>() : json::array_t{});
}

struct CountCase {
    const char* literal;
    std::int32_t number;
};

TEST(SiteMetaTest, CountsAreIntegerLiteralsWithin32BitsAndNeverNegative) {
    // A number out of range gives 0 and is not cut to the limit: 2147483647 passes, 2147483648
    // does not. 1e2 and 1.0 are whole in value but are written as floating-point numbers, so they
    // give 0 too.
    const std::vector<CountCase> cases = {
        {"7", 7},
        {"0", 0},
        {"-0", 0},
        {"-5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"3000000000", 0},
        {"-2147483649", 0},
        {"9223372036854775808", 0},
        {"1e2", 0},
        {"1.0", 0},
        {"1.5", 0},
        {"100000000000000000000000", 0},
        {"\"12\"", 0},
        {"null", 0},
        {"true", 0},
        {"[1]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        // The literal goes into the JSON as it is, once at the top and once inside "rating", so
        // both counts are held to the same rule.
        const std::string mod =
            std::string(R"({"downloads": )") + c.literal + R"(, "rating": {"up": )" + c.literal + "}}";
        const SiteMeta meta = MetaOf(mod.c_str());
        EXPECT_EQ(meta.downloads, c.number);
        EXPECT_EQ(meta.upvotes, c.number);
    }
    EXPECT_EQ(MetaOf(R"({"rating": 7})").upvotes, 0);
    // Number itself keeps negative values down to the 32-bit limit; the counts become 0 only in
    // Read.
    EXPECT_EQ(SiteMeta::Number(json::parse(R"({"n": -5})"), "n"), -5);
    EXPECT_EQ(SiteMeta::Number(json::parse(R"({"n": -2147483648})"), "n"), -2147483648LL);
}

TEST(SiteMetaTest, ListsKeepTheirOrderAndRepeatsAndDropTheEmpty) {
    const SiteMeta meta = MetaOf(R"({
        "keywords": [" word ", "", 3, "word", null, "  "],
        "languages": "en",
        "worksWith": ["base", "dlc"],
        "categories": [{"slug": " maps ", "name": " Maps "}, {"slug": "", "name": "None"}, "x", {"name": "n"},
                       {"slug": "maps", "name": 4}],
        "credits": [{"name": "Ann", "role": " art "}, {"name": " ", "role": "none"}, {"role": "r"}, 5]})");
    // The blanks are trimmed first, so " word " and "word" end up as the same text, and both stay.
    EXPECT_EQ(*meta.keywords, Texts({"word", "word"}));
    // A single text where a list belongs is not taken as a list of one.
    EXPECT_TRUE(meta.languages->empty());
    EXPECT_EQ(*meta.works_with, Texts({"base", "dlc"}));
    // A category needs a slug, but not a name: the last one keeps its place with an empty name,
    // while the one with only a name is dropped.
    EXPECT_EQ(*meta.categories, (std::vector<SiteCategory>{{"maps", "Maps"}, {"maps", ""}}));
    EXPECT_EQ(*meta.credits, (std::vector<SiteCredit>{{"Ann", "art"}}));
}

TEST(SiteMetaTest, LinksAreAbsoluteWebAddressesInKindOrder) {
    const SiteMeta meta = MetaOf(R"({"links": {
        "donation": "https://give.example/me", "homepage": "mods.example/home",
        "source": "  https://code.example/mod  ", "support": "ftp://files.example/x", "chat": "https://chat.example"}})");
    // The source comes first although the JSON names the donation first. The homepage has no
    // scheme, the support link is no web address, and "chat" is not among the kinds read.
    EXPECT_EQ(*meta.links, (std::vector<SiteLink>{{"source", "https://code.example/mod"},
                                                  {"donation", "https://give.example/me"}}));
    // The scheme is recognised in any case, and the address keeps its written spelling.
    EXPECT_EQ(*MetaOf(R"({"links": {"homepage": "HTTP://Mods.Example/Home"}})").links,
              (std::vector<SiteLink>{{"homepage", "HTTP://Mods.Example/Home"}}));
    EXPECT_TRUE(MetaOf(R"({"links": ["https://a.example"]})").links->empty());
}

TEST(SiteMetaTest, LicenceTermsOutsideTheRulesAreNotStated) {
    // With no name and no known term nothing is left to state, so there is no licence at all; a
    // single known term, as in the next check, is enough for one.
    EXPECT_EQ(MetaOf(R"({"license": {"name": "", "reuploads": "maybe"}})").license, std::nullopt);
    EXPECT_EQ(MetaOf(R"({"license": {"edits": "with-credit"}})").license,
              (SiteLicense{"", "not-stated", "with-credit"}));
    // Terms are trimmed but matched with their case, so " no " counts and "Ask-First" does not.
    EXPECT_EQ(MetaOf(R"({"license": {"name": " MIT ", "reuploads": " no ", "edits": "Ask-First"}})").license,
              (SiteLicense{"MIT", "no", "not-stated"}));
    EXPECT_EQ(MetaOf(R"({"license": "MIT"})").license, std::nullopt);
    EXPECT_EQ(SiteMeta::Stated("ask-first"), "ask-first");
    EXPECT_EQ(SiteMeta::Stated(""), "not-stated");
}

TEST(SiteMetaTest, TimesAndPlatformsComeFromTheVersions) {
    const SiteMeta meta = MetaOf(R"({
        "createdAt": " 2023-01-02 ",
        "versions": [
            {"uploadedAt": "2024-05-01T12:00:00+02:00", "packages": [{"platform": "pc"}, {"platform": " android "},
                                                                    {"platform": "pc"}, {"platform": ""}, "ios"]},
            {"uploadedAt": "2024-06-01T00:00:00Z", "package": {"name": "old.zip"}},
            {"uploadedAt": "not a date", "packages": {"platform": "web"}, "package": "x"},
            {"uploadedAt": "2024-06-01T02:00:00+02:00"}]})");
    // DateTimeOffset::Parse refuses blanks around a date, so Read must trim the text first.
    EXPECT_EQ(meta.created_at, DateTimeOffset::Parse("2023-01-02"));
    ASSERT_TRUE(meta.updated_at.has_value());
    // The latest upload wins. Two versions share that instant, and the text shows that the first
    // is kept; comparing the values could not tell them apart, as equality ignores the offset.
    EXPECT_EQ(meta.updated_at->ToString(), "2024-06-01T00:00:00+00:00");
    // Each platform is listed once, in the order first seen. Blank names, entries that are no
    // objects and a "packages" value that is no list add nothing.
    EXPECT_EQ(*meta.platforms, Texts({"pc", "android"}));
    EXPECT_EQ(MetaOf(R"({"createdAt": "yesterday", "versions": [{"uploadedAt": 5}]})").created_at,
              std::nullopt);
    EXPECT_EQ(MetaOf(R"({"versions": [{"uploadedAt": ""}]})").updated_at, std::nullopt);
}

TEST(SiteMetaTest, NoneIsEmptyAndEveryReadMakesNewLists) {
    const SiteMeta& none = SiteMeta::None();
    EXPECT_FALSE(none.created_at || none.updated_at || none.license);
    EXPECT_EQ(none.downloads + none.upvotes, 0);
    EXPECT_TRUE(none.keywords->empty() && none.platforms->empty() && none.links->empty());
    // As lists compare by identity, this holds only if a read that finds nothing uses the same
    // empty lists as None().
    EXPECT_EQ(MetaOf("{}"), none);
    const SiteMeta a = MetaOf(R"({"keywords": ["x"]})");
    const SiteMeta b = MetaOf(R"({"keywords": ["x"]})");
    EXPECT_EQ(a, a);
    // The two keyword lists have the same content but come from separate reads, so the records
    // differ.
    EXPECT_NE(a, b);
    EXPECT_EQ(*a.keywords, *b.keywords);
}

TEST(SiteMetaTest, TheReadersWantAnObject) {
    const json array = json::parse("[1]");
    EXPECT_THROW(SiteMeta::Text(array, "a"), SiteFormatException);
    EXPECT_THROW(SiteMeta::Texts(array, "a"), SiteFormatException);
    EXPECT_THROW(SiteMeta::Objects(array, "a"), SiteFormatException);
    EXPECT_THROW(SiteMeta::Number(json("x"), "a"), SiteFormatException);
    EXPECT_THROW(SiteMeta::Read(json(nullptr), {}), SiteFormatException);
    // Trimming also takes Unicode blanks, here an em space in front and a no-break space behind.
    EXPECT_EQ(SiteMeta::Text(json::parse(R"({"a": "\u2003 x \u00A0"})"), "a"), "x");
}

VersionNotes NotesOf(const char* version) {
    return VersionNotes::Read(json::parse(version));
}

TEST(VersionNotesTest, SaveSafetyIsOneOfFourWords) {
    // The words are trimmed but matched with their case, and anything else, even a number, counts
    // as not stated.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"saveSafety": "any-time"})", "any-time"},
        {R"({"saveSafety": " add-only "})", "add-only"},
        {R"({"saveSafety": "new-game"})", "new-game"},
        {R"({"saveSafety": "Any-Time"})", "not-stated"},
        {R"({"saveSafety": "whenever"})", "not-stated"},
        {R"({"saveSafety": 1})", "not-stated"},
        {R"({})", "not-stated"},
    };
    for (const auto& [version, safety] : cases) {
        SCOPED_TRACE(version);
        EXPECT_EQ(NotesOf(version).save_safety, safety);
    }
}

TEST(VersionNotesTest, ListsAreReadAsTheyAreWritten) {
    const VersionNotes notes = NotesOf(R"({
        "conflicts": [{"slug": " Other ", "note": " breaks maps "}, {"slug": "", "note": "x"}, "y"],
        "loadBefore": ["ui", " UI "], "loadAfter": "core", "knownIssues": ["", "slow"],
        "options": [{"name": " Speed ", "help": "how fast", "key": "ignored"}, {"help": "no name"}],
        "hotkeys": [{"name": "Open", "help": "opens", "key": 116}, {"name": "Fraction", "key": 1.5},
                    {"name": "Wide", "key": 2147483648}, {"name": "Unbound"}, {"name": " ", "key": 1}]})");
    EXPECT_EQ(*notes.conflicts, (std::vector<SiteConflict>{{"Other", "breaks maps"}}));
    // Case is kept, so "ui" and "UI" are two entries.
    EXPECT_EQ(*notes.load_before, Texts({"ui", "UI"}));
    EXPECT_TRUE(notes.load_after->empty());
    EXPECT_EQ(*notes.known_issues, Texts({"slow"}));
    // A key on an option is not read at all, so even a text there does no harm, unlike on a
    // hotkey.
    EXPECT_EQ(*notes.options, (std::vector<SiteOption>{{"Speed", "how fast", std::nullopt}}));
    // A number that is not whole or not within 32 bits costs the hotkey only its key, not its
    // place in the list; 2147483648 is one too many. A blank name drops the entry.
    EXPECT_EQ(*notes.hotkeys, (std::vector<SiteOption>{{"Open", "opens", 116},
                                                       {"Fraction", "", std::nullopt},
                                                       {"Wide", "", std::nullopt},
                                                       {"Unbound", "", std::nullopt}}));
    EXPECT_EQ(NotesOf("{}"), VersionNotes::None());
    EXPECT_EQ(VersionNotes::None().save_safety, "not-stated");
}

TEST(VersionNotesTest, AHotkeyWhoseKeyIsNoNumberFailsTheRead) {
    // Leaving the key out is allowed, but a null written there is not: any value that is no number
    // fails the whole read.
    for (const char* key : {R"("F5")", "null", "true", "[116]"}) {
        SCOPED_TRACE(key);
        const std::string version = std::string(R"({"hotkeys": [{"name": "Open", "key": )") + key + "}]}";
        EXPECT_THROW(VersionNotes::Read(json::parse(version)), SiteFormatException);
    }
    EXPECT_THROW(VersionNotes::Read(json::parse("[]")), SiteFormatException);
}

}  // namespace
}  // namespace qw::test
