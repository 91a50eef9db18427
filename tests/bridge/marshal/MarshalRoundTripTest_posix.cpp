// Differential round trip against real Ruby: Ruby dumps a few thousand
// random trees of the accepted subset, we read each and write it back, and
// the bytes must be Ruby's own. Trees that use one object in several places
// (which Ruby writes as links and we write in full) go back to Ruby, which
// loads both documents and compares values, encodings and Hash order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bridge/marshal/MarshalTestSupport.h"
#include "bridge/marshal/MarshalWriter.h"
#include "bridge/marshal/RubyMarshal.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

// One tree as Ruby dumped it. `shares` matters only when our bytes differ: then a tree that shares
// goes back to Ruby for comparison, and one that does not counts as a failure.
struct Record {
    bool shares = false;
    std::vector<std::uint8_t> bytes;
};

// Little-endian: 2C 01 00 00 gives 300. Nothing checks the range here, so the caller must know
// that four bytes follow `at`. The last byte is widened first because a plain int shifted by 24
// could reach the sign bit.
std::uint32_t ReadU32(const std::vector<std::uint8_t>& data, std::size_t at) {
    return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
           (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

// Puts a low-byte-first length ahead of the bytes, the layout ReadU32 takes, so 300 bytes begin
// with 2C 01 00 00.
void AppendWithLength(std::string& out, const std::vector<std::uint8_t>& bytes) {
    std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    out.append(bytes.begin(), bytes.end());
}

// Runs a command, returning its exit status and what it printed.
int RunCommand(const std::string& command, std::string& output) {
    // Ruby's error stream joins its output, so a failed run shows its reason in the assertion
    // message.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    // This is the wait status, not the bare exit code: on Linux, exit 1 arrives as 256. Comparing
    // with 0 works for both.
    return pclose(pipe);
}

class MarshalRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qw-marshal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        script_ = std::string(QW_TEST_DATA_DIR) + "/bridge/marshal/random_trees.rb";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    std::string script_;
};

TEST_F(MarshalRoundTrip, OurBytesAreRubysForThousandsOfRandomTrees) {
    const fs::path trees = folder_ / "trees.bin";
    std::string output;
    ASSERT_EQ(RunCommand("ruby '" + script_ + "' generate 20261221 3000 '" + trees.string() + "'", output), 0)
        << output;
    std::vector<std::uint8_t> data = test::ReadFile(trees.string());
    std::vector<Record> records;
    // A record is a flag byte, a four-byte length and the document. The condition guarantees a
    // whole header before it is read.
    for (std::size_t at = 0; at + 5 <= data.size();) {
        Record r;
        r.shares = data[at] != 0;
        std::uint32_t n = ReadU32(data, at + 1);
        // Must come before the iterators below, which would otherwise point past the end on a
        // truncated file.
        ASSERT_LE(at + 5 + n, data.size());
        r.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(at + 5),
                       data.begin() + static_cast<std::ptrdiff_t>(at + 5 + n));
        records.push_back(std::move(r));
        at += 5 + n;
    }
    ASSERT_EQ(records.size(), 3000u);

    std::string pairs;
    std::size_t exact = 0, linked = 0, failures = 0;
    // One writer serves the whole run, so state left over from one tree would show up in the bytes
    // of the next.
    MarshalWriter writer;
    std::vector<std::uint8_t> ours;
    for (std::size_t i = 0; i < records.size() && failures < 5; ++i) {
        const Record& r = records[i];
        RubyRef value;
        try {
            value = RubyMarshal::Read(r.bytes);
        } catch (const RubyValueException& e) {
            ADD_FAILURE() << "tree " << i << " refused: " << e.what() << "\n"
                          << test::ToHex(r.bytes).substr(0, 600);
            ++failures;
            continue;
        }
        ours.clear();
        writer.Write(*value, ours);
        if (ours == r.bytes) {
            ++exact;
        } else if (r.shares) {
            // Order matters to the script's input: our document first, then Ruby's.
            AppendWithLength(pairs, ours);
            AppendWithLength(pairs, r.bytes);
            ++linked;
        } else {
            std::size_t at = 0;
            while (at < ours.size() && at < r.bytes.size() && ours[at] == r.bytes[at]) {
                ++at;
            }
            // Shows up to 40 bytes on each side of the first difference: at byte 100 the window is
            // 60 to 139, at byte 10 it is 0 to 49. Either document may end sooner, hence the
            // clamping in `around`.
            std::size_t from = at > 40 ? at - 40 : 0;
            auto around = [&](const std::vector<std::uint8_t>& b) {
                return test::ToHex(std::vector<std::uint8_t>(
                    b.begin() + static_cast<std::ptrdiff_t>(std::min(from, b.size())),
                    b.begin() + static_cast<std::ptrdiff_t>(std::min(at + 40, b.size()))));
            };
            ADD_FAILURE() << "tree " << i << " differs from byte " << at << " (shown from byte " << from
                          << ")\nruby: " << around(r.bytes) << "\nours: " << around(ours);
            ++failures;
        }
    }
    // Without these floors the test could pass with hardly any tree taking one of the two paths.
    EXPECT_GT(exact, 2000u);
    EXPECT_GT(linked, 100u);

    const fs::path compare = folder_ / "pairs.bin";
    {
        FILE* f = fopen(compare.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(pairs.data(), 1, pairs.size(), f);
        fclose(f);
    }
    // RunCommand appends, so text from the first run would spoil the exact comparison below.
    output.clear();
    EXPECT_EQ(RunCommand("ruby '" + script_ + "' compare '" + compare.string() + "'", output), 0) << output;
    // The count shows that Ruby went through each pair, which exit status 0 alone would not.
    EXPECT_EQ(output, "compared " + std::to_string(linked) + "\n");
}

}  // namespace
}  // namespace qw
