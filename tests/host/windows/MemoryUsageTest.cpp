/*
 * Takes two real readings of this process through MemoryUsage::Read, with a block of known size
 * allocated between them, and checks the figures against each other, the size of the address space
 * and the log.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "runtime/MemoryUsage.h"
#include "support/GameFolderFixture.h"

namespace qw {
namespace {

class MemoryUsageTest : public test::GameFolderFixture {};

TEST_F(MemoryUsageTest, ReadingsAreRealFiguresOfTheWholeAddressSpaceAndTheFirstIsTimed) {
    const std::optional<MemoryReading> first = MemoryUsage::Read();
    ASSERT_TRUE(first.has_value());
    EXPECT_GT(first->UsedMb, 0);
    EXPECT_GT(first->FreeMb, 0);
    EXPECT_GT(first->PrivateMb, 0);
    EXPECT_LE(first->PrivateMb, first->UsedMb);

    // Used and free space cover the whole space from 64 KiB to the top, less rounding.
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    // The system gives the last usable address, so one more is the end of the space.
    const std::uint64_t top = reinterpret_cast<std::uintptr_t>(system.lpMaximumApplicationAddress) + 1;
    const std::int64_t whole = static_cast<std::int64_t>((top - 0x10000) / MemoryUsage::Megabyte);
    // Both figures are whole megabytes; rounding two parts down loses at most one from the sum.
    EXPECT_GE(first->UsedMb + first->FreeMb, whole - 1) << first->ToString();
    EXPECT_LE(first->UsedMb + first->FreeMb, whole) << first->ToString();

    // 64 MB more of private memory show in the next reading.
    void* block =
        ::VirtualAlloc(nullptr, 64 * MemoryUsage::Megabyte, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 64 * MemoryUsage::Megabyte);
    const std::optional<MemoryReading> second = MemoryUsage::Read();
    ::VirtualFree(block, 0, MEM_RELEASE);
    ASSERT_TRUE(second.has_value());
    // 63 rather than 64 leaves one megabyte for memory given back elsewhere meanwhile.
    EXPECT_GE(second->UsedMb - first->UsedMb, 63) << first->ToString() << " then " << second->ToString();
    EXPECT_GE(second->PrivateMb - first->PrivateMb, 63)
        << first->ToString() << " then " << second->ToString();

    int timed = 0;
    for (const std::string& line : Logged()) {
        if (line.rfind("reading the game's memory", 0) == 0) {
            ++timed;
            EXPECT_TRUE(
                std::regex_match(line, std::regex("reading the game's memory took [0-9]+\\.[0-9] ms")))
                << line;
        }
    }
    // Read ran twice, but only one of the readings may log its time.
    EXPECT_EQ(timed, 1);
}

}  // namespace
}  // namespace qw
