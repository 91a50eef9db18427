/*
 * Compares ModHash::OfFile with the system's own sha256sum and tr, run through a shell, on the
 * same generated bytes saved once as a script and once as a data file.
 */
#include "mods/local/ModHash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TempFolder.h"

namespace qw {
namespace {

using test::TempTree;

// The first word of what a shell command prints.
std::string FirstWordOf(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        out += buffer;
    }
    ::pclose(pipe);
    // sha256sum prints the hash, a space and then the name. If the pipe could not be opened the
    // result is empty, which the length check in the test catches.
    return out.substr(0, out.find(' '));
}

TEST(ModHashAgainstSha256sum, BothFormsAreWhatTheToolsGive) {
    TempTree tree;
    std::string bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes += "x = " + std::to_string(i * 7919) + (i % 5 == 0 ? "\n" : "\r\n");
        // Goes through every byte value, so the data also holds zero bytes and carriage returns
        // outside line ends.
        bytes += static_cast<char>(i % 256);
    }
    tree.File("Mod.rb", bytes);
    tree.File("Mod.dat", bytes);
    const std::string script = "'" + tree.Path("Mod.rb") + "'";
    const std::string raw = FirstWordOf("sha256sum " + script);
    const std::string unreturned = FirstWordOf("tr -d '\\r' < " + script + " | sha256sum");
    ASSERT_EQ(raw.size(), 64u);
    EXPECT_NE(raw, unreturned);
    EXPECT_EQ(ModHash::OfFile(tree.Path("Mod.rb"), "Mod.rb"), (FileHashes{raw, unreturned}));
    EXPECT_EQ(ModHash::OfFile(tree.Path("Mod.dat"), "Mod.dat"), (FileHashes{raw, raw}));
}

}  // namespace
}  // namespace qw
