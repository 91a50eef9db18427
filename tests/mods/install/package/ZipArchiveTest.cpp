/*
 * Reads real zip archives from memory and compares their entries with what was packed, or with the
 * reason for a refusal. Opening lists the entries, and each is then read by its index. An
 * InvalidPackageException on opening refuses the whole archive, while one on reading refuses a
 * single entry and leaves the others readable. One table of fixture files drives most of this;
 * separate tests cover empty input, an archive without entries and the cap on the total size.
 */
#include "mods/install/package/ZipArchive.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mods/install/package/InvalidPackageException.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using Reason = InvalidPackageException::Reason;

// The bytes zips/make_zips.py packs.
std::string Script() {
    // Fifty lines of 14 bytes make 700 bytes. The repetition gives deflate something to shrink,
    // and the CR LF ends would reveal any line end conversion.
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += "puts 'hello'\r\n";
    }
    return text;
}
const std::string Text = "plain text\n";

std::string Fixture(const std::string& name) {
    return test::ReadFile(std::string(QW_TEST_DATA_DIR) + "/mods/install/package/zips/" + name);
}

// Gives failures a readable word for the reason. The switch has no default, so a compiler can warn
// when a new reason lacks a name here.
const char* NameOf(Reason reason) {
    switch (reason) {
        case Reason::Mismatch:
            return "Mismatch";
        case Reason::Damaged:
            return "Damaged";
        case Reason::Unsupported:
            return "Unsupported";
        case Reason::TooLarge:
            return "TooLarge";
    }
    return "?";
}

// What reading one entry gives: its bytes, or the reason it is refused.
struct Outcome {
    std::string name;
    std::optional<std::string> bytes;
    std::optional<Reason> refusal;
};

// This and Refused fill exactly one of the two optionals. The row test relies on it: without bytes
// it reads the refusal unchecked. A folder's empty string still counts as bytes, because the
// optional holds a value.
Outcome Bytes(std::string name, std::string bytes) {
    return {std::move(name), std::move(bytes), std::nullopt};
}
Outcome Refused(std::string name, Reason reason) {
    return {std::move(name), std::nullopt, reason};
}

struct ArchiveCase {
    const char* file;
    std::optional<Reason> open_refusal;  // the archive itself is refused
    std::vector<Outcome> entries;        // else its entries in order
};

void PrintTo(const ArchiveCase& row, std::ostream* out) {
    *out << row.file;
}

class ZipArchiveRows : public testing::TestWithParam<ArchiveCase> {};

TEST_P(ZipArchiveRows, ListsAndReadsOrRefuses) {
    const ArchiveCase& row = GetParam();
    const std::string bytes = Fixture(row.file);
    // An empty result is taken for a missing fixture. Without this stop, rows that expect Damaged
    // could pass on a file that was never there.
    ASSERT_FALSE(bytes.empty()) << "missing fixture " << row.file;
    if (row.open_refusal) {
        try {
            ZipArchive archive(bytes);
            ADD_FAILURE() << "opened, with " << archive.Entries().size() << " entries";
        } catch (const InvalidPackageException& e) {
            EXPECT_EQ(NameOf(e.Why()), NameOf(*row.open_refusal)) << e.what();
        }
        // A refused archive has no entries to compare.
        return;
    }
    ZipArchive archive(bytes);
    std::vector<std::string> names;
    for (const ZipArchive::Entry& entry : archive.Entries()) {
        names.push_back(entry.name);
    }
    std::vector<std::string> expected_names;
    for (const Outcome& outcome : row.entries) {
        expected_names.push_back(outcome.name);
    }
    // Stops the test on a difference, because the loop below uses one index for both lists.
    ASSERT_EQ(names, expected_names);
    // All reads go through the same archive in order, so a refused entry is also shown not to
    // spoil the next: flipped-crc.zip refuses a.rb and still gives b.txt.
    for (std::size_t i = 0; i < row.entries.size(); ++i) {
        const Outcome& expected = row.entries[i];
        if (expected.bytes) {
            EXPECT_EQ(archive.Read(i), *expected.bytes) << expected.name;
            // The size in the listing must agree with the bytes that were really read.
            EXPECT_EQ(archive.Entries()[i].size, expected.bytes->size()) << expected.name;
            continue;
        }
        try {
            const std::string read = archive.Read(i);
            ADD_FAILURE() << expected.name << " read, " << read.size() << " bytes";
        } catch (const InvalidPackageException& e) {
            EXPECT_EQ(NameOf(e.Why()), NameOf(*expected.refusal)) << expected.name << ": " << e.what();
            // The message has to name the entry, so that a reader can tell which one was refused.
            EXPECT_NE(std::string(e.what()).find(expected.name), std::string::npos) << e.what();
        }
    }
}

