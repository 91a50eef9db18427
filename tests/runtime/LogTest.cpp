/*
 * Tests the log from its text rules up to whole files: first how repeated lines collapse, with
 * stamps the tests choose, then books that write a day file in a temporary game folder. A book has
 * its own writer thread, so a line may reach the file before Flush is called; the tests flush
 * first when they need it there. The fixture's clock stands still unless a test moves it, which
 * makes whole files comparable byte for byte. The later tests force the hard cases: size limits,
 * competing threads, held locks and failing appends.
 */
#include "runtime/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Files.h"
#include "support/TempFolder.h"

namespace qw {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
using namespace std::chrono_literals;

// --- the collapse of repeated lines ---

struct RepeatCase {
    std::string name;
    std::vector<std::string> messages;  // each arrives stamped "t{index}"
    bool closing;                       // end with a closing flush at "end"
    // The output of all the calls joined together, so a stray or missing report shows up wherever
    // it happens.
    std::string expected;
};

// The first copy is written and is not a repeat, so 25 equal lines make 24 repeats. The copy at
// t10 is the tenth repeat and is reported at once; the b at t25 ends the streak and reports 24,
// the total and not just the 14 since the last report.
TEST(LogRepeatsTest, RepeatedLinesAreCountedAndReported) {
    auto many = [](const std::string& message, int n) { return std::vector<std::string>(n, message); };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Eleven copies make ten repeats, and t10 has already reported those ten. The b that follows
    // therefore adds no closing report, unlike the case with 25.
    const std::vector<RepeatCase> cases = {
        {"25 then another", join(many("a", 25), {"b"}), false,
         "t0  a\r\nt10  (the line above repeated 10 times so far)\r\n"
         "t25  (the line above repeated 24 times in all)\r\nt25  b\r\n"},
        {"twice then another",
         {"a", "a", "b"},
         false,
         "t0  a\r\nt2  (the line above repeated 1 time in all)\r\nt2  b\r\n"},
        {"11 then another: already reported", join(many("a", 11), {"b"}), false,
         "t0  a\r\nt10  (the line above repeated 10 times so far)\r\nt11  b\r\n"},
        {"every report count", many("a", 10001), false,
         "t0  a\r\nt10  (the line above repeated 10 times so far)\r\n"
         "t100  (the line above repeated 100 times so far)\r\n"
         "t1000  (the line above repeated 1000 times so far)\r\n"
         "t10000  (the line above repeated 10000 times so far)\r\n"},
        {"pending streak ends at close", many("a", 3), true,
         "t0  a\r\nend  (the line above repeated 2 times in all)\r\n"},
        {"no streak: close adds nothing", {"a", "b"}, true, "t0  a\r\nt1  b\r\n"},
        {"a b a is no repeat", {"a", "b", "a"}, false, "t0  a\r\nt1  b\r\nt2  a\r\n"},
        {"case matters", {"a", "A"}, false, "t0  a\r\nt1  A\r\n"},
    };
    for (const auto& c : cases) {
        Log::Repeats repeats;
        std::string text;
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            std::string time = "t";
            time += std::to_string(i);
            // Take gives no text for a repeat that is only counted, so such a call adds nothing
            // here.
            text += repeats.Take(time, c.messages[i]).value_or("");
        }
        if (c.closing) {
            text += repeats.Finish("end").value_or("");
        }
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

// Finish reports the count and sets it back to zero but still remembers the line. A second Finish
// has nothing left to report.
TEST(LogRepeatsTest, AfterAClosingFlushTheSameLineStillCountsAsARepeat) {
    Log::Repeats repeats;
    EXPECT_EQ(repeats.Take("1", "a").value_or(""), "1  a\r\n");
    EXPECT_EQ(repeats.Take("2", "a").value_or(""), "");
    EXPECT_EQ(repeats.Finish("3").value_or(""), "3  (the line above repeated 1 time in all)\r\n");
    EXPECT_EQ(repeats.Finish("4"), std::nullopt);
    std::string text;
    // These are repeats 1 to 10 of a new count. If Finish had forgotten the line, the first copy
    // would be written out again and only nine would be counted.
    for (int i = 0; i < 10; ++i) {
        text += repeats.Take("5", "a").value_or("");
    }
    EXPECT_EQ(text, "5  (the line above repeated 10 times so far)\r\n");
}

TEST(LogTest, ShortKeepsTwelveCharacters) {
    const std::string hash(64, 'f');
    EXPECT_EQ(Log::Short(hash), std::string(12, 'f'));
    // A missing value and an empty one stay distinct: "?" here, an empty text in the last check.
    EXPECT_EQ(Log::Short(std::nullopt), "?");
    EXPECT_EQ(Log::Short("abc"), "abc");
    EXPECT_EQ(Log::Short("123456789012"), "123456789012");
    EXPECT_EQ(Log::Short(""), "");
}

// The zero padding matters beyond looks: deletion of other days' logs goes by the file name, and a
// name with a one-digit month is not taken for a day log.
TEST(LogTest, NamesAndStampsUseFixedDigits) {
    const Log::LocalTime time{2024, 3, 9, 7, 5, 3};
    EXPECT_EQ(Log::FileNameOf(time), "Logs/Quillwork 2024-03-09.log");
    EXPECT_EQ(Log::TimeText(time), "07:05:03");
    EXPECT_EQ(Log::DayText(Log::LocalTime{987, 12, 31, 23, 59, 59}), "0987-12-31");
}

// --- one day log in a temporary game folder ---

class LogBookTest : public ::testing::Test {
protected:
    // Books are never destroyed (their writer thread outlives the test); they stay listed here.
    Log::Book& MakeBook(std::chrono::milliseconds flush_timeout = Log::FlushTimeout) {
        // The list is allocated and never freed, so no destructor takes it apart at program exit
        // while the writer threads may still be running.
        static std::vector<Log::Book*>& books = *new std::vector<Log::Book*>;
        // The book outlives the fixture, so its callbacks hold a copy of the path and a share of
        // the clock. Capturing the fixture itself would leave them with a dangling pointer after
        // the test.
        const std::string root = folder_.Text();
        auto clock = clock_;
        books.push_back(new Log::Book(Log::Settings{
            .game_root = [root] { return root; },
            .now = [clock] { return clock->Get(); },
            .start = Log::LocalTime{2024, 3, 9, 8, 0, 0},
            .flush_timeout = flush_timeout,
            .flush_at_exit = false,
        }));
        return *books.back();
    }

    void SetTime(int hour, int minute, int second) { clock_->Set({2024, 3, 9, hour, minute, second}); }

    std::filesystem::path LogFile() const { return folder_.Path() / "Logs" / "Quillwork 2024-03-09.log"; }

    struct Clock {
        // Several threads may read the time through a book's callback while the test sets it.
        std::mutex gate;
        Log::LocalTime now{2024, 3, 9, 12, 0, 0};
        Log::LocalTime Get() {
            std::lock_guard<std::mutex> lock(gate);
            return now;
        }
        void Set(Log::LocalTime time) {
            std::lock_guard<std::mutex> lock(gate);
            now = time;
        }
    };

    TempFolder folder_;
    std::shared_ptr<Clock> clock_ = std::make_shared<Clock>();
};

TEST_F(LogBookTest, FlushWritesQueuedLinesWithTheirTimesAndTheClosingReport) {
    Log::Book& book = MakeBook();
    EXPECT_EQ(book.FilePath(), test::Utf8Text(LogFile()));
    SetTime(9, 1, 2);
    book.Write("first");
    // WriteAt takes the caller's time text as it is, so the file shows "x" and not the clock's
    // time.
    book.WriteAt("x", "[script] from a script");
    book.WriteAt("x", "[script] from a script");
    // A plain flush leaves the streak open: the second script line is counted, but nothing in the
    // file shows it yet.
    book.Flush();
    EXPECT_EQ(ReadFile(LogFile()), "09:01:02  first\r\nx  [script] from a script\r\n");
    // The clock moves after the lines were written, so the report has to carry the time of the
    // closing flush, while the earlier lines keep theirs.
    SetTime(23, 59, 59);
    book.Flush(true);
    EXPECT_EQ(ReadFile(LogFile()),
              "09:01:02  first\r\nx  [script] from a script\r\n"
              "23:59:59  (the line above repeated 1 time in all)\r\n");
}

TEST_F(LogBookTest, TheWriterThreadWritesWithoutAFlush) {
    Log::Book& book = MakeBook();
    book.Write("by the writer");
    // The writer appends on its own; wait for it, but not for ever.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ReadFile(LogFile()).find("by the writer") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the writer thread wrote nothing within 10 s";
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(ReadFile(LogFile()), "12:00:00  by the writer\r\n");
}

// A byte that is not valid UTF-8 becomes EF BF BD, the encoding of U+FFFD. ED A0 80 would encode a
// surrogate, which UTF-8 forbids, so its three bytes are replaced one by one and grow to nine.
TEST_F(LogBookTest, IllFormedTextIsWrittenAsReplacementCharacters) {
    Log::Book& book = MakeBook();
    book.Write("bad \xFF byte \xED\xA0\x80 surrogate");
    book.Flush();
    EXPECT_EQ(ReadFile(LogFile()),
              "12:00:00  bad \xEF\xBF\xBD byte \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate\r\n");
}

// Prefills the day file with numbered lines of varying length, `size` bytes in all.
std::string Prefill(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i) + std::string(i % 37, '.') + "\r\n";
    }
    // The cut to size may fall inside a line. Ending on a line feed makes the next appended line
    // start cleanly; size must be at least 1 for back() to be valid.
    text.resize(size);
    text.back() = '\n';
    return text;
}

