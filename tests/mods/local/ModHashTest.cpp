/*
 * Checks the two hashes ModHash gives a file: one of its exact bytes and one for scripts with the
 * carriage returns left out, which for other files equals the first. The same expectations are put
 * to hashing from memory and from disk, and Matches then accepts a listed hash equal to either.
 */
#include "mods/local/ModHash.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/Sha256.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::TempTree;

// "puts 1\r\nputs 2\r\n": its exact bytes and its LF-only form, as sha256sum gives them.
const std::string kCrLf = "puts 1\r\nputs 2\r\n";
const std::string kCrLfRaw = "56776988801a4e064951bb27e8cc98340ae857f97bbdde36c876ab25eb497e09";
const std::string kCrLfUnreturned = "4803793a57977db1c124e046d93fe02cd08b78b407b9d443fd16861cef028df8";
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct HashCase {
    std::string name;
    std::string bytes;
    std::string raw;
    std::string script;
};

TEST(ModHash, ScriptsAlsoHashWithoutCarriageReturnsAndOtherFilesDoNot) {
    // The ending alone decides, in any letter case: a bare ".rb" counts as a script, while
    // "Foo.rb.bak" and "rb" do not.
    const HashCase cases[] = {
        {"Foo.rb", kCrLf, kCrLfRaw, kCrLfUnreturned},
        {"Mod/Sub/main.RB", kCrLf, kCrLfRaw, kCrLfUnreturned},
        {".rb", kCrLf, kCrLfRaw, kCrLfUnreturned},
        {"notes.txt", kCrLf, kCrLfRaw, kCrLfRaw},
        {"Foo.rb.bak", kCrLf, kCrLfRaw, kCrLfRaw},
        {"rb", kCrLf, kCrLfRaw, kCrLfRaw},
        {"Foo.rb", "", kEmpty, kEmpty},
        {"Foo.rb", "\r\r\r", Sha256::HexOf("\r\r\r"), kEmpty},
    };
    TempTree tree;
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FileHashes hashes = ModHash::Hashes(c.name, c.bytes);
        EXPECT_EQ(hashes, (FileHashes{c.raw, c.script}));
        EXPECT_EQ(ModHash::Of(c.name, c.bytes), c.script);
        // On disk the file has no extension, so OfFile must go by the name passed to it and not by
        // the path.
        tree.File("file", c.bytes);
        EXPECT_EQ(ModHash::OfFile(tree.Path("file"), c.name), hashes);
    }
}

TEST(ModHash, AFileReadInPiecesHashesAsItsWholeBytes) {
    // Several read pieces long, with carriage returns at and across the pieces' edges.
    std::string bytes;
    // Runs to at least 786,449 bytes. The numbers make the lines differ in length, which shifts
    // the line ends against any fixed piece size.
    for (int i = 0; bytes.size() < 3 * 256 * 1024 + 17; ++i) {
        bytes += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r\r" : "\n");
    }
    TempTree tree;
    tree.File("Big.rb", bytes);
    EXPECT_EQ(ModHash::OfFile(tree.Path("Big.rb"), "Big.rb"), ModHash::Hashes("Big.rb", bytes));
    EXPECT_THROW(ModHash::OfFile(tree.Path("missing.rb"), "missing.rb"), std::system_error);
}

TEST(ModHash, AListedHashMatchesEitherFormInAnyLetterCase) {
    const FileHashes script{kCrLfRaw, kCrLfUnreturned};
    std::string upper = kCrLfUnreturned;
    for (char& c : upper) {
        // std::toupper is undefined for negative values, hence the cast to unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(ModHash::Matches(script, kCrLfRaw));
    EXPECT_TRUE(ModHash::Matches(script, kCrLfUnreturned));
    EXPECT_TRUE(ModHash::Matches(script, upper));
    EXPECT_FALSE(ModHash::Matches(script, kEmpty));
    // One character short: part of a hash is no match.
    EXPECT_FALSE(ModHash::Matches(script, kCrLfRaw.substr(1)));
    EXPECT_FALSE(ModHash::Matches(script, ""));
}

}  // namespace
}  // namespace qw
