/*
 * Checks how IniTopics answers requests to read and write ini files. A table of malformed requests
 * pins the exception type and its exact text, and needs no game folder. The other tests work on
 * real files: they compare the bytes written, the Hash read back, the true, false or nil answer,
 * and the lines logged when the disk is at fault.
 */
#include "topics/IniTopics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/BridgeRequestException.h"
#include "support/GameFolderFixture.h"

namespace qw {
namespace {

RubyRef Arr(std::initializer_list<RubyRef> items) {
    return RubyArray::Of(items);
}

// Keys are RubyRefs rather than text, so a test can also build a Hash with a key that is no
// String, such as 5.
RubyRef Pairs(std::initializer_list<std::pair<RubyRef, RubyRef>> pairs) {
    auto hash = RubyHash::Make();
    for (const auto& [key, value] : pairs) {
        hash->Add(key, value);
    }
    return hash;
}

// One malformed request and how it has to be refused; `write` picks the topic it goes to.
struct Refusal {
    const char* name;
    bool write;
    RubyRef request;
    bool bad_request;  // BridgeRequestException, else RubyValueException
    std::string message;
};

class IniTopicsRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(IniTopicsRefusal, RefusesWithTheTextForTheAuthor) {
    const Refusal& r = GetParam();
    try {
        // FAIL ends the test when nothing was thrown. An exception of neither type caught below
        // leaves the body, and GoogleTest reports it as a failure.
        r.write ? IniTopics::Write(*r.request) : IniTopics::Read(*r.request);
        FAIL() << "accepted";
    } catch (const BridgeRequestException& failure) {
        // A value of the wrong Ruby type raises RubyValueException; the right types with a wrong
        // count or content raise BridgeRequestException.
        EXPECT_TRUE(r.bad_request);
        EXPECT_EQ(failure.what(), r.message);
    } catch (const RubyValueException& failure) {
        EXPECT_FALSE(r.bad_request);
        EXPECT_EQ(failure.what(), r.message);
    }
}

// An empty Hash is a valid second item, so in the cases that use it only the path is at fault.
const RubyRef kOne = RubyHash::Make();

// The paths with a NUL are given their length, 14 + 1 + 4 = 19, because a bare literal would end
// at the NUL. KeyWithLineFeed puts a good pair first, so the check has to go past the first key.
// EmptyKey expects two spaces in its text, with the empty key between them. The names become part
// of the test names, so they have to be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniTopicsRefusal,
    ::testing::Values(
        Refusal{"ReadOfNil", false, RubyNil::Value(), false, "Expected an Array, found nil."},
        Refusal{"ReadOfNoPath", false, Arr({}), true, "A read is [path]."},
        Refusal{"ReadOfTwo", false, Arr({"a", "b"}), true, "A read is [path]."},
        Refusal{"ReadOfAnInteger", false, Arr({7}), false, "Expected a String, found an Integer."},
        Refusal{"ReadOfEmptyPath", false, Arr({""}), true, "The path is empty."},
        Refusal{"WriteOfAHash", true, Pairs({}), false, "Expected an Array, found a Hash."},
        Refusal{"WriteOfOne", true, Arr({"a.ini"}), true, "A write is [path, {key => value}]."},
        Refusal{"WriteOfEmptyPath", true, Arr({"", kOne}), true, "The path is empty."},
        Refusal{"ReadOfAPathWithANul", false, Arr({std::string("Save01.rvdata2\0.ini", 19)}), true,
                "The path holds the character U+0000."},
        Refusal{"WriteOfAPathWithANul", true, Arr({std::string("Save01.rvdata2\0.ini", 19), kOne}), true,
                "The path holds the character U+0000."},
        Refusal{"WriteOfANulAlone", true, Arr({std::string(1, '\0'), kOne}), true,
                "The path holds the character U+0000."},
        Refusal{"WriteOfNoHash", true, Arr({"a.ini", Arr({})}), false, "Expected a Hash, found an Array."},
        Refusal{"KeyWithEquals", true, Arr({"a.ini", Pairs({{"a=b", "1"}})}), true,
                "The key a=b is empty or holds = or a line break."},
        Refusal{"EmptyKey", true, Arr({"a.ini", Pairs({{"", "1"}})}), true,
                "The key  is empty or holds = or a line break."},
        Refusal{"KeyWithLineFeed", true, Arr({"a.ini", Pairs({{"ok", "1"}, {"a\nb", "1"}})}), true,
                "The key a\nb is empty or holds = or a line break."},
        Refusal{"KeyWithCarriageReturn", true, Arr({"a.ini", Pairs({{"a\r", "1"}})}), true,
                "The key a\r is empty or holds = or a line break."},
        Refusal{"IntegerValue", true, Arr({"a.ini", Pairs({{"a", 1}})}), false,
                "Expected a String, found an Integer."},
        Refusal{"IntegerKey", true, Arr({"a.ini", Pairs({{5, "x"}})}), false,
                "Expected a String, found an Integer."}),
    [](const auto& info) { return std::string(info.param.name); });

class IniTopicsOnDisk : public test::GameFolderFixture {};

TEST_F(IniTopicsOnDisk, WriteCreatesTheFoldersAndReadGivesTheHashInFileOrder) {
    // CR and LF each become a space, hence two between x and y. A raw break would split the entry
    // over two lines; in a key it is refused instead.
    RubyRef written = IniTopics::Write(*Arr({"Save/Mine/opts.ini", Pairs({{"z", "1"}, {"a", "x\r\ny"}})}));
    EXPECT_EQ(written, RubyRef(true));
    EXPECT_EQ(ReadBytes(Path("Save/Mine/opts.ini")), "z=1\na=x  y\n");

    // What comes back is the value as stored, with its spaces, not the one passed in.
    RubyRef read = IniTopics::Read(*Arr({"Save/Mine/opts.ini"}));
    EXPECT_EQ(read, Pairs({{"z", "1"}, {"a", "x  y"}}));
    EXPECT_EQ(read->AsHash().Keys()[0]->As<RubyString>("a String").Encoding(), RubyEncoding::Utf8);
}

TEST_F(IniTopicsOnDisk, WriteReplacesTheWholeFile) {
    // The second line has no counterpart in the new pairs, so a write that merged would leave it
    // behind.
    WriteBytes(Path("a.ini"), "old=1\nkept=no\n");
    EXPECT_EQ(IniTopics::Write(*Arr({"a.ini", Pairs({{"new", "2"}})})), RubyRef(true));
    EXPECT_EQ(ReadBytes(Path("a.ini")), "new=2\n");
}

TEST_F(IniTopicsOnDisk, ARefusedPairLeavesTheFileUntouched) {
    WriteBytes(Path("a.ini"), "old=1\n");
    // The good pair stands first: a write that went pair by pair would have changed the file
    // before it met the bad one.
    EXPECT_THROW(IniTopics::Write(*Arr({"a.ini", Pairs({{"fine", "1"}, {"bad=", "2"}})})),
                 BridgeRequestException);
    EXPECT_EQ(ReadBytes(Path("a.ini")), "old=1\n");
}

TEST_F(IniTopicsOnDisk, ReadOfAMissingFileIsAnEmptyHashAndOfAFolderNil) {
    // A missing file is no failure: it gives an empty Hash and logs nothing, as the single line
    // counted below shows.
    EXPECT_EQ(IniTopics::Read(*Arr({"none.ini"})), Pairs({}));
    std::filesystem::create_directories(Path("dir.ini"));
    EXPECT_TRUE(IniTopics::Read(*Arr({"dir.ini"}))->IsNil());
    std::vector<std::string> logged = Logged();
    // Ends the test here on a wrong count, since the next line indexes the list.
    ASSERT_EQ(logged.size(), 1u);
    // rfind from position 0 tests for a prefix; the reason after it is left open.
    EXPECT_EQ(logged[0].rfind("could not read dir.ini: ", 0), 0u) << logged[0];
}

class IniTopicsUnreadable : public test::GameFolderFixture,
                            public ::testing::WithParamInterface<test::UnreadableWay> {};

// Answering false matters here: taking an unreadable file for a missing one would replace what it
// holds. The checks also make sure that no held.ini.tmp stays behind.
TEST_P(IniTopicsUnreadable, AFileThatCannotBeReadIsNotWrittenOver) {
    // The text is the reason this way cannot be set up here, which skips the case rather than
    // failing it; empty means it can.
    if (std::string why = test::UnreadableFile::Unavailable(GetParam()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    test::UnreadableFile file(GetParam(), Path("held.ini"), "mine=kept\n");
    EXPECT_EQ(IniTopics::Write(*Arr({"held.ini", Pairs({{"a", "1"}})})), RubyRef(false));
    EXPECT_FALSE(std::filesystem::exists(Path("held.ini.tmp")));
    EXPECT_TRUE(file.Untouched("mine=kept\n"));
    EXPECT_EQ(Logged(),
              std::vector<std::string>{
                  "did not write held.ini: it exists but could not be read, so it keeps what it holds"});
}

INSTANTIATE_TEST_SUITE_P(Ways, IniTopicsUnreadable,
                         ::testing::Values(test::UnreadableWay::LinkLoop, test::UnreadableWay::NoPermission,
                                           test::UnreadableWay::Locked),
                         [](const auto& info) { return std::string(test::NameOf(info.param)); });

TEST_F(IniTopicsOnDisk, PathsAreUnderTheGameFolderAndAbsoluteOnesStayThemselves) {
    // The .. is resolved, so the file lands in the game folder itself, not in Logs.
    EXPECT_EQ(IniTopics::Write(*Arr({"Logs/../x.ini", Pairs({{"k", "v"}})})), RubyRef(true));
    EXPECT_EQ(ReadBytes(Path("x.ini")), "k=v\n");
    // An absolute path is not joined to the game folder, and its missing folder is made too.
    const std::string absolute = Path("abs/y.ini");
    EXPECT_EQ(IniTopics::Write(*Arr({absolute, Pairs({{"k", "w"}})})), RubyRef(true));
    EXPECT_EQ(ReadBytes(absolute), "k=w\n");
}

TEST_F(IniTopicsOnDisk, AFolderThatCannotBeMadeAnswersFalse) {
    // A plain file stands where the path needs a folder, so file/sub cannot be made. The write
    // answers false and logs one line instead of throwing.
    WriteBytes(Path("file"), "x");
    EXPECT_EQ(IniTopics::Write(*Arr({"file/sub/a.ini", Pairs({{"k", "v"}})})), RubyRef(false));
    std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("could not write file/sub/a.ini: ", 0), 0u) << logged[0];
}

}  // namespace
}  // namespace qw