TEST_F(LogBookTest, AFileOneBytePastTheLimitIsCutToItsNewestLines) {
    const std::string appended = "12:00:00  last\r\n";
    // The appended line has 16 bytes, so the prefill has 4194289 and the file reaches 4194305, one
    // more than MaxBytes.
    const std::string before = Prefill(Log::MaxBytes + 1 - appended.size());
    WriteFile(LogFile(), before);
    Log::Book& book = MakeBook();
    book.Write("last");
    book.Flush();

    const std::string full = before + appended;
    ASSERT_EQ(full.size(), 4194305u);
    // The last KeptBytes bytes will usually begin in the middle of a line. Everything up to their
    // first line feed is dropped, so the kept part can be shorter than KeptBytes but starts with a
    // whole line.
    const std::string tail = full.substr(full.size() - Log::KeptBytes);
    const std::string kept = tail.substr(tail.find('\n') + 1);
    const std::string after = ReadFile(LogFile());
    EXPECT_EQ(after, std::string(Log::CutLine) + kept);
    EXPECT_EQ(after.compare(Log::CutLine.size(), 5, "line "), 0);  // the kept part starts a line
    EXPECT_LE(after.size(), Log::CutLine.size() + Log::KeptBytes);
    EXPECT_EQ(after.substr(after.size() - appended.size()), appended);

    // The cut file takes further lines as usual.
    book.Write("more");
    book.Flush();
    EXPECT_EQ(ReadFile(LogFile()), after + "12:00:00  more\r\n");
}

