/*
 * Checks the table that maps mod names to tags: the built-in content, the parsing of its
 * "name=tag" lines, and the sharing of one table between threads. Names match whatever their case,
 * but only as a whole.
 */
#include "mods/local/ShippedTags.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qw {
namespace {

TEST(ShippedTags, TheBuiltInLinePutsMultiplayerInTheTitleGroup) {
    EXPECT_EQ(ShippedTags::Of("multiplayer"), "Title");
    EXPECT_EQ(ShippedTags::Of("Multiplayer"), "Title");
    EXPECT_EQ(ShippedTags::Of("Multiplayer2"), std::nullopt);
    EXPECT_EQ(ShippedTags::Load(), ShippedTags::Tags());
}

TEST(ShippedTags, ParseKeepsOnlyNamedLinesWithKnownTags) {
    struct Case {
        const char* text;
        ShippedTags::Map tags;
    };
    // Names and tags are trimmed, and "title" takes the known spelling "Title". When a name comes
    // twice in different case, the later tag replaces the earlier one.
    for (const Case& c : {
             Case{"", {}},
             Case{"=Title\n", {}},
             Case{"Mod=Bogus\nNoEquals\n", {}},
             Case{"A=title\r\n  B Mod  = Data \n", {{"A", "Title"}, {"B Mod", "Data"}}},
             Case{"m=Title\nM=Data\n", {{"m", "Data"}}},
             Case{"A=Regular=Data\n", {}},
         }) {
        EXPECT_EQ(ShippedTags::Parse(c.text), c.tags) << c.text;
    }
    auto tags = ShippedTags::Parse("m=Title\n");
    EXPECT_EQ(tags.count("M"), 1u);
}

TEST(ShippedTags, EveryThreadGetsTheOneTable) {
    // The vector has its full size before any thread starts, so each thread writes only its own
    // slot and nothing moves; the slots are read after all joins.
    std::vector<const ShippedTags::Map*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &ShippedTags::Tags(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto* table : seen) {
        EXPECT_EQ(table, &ShippedTags::Tags());
    }
}

}  // namespace
}  // namespace qw
