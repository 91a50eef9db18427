/*
 * Checks the parsing of collections and filter options on fixed JSON texts, with no website
 * involved. Tables of cases pair a body with the compact text expected from it; the Shape
 * overloads turn a parsed result into that text, so one comparison covers the fields, their order
 * and the dropped elements. Parse may throw anything on a bad body, while ReadList must turn the
 * same failure into a SiteFeedException and log it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/site/SiteFeed.h"
#include "mods/site/catalogue/SiteCollections.h"
#include "mods/site/catalogue/SiteFilters.h"
#include "support/GameFolderFixture.h"

namespace qw::test {
namespace {

using Lines = std::vector<std::string>;

// A collections answer read to its slugs: "slug(entry:version:available,...)" per collection.
std::string Shape(const RecordList<SiteCollection>& collections) {
    // A missing text shows as nothing between its separators: an entry with just the slug "a"
    // reads "a::no,", and a collection with just the slug "s" and no entries reads "s[|||]()".
    std::string text;
    for (const SiteCollection& collection : *collections) {
        text += collection.slug + "[" + collection.name + "|" + collection.summary + "|" + collection.author +
                "|" + collection.page + "](";
        for (const CollectionEntry& entry : *collection.mods) {
            text += entry.slug + ":" + entry.version + ":" + (entry.available ? "yes" : "no") + ",";
        }
        text += ")";
    }
    return text;
}

// Shared by the collections and the filters tables, so both use "fails" as the marker for a body
// that must be refused.
struct ReadCase {
    const char* name;
    const char* body;
    // The shape read, or "fails" when the read must fail.
    const char* shape;
};

// The frame is the root object, its "collections" array, the "mods" array of a collection and the
// objects inside both arrays. A fault there refuses the whole answer. Faults in the members of
// those objects cost less: a bad text becomes empty, a bad "available" becomes false, and a
// missing or empty slug drops that collection or entry. The frame comes first, so {"slug":""}
// without "mods" fails although the collection would have been dropped anyway.
TEST(SiteCollectionsTest, CollectionsAreReadLenientlyInsideAndStrictlyInTheirFrame) {
    const std::vector<ReadCase> cases = {
        {"empty list", R"({"collections":[]})", ""},
        {"whole collection",
         R"({"collections":[{"slug":"starter","name":"Starter","summary":"First steps","author":"Ann",)"
         R"("mods":[{"slug":"a","version":"1.2","available":true},{"slug":"b","available":false}]}]})",
         "starter[Starter|First steps|Ann|](a:1.2:yes,b::no,)"},
        {"texts as they stand", R"({"collections":[{"slug":" s ","name":" N ","mods":[{"slug":" a "}]}]})",
         " s [ N |||]( a ::no,)"},
        {"wrongly typed texts give empty ones",
         R"({"collections":[{"slug":"s","name":1,"summary":null,"author":[],"mods":[{"slug":"a","version":2}]}]})",
         "s[|||](a::no,)"},
        {"available only for the literal true",
         R"({"collections":[{"slug":"s","mods":[{"slug":"a","available":"true"},{"slug":"b","available":1},)"
         R"({"slug":"c","available":null},{"slug":"d","available":true}]}]})",
         "s[|||](a::no,b::no,c::no,d::yes,)"},
        {"entries without a slug skipped, order kept",
         R"({"collections":[{"slug":"s","mods":[{"slug":"a"},{"slug":""},{"version":"1"},{"slug":7},{"slug":"b"}]}]})",
         "s[|||](a::no,b::no,)"},
        {"collections without a slug dropped",
         R"({"collections":[{"mods":[]},{"slug":"","mods":[{"slug":"a"}]},{"slug":"s","mods":[]}]})",
         "s[|||]()"},
        {"a page that is no absolute address", R"({"collections":[{"slug":"s","page":"/c/s","mods":[]}]})",
         "s[|||]()"},
        {"repeats kept",
         R"({"collections":[{"slug":"s","mods":[{"slug":"a"},{"slug":"a"}]},{"slug":"s","mods":[]}]})",
         "s[|||](a::no,a::no,)s[|||]()"},
        {"other members ignored", R"({"extra":1,"collections":[{"slug":"s","mods":[],"x":{}}]})", "s[|||]()"},
        {"no collections", R"({})", "fails"},
        {"root an array", R"([{"collections":[]}])", "fails"},
        {"collections no array", R"({"collections":{}})", "fails"},
        {"a collection no object", R"({"collections":["s"]})", "fails"},
        {"a collection without mods", R"({"collections":[{"slug":"s"}]})", "fails"},
        {"without mods though dropped", R"({"collections":[{"slug":""}]})", "fails"},
        {"mods no array", R"({"collections":[{"slug":"s","mods":"a"}]})", "fails"},
        {"an entry no object", R"({"collections":[{"slug":"s","mods":["a"]}]})", "fails"},
        {"malformed", R"({"collections":[],})", "fails"},
        {"empty body", "", "fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as std::string, because comparing two const char pointers would compare
        // addresses, not text.
        if (std::string(c.shape) == "fails") {
            // Both ways in are tried: Parse may fail with whatever exception it likes, but callers
            // of ReadList rely on the one type.
            EXPECT_ANY_THROW(SiteCollections::Parse(c.body));
            EXPECT_THROW(SiteCollections::ReadList(c.body), SiteFeedException);
        } else {
            EXPECT_EQ(Shape(SiteCollections::Parse(c.body)), c.shape);
        }
    }
}

// Filter options read to "category=name,...;keyword,...".
std::string Shape(const SiteFilterOptions& options) {
    // The semicolon is written even when both lists are empty, so an empty result reads ";" and
    // cannot be mistaken for a failed or skipped read. The comma after each element makes an
    // unwanted empty keyword visible too.
    std::string text;
    for (const SiteCategory& category : *options.categories) {
        text += category.slug + "=" + category.name + ",";
    }
    text += ";";
    for (const std::string& keyword : *options.keywords) {
        text += keyword + ",";
    }
    return text;
}

// A category's slug comes from the JSON member "value". Trimming happens before the test for
// emptiness, so "  " is dropped while "  ui\t" is kept as "ui". A category without a name stays,
// as in "qol=,". Unlike the collections, a missing list or one of the wrong kind counts as empty;
// what must hold is that the text is strict JSON, without comments, and its root an object.
TEST(SiteFiltersTest, FilterOptionsAreTrimmedAndEverythingButTheRootIsLenient) {
    const std::vector<ReadCase> cases = {
        {"both lists",
         R"({"categories":[{"value":"ui","name":"Interface"},{"value":"qol"}],"keywords":[{"value":"cozy"},{"value":"hard"}]})",
         "ui=Interface,qol=,;cozy,hard,"},
        {"trimmed",
         R"({"categories":[{"value":"  ui\t","name":" Interface "}],"keywords":[{"value":" cozy "}]})",
         "ui=Interface,;cozy,"},
        {"no value, empty after trimming, or no string: dropped",
         R"({"categories":[{"name":"N"},{"value":"  "},{"value":3},{"value":"a"}],"keywords":[{"value":""},{},{"value":[]},{"value":"k"}]})",
         "a=,;k,"},
        {"elements that are no objects skipped",
         R"({"categories":["ui",{"value":"a"},null],"keywords":["k",1]})", "a=,;"},
        {"keywords a string", R"({"categories":[],"keywords":"cozy"})", ";"},
        {"neither list", R"({})", ";"},
        {"lists of another kind", R"({"categories":{"value":"a"},"keywords":null})", ";"},
        {"repeats kept",
         R"({"categories":[{"value":"a"},{"value":"a"}],"keywords":[{"value":"k"},{"value":"k"}]})",
         "a=,a=,;k,k,"},
        {"root an array", R"([])", "fails"},
        {"root a string", R"("filters")", "fails"},
        {"malformed", R"({"categories":[)", "fails"},
        {"comment", R"({} // none)", "fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.shape) == "fails") {
            EXPECT_ANY_THROW(SiteFilters::Parse(c.body));
            EXPECT_THROW(SiteFilters::ReadList(c.body), SiteFeedException);
        } else {
            EXPECT_EQ(Shape(SiteFilters::Parse(c.body)), c.shape);
        }
    }
}

TEST(SiteCollectionsTest, AnUnreadableAnswerIsLoggedUnderItsName) {
    test::TempTree tree;
    // The log reads from the tree, so the tree is declared first and outlives it.
    test::GameLog log(tree);
    EXPECT_THROW(SiteCollections::ReadList(R"({"collections":[{"slug":"s"}]})"), SiteFeedException);
    EXPECT_THROW(SiteFilters::ReadList("[]"), SiteFeedException);
    // One byte over the limit, 8388609 spaces. The expected log has the size message alone for
    // this body, so the size is refused without a complaint about the JSON as well.
    const std::string big(SiteFeed::MaxBytes + 1, ' ');
    EXPECT_THROW(SiteFilters::ReadList(big), SiteFeedException);
    EXPECT_EQ(log.Lines(),
              Lines({"the website's collections could not be read: the key \"mods\" is missing",
                     "the website's filters could not be read: the holder of \"categories\" is an "
                     "array, not an object",
                     "the website's filters is larger than 8388608 bytes"}));
}

}  // namespace
}  // namespace qw::test