// The limit itself is still allowed: 4194288 bytes of prefill and 16 appended make 4194304, and no
// cut follows.
TEST_F(LogBookTest, AFileOfExactlyTheLimitIsLeftAlone) {
    const std::string appended = "12:00:00  last\r\n";
    const std::string before = Prefill(Log::MaxBytes - appended.size());
    WriteFile(LogFile(), before);
    Log::Book& book = MakeBook();
    book.Write("last");
    book.Flush();
    const std::string after = ReadFile(LogFile());
    EXPECT_EQ(after.size(), Log::MaxBytes);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 4 MiB.
    EXPECT_TRUE(after == before + appended);
}

// The last ten bytes hold no line feed, so there is no line start to move to. All ten stay,
// instead of the search running off the end and leaving nothing.
TEST_F(LogBookTest, CutWithoutALineFeedKeepsTheWholeBlock) {
    const std::filesystem::path file = folder_.Path() / "one.log";
    WriteFile(file, "ab" + std::string(100, 'x'));
    Log::CutToNewest(test::Utf8Text(file), 10);
    EXPECT_EQ(ReadFile(file), std::string(Log::CutLine) + std::string(10, 'x'));
}

TEST_F(LogBookTest, OtherDaysLogsAreDeletedAndUnrelatedFilesKept) {
    const auto logs = folder_.Path() / "Logs";
    // Any day but the book's own counts as another day, so the log dated 2099 goes as well as the
    // old one.
    const std::vector<std::string> deleted = {
        "Quillwork 2023-01-01.log", "Quillwork 2099-01-01.log",
        "Quillwork \xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA3-\xD9\xA0\xD9\xA1-\xD9\xA0\xD9\xA1.log",  // Arabic-Indic
                                                                                             // digits
    };
    // The whole name has to match: a one-digit month, an extra ending or an extra first letter is
    // enough to keep a file.
    const std::vector<std::string> kept = {
        "Quillwork 2024-03-09.log",  // this process's own day
        "Quillwork 2023-1-01.log",  "Quillwork 2023-01-01.log.bak", "xQuillwork 2023-01-01.log", "Mods.ini",
    };
    for (const auto& name : deleted) {
        WriteFile(logs / test::Utf8Path(name), "old\r\n");
    }
    for (const auto& name : kept) {
        WriteFile(logs / test::Utf8Path(name), "keep\r\n");
    }
    // A folder with a day log's name cannot be deleted as a file.
    std::filesystem::create_directories(logs / "Quillwork 2022-02-02.log");

    Log::Book& book = MakeBook();
    book.DeleteOtherDays();
    book.Flush();

    for (const auto& name : deleted) {
        EXPECT_FALSE(std::filesystem::exists(logs / test::Utf8Path(name))) << name;
    }
    for (const auto& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(logs / test::Utf8Path(name))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(logs / "Quillwork 2022-02-02.log"));
    // The reports are ordinary lines in the book's own day file, after the text it already had.
    // Three files went, and the folder counts as the one failure.
    EXPECT_EQ(
        ReadFile(LogFile()),
        "keep\r\n12:00:00  deleted 3 log(s) of earlier days\r\n12:00:00  could not delete 1 old log(s)\r\n");

    // The name is matched with case, though the folder may ignore case (so it is made only now).
    WriteFile(logs / "quillwork 2023-01-01.log", "keep\r\n");
    book.DeleteOtherDays();
    EXPECT_TRUE(std::filesystem::exists(logs / "quillwork 2023-01-01.log"));
}

