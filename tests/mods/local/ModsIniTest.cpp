/*
 * Runs the reading and writing of Patch/Quillwork/Mods.ini against real files in temporary trees.
 * Each value parses leniently into an on/off flag and a tag, and Load collects the lines into
 * entries that keep their order and are found without regard to letter case. Write takes the
 * complete wanted list, leaves the file alone when it already holds exactly that, and otherwise
 * replaces it by way of Mods.ini.tmp. Holds exposes that decision, and a Reader keeps its last
 * parsed entries to hand them out again while the bytes stay the same.
 */
#include "mods/local/ModsIni.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "support/GameFolderFixture.h"

namespace qw {
namespace {

using test::TempTree;

ModsIniEntry OnWith(std::string tag) {
    return ModsIniEntry{true, std::move(tag)};
}
ModsIniEntry OffWith(std::string tag) {
    return ModsIniEntry{false, std::move(tag)};
}

struct ParseCase {
    const char* value;
    ModsIniEntry entry;
};

class ModsIniParse : public testing::TestWithParam<ParseCase> {};

// A value is on unless its first word is exactly "off" in some letter case, so "maybe" and
// "offline" both count as on. The second word becomes the tag in its canonical spelling, or an
// empty tag if it is unknown, and further words are dropped: "OFF Data extra" gives off with
// "Data".
TEST_P(ModsIniParse, ReadsOnOffAndTheTag) {
    EXPECT_EQ(ModsIni::Parse(GetParam().value), GetParam().entry) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, ModsIniParse,
                         testing::Values(ParseCase{"", OnWith("")}, ParseCase{"on", OnWith("")},
                                         ParseCase{"ON", OnWith("")}, ParseCase{"yes", OnWith("")},
                                         ParseCase{"maybe", OnWith("")}, ParseCase{"off", OffWith("")},
                                         ParseCase{"OFF Data extra", OffWith("Data")},
                                         ParseCase{"Off  regular", OffWith("Regular")},
                                         ParseCase{"on Bogus", OnWith("")}, ParseCase{"offline", OnWith("")},
                                         ParseCase{"  off title", OffWith("Title")},
                                         ParseCase{"on FRAMEWORK", OnWith("Framework")}));

TEST(ModsIni, FormatIsTheWordThenTheTag) {
    EXPECT_EQ(ModsIni::Format(OnWith("")), "on");
    EXPECT_EQ(ModsIni::Format(OffWith("")), "off");
    EXPECT_EQ(ModsIni::Format(OnWith("Regular")), "on Regular");
    EXPECT_EQ(ModsIni::Format(OffWith("Data")), "off Data");
}

// A game folder in a temporary folder with its Patch/Quillwork/Mods.ini.
class ModsIniFile : public testing::Test {
protected:
    std::string Game() const { return tree_.Path(); }
    // The bytes reach the file as given, which the byte order marks and NUL bytes in the cases
    // below depend on.
    void Hold(std::string_view bytes) const { tree_.File("Patch/Quillwork/Mods.ini", bytes); }
    std::string Held() const { return tree_.Read("Patch/Quillwork/Mods.ini"); }

    // Lines come back in file order, so comparing the vectors checks places and spellings as well
    // as values.
    static std::vector<ModsIni::Line> LinesOf(const ModsIni::Entries& entries) { return entries.Lines(); }

