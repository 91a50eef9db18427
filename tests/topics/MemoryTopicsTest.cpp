/*
 * Checks the Hash that MemoryTopics makes of a memory reading, and that a missing reading gives
 * nil. The second test passes one MemoryGuard through three checks, since its advice depends on
 * the checks before.
 */
#include "topics/MemoryTopics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

// Keeps the Hash's own order, so the comparisons pin the order of the keys as well as their names.
std::vector<std::string> KeysOf(const RubyRef& value) {
    std::vector<std::string> keys;
    for (const auto& [key, item] : value->AsHash()) {
        keys.push_back(key->AsText());
    }
    return keys;
}

TEST(MemoryTopics, FiguresAreUsedFreeAndPrivateInMegabytes) {
    const RubyRef figures = MemoryTopics::Figures(MemoryReading{1500, 2500, 700});
    EXPECT_EQ(KeysOf(figures), (std::vector<std::string>{"used", "free", "private"}));
    const RubyHash& hash = figures->AsHash();
    EXPECT_EQ(hash["used"]->AsLong(), 1500);
    EXPECT_EQ(hash["free"]->AsLong(), 2500);
    EXPECT_EQ(hash["private"]->AsLong(), 700);
    EXPECT_TRUE(MemoryTopics::Figures(std::nullopt)->IsNil());
}

TEST(MemoryTopics, ACheckAddsTheGuardsAdviceAndWithoutAReadingLeavesTheGuardAlone) {
    std::vector<std::string> lines;
    // The guard writes to `lines` by reference, so `lines` is declared first and outlives it.
    MemoryGuard guard([&](const std::string& line) { lines.push_back(line); });
    const RubyRef low = MemoryTopics::Checked(MemoryReading{3800, 250, 900}, guard, 0);
    EXPECT_EQ(KeysOf(low), (std::vector<std::string>{"used", "free", "private", "low"}));
    EXPECT_TRUE(low->AsHash()["low"]->AsBool());

    // No reading: nil, and the guard still waits to measure the advice above on the next reading.
    EXPECT_TRUE(MemoryTopics::Checked(std::nullopt, guard, 1000)->IsNil());
    EXPECT_TRUE(lines.empty());
    // Free space went from 250 to 260, hence the 10 MB in the line. Memory is nearly as tight as
    // before, yet `low` is false because the guard now waits.
    EXPECT_FALSE(
        MemoryTopics::Checked(MemoryReading{3790, 260, 900}, guard, 2000)->AsHash()["low"]->AsBool());
    EXPECT_EQ(lines, std::vector<std::string>{
                         "the last trim freed 10 MB of address space, so the next trim waits at least 40 s"});
}

}  // namespace
}  // namespace qw