// With nothing deleted and nothing failed there is no report to queue, so even the flush does not
// create the folder.
TEST_F(LogBookTest, WithoutALogsFolderDeletingDoesNothing) {
    Log::Book& book = MakeBook();
    book.DeleteOtherDays();
    book.Flush();
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "Logs"));
}

TEST_F(LogBookTest, ManyThreadsAtOnceLoseAndTearNoLine) {
    Log::Book& book = MakeBook();
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The threads wait for one another here so that their writes really overlap; otherwise
            // the first could be done before the last has started.
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kLines; ++i) {
                book.Write("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                           std::string(i % 50, '#'));
                if (i % 500 == 0) {
                    book.Flush();
                }
            }
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    book.Flush();

    std::istringstream lines(ReadFile(LogFile()));
    // getline takes off only the line feed, so the pattern has to match the carriage return. The
    // number of # signs follows from the line number, which exposes a line that lost or gained
    // characters.
    const std::regex shape(R"(12:00:00  thread (\d+) line (\d+) (#*)\r)");
    std::vector<int> next(kThreads, 0);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        const int t = std::stoi(m[1]);
        const int i = std::stoi(m[2]);
        // Lines of different threads may mix in any order, but those of one thread must come
        // without a gap or a swap. No two messages are equal, so none is collapsed into a repeat
        // report.
        ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
        ASSERT_EQ(m[3].length(), i % 50);
        ++next[t];
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

// A thread that holds a lock forever until released, as a writer stopped at exit would.
class Holder {
public:
    // Returns only when the new thread has the lock, so the caller can count on it from the next
    // statement. The calling thread must not hold the gate itself, or the wait would never end.
    explicit Holder(std::mutex& gate) {
        std::promise<void> held;
        auto ready = held.get_future();
        thread_ = std::thread([&gate, &held, this] {
            std::lock_guard<std::mutex> lock(gate);
            held.set_value();
            release_.get_future().wait();
        });
        ready.wait();
    }
    ~Holder() {
        // The release has to come before the join, because the thread ends only after it.
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> release_;
    std::thread thread_;
};

TEST_F(LogBookTest, FlushGivesUpWhenTheFileOrTheQueueStaysLocked) {
    // The short time-out keeps the test quick, since two flushes below have to run into it.
    Log::Book& book = MakeBook(20ms);
    {
        Holder file(book.FileGate());
        book.Write("waiting");
        // The second copy leaves a streak pending, so the closing flush has a report to lose as
        // well as a line.
        book.Write("waiting");
        book.Flush(true);  // returns after its time-out, writing nothing
        EXPECT_FALSE(std::filesystem::exists(LogFile()));
        // From here both locks are held. Leaving the block frees the queue first and then the
        // file, in reverse order of declaration.
        Holder queue(book.Gate());
        book.Flush(true);
        EXPECT_FALSE(std::filesystem::exists(LogFile()));
    }
    // Once the locks are free, everything queued is written.
    book.Flush(true);
    // The report appears once although a closing flush was asked for three times, so the two that
    // gave up neither lost nor doubled anything.
    EXPECT_EQ(ReadFile(LogFile()),
              "12:00:00  waiting\r\n12:00:00  (the line above repeated 1 time in all)\r\n");
}

TEST_F(LogBookTest, AFailedAppendDropsTheBatchAndTheNextOneWrites) {
    // A file in place of the Logs folder makes the append fail.
    WriteFile(folder_.Path() / "Logs", "not a folder");
    Log::Book& book = MakeBook();
    book.Write("lost");
    // This flush makes the append fail while the obstacle is still there. A line left in the queue
    // would be written after the removal, and the test would not see a failed batch.
    book.Flush();
    std::filesystem::remove(folder_.Path() / "Logs");
    book.Write("written");
    book.Flush();
    EXPECT_EQ(ReadFile(LogFile()), "12:00:00  written\r\n");
}

// A disk that fills up midway through an append: part of the batch reaches the file before the write fails.
// The part is taken out again, so the next batch starts a line of its own and no torn line stays.
TEST_F(LogBookTest, AnAppendThatFailsMidwayLeavesNoTornLine) {
    Log::Book& book = MakeBook();
    book.Write("first");
    book.Flush();
    ASSERT_EQ(ReadFile(LogFile()), "12:00:00  first\r\n");
    // The failure comes after 1 byte, after 12 (the 10 bytes of time and blanks plus two letters),
    // or with room for 1000, more than the 33 bytes of that line. Even a line that got there whole
    // must be taken out again.
    for (const std::size_t written_first : {std::size_t{1}, std::size_t{12}, std::size_t{1000}}) {
        {
            // Whichever thread appends: the writer thread may take the line before the flush does.
            // The append's calls: the Logs folder, then the append itself.
            Files::FailingCall full(2, std::make_error_code(std::errc::no_space_on_device), true, written_first);
            book.Write("lost after " + std::to_string(written_first) + " bytes");
            book.Flush();
            for (int wait = 0; wait < 500 && full.Calls() < 2; ++wait) {
                std::this_thread::sleep_for(1ms);
            }
            // Both calls must have happened before full goes out of scope. A later append would
            // succeed and leave the line in the file.
            ASSERT_EQ(full.Calls(), 2);
        }
        EXPECT_EQ(ReadFile(LogFile()), "12:00:00  first\r\n") << written_first;
    }
    book.Write("next");
    book.Flush();
    EXPECT_EQ(ReadFile(LogFile()), "12:00:00  first\r\n12:00:00  next\r\n");
}

// One line longer than the part a cut keeps: it is cut to fit before it is written (at a character's start,
// as the file gets it), and the lines before and after it stay.
TEST_F(LogBookTest, AnOverlongLineIsCutAndTheOtherLinesStay) {
    const std::size_t room = Log::MaxLineBytes - 12;  // "12:00:00", two blanks, CR LF
    std::string across(Log::MaxBytes + 10, 'y');
    // The message may use bytes 0 to room - 1. The character's first byte sits at room - 1 and its
    // second at room, so only half of it would fit; the cut drops both and leaves room - 1
    // letters.
    across[room - 1] = static_cast<char>(0xC3);  // a two-byte character across the cut
    across[room] = static_cast<char>(0xA9);
    // This text has 1017 bytes and is cut to MaxTimeBytes. The message then gets MaxLineBytes -
    // MaxTimeBytes - 4, where the 4 are the two blanks, CR and LF.
    const std::string long_time = "a long time text " + std::string(1000, 't');
    struct Case {
        const char* name;
        std::string time;  // empty: the log's own time
        std::string message;
        std::string line;  // the line expected, or empty to check its size only
    };
    const std::vector<Case> cases = {
        {"CutBeforeTheCharacter", "", across, "12:00:00  " + std::string(room - 1, 'y') + "\r\n"},
        {"ExactlyTheLongestLine", "", std::string(room, 'x'), "12:00:00  " + std::string(room, 'x') + "\r\n"},
        {"ALongTimeTextIsCutToo", long_time, std::string(Log::MaxBytes, 'z'),
         long_time.substr(0, Log::MaxTimeBytes) + "  " + std::string(Log::MaxLineBytes - Log::MaxTimeBytes - 4, 'z') +
             "\r\n"},
        {"InvalidBytesGrowToThreeEach", "", std::string(Log::MaxBytes, '\xFF'), ""},
    };
    for (const Case& c : cases) {
        // Removing the file leaves it with just the three lines of this case, which the size
        // arithmetic below relies on.
        std::filesystem::remove(LogFile());
        Log::Book& book = MakeBook();
        book.Write("before");
        if (c.time.empty()) {
            book.Write(c.message);
        } else {
            book.WriteAt(c.time, c.message);
        }
        book.Write("after");
        book.Flush();
        const std::string text = ReadFile(LogFile());
        const std::string before = "12:00:00  before\r\n";
        const std::string after = "12:00:00  after\r\n";
        // A shorter file must stop the test here, because the unsigned subtractions below would
        // wrap around.
        ASSERT_GT(text.size(), before.size() + after.size()) << c.name;
        EXPECT_EQ(text.substr(0, before.size()), before) << c.name;
        EXPECT_EQ(text.substr(text.size() - after.size()), after) << c.name;
        const std::string line = text.substr(before.size(), text.size() - before.size() - after.size());
        EXPECT_LE(line.size(), Log::MaxLineBytes) << c.name;
        if (!c.line.empty()) {
            EXPECT_TRUE(line == c.line) << c.name << ": " << line.size() << " bytes, not " << c.line.size();
        } else {
            // Replacement characters take three bytes each, so a cut at a character's start wastes
            // two bytes at most.
            EXPECT_GT(line.size(), Log::MaxLineBytes - 3) << c.name;
            // The 13 bytes are the 10 of time and blanks and the 3 of the first replacement
            // character.
            EXPECT_EQ(line.substr(0, 13), "12:00:00  \xEF\xBF\xBD") << c.name;
        }
    }
}

}  // namespace
}  // namespace qw