    TempTree tree_;
};

// The two outcomes must stay apart: a missing file is an ordinary empty list, while one that
// exists but cannot be read gives no list at all, so a caller cannot take it for a file without
// entries.
TEST_F(ModsIniFile, AMissingFileLoadsEmptyAndAnUnreadableOneLoadsNone) {
    auto missing = ModsIni::Load(Game());
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->Empty());
    tree_.Folder("Patch/Quillwork/Mods.ini");  // a folder where the file should be
    test::GameLog log(tree_);
    EXPECT_FALSE(ModsIni::Load(Game()).has_value());
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the very start, which makes it a prefix test. The
    // reason after the prefix is left open.
    EXPECT_EQ(lines[0].rfind("could not read Mods.ini: ", 0), 0u) << lines[0];
}

TEST_F(ModsIniFile, ANameOnSeveralLinesTakesItsFirstPlaceAndLastValue) {
    Hold("A=off\nB=on\na=on Title\n");
    auto entries = ModsIni::Load(Game());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(LinesOf(*entries), (std::vector<ModsIni::Line>{{"A", OnWith("Title")}, {"B", OnWith("")}}));
    ASSERT_NE(entries->Find("b"), nullptr);
    EXPECT_EQ(*entries->Find("b"), OnWith(""));
    EXPECT_EQ(entries->Find("C"), nullptr);
}

struct OddFile {
    // Becomes the last part of the test's name, so it has to be unique and may hold only letters,
    // digits and underscores.
    const char* what;
    // A std::string and not a C string, because the UTF-16 cases contain NUL bytes.
    std::string bytes;
    std::vector<ModsIni::Line> lines;
};

class ModsIniOddBytes : public ModsIniFile, public testing::WithParamInterface<OddFile> {};

// Whatever an editor left, the entries load, a changed list is written back as plain UTF-8, and it
// loads the same again.
TEST_P(ModsIniOddBytes, LoadsAndRoundTrips) {
    Hold(GetParam().bytes);
    auto entries = ModsIni::Load(Game());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(LinesOf(*entries), GetParam().lines);
    std::vector<ModsIni::Line> changed = GetParam().lines;
    // The extra line makes the list differ from what was loaded, so Write has to produce the whole
    // file anew and the original encoding and line breaks cannot survive.
    changed.emplace_back("Added", OffWith("Data"));
    ASSERT_TRUE(ModsIni::Write(Game(), changed));
    std::string expected;
    for (const auto& [name, entry] : changed) {
        expected += name + "=" + ModsIni::Format(entry) + "\n";
    }
    EXPECT_EQ(Held(), expected);
    auto again = ModsIni::Load(Game());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(LinesOf(*again), changed);
}

// The UTF-16 literals need an explicit length because of their NUL bytes: a mark of 2 bytes and 10
// characters of 2 bytes each make 22. A literal is split after a mark that is followed by "A",
// since "A" would otherwise be read as another hex digit of the escape. In "Unicode" the two Greek
// names are the same when case is folded, so the first spelling stays with the last value. In
// "StrayLines" the heading, the comment and the blank line give no entry, and the unknown tag is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Files, ModsIniOddBytes,
    testing::Values(
        OddFile{"Utf8MarkAndCrLf",
                "\xEF\xBB\xBF"
                "A=off\r\nB=on Data\r\n",
                {{"A", OffWith("")}, {"B", OnWith("Data")}}},
        OddFile{"Utf16LittleEndian",
                std::string("\xFF\xFE"
                            "A\0=\0o\0f\0f\0\n\0\xE9\0=\0o\0n\0",
                            22),
                {{"A", OffWith("")}, {"\xC3\xA9", OnWith("")}}},
        OddFile{"Utf16BigEndian",
                std::string("\xFE\xFF\0A\0=\0o\0n\0 \0T\0i\0t\0l\0e", 22),
                {{"A", OnWith("Title")}}},
        OddFile{"Latin1", "Caf\xE9=off\n", {{"Caf\xC3\xA9", OffWith("")}}},
        OddFile{
            "Unicode",
            "\xF0\x9F\x98\x80 Mod=on Regular\n\xCE\xA3\xCE\x91\xCE\xA3=off\n\xCF\x83\xCE\xB1\xCF\x82=on\n",
            {{"\xF0\x9F\x98\x80 Mod", OnWith("Regular")}, {"\xCE\xA3\xCE\x91\xCE\xA3", OnWith("")}}},
        OddFile{"StrayLines", "[Mods]\n; comment\n\n  My Mod  =  off   Bogus  \n", {{"My Mod", OffWith("")}}},
        OddFile{"NoLineBreakAtEnd", "A=on Data", {{"A", OnWith("Data")}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ModsIniFile, WritingWhatTheFileHoldsLeavesItUntouched) {
    Hold("A=on Regular\nB=off\n");
    auto file = tree_.Fs("Patch/Quillwork/Mods.ini");
    // Identical content would hide a rewrite, so the write time is put back a day: a file written
    // again would carry a current time.
    auto old = std::filesystem::last_write_time(file) - std::chrono::hours(24);
    std::filesystem::last_write_time(file, old);
    std::vector<ModsIni::Line> same = {{"A", OnWith("Regular")}, {"B", OffWith("")}};
    EXPECT_TRUE(ModsIni::Write(Game(), same));
    EXPECT_EQ(std::filesystem::last_write_time(file), old);
    // The same entries with one name in another letter case are other lines.
    std::vector<ModsIni::Line> recased = {{"a", OnWith("Regular")}, {"B", OffWith("")}};
    EXPECT_TRUE(ModsIni::Write(Game(), recased));
    EXPECT_EQ(Held(), "a=on Regular\nB=off\n");
    // A replacement goes through the .tmp file, which must not stay behind once the write has
    // succeeded.
    EXPECT_FALSE(tree_.Exists("Patch/Quillwork/Mods.ini.tmp"));
}

// Writing over the lines a Load of the same call read does what writing alone does, without a second
// read: the same lines leave the file untouched, other ones replace it, and none over no file make none.
TEST_F(ModsIniFile, WritingOverTheLinesLoadReadDoesWhatWritingAloneDoes) {
    struct Case {
        const char* name;
        // None means that there is no file, which is different from an empty string, an existing
        // file of no bytes.
        std::optional<std::string> held;
        std::vector<ModsIni::Line> lines;
    };
    // Three cases ask for no lines and must end differently: "emptied" cuts an existing file down
    // to nothing, "none" must not create one, and "empty kept" leaves the empty file as it is.
    const std::vector<Case> cases = {
        {"same", "A=on Regular\nB=off\n", {{"A", OnWith("Regular")}, {"B", OffWith("")}}},
        {"recased", "A=on Regular\n", {{"a", OnWith("Regular")}}},
        {"other", "A=on\n", {{"A", OffWith("")}}},
        {"emptied", "A=on\n", {}},
        {"new", std::nullopt, {{"A", OnWith("Regular")}}},
        {"none", std::nullopt, {}},
        {"empty kept", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each way of writing gets its own tree, so neither call can find the other's result
        // already in place.
        TempTree alone;
        TempTree over;
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
        for (const TempTree* tree : {&alone, &over}) {
            if (c.held) {
                tree->File("Patch/Quillwork/Mods.ini", *c.held);
                std::filesystem::last_write_time(tree->Fs("Patch/Quillwork/Mods.ini"), old);
            }
        }
        EXPECT_TRUE(ModsIni::Write(alone.Path(), c.lines));
        const std::optional<ModsIni::Entries> read = ModsIni::Load(over.Path());
        ASSERT_TRUE(read);
        EXPECT_TRUE(ModsIni::Write(over.Path(), c.lines, *read));
        const bool made = alone.Exists("Patch/Quillwork/Mods.ini");
        ASSERT_EQ(over.Exists("Patch/Quillwork/Mods.ini"), made);
        if (made) {
            EXPECT_EQ(over.Read("Patch/Quillwork/Mods.ini"), alone.Read("Patch/Quillwork/Mods.ini"));
            // Compares two yes-or-no answers: both files must have kept the old time or both must
            // have lost it.
            EXPECT_EQ(std::filesystem::last_write_time(over.Fs("Patch/Quillwork/Mods.ini")) == old,
                      std::filesystem::last_write_time(alone.Fs("Patch/Quillwork/Mods.ini")) == old);
        }
    }
}

// The reader parses again only when the bytes differ from its last load's: the same bytes give the same
// object, whatever the write time says, and other bytes (of the same length, too) give what Load gives.
TEST_F(ModsIniFile, TheReaderGivesTheSameEntriesAgainOnlyForTheSameBytes) {
    struct Step {
        const char* name;
        // None: no file; "/": a folder in its place.
        std::optional<std::string> held;
        // Whether the reader must return the very object of the last step that could be read.
        bool same_object;
    };
    // The steps share one reader, so their order matters. "one letter" turns off into OFF, which
    // parses alike but is other bytes and so gives a new object. "removed" follows an empty file:
    // neither has entries, yet the two states are told apart. "readable again" expects the object
    // of "made again", so a failed read in between must not discard what the reader kept.
    const std::vector<Step> steps = {
        {"missing", std::nullopt, false},
        {"still missing", std::nullopt, true},
        {"made", "A=on Regular\nB=off\n", false},
        {"rewritten alike", "A=on Regular\nB=off\n", true},
        {"same length", "B=on Regular\nA=off\n", false},
        {"one letter", "B=on Regular\nA=OFF\n", false},
        {"emptied", "", false},
        {"removed", std::nullopt, false},
        {"made again", "B=on Regular\nA=OFF\n", false},
        {"unreadable", "/", false},
        {"readable again", "B=on Regular\nA=OFF\n", true},
    };
    test::GameLog log(tree_);
    ModsIni::Reader reader;
    // Holding the previous object keeps its address in use. Without that, a new object could be
    // placed at the same address and pass for the old one.
    std::shared_ptr<const ModsIni::Entries> last;
    const auto path = tree_.Fs("Patch/Quillwork/Mods.ini");
    // Every file of the sequence gets this one time, so a reader that went by write time would
    // miss the "same length" change.
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // remove_all and not remove, since a step can leave a folder at this path.
        std::filesystem::remove_all(path);
        if (step.held == "/") {
            tree_.Folder("Patch/Quillwork/Mods.ini");
        } else if (step.held) {
            Hold(*step.held);
            std::filesystem::last_write_time(path, when);
        }
        const std::size_t logged = log.Lines().size();
        const std::shared_ptr<const ModsIni::Entries> entries = reader.Load(Game());
        // Copied before the plain Load below, which logs a line of its own for the unreadable step
        // and would spoil the count.
        const auto lines = log.Lines();
        const std::optional<ModsIni::Entries> loaded = ModsIni::Load(Game());
        if (step.held == "/") {
            EXPECT_EQ(entries, nullptr);
            EXPECT_FALSE(loaded.has_value());
            // Logged as Load logs it.
            ASSERT_EQ(lines.size(), logged + 1);
            EXPECT_EQ(lines.back().rfind("could not read Mods.ini: ", 0), 0u) << lines.back();
            EXPECT_EQ(log.Lines().back(), lines.back());
            // Skips the update of last, so the next step is compared with the object from before
            // the failure.
            continue;
        }
        EXPECT_EQ(lines.size(), logged);
        ASSERT_NE(entries, nullptr);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(LinesOf(*entries), LinesOf(*loaded));
        // Compares the pointers, not the entries: equal content in a new object counts as
        // different.
        EXPECT_EQ(entries == last, step.same_object);
        last = entries;
    }
}

// Holds tells what Write decides: the file is left alone exactly when it already holds the lines.
TEST_F(ModsIniFile, HoldsIsTrueExactlyWhenWriteLeavesTheFileAlone) {
    struct Case {
        const char* name;
        std::optional<std::string> held;
        std::vector<ModsIni::Line> lines;
        bool holds;
    };
    // In "same entries, other words" the file says ON where Write would say on. The parsed entries
    // are equal, yet the answer is false, so the comparison is about the text that would be
    // written. Order and the letter case of names count for the same reason.
    const std::vector<Case> cases = {
        {"same", "A=on Regular\nB=off\n", {{"A", OnWith("Regular")}, {"B", OffWith("")}}, true},
        {"same entries, other words", "A=ON Regular\nB=off\n", {{"A", OnWith("Regular")}, {"B", OffWith("")}},
         false},
        {"other order", "A=on Regular\nB=off\n", {{"B", OffWith("")}, {"A", OnWith("Regular")}}, false},
        {"recased", "A=on Regular\n", {{"a", OnWith("Regular")}}, false},
        {"a line more", "A=on\n", {{"A", OnWith("")}, {"B", OnWith("")}}, false},
        {"emptied", "A=on\n", {}, false},
        {"none over none", std::nullopt, {}, true},
        {"new", std::nullopt, {{"A", OnWith("Regular")}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        std::filesystem::file_time_type old;
        if (c.held) {
            tree.File("Patch/Quillwork/Mods.ini", *c.held);
            const auto file = tree.Fs("Patch/Quillwork/Mods.ini");
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(24));
            // As the file system keeps it.
            old = std::filesystem::last_write_time(file);
        }
        const std::optional<ModsIni::Entries> read = ModsIni::Load(tree.Path());
        ASSERT_TRUE(read);
        EXPECT_EQ(ModsIni::Holds(c.lines, *read), c.holds);
        EXPECT_TRUE(ModsIni::Write(tree.Path(), c.lines, *read));
        // Without a file at the start, untouched means that none was created.
        const bool untouched = c.held ? std::filesystem::last_write_time(tree.Fs("Patch/Quillwork/Mods.ini")) == old
                                      : !tree.Exists("Patch/Quillwork/Mods.ini");
        EXPECT_EQ(untouched, c.holds);
    }
}

TEST_F(ModsIniFile, NoEntriesAndNoFileCreateNothing) {
    EXPECT_TRUE(ModsIni::Write(Game(), {}));
    // Checks the topmost folder, so not even an empty Patch may be left behind.
    EXPECT_FALSE(tree_.Exists("Patch"));
    // An existing file is emptied, though.
    Hold("A=on\n");
    EXPECT_TRUE(ModsIni::Write(Game(), {}));
    EXPECT_EQ(Held(), "");
}

TEST_F(ModsIniFile, WritingCreatesTheFolders) {
    std::vector<ModsIni::Line> lines = {{"Mod", OffWith("Data")}};
    EXPECT_TRUE(ModsIni::Write(Game(), lines));
    EXPECT_EQ(Held(), "Mod=off Data\n");
}

TEST_F(ModsIniFile, ANameTheFileCannotHoldAsItIsSpoilsNoOtherLine) {
    // Bytes that are no UTF-8 would make the next read take the whole file as Latin-1, and a line break
    // would start a line of its own.
    std::vector<ModsIni::Line> lines = {
        {"Caf\xE9", OnWith("")}, {"Zo\xC3\xAB", OffWith("Title")}, {"Two\nB", OffWith("")}};
    ASSERT_TRUE(ModsIni::Write(Game(), lines));
    auto entries = ModsIni::Load(Game());
    ASSERT_TRUE(entries.has_value());
    // The lone byte E9 comes back as U+FFFD (EF BF BD) and the line break as a blank. Zoë, which
    // is valid UTF-8, passes unchanged between the two.
    EXPECT_EQ(LinesOf(*entries), (std::vector<ModsIni::Line>{{"Caf\xEF\xBF\xBD", OnWith("")},
                                                             {"Zo\xC3\xAB", OffWith("Title")},
                                                             {"Two B", OffWith("")}}));
    EXPECT_EQ(entries->Find("B"), nullptr);
}

TEST_F(ModsIniFile, ATornTemporaryFileNeverReplacesTheFile) {
    Hold("A=off\n");
    tree_.File("Patch/Quillwork/Mods.ini.tmp", "A=on\nB=o");  // a write that stopped half-way
    auto entries = ModsIni::Load(Game());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(LinesOf(*entries), (std::vector<ModsIni::Line>{{"A", OffWith("")}}));
    // Holding the same lines writes nothing, and the leftover is not moved over the file.
    std::vector<ModsIni::Line> same = {{"A", OffWith("")}};
    EXPECT_TRUE(ModsIni::Write(Game(), same));
    EXPECT_EQ(Held(), "A=off\n");
    // The next real write replaces the leftover with whole content.
    std::vector<ModsIni::Line> changed = {{"A", OnWith("")}, {"B", OffWith("")}};
    EXPECT_TRUE(ModsIni::Write(Game(), changed));
    EXPECT_EQ(Held(), "A=on\nB=off\n");
    EXPECT_FALSE(tree_.Exists("Patch/Quillwork/Mods.ini.tmp"));
}

TEST_F(ModsIniFile, AFailedWriteKeepsTheOldFile) {
    Hold("A=off\n");
    // The child makes this a folder with content, so it can neither be opened as a file nor be
    // cleared by deleting a single entry.
    tree_.Folder("Patch/Quillwork/Mods.ini.tmp/blocked");  // the temporary file cannot be made
    test::GameLog log(tree_);
    std::vector<ModsIni::Line> changed = {{"A", OnWith("")}};
    EXPECT_FALSE(ModsIni::Write(Game(), changed));
    EXPECT_EQ(Held(), "A=off\n");
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("could not write Mods.ini: ", 0), 0u) << lines[0];
}

TEST_F(ModsIniFile, AFolderThatCannotBeMadeFailsTheWrite) {
    // A plain file named Patch stands where the parent folder is needed, so the write fails before
    // there is a place for the temporary file.
    tree_.File("Patch", "not a folder");
    test::GameLog log(tree_);
    std::vector<ModsIni::Line> lines = {{"A", OnWith("")}};
    EXPECT_FALSE(ModsIni::Write(Game(), lines));
    EXPECT_EQ(tree_.Read("Patch"), "not a folder");
    auto logged = log.Lines();
    ASSERT_EQ(logged.size(), 1u);
    // The wording differs from the "could not write" of a failed temporary file, which lets the
    // log tell the two failures apart.
    EXPECT_EQ(logged[0].rfind("did not write Mods.ini: ", 0), 0u) << logged[0];
}

}  // namespace
}  // namespace qw
