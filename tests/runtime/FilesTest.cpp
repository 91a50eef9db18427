/*
 * Checks the Files functions against real files in a temporary folder. A test sets its scene with
 * Put, calls Files, then looks at the result through Held and There, which do not go through the
 * Files call under test. Tables of cases hold the write functions and the expected failures, so
 * one loop or one parameterised body judges them alike. The later tests arm a FailingCall, which
 * refuses a chosen disk call with a chosen error, to show that failures are reported and leave the
 * disk as it was. A FailingCall acts for as long as it lives and two may not live at once, so its
 * scope decides which calls are counted.
 */
#include "runtime/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "runtime/Log.h"
#include "support/TempFolder.h"

namespace qw {

// gtest finds this by argument-dependent lookup when a comparison of entries fails, so it has to
// stay in the namespace that holds Files. An entry for a hidden file prints as ".dot (file,
// hidden)", one for a link to a folder as "to-sub (folder, link)".
void PrintTo(const Files::Entry& entry, std::ostream* out) {
    *out << entry.name
         << (entry.kind == Files::Kind::Folder ? " (folder"
             : entry.kind == Files::Kind::File ? " (file"
                                               : " (other")
         << (entry.link ? ", link" : "") << (entry.hidden ? ", hidden" : "") << ")";
}

}  // namespace qw

namespace qw::test {
namespace {

// gtest builds a new fixture object for each test, so each test starts with a folder_ of its own
// and no test sees another's files.
class FilesTest : public ::testing::Test {
protected:
    std::string At(const std::string& relative) const { return Files::Join(folder_.Text(), relative); }
    void Put(const std::string& relative, const std::string& bytes) const {
        WriteFile(Utf8Path(At(relative)), bytes);
    }
    std::string Held(const std::string& relative) const { return ReadFile(At(relative)); }
    // Looks at the entry itself and not at what a link leads to, so a dangling link counts as
    // there. With the error code passed in, a look that fails gives false instead of an exception.
    bool There(const std::string& relative) const {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(At(relative)), ignored));
    }

    TempFolder folder_;
};

// Each write leaves the file holding what it should, whatever was there before.
struct WriteCase {
    const char* name;
    std::optional<std::string> before;  // none: no file
    // Gets the full path of file.bin. The append cases also check the returned length inside this
    // call, as the shared test body sees only the file.
    std::function<void(const std::string& path)> write;
    std::string after;
};

class FilesWrite : public FilesTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FilesWrite, LeavesTheBytesItWasGiven) {
    const WriteCase& c = GetParam();
    // No value and an empty string differ here: the first leaves the path without a file, the
    // second would make an empty one.
    if (c.before) {
        Put("file.bin", *c.before);
    }
    c.write(At("file.bin"));
    // Read back twice, by the test's own helper and by Files::ReadAll, so an error in ReadAll
    // cannot hide one in the write.
    EXPECT_EQ(Held("file.bin"), c.after);
    EXPECT_EQ(Files::ReadAll(At("file.bin")), c.after);
}

// The length is given because the text holds a NUL: without it the string would end after "a". The
// six bytes are a, NUL, b, CR, LF and FF, so a write that stops at NUL or translates line breaks
// shows up as a difference.
const std::string kBinary("a\0b\r\n\xFF", 6);

