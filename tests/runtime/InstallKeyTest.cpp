/*
 * Checks the settings kept in Install.ini under the game folder: the key, the ratings switch, the
 * downloaded list, the key to forget and the large address mark. Most tests put the file's bytes
 * in place, call InstallKey and compare the whole file, so the order of the lines and the survival
 * of unknown ones are checked too. A key is made by the first Bearer, moved to the forget line
 * when ratings are turned off, and dropped by Forgotten. The second fixture repeats the calls on a
 * file that exists but cannot be read, where no change may be written. The last test changes the
 * file from many threads at once.
 */
#include "runtime/InstallKey.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/IniFile.h"
#include "support/GameFolderFixture.h"

namespace qw {
namespace {

const std::string kKeyA(64, 'a');
// Also 64 digits, but in both cases, so it shows that capitals are accepted and come back
// unchanged.
const std::string kKeyB = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";

class InstallKeyTest : public test::GameFolderFixture {
protected:
    std::string Game() const { return root_.string(); }
    std::string File() const { return Path("Patch/Quillwork/Install.ini"); }
    void Put(const std::string& bytes) { WriteBytes(File(), bytes); }
    std::string Held() const { return ReadBytes(File()); }
    IniLines Lines() const { return IniFile::Parse(Held()); }
    // Tells whether the file was written again even when its bytes are the same: a write moves a
    // new file into place, which has another inode. 0 means there is no file.
    ino_t Inode() const {
        struct stat info {};
        return ::stat(File().c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST(InstallKeyIsKey, TakesExactly64HexDigitsOfEitherCase) {
    struct Case {
        std::string text;
        bool key;
    };
    // One digit less, one more, and a wrong last character in a text of the right length, so
    // neither the length nor the digits alone are enough.
    const Case cases[] = {
        {kKeyA, true},
        {kKeyB, true},
        {std::string(63, 'a'), false},
        {std::string(65, 'a'), false},
        {std::string(63, 'a') + "g", false},
        {std::string(63, 'a') + " ", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallKey::IsKey(c.text), c.key) << c.text;
    }
}

TEST_F(InstallKeyTest, WithoutAFileEverythingIsAtItsDefault) {
    EXPECT_TRUE(InstallKey::RatingsOn(Game()));
    EXPECT_FALSE(InstallKey::Current(Game()));
    EXPECT_FALSE(InstallKey::ToForget(Game()));
    EXPECT_TRUE(InstallKey::Downloaded(Game()).empty());
    EXPECT_FALSE(InstallKey::LargeAddressSetOnce(Game()));
    // Asking must not leave anything behind: the folder is made only when there is something to
    // write.
    EXPECT_FALSE(std::filesystem::exists(Path("Patch")));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(InstallKeyTest, FirstBearerMakesAndStoresAKeyTheSecondAnswersItWithoutWriting) {
    std::optional<std::string> key = InstallKey::Bearer(Game());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 64u);
    // A key made here uses lower case only, although IsKey takes capitals as well.
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos) << *key;
    EXPECT_EQ(Held(), "key=" + *key + "\n");
    const ino_t written = Inode();

    EXPECT_EQ(InstallKey::Bearer(Game()), key);
    EXPECT_EQ(InstallKey::Current(Game()), key);
    // The same inode shows that the second Bearer only read the file.
    EXPECT_EQ(Inode(), written);
    EXPECT_EQ(Logged(), std::vector<std::string>{"made this install's key for the website's ratings"});
    // The key authorises this install, so the log may say that one was made but must not contain
    // it.
    for (const std::string& line : Logged()) {
        EXPECT_EQ(line.find(*key), std::string::npos);
    }
}

// The value is trimmed before it is compared, so " off " switches ratings off, while "Off", "no"
// and an empty value leave them on. While they are off, Current and Bearer answer no key even
// though the file holds a valid one.
TEST_F(InstallKeyTest, RatingsAreOffOnlyForExactlyOff) {
    struct Case {
        std::string file;
        bool on;
    };
    const Case cases[] = {
        {"ratings=off\n", false}, {"ratings = off \r\n", false}, {"ratings=Off\n", true},
        {"ratings=\n", true},     {"ratings=no\n", true},        {"other=off\n", true},
    };
    for (const Case& c : cases) {
        Put(c.file + "key=" + kKeyA + "\n");
        EXPECT_EQ(InstallKey::RatingsOn(Game()), c.on) << c.file;
        EXPECT_EQ(InstallKey::Current(Game()).has_value(), c.on) << c.file;
        EXPECT_EQ(InstallKey::Bearer(Game()).has_value(), c.on) << c.file;
    }
}

TEST_F(InstallKeyTest, AnInvalidKeyIsReplacedAndTheDownloadedListDropped) {
    for (const std::string& bad : {std::string(63, 'a'), std::string(63, 'a') + "g"}) {
        Put("key=" + bad + "\ndownloaded=a b\nmine=kept\n");
        EXPECT_FALSE(InstallKey::Current(Game()));
        // The list is still read beside an invalid key; it goes only when Bearer puts a new key in
        // its place. The unknown line "mine" stays through that change.
        EXPECT_EQ(InstallKey::Downloaded(Game()).size(), 2u);
        std::optional<std::string> key = InstallKey::Bearer(Game());
        ASSERT_TRUE(key);
        EXPECT_NE(*key, bad);
        EXPECT_EQ(Held(), "key=" + *key + "\nmine=kept\n");
    }
}

TEST_F(InstallKeyTest, DownloadedSlugsAreKeptSortedOnlyWhileAKeyLineExists) {
    Put("key=" + kKeyA + "\n");
    InstallKey::NoteDownloaded(Game(), "b");
    InstallKey::NoteDownloaded(Game(), "a");
    InstallKey::NoteDownloaded(Game(), "a");
    // Noted as b, a, a and stored as "a b": sorted, and without the repeat.
    EXPECT_EQ(Held(), "key=" + kKeyA + "\ndownloaded=a b\n");
    EXPECT_EQ(InstallKey::Downloaded(Game()), (InstallKey::SlugSet{"a", "b"}));

    InstallKey::ForgetDownloaded(Game(), "a");
    InstallKey::ForgetDownloaded(Game(), "b");
    // Taking out the last slug leaves the line with an empty value, and the line reads back as an
    // empty list.
    EXPECT_EQ(Held(), "key=" + kKeyA + "\ndownloaded=\n");
    EXPECT_TRUE(InstallKey::Downloaded(Game()).empty());

    // Any key line counts, whatever its value; without one nothing is written.
    Put("key=short\n");
    InstallKey::NoteDownloaded(Game(), "c");
    EXPECT_EQ(Held(), "key=short\ndownloaded=c\n");
    Put("ratings=off\n");
    InstallKey::NoteDownloaded(Game(), "c");
    EXPECT_EQ(Held(), "ratings=off\n");
}

TEST_F(InstallKeyTest, DownloadedSplitsAtBlanksDroppingEmptyParts) {
    Put("downloaded=  b  a c \n");
    // Leading, trailing and doubled blanks would each give an empty part, which must not count as
    // a slug.
    EXPECT_EQ(InstallKey::Downloaded(Game()), (InstallKey::SlugSet{"a", "b", "c"}));
}

TEST_F(InstallKeyTest, TurningRatingsOffMovesTheKeyToForgetAndOnMakesANewOneLater) {
    Put("key=" + kKeyA + "\ndownloaded=x\nmine=kept\n");
    ASSERT_TRUE(InstallKey::Turn(Game(), false));
    // The key and downloaded lines are gone, and the new lines come after those that were kept.
    // The old key stays on the forget line until Forgotten is called.
    EXPECT_EQ(Held(), "mine=kept\nforget=" + kKeyA + "\nratings=off\n");
    EXPECT_FALSE(InstallKey::RatingsOn(Game()));
    EXPECT_FALSE(InstallKey::Bearer(Game()));
    EXPECT_EQ(InstallKey::ToForget(Game()), kKeyA);

    InstallKey::Forgotten(Game());
    EXPECT_FALSE(InstallKey::ToForget(Game()));
    EXPECT_EQ(Held(), "mine=kept\nratings=off\n");

    ASSERT_TRUE(InstallKey::Turn(Game(), true));
    // Turning ratings on removes the line instead of writing "on", as on is the default. No key is
    // made at this point; the next Bearer makes one, and it differs from the one given up.
    EXPECT_EQ(Held(), "mine=kept\n");
    std::optional<std::string> key = InstallKey::Bearer(Game());
    ASSERT_TRUE(key);
    EXPECT_NE(*key, kKeyA);
}

TEST_F(InstallKeyTest, TurningOffWithAnInvalidKeyForgetsNothing) {
    Put("key=nothex\n");
    ASSERT_TRUE(InstallKey::Turn(Game(), false));
    // An invalid key is dropped without a forget line.
    EXPECT_EQ(Held(), "ratings=off\n");
}

TEST_F(InstallKeyTest, ForgottenWritesOnlyWhenTheLineWasThere) {
    Put("forget=" + kKeyB + "\n");
    EXPECT_EQ(InstallKey::ToForget(Game()), kKeyB);
    InstallKey::Forgotten(Game());
    // The file stays behind, empty, so the inode taken next belongs to a real file. The second
    // Forgotten finds no line to remove and must not write.
    EXPECT_EQ(Held(), "");
    const ino_t written = Inode();
    InstallKey::Forgotten(Game());
    EXPECT_EQ(Inode(), written);
}

TEST_F(InstallKeyTest, LargeAddressMarkIsSetOnceAndKeepsOtherLines) {
    Put("hand=made\nkey=" + kKeyA + "\n");
    EXPECT_FALSE(InstallKey::LargeAddressSetOnce(Game()));
    InstallKey::NoteLargeAddressSet(Game());
    EXPECT_TRUE(InstallKey::LargeAddressSetOnce(Game()));
    // The mark is appended at the end, and the line added by hand stays first.
    EXPECT_EQ(Held(), "hand=made\nkey=" + kKeyA + "\nlarge_address=set\n");
}

TEST_F(InstallKeyTest, AFolderThatCannotBeMadeMeansNothingIsKept) {
    WriteBytes(Path("Patch"), "a file where the folder should be");
    EXPECT_FALSE(InstallKey::Bearer(Game()));
    EXPECT_FALSE(InstallKey::Turn(Game(), false));
    std::vector<std::string> logged = Logged();
    // Bearer logs two lines, the failed write and that no key is sent, and Turn logs its own
    // failed write.
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0].rfind("could not write Install.ini: ", 0), 0u) << logged[0];
    EXPECT_EQ(logged[1], "could not keep a key for the website's ratings, so none is sent");
    EXPECT_EQ(logged[2].rfind("could not write Install.ini: ", 0), 0u) << logged[2];
}

// An Install.ini that is there but cannot be read answers as empty and is
// never replaced: its key, downloaded list, key to forget and mark stay.
class InstallKeyUnreadable : public InstallKeyTest,
                             public ::testing::WithParamInterface<test::UnreadableWay> {
protected:
    // Holds a value for each line InstallKey reads except the ratings switch, so an answer taken
    // from this file would differ from the defaults the tests expect.
    const std::string kHeld = "key=" + kKeyA + "\ndownloaded=a\nforget=" + kKeyB + "\nlarge_address=set\n";

    void SetUp() override {
        InstallKeyTest::SetUp();
        // Not every way to make a file unreadable works on every system or for every user. Such a
        // case is skipped before file_ is made, so TearDown can meet a null pointer, which reset
        // accepts.
        if (std::string why = test::UnreadableFile::Unavailable(GetParam()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        std::filesystem::create_directories(Path("Patch/Quillwork"));
        file_ = std::make_unique<test::UnreadableFile>(GetParam(), File(), kHeld);
    }

    void TearDown() override {
        // Released first, while the folder it lies in still stands; the base class tears that down
        // afterwards.
        file_.reset();
        InstallKeyTest::TearDown();
    }

    void ExpectUntouched() {
        EXPECT_TRUE(file_->Untouched(kHeld));
        // A temporary file left beside it would show that a write had been started.
        EXPECT_FALSE(std::filesystem::exists(File() + ".tmp"));
    }

    std::unique_ptr<test::UnreadableFile> file_;
};

TEST_P(InstallKeyUnreadable, ReadsAnswerAsForAnEmptyFile) {
    EXPECT_TRUE(InstallKey::RatingsOn(Game()));
    EXPECT_FALSE(InstallKey::Current(Game()));
    EXPECT_FALSE(InstallKey::ToForget(Game()));
    EXPECT_TRUE(InstallKey::Downloaded(Game()).empty());
    EXPECT_FALSE(InstallKey::LargeAddressSetOnce(Game()));
    // Five reads, one line: the repeats are only counted.
    std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("could not read Install.ini: system_error: ", 0), 0u) << logged[0];
    ExpectUntouched();
}

TEST_P(InstallKeyUnreadable, ChangesAreNeverWrittenOverIt) {
    // Goes through every call that changes the file. Bearer and Turn report that nothing was kept;
    // the others answer nothing, so only the untouched file shows that they held back.
    EXPECT_FALSE(InstallKey::Bearer(Game()));
    EXPECT_FALSE(InstallKey::Turn(Game(), false));
    EXPECT_FALSE(InstallKey::Turn(Game(), true));
    InstallKey::NoteDownloaded(Game(), "b");
    InstallKey::ForgetDownloaded(Game(), "a");
    InstallKey::Forgotten(Game());
    InstallKey::NoteLargeAddressSet(Game());
    ExpectUntouched();

    std::vector<std::string> logged = Logged();
    ASSERT_GE(logged.size(), 3u);
    EXPECT_EQ(logged[0].rfind("could not read Install.ini: ", 0), 0u) << logged[0];
    EXPECT_EQ(logged[1], "could not keep a key for the website's ratings, so none is sent");
    EXPECT_EQ(logged[3],
              "did not write Install.ini: it exists but could not be read, so it keeps what it holds");
}

INSTANTIATE_TEST_SUITE_P(Ways, InstallKeyUnreadable,
                         ::testing::Values(test::UnreadableWay::LinkLoop, test::UnreadableWay::NoPermission,
                                           test::UnreadableWay::Locked),
                         [](const auto& info) { return std::string(test::NameOf(info.param)); });

// Each NoteDownloaded reads the file, adds a slug and writes all of it back. If two threads could
// overlap in this, the later write would lose the other's slug, and fewer than 8 * 20 = 160 would
// remain.
TEST_F(InstallKeyTest, ChangesFromManyThreadsAtOnceAreAllKept) {
    Put("key=" + kKeyA + "\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads already
        // run.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 20; ++i) {
                InstallKey::NoteDownloaded(Game(), "mod-" + std::to_string(t) + "-" + std::to_string(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(InstallKey::Downloaded(Game()).size(), 160u);
    EXPECT_EQ(*Lines().Find("key"), kKeyA);
}

}  // namespace
}  // namespace qw