// Names are listed as the archive holds them. Two entries may share a name, so only the index
// tells them apart, and "../evil.rb" or "/abs.rb" are not refused here; code that writes files by
// these names has to check them itself. Encryption and unknown packing methods show only on
// reading, as Unsupported. Damage to the archive's structure refuses it on opening, while a wrong
// CRC-32 or changed data shows when that entry is read.
INSTANTIATE_TEST_SUITE_P(
    RealArchives, ZipArchiveRows,
    testing::Values(
        // Info-ZIP zip.
        ArchiveCase{"deflated.zip", std::nullopt, {Bytes("a.rb", Script()), Bytes("b.txt", Text)}},
        ArchiveCase{"stored.zip", std::nullopt, {Bytes("a.rb", Script()), Bytes("b.txt", Text)}},
        ArchiveCase{"folders.zip",
                    std::nullopt,
                    {Bytes("Patch/", ""), Bytes("Patch/Mod/", ""), Bytes("Patch/Mod/a.rb", Script()),
                     Bytes("Patch/Mod/sub/", ""), Bytes("Patch/Mod/sub/b.txt", Text)}},
        // Streamed into a pipe, with sizes and CRC-32 after the data: read from a pipe too, zip writes
        // no size into the local header; read from files, it writes the uncompressed one, which
        // libzip's consistency check takes for headers that disagree.
        ArchiveCase{"streamed-stdin.zip", std::nullopt, {Bytes("-", Script())}},
        ArchiveCase{"streamed.zip", Reason::Damaged, {}},
        ArchiveCase{"encrypted.zip", std::nullopt, {Refused("a.rb", Reason::Unsupported)}},
        // Python's zipfile.
        ArchiveCase{"zip64.zip", std::nullopt, {Bytes("a.rb", Script()), Bytes("b.txt", Text)}},
        ArchiveCase{"twice.zip",
                    std::nullopt,
                    {Bytes("a.rb", Script()), Bytes("a.rb", Text), Bytes("Mod/", ""), Bytes("Mod/", "")}},
        ArchiveCase{"climbing.zip",
                    std::nullopt,
                    {Bytes("../evil.rb", Script()), Bytes("Patch/../../evil.rb", Text), Bytes("/abs.rb", Text)}},
        ArchiveCase{"names.zip",
                    std::nullopt,
                    {Bytes("caf\u00e9.rb", Script()), Bytes("\u65e5\u672c/b.txt", Text),
                     Bytes("caf\u00e9.rb", Text)}},
        ArchiveCase{"bzip2.zip", std::nullopt, {Refused("a.rb", Reason::Unsupported)}},
        // Damaged copies.
        ArchiveCase{"cut-short.zip", Reason::Damaged, {}},
        ArchiveCase{"cut-tail.zip", Reason::Damaged, {}},
        ArchiveCase{"not-a-zip.zip", Reason::Damaged, {}},
        ArchiveCase{"lying-offset.zip", Reason::Damaged, {}},
        ArchiveCase{"lying-size-central.zip", Reason::Damaged, {}},
        ArchiveCase{"bad-utf8.zip", Reason::Damaged, {}},
        ArchiveCase{"flipped-crc.zip", std::nullopt, {Refused("a.rb", Reason::Damaged), Bytes("b.txt", Text)}},
        ArchiveCase{"flipped-data.zip", std::nullopt, {Bytes("a.rb", Script()), Refused("b.txt", Reason::Damaged)}},
        ArchiveCase{"lying-size-both.zip",
                    std::nullopt,
                    {Refused("a.rb", Reason::Damaged), Bytes("b.txt", Text)}},
        ArchiveCase{"lying-size-descriptor.zip", std::nullopt, {Refused("-", Reason::Damaged)}},
        ArchiveCase{"unknown-method.zip",
                    std::nullopt,
                    {Refused("a.rb", Reason::Unsupported), Bytes("b.txt", Text)}},
        // Deflate bombs: refused before inflating past the cap, and the archive reads on.
        ArchiveCase{"bomb-declared.zip",
                    std::nullopt,
                    {Refused("big.bin", Reason::TooLarge), Bytes("a.rb", Script())}},
        ArchiveCase{"bomb-lying.zip",
                    std::nullopt,
                    {Refused("big.bin", Reason::TooLarge), Bytes("a.rb", Script())}}));

// Zero bytes are refused as damaged, unlike the valid archive without entries in the next test.
TEST(ZipArchive, NoBytesAreNoArchive) {
    try {
        ZipArchive archive{std::string_view()};
        ADD_FAILURE() << "opened";
    } catch (const InvalidPackageException& e) {
        EXPECT_EQ(e.Why(), Reason::Damaged);
    }
}

TEST(ZipArchive, TheEmptyArchiveHasNoEntries) {
    // The end record alone, 22 bytes: a signature of 4 and 18 zeros, which give no entries and no
    // comment. The zeros are added as a counted string because a literal turned into a std::string
    // would end at the first one.
    const std::string empty("PK\x05\x06" + std::string(18, '\0'));
    EXPECT_TRUE(ZipArchive(empty).Entries().empty());
}

// Four entries of exactly the cap for one entry read whole; together they reach the cap for all, so
// a fifth of one byte is refused.
TEST(ZipArchive, EntriesAtTheirCapReadAndTogetherStopAtTheTotal) {
    const std::string bytes = Fixture("bomb-total.zip");
    ZipArchive archive(bytes);
    ASSERT_EQ(archive.Entries().size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string read = archive.Read(i);
        ASSERT_EQ(read.size(), ZipArchive::MaxEntryBytes) << i;
        // Each of these entries holds nothing but zeros, which is why such sizes fit into a small
        // fixture.
        EXPECT_EQ(read.find_first_not_of('\0'), std::string::npos) << i;
    }
    // One byte is far below the cap for an entry, so only the total can be the cause of this
    // refusal.
    try {
        const std::string read = archive.Read(4);
        ADD_FAILURE() << "read " << read.size() << " bytes past the total";
    } catch (const InvalidPackageException& e) {
        EXPECT_EQ(e.Why(), Reason::TooLarge) << e.what();
    }
}

}  // namespace
}  // namespace qw