// AppendShared answers the length of the file after the append: 3 for "one" in a new file, and 3 +
// 5 = 8 when "\r\ntwo" follows it. CreateNew has no case with a file already there, since it
// refuses that; the refusal is checked among the failures below.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesWrite,
    ::testing::Values(
        WriteCase{"WriteFlushedCreates", std::nullopt,
                  [](const std::string& p) { Files::WriteFlushed(p, kBinary); }, kBinary},
        WriteCase{"WriteFlushedTruncates", "a much longer file",
                  [](const std::string& p) { Files::WriteFlushed(p, "short"); }, "short"},
        WriteCase{"WriteFlushedEmpty", "old", [](const std::string& p) { Files::WriteFlushed(p, ""); }, ""},
        WriteCase{"RewriteTruncates", "a much longer file",
                  [](const std::string& p) { Files::Rewrite(p, "short"); }, "short"},
        WriteCase{"CreateNewCreates", std::nullopt,
                  [](const std::string& p) { Files::CreateNew(p, kBinary); }, kBinary},
        WriteCase{"AppendCreates", std::nullopt,
                  [](const std::string& p) { EXPECT_EQ(Files::AppendShared(p, "one"), 3u); }, "one"},
        WriteCase{"AppendAppends", "one",
                  [](const std::string& p) { EXPECT_EQ(Files::AppendShared(p, "\r\ntwo"), 8u); },
                  "one\r\ntwo"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The file has ten bytes, so the counts cover a part (4 gives "6789"), exactly the whole, more
// than there is, which is cut down to the whole and is no failure, and nothing at all.
TEST_F(FilesTest, ReadTailTakesTheLastBytesOrTheWholeFile) {
    Put("log", "0123456789");
    EXPECT_EQ(Files::ReadTail(At("log"), 4), "6789");
    EXPECT_EQ(Files::ReadTail(At("log"), 10), "0123456789");
    EXPECT_EQ(Files::ReadTail(At("log"), 50), "0123456789");
    EXPECT_EQ(Files::ReadTail(At("log"), 0), "");
}

TEST_F(FilesTest, FailuresCarryTheSystemsCodeAndNameThePath) {
    Files::CreateFolders(At("folder"));
    Put("there", "kept");
    struct Case {
        const char* name;
        std::function<void()> call;
        // What the message must contain, which is not always the path passed in: the move names
        // its target, and CreateFolders the file in its way. At("there") is also the start of
        // At("there/below"), so a message with the longer path would pass too.
        std::string path;
    };
    const std::vector<Case> cases = {
        {"ReadAllMissing", [&] { Files::ReadAll(At("missing")); }, At("missing")},
        {"ReadAllFolder", [&] { Files::ReadAll(At("folder")); }, At("folder")},
        {"ReadTailMissing", [&] { Files::ReadTail(At("missing"), 4); }, At("missing")},
        {"CreateNewOverAFile", [&] { Files::CreateNew(At("there"), "new"); }, At("there")},
        {"WriteInAMissingFolder", [&] { Files::WriteFlushed(At("none/file"), "x"); }, At("none/file")},
        {"DeleteMissing", [&] { Files::Delete(At("missing")); }, At("missing")},
        {"ListMissing", [&] { Files::List(At("missing")); }, At("missing")},
        {"ListAFile", [&] { Files::List(At("there")); }, At("there")},
        {"FoldersOverAFile", [&] { Files::CreateFolders(At("there/below")); }, At("there")},
        {"MoveMissing", [&] { Files::MoveOver(At("missing"), At("to")); }, At("to")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Records the failure and goes on, so one call that wrongly succeeds does not keep the
            // remaining cases from running. ADD_FAILURE throws nothing here that the catch below
            // would take for the expected error.
            ADD_FAILURE() << "no failure";
        } catch (const std::system_error& failure) {
            EXPECT_NE(failure.code().value(), 0);
            EXPECT_NE(std::string(failure.what()).find(c.path), std::string::npos) << failure.what();
        }
    }
    // The refused calls must leave no trace: CreateNew has not overwritten the file that was
    // there, and the move without a source has made no target.
    EXPECT_EQ(Held("there"), "kept");
    EXPECT_FALSE(There("to"));
}

// A refused MoveNew has to leave both files as they were, which is why both are read again before
// MoveOver is tried on the same pair. MoveNew then succeeds only because "c" is free.
TEST_F(FilesTest, MoveOverReplacesAndMoveNewNeverDoes) {
    Put("a", "a");
    Put("b", "b");
    EXPECT_THROW(Files::MoveNew(At("a"), At("b")), std::system_error);
    EXPECT_EQ(Held("a"), "a");
    EXPECT_EQ(Held("b"), "b");

    Files::MoveOver(At("a"), At("b"));
    EXPECT_FALSE(There("a"));
    EXPECT_EQ(Held("b"), "a");

    Files::MoveNew(At("b"), At("c"));
    EXPECT_FALSE(There("b"));
    EXPECT_EQ(Held("c"), "a");
}

// IsFolder answers false both for a file and for nothing at all, so only IsMissing tells these two
// apart. It must also answer true when a parent is missing or is a file, which POSIX systems
// report as a different error (ENOTDIR instead of ENOENT).
TEST_F(FilesTest, MissingIsOnlyWhatIsNotThere) {
    Files::CreateFolders(At("a/b/c"));
    Put("a/file", "x");
    EXPECT_TRUE(Files::IsFolder(At("a/b/c")));
    EXPECT_FALSE(Files::IsFolder(At("a/file")));
    EXPECT_FALSE(Files::IsFolder(At("a/none")));
    EXPECT_FALSE(Files::IsMissing(At("a/b/c")));
    EXPECT_FALSE(Files::IsMissing(At("a/file")));
    EXPECT_TRUE(Files::IsMissing(At("a/none")));
    EXPECT_TRUE(Files::IsMissing(At("a/none/deeper")));
    // A file where a folder would be: nothing is at the path below it.
    EXPECT_TRUE(Files::IsMissing(At("a/file/below")));
}

TEST_F(FilesTest, DeleteRemovesAFileAndTryDeleteTellsWhetherItDid) {
    Put("a", "a");
    Put("b", "b");
    Files::Delete(At("a"));
    EXPECT_FALSE(There("a"));
    EXPECT_TRUE(Files::TryDelete(At("b")));
    EXPECT_FALSE(There("b"));
    // The second try finds nothing to delete and answers false, where Delete throws for a missing
    // file.
    EXPECT_FALSE(Files::TryDelete(At("b")));
}

TEST_F(FilesTest, ListTellsFilesFromFoldersAndLinks) {
    Put("file.txt", "x");
    Files::CreateFolders(At("sub"));
    // The two flags are link, then hidden.
    std::vector<Files::Entry> expected = {
        {"file.txt", Files::Kind::File, false, false},
        {"sub", Files::Kind::Folder, false, false},
    };
#ifdef _WIN32
    // On Windows a file is hidden by its attribute and not by its name, so the name has no dot and
    // the attribute is set by hand.
    Put("secret", "x");
    ASSERT_TRUE(SetFileAttributesW(Utf8Path(At("secret")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    expected.push_back({"secret", Files::Kind::File, false, true});
#else
    Put(".dot", "x");
    // A relative link target is resolved from the folder the link lies in, so "sub" needs no At.
    // The link is listed with the kind of its target, Folder, and with the link flag set; a link
    // whose target is missing has no kind to take over and is listed as Other.
    std::filesystem::create_symlink("sub", Utf8Path(At("to-sub")));
    std::filesystem::create_symlink("gone", Utf8Path(At("dangling")));
    expected.push_back({".dot", Files::Kind::File, false, true});
    expected.push_back({"to-sub", Files::Kind::Folder, true, false});
    expected.push_back({"dangling", Files::Kind::Other, true, false});
#endif
    std::vector<Files::Entry> listed = Files::List(folder_.Text());
    auto by_name = [](const Files::Entry& a, const Files::Entry& b) { return a.name < b.name; };
    // Both lists are sorted by name, so the comparison does not depend on the order in which the
    // system hands out entries.
    std::sort(listed.begin(), listed.end(), by_name);
    std::sort(expected.begin(), expected.end(), by_name);
    EXPECT_EQ(listed, expected);
}

TEST_F(FilesTest, FullPathIsAbsoluteNormalAndWithoutATrailingSeparator) {
    // The expected paths are built on FullPath of the folder, so the test also holds where the
    // temporary folder's own path is not in normal form.
    const std::string base = Files::FullPath(folder_.Text());
    // Neither "a" nor "b" exists: the dots are resolved without needing the folders they pass
    // through.
    EXPECT_EQ(Files::FullPath(At("a/../b/")), Files::Join(base, "b"));
    EXPECT_EQ(Files::FullPath(At("./c")), Files::Join(base, "c"));
    // An empty path stands for the current folder.
    EXPECT_EQ(Files::FullPath(""), Files::FullPath(Utf8Text(std::filesystem::current_path())));
}

TEST_F(FilesTest, FollowedLeadsThroughLinksAndKeepsTheMissingRest) {
    Files::CreateFolders(At("real/inner"));
    // The temporary folder may itself lie behind a link, so the expected paths start from the
    // followed form of "real" and not from At("real").
    const std::string real = *Files::Followed(Files::FullPath(At("real")));
    // "real/inner" exists, "not" and "yet" do not; the missing rest is appended as it was written.
    EXPECT_EQ(Files::Followed(Files::FullPath(At("real/inner/not/yet"))),
              Files::Join(Files::Join(Files::Join(real, "inner"), "not"), "yet"));
#ifndef _WIN32
    std::filesystem::create_symlink(Utf8Path(At("real")), Utf8Path(At("link")));
    std::filesystem::create_symlink("gone", Utf8Path(At("dangling")));
    // A link to itself, which can never be resolved.
    std::filesystem::create_symlink("loop", Utf8Path(At("loop")));
    EXPECT_EQ(Files::Followed(Files::FullPath(At("link/inner/x"))),
              Files::Join(Files::Join(real, "inner"), "x"));
    // A missing name is kept, but a link that leads nowhere gives no answer at all: where the path
    // would end up cannot be told from it.
    EXPECT_EQ(Files::Followed(Files::FullPath(At("dangling/x"))), std::nullopt);
    EXPECT_EQ(Files::Followed(Files::FullPath(At("loop"))), std::nullopt);
#endif
}

// --- the test hook ---------------------------------------------------------------------------------------

const std::error_code kRefused = std::make_error_code(std::errc::permission_denied);

TEST_F(FilesTest, TheChosenCallFailsWithTheChosenErrorAndTouchesNothing) {
    Put("a", "a");
    // Calls are counted from 1, so with 2 the ReadAll passes, the first WriteFlushed is refused,
    // and the same write succeeds when repeated.
    Files::FailingCall failing(2, kRefused);
    EXPECT_EQ(Files::ReadAll(At("a")), "a");
    try {
        Files::WriteFlushed(At("b"), "b");
        ADD_FAILURE() << "the second call did not fail";
    } catch (const std::system_error& failure) {
        EXPECT_EQ(failure.code(), kRefused);
        EXPECT_NE(std::string(failure.what()).find(At("b")), std::string::npos) << failure.what();
    }
    EXPECT_FALSE(There("b"));
    Files::WriteFlushed(At("b"), "b");
    EXPECT_EQ(Held("b"), "b");
    // The three are ReadAll, the refused write and the repeated one. A refused call counts as
    // well, while At, There and Held add nothing.
    EXPECT_EQ(failing.Calls(), 3);
}

// A Files function that reaches the disk without passing the hook would succeed here and be
// reported. A new function that touches the disk belongs in this list, or among the three below it
// that answer instead of throwing.
TEST_F(FilesTest, EveryCallThatTouchesTheDiskCanBeMadeToFail) {
    // The scene is set before a FailingCall exists, so making it is neither refused nor counted.
    Put("file", "x");
    Files::CreateFolders(At("sub"));
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // The cases share one file and one folder. That works only because no case takes effect: a
    // Delete or MoveOver that got through would take "file" away from the cases after it.
    const std::vector<Case> throwing = {
        {"IsMissing", [&] { Files::IsMissing(At("file")); }},
        {"ReadAll", [&] { Files::ReadAll(At("file")); }},
        {"ReadTail", [&] { Files::ReadTail(At("file"), 1); }},
        {"AppendShared", [&] { Files::AppendShared(At("file"), "y"); }},
        {"WriteFlushed", [&] { Files::WriteFlushed(At("file"), "y"); }},
        {"CreateNew", [&] { Files::CreateNew(At("new"), "y"); }},
        {"Rewrite", [&] { Files::Rewrite(At("file"), "y"); }},
        {"MoveOver", [&] { Files::MoveOver(At("file"), At("other")); }},
        {"MoveNew", [&] { Files::MoveNew(At("file"), At("other")); }},
        {"Delete", [&] { Files::Delete(At("file")); }},
        {"CreateFolders", [&] { Files::CreateFolders(At("sub/deeper")); }},
        {"List", [&] { Files::List(At("sub")); }},
        {"Below::StatusOf",
         [&] {
             Files::Below below(folder_.Text());
             below.StatusOf("file");
         }},
        {"Below::List",
         [&] {
             Files::Below below(folder_.Text());
             below.List("sub");
         }},
    };
    for (const Case& c : throwing) {
        SCOPED_TRACE(c.name);
        // Made anew in each round and gone at its end, as a second one beside it would throw
        // std::logic_error.
        Files::FailingCall failing(1, kRefused);
        try {
            c.call();
            ADD_FAILURE() << "no failure";
        } catch (const std::system_error& failure) {
            EXPECT_EQ(failure.code(), kRefused);
        }
        // The refused call must be the only one: nothing is retried, and no further counted call
        // follows the failure.
        EXPECT_EQ(failing.Calls(), 1);
    }
    {
        // TryDelete, IsFolder and Followed turn the refusal into an answer, false or no path, so
        // they cannot stand in the list of throwing calls.
        Files::FailingCall failing(1, kRefused);
        EXPECT_FALSE(Files::TryDelete(At("file")));
    }
    {
        Files::FailingCall failing(1, kRefused);
        EXPECT_FALSE(Files::IsFolder(At("sub")));
    }
    {
        Files::FailingCall failing(1, kRefused);
        EXPECT_EQ(Files::Followed(Files::FullPath(At("sub"))), std::nullopt);
    }
    // Nothing of it reached the disk.
    EXPECT_EQ(Held("file"), "x");
    EXPECT_FALSE(There("new"));
    EXPECT_FALSE(There("other"));
    EXPECT_FALSE(There("sub/deeper"));
}

// A look or a listing from a folder answers as StatusOf or List of the joined path, from a folder that
// is there and from one that is not, and a failure names the joined path.
TEST_F(FilesTest, BelowLooksAsStatusOfTheJoinedPath) {
    Put("file", "bytes");
    Files::CreateFolders(At("sub/deeper"));
    Put("sub/deeper/leaf", "x");
    const std::string sep(1, Files::Separator());
    // Covers a file, a folder, a nested file, a missing name at the top and one in a folder, a
    // path that leads through a file, and one that goes up again with "..".
    const std::vector<std::string> paths = {"file",          "sub",        "sub" + sep + "deeper" + sep + "leaf",
                                            "none",          "sub" + sep + "none", "file" + sep + "below",
                                            "sub" + sep + ".." + sep + "file"};
    // The second folder does not exist. A Below can still be made for it, and its looks must
    // answer just as the joined path does.
    for (const std::string& folder : {folder_.Text(), Files::Join(folder_.Text(), "gone")}) {
        Files::Below below(folder);
        for (const std::string& path : paths) {
            SCOPED_TRACE(folder + " " + path);
            EXPECT_EQ(below.StatusOf(path), Files::StatusOf(Files::Join(folder, path)));
            // Listed from it, the same entries or the same failure.
            const auto listed = [](const std::function<std::vector<Files::Entry>()>& list) {
                try {
                    std::vector<Files::Entry> entries = list();
                    std::sort(entries.begin(), entries.end(),
                              [](const Files::Entry& a, const Files::Entry& b) { return a.name < b.name; });
                    return std::make_pair(std::error_code(), entries);
                } catch (const std::system_error& failure) {
                    return std::make_pair(failure.code(), std::vector<Files::Entry>());
                }
            };
            EXPECT_EQ(listed([&] { return below.List(path); }),
                      listed([&] { return Files::List(Files::Join(folder, path)); }));
        }
    }
    // Made before the FailingCall, so only the two looks are counted: the first passes and the
    // second is refused.
    Files::Below below(folder_.Text());
    Files::FailingCall failing(2, kRefused);
    EXPECT_TRUE(below.StatusOf("file").has_value());
    try {
        below.StatusOf("sub");
        ADD_FAILURE() << "no failure";
    } catch (const std::system_error& failure) {
        EXPECT_EQ(failure.code(), kRefused);
        EXPECT_NE(std::string(failure.what()).find(Files::Join(folder_.Text(), "sub")), std::string::npos);
    }
    EXPECT_EQ(failing.Calls(), 2);
}

TEST_F(FilesTest, EntryStatusOfTellsALinkWithoutFollowingIt) {
    Put("file", "xyz");
    Files::CreateFolders(At("sub"));
    const auto file = Files::EntryStatusOf(At("file"));
    ASSERT_TRUE(file);
    // For an entry that is no link, the answer is that of StatusOf with the link flag off.
    EXPECT_EQ(*file, (Files::EntryStatus{*Files::StatusOf(At("file")), false}));
    EXPECT_EQ(file->status.kind, Files::Kind::File);
    EXPECT_EQ(file->status.length, 3u);
    const auto sub = Files::EntryStatusOf(At("sub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->status.kind, Files::Kind::Folder);
    EXPECT_FALSE(sub->link);
    // Nothing there, or a file where a folder would be, is an empty answer and no exception.
    EXPECT_EQ(Files::EntryStatusOf(At("none")), std::nullopt);
    EXPECT_EQ(Files::EntryStatusOf(At("file/below")), std::nullopt);
#ifndef _WIN32
    std::filesystem::create_symlink("file", Utf8Path(At("to-file")));
    std::filesystem::create_symlink("gone", Utf8Path(At("dangling")));
    const auto link = Files::EntryStatusOf(At("to-file"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->link);
    // The link itself is of kind Other even though it leads to a file; List, in contrast, gives a
    // link the kind of its target. StatusOf follows the link and sees the three bytes of "xyz".
    EXPECT_EQ(link->status.kind, Files::Kind::Other);
    EXPECT_EQ(Files::StatusOf(At("to-file"))->length, 3u);
    const auto dangling = Files::EntryStatusOf(At("dangling"));
    // A dangling link still has an entry, while StatusOf, which looks for the target, finds
    // nothing.
    ASSERT_TRUE(dangling);
    EXPECT_TRUE(dangling->link);
    EXPECT_EQ(Files::StatusOf(At("dangling")), std::nullopt);
#endif
    Files::FailingCall failing(1, kRefused);
    EXPECT_THROW(Files::EntryStatusOf(At("file")), std::system_error);
    EXPECT_EQ(failing.Calls(), 1);
}

TEST_F(FilesTest, OnlyTheCallsOfTheThreadThatAskedAreCountedUnlessEveryThreadIs) {
    Put("file", "x");
    // The log's writer thread has nothing left to write meanwhile.
    Log::Flush();
    // Runs one ReadAll on another thread and answers what came of it. The exception is caught
    // inside that thread, since one that leaves a thread's function ends the program, and the join
    // makes it sound to read bytes afterwards.
    auto elsewhere = [&] {
        std::string bytes;
        std::thread other([&] {
            try {
                bytes = Files::ReadAll(At("file"));
            } catch (const std::system_error&) {
                bytes = "failed";
            }
        });
        other.join();
        return bytes;
    };
    {
        // By default only the thread that made the FailingCall is counted. The other thread's read
        // leaves the count at 0, so the read on this thread is still the first one and fails.
        Files::FailingCall failing(1, kRefused);
        EXPECT_EQ(elsewhere(), "x");
        EXPECT_EQ(failing.Calls(), 0);
        EXPECT_THROW(Files::ReadAll(At("file")), std::system_error);
    }
    {
        // With the third argument true, the calls of all threads count, and the refusal hits the
        // other one.
        Files::FailingCall failing(1, kRefused, true);
        EXPECT_EQ(elsewhere(), "failed");
        EXPECT_EQ(failing.Calls(), 1);
    }
    // Once it is gone, nothing fails and nothing is counted.
    EXPECT_EQ(Files::ReadAll(At("file")), "x");
    // 0 refuses no call and only counts.
    Files::FailingCall none(0, kRefused);
    EXPECT_EQ(Files::ReadAll(At("file")), "x");
    EXPECT_EQ(none.Calls(), 1);
    // The one above is still alive, and a second beside it is refused with std::logic_error.
    EXPECT_THROW(Files::FailingCall(1, kRefused), std::logic_error);
}

}  // namespace
}  // namespace qw::test
