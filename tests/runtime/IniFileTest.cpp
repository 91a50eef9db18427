/*
 * Checks the ini format first in memory and then on disk. The parse cases turn raw bytes into key
 * and value pairs in file order, whatever the encoding, and the format test turns pairs back into
 * text. The disk tests write and load real files in a game folder of their own, and read the log
 * as well, because a failed Load or Write shows itself only by its return value and one logged
 * line. Write goes through a temporary file named path + ".tmp" that is moved over the target,
 * which is what the last two tests rely on.
 */
#include "runtime/IniFile.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/GameFolderFixture.h"

namespace qw {
namespace {

using Pairs = std::vector<IniLines::Pair>;

// Sets the pairs one after the other, so the lines keep the order of the list, which is the order
// Format writes them in.
IniLines LinesOf(const Pairs& pairs) {
    IniLines lines;
    for (const auto& [key, value] : pairs) {
        lines.Set(key, value);
    }
    return lines;
}

struct ParseCase {
    const char* name;
    std::string bytes;
    Pairs expected;
};

// "a=1", "b = two" in UTF-16, with its mark.
const std::string kUtf16Le(
    "\xFF\xFE"
    "a\0=\0"
    "1\0\n\0"
    "b\0 \0=\0 \0t\0w\0o\0",
    24);
// 24 bytes are the two of the mark and two for each of the 11 characters. The literal is broken
// before the "1" because "\0" followed by a digit would be read as one longer octal escape.
const std::string kUtf16Be(
    "\xFE\xFF"
    "\0a\0=\0"
    "1\0\n\0b\0 \0=\0 \0t\0w\0o",
    24);

// A line is split at its first "=", so "d=e=f" gives the value "e=f"; a line without one vanishes,
// while "=x" keeps its empty key. One invalid UTF-8 sequence makes the text Latin-1: each byte
// from 0x80 up then becomes two, so the three bytes of the encoded surrogate come out as six. A CR
// without LF is trimmed like a blank and does not end the line.
const ParseCase kParseCases[] = {
    {"LinesWithoutEqualsVanish",
     "a=1\r\nb = two \r\n[x]\r\n;c\r\nd=e=f\r\n",
     {{"a", "1"}, {"b", "two"}, {"d", "e=f"}}},
    {"RepeatedKeyKeepsFirstPlaceLastValue", "k=1\nk=2\nj=3\n", {{"k", "2"}, {"j", "3"}}},
    {"Utf16LittleEndianWithMark", kUtf16Le, {{"a", "1"}, {"b", "two"}}},
    {"Utf16BigEndianWithMark", kUtf16Be, {{"a", "1"}, {"b", "two"}}},
    {"Utf16OddLastByteDropped", kUtf16Le + "=", {{"a", "1"}, {"b", "two"}}},
    {"Utf16UnpairedSurrogateIsReplaced",
     std::string("\xFF\xFE"
                 "k\0=\0\x00\xD8"
                 "x\0",
                 10),
     {{"k", "\xEF\xBF\xBDx"}}},
    {"Utf16PairStaysAPair",
     std::string("\xFF\xFE"
                 "k\0=\0\x3D\xD8\x00\xDE",
                 10),
     {{"k", "\xF0\x9F\x98\x80"}}},
    {"Utf8MarkIsSkipped", "\xEF\xBB\xBFkey=\xC3\xA9t\xC3\xA9", {{"key", "\xC3\xA9t\xC3\xA9"}}},
    {"SingleFfIsLatin1WithoutLines", "\xFF", {}},
    {"InvalidUtf8IsReadAsLatin1", "\xE9=1", {{"\xC3\xA9", "1"}}},
    {"EncodedSurrogateIsNotStrictUtf8", "k=\xED\xA0\x80", {{"k", "\xC3\xAD\xC2\xA0\xC2\x80"}}},
    {"StrippedCharactersTrimmedBothEnds",
     std::string("\0\t key \v\f=\r  v a l \0\r\n", 20),
     {{"key", "v a l"}}},
    {"LeadingEqualsGivesEmptyKey", "=x\n", {{"", "x"}}},
    {"LastLineNeedsNoLineBreak", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
    {"NoBytesNoLines", "", {}},
};

class IniFileParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IniFileParse, GivesTheLinesInFileOrder) {
    EXPECT_EQ(IniFile::Parse(GetParam().bytes).Pairs(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each CR and each LF becomes one blank, so a CR LF pair leaves two. Kept as it was, a break
// inside a value would be read back as the start of another line.
TEST(IniFileFormat, ValueLineBreaksBecomeBlanksAndEachLineEndsInLf) {
    IniLines lines = LinesOf({{"text", "line one\r\nline two"}, {"k", "v\rw\nx"}, {"", ""}});
    EXPECT_EQ(IniFile::Format(lines), "text=line one  line two\nk=v w x\n=\n");
    EXPECT_EQ(IniFile::Format(IniLines()), "");
}

class IniFileOnDisk : public test::GameFolderFixture {};

TEST_F(IniFileOnDisk, WriteThenLoadGivesTheSameLinesAndLeavesNoTemporaryFile) {
    const std::string path = Path("a.ini");
    // The keys are not in alphabetical order, so a writer that sorted them would be noticed, and
    // the value "x=y" shows that only the first "=" separates.
    IniLines lines = LinesOf({{"z", "1"}, {"\xC3\xA9", "\xE2\x82\xAC"}, {"a", "x=y"}});
    ASSERT_TRUE(IniFile::Write(path, "a.ini", lines));
    EXPECT_EQ(ReadBytes(path), "z=1\n\xC3\xA9=\xE2\x82\xAC\na=x=y\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::optional<IniLines> loaded = IniFile::Load(path, "a.ini", false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, lines);

    ASSERT_TRUE(IniFile::Write(path, "a.ini", LinesOf({{"only", "one"}})));
    EXPECT_EQ(ReadBytes(path), "only=one\n");
    EXPECT_TRUE(Logged().empty());
}

TEST_F(IniFileOnDisk, MissingFileLoadsEmptyWithoutALogLine) {
    std::optional<IniLines> loaded = IniFile::Load(Path("none/there.ini"), "there.ini", false);
    // A missing file is an empty set of lines, not a failed load. Callers can so tell "nothing
    // there yet" from "there but not readable", which answers no value.
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->Empty());
    EXPECT_TRUE(Logged().empty());
}

TEST_F(IniFileOnDisk, FolderLoadsNoneAndLogsUnlessQuiet) {
    std::filesystem::create_directories(Path("folder.ini"));
    EXPECT_FALSE(IniFile::Load(Path("folder.ini"), "quiet.ini", true));
    // The two loads use different names, so the single logged line proves which of them spoke.
    EXPECT_FALSE(IniFile::Load(Path("folder.ini"), "shown.ini", false));
    std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the message is the system's own text
    // and differs between systems.
    EXPECT_EQ(logged[0].rfind("could not read shown.ini: system_error: ", 0), 0u) << logged[0];
}

#ifndef _WIN32
// A pipe without a writer or a device that never ends must neither hold nor
// fill the game: only plain files are read.
TEST_F(IniFileOnDisk, PipesAndDevicesLoadNone) {
    // An ordinary open of a pipe for reading waits until a writer comes, so a Load without the
    // check for plain files would hang here instead of failing.
    ASSERT_EQ(::mkfifo(Path("pipe.ini").c_str(), 0600), 0);
    EXPECT_FALSE(IniFile::Load(Path("pipe.ini"), "pipe.ini", false));
    EXPECT_FALSE(IniFile::Load("/dev/zero", "zero", false));
    std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(
        logged[0].rfind("could not read pipe.ini: system_error: cannot read what is no plain file: ", 0), 0u)
        << logged[0];
    EXPECT_EQ(logged[1].rfind("could not read zero: ", 0), 0u) << logged[1];
}
#endif

TEST_F(IniFileOnDisk, WriteIntoAMissingFolderAnswersFalseAndLogs) {
    EXPECT_FALSE(IniFile::Write(Path("no/such/x.ini"), "x.ini", LinesOf({{"a", "1"}})));
    // Write does not make missing folders; a caller that needs one has to create it first.
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
    std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("could not write x.ini: system_error: ", 0), 0u) << logged[0];
}

TEST_F(IniFileOnDisk, FailedWriteLeavesTheOldFileAsItWas) {
    const std::string path = Path("keep.ini");
    WriteBytes(path, "old=1\n");
    // The temporary file cannot be made where a folder of its name stands.
    std::filesystem::create_directories(path + ".tmp");
    EXPECT_FALSE(IniFile::Write(path, "keep.ini", LinesOf({{"new", "2"}})));
    EXPECT_EQ(ReadBytes(path), "old=1\n");
}

TEST_F(IniFileOnDisk, FailedMoveRemovesTheTemporaryFile) {
    const std::string path = Path("target.ini");
    // A file cannot be moved over a folder, so here the temporary file is written and only the
    // move fails. Write then has to clean up after itself.
    std::filesystem::create_directories(path + "/inside");
    EXPECT_FALSE(IniFile::Write(path, "target.ini", LinesOf({{"a", "1"}})));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

}  // namespace
}  // namespace qw
