/*
 * Takes log lines from calling threads and appends them to the log file on a background thread. A
 * line is cut to size, queued under gate_ and picked up by WriteAll, which hands batches to
 * Append; Flush does the same work on its caller's thread. Both take file_gate_ before they empty
 * the queue, so batches reach the file, and the repeat count, in the order they were queued.
 * Failures while queuing, writing or flushing are swallowed, so that a caller's work does not stop
 * because of its log.
 */
#include "runtime/Log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "runtime/FailureText.h"
#include "runtime/Files.h"
#include "runtime/ModFolder.h"
#include "runtime/TextHelpers.h"
#include "runtime/Threads.h"

namespace qw {

namespace {

namespace fs = std::filesystem;

// Going through u8string makes the path read the bytes as UTF-8; a plain string would be read in
// the platform's narrow encoding, on Windows a code page.
fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Takes the lock if it comes free before `deadline`. Polled, so that it needs no timed lock of the
// platform's thread library.
bool LockBefore(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The try comes before the look at the clock, so a deadline already past still gets one
        // attempt.
        if (lock.try_lock()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The length of the longest start of `text` of at most `most` bytes that ends before a character.
std::size_t Fitting(std::string_view text, std::size_t most) {
    if (text.size() <= most) {
        return text.size();
    }
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to the byte that
    // starts it. For "aé" (61 C3 A9) and `most` 2, text[2] is A9, so the cut goes to 1 and only
    // "a" stays.
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

// The time text a line keeps, and the bytes left for its message.
std::string_view FittingTime(std::string_view time) {
    return time.substr(0, Fitting(time, Log::MaxTimeBytes));
}

// `time` must already be cut by FittingTime: with at most 256 bytes the subtraction cannot wrap
// below zero. An eight-byte time leaves 2097151 - 8 - 4 = 2097139 bytes.
std::size_t MessageRoom(std::string_view time) {
    return Log::MaxLineBytes - time.size() - 4;  // two blanks, CR LF
}

std::string TwoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}  // namespace

// --- Repeats ---

std::optional<std::string> Log::Repeats::Take(std::string_view time, std::string_view message) {
    // streak_ counts the repeats after the first, written line. Thirteen equal lines give the line
    // itself, "10 times so far" at the tenth repeat and, once another message arrives, "12 times
    // in all" ahead of it.
    if (last_ && *last_ == message) {
        ++streak_;
        for (int report : Reports) {
            if (streak_ == report) {
                told_ = streak_;
                return std::string(time) + "  (the line above repeated " + Times(streak_) + " so far)\r\n";
            }
        }
        return std::nullopt;
    }
    std::string text = Finish(time).value_or(std::string());
    last_ = std::string(message);
    text.append(time).append("  ").append(message).append("\r\n");
    return text;
}

std::optional<std::string> Log::Repeats::Finish(std::string_view time) {
    // told_ is the count last reported, so no streak, or one that ended exactly on a report, adds
    // nothing. last_ stays, so the same message after a closing flush still counts as a repeat,
    // from 1 again.
    if (told_ >= streak_) {
        streak_ = 0;
        told_ = 0;
        return std::nullopt;
    }
    std::string text = std::string(time) + "  (the line above repeated " + Times(streak_) + " in all)\r\n";
    streak_ = 0;
    told_ = 0;
    return text;
}

std::string Log::Repeats::Times(int n) {
    return n == 1 ? "1 time" : std::to_string(n) + " times";
}

// --- Book ---

Log::Book::Book(Settings settings) : settings_(std::move(settings)) {
    // The day is settled once here, so a process that runs past midnight stays in the file of the
    // day it started.
    if (settings_.start) {
        start_day_ = *settings_.start;
    } else if (std::optional<LocalTime> start = ProcessStart()) {
        start_day_ = *start;
    } else {
        start_day_ = settings_.now();
    }
}

std::string Log::Book::FilePath() const {
    return ModFolder::GamePathOf(FileNameOf(start_day_), settings_.game_root());
}

void Log::Book::Write(std::string_view message) {
    try {
        WriteAt(TimeText(settings_.now()), message);
    } catch (...) {
    }
}

void Log::Book::WriteAt(std::string_view time, std::string_view message) {
    try {
        // Only what the file can take is copied; an invalid byte may grow to three when written.
        const std::size_t room = MessageRoom(FittingTime(time));
        WriteAtTaking(time, std::string(message.substr(0, Fitting(message, room))));
    } catch (...) {
    }
}

void Log::Book::WriteAtTaking(std::string_view time, std::string&& message) {
    try {
        time = FittingTime(time);
        const std::size_t room = MessageRoom(time);
        // A message of up to a third of the room fits even if every byte grows to three, so it is
        // queued as it came and made valid in Append. With 2097139 bytes of room the limit is
        // 699046.
        if (message.size() > room / 3) {
            // Made valid first, as the file gets it, so the cut below is the cut of the line written.
            if (!TextHelpers::IsValidUtf8(message)) {
                message = TextHelpers::ToValidUtf8(message);
            }
            if (message.size() > room) {
                message.resize(Fitting(message, room));
                message.shrink_to_fit();
            }
        }
        std::lock_guard<std::mutex> lock(gate_);
        queued_.emplace_back(std::string(time), std::move(message));
        // The line is queued before the thread is started, so a failed start keeps it for the next
        // attempt. The new thread can take gate_ only once this call has released it.
        if (!writing_) {
            Threads::Start(ThreadName, [this] { WriteAll(); });
            if (settings_.flush_at_exit && !exit_hooked_) {
                exit_hooked_ = std::atexit(&Log::FlushAtExit) == 0;
            }
            writing_ = true;
        }
        wake_.notify_all();
    } catch (...) {
        // A thread that could not start leaves writing_ false: the next line tries again.
    }
}

void Log::Book::WriteAll() {
    for (;;) {
        {
            // This wait only tells that there is work. gate_ is released before file_gate_ is
            // taken, to keep the lock order; a Flush in between may empty the queue, and Append
            // then writes nothing.
            std::unique_lock<std::mutex> lock(gate_);
            wake_.wait(lock, [this] { return !queued_.empty(); });
        }
        try {
            std::lock_guard<std::mutex> file(file_gate_);
            Append(TakeQueued(), std::nullopt);
        } catch (...) {
            // The batch is lost; the next one opens the file afresh.
        }
    }
}

std::vector<Log::Book::Line> Log::Book::TakeQueued() {
    std::lock_guard<std::mutex> lock(gate_);
    std::vector<Line> lines(std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.end()));
    queued_.clear();
    return lines;
}

void Log::Book::Flush(bool closing) {
    try {
        // At process exit the writer may have been stopped while holding a lock: wait for neither lock
        // longer than the flush time-out.
        const auto deadline = std::chrono::steady_clock::now() + settings_.flush_timeout;
        std::unique_lock<std::mutex> file(file_gate_, std::defer_lock);
        if (!LockBefore(file, deadline)) {
            return;
        }
        std::vector<Line> lines;
        {
            std::unique_lock<std::mutex> lock(gate_, std::defer_lock);
            if (!LockBefore(lock, deadline)) {
                return;
            }
            lines.assign(std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.end()));
            queued_.clear();
        }
        std::optional<std::string> closing_time;
        if (closing) {
            closing_time = TimeText(settings_.now());
        }
        Append(lines, closing_time);
    } catch (...) {
    }
}

void Log::Book::Append(const std::vector<Line>& lines, const std::optional<std::string>& closing) {
    std::string text;
    for (const Line& line : lines) {
        if (std::optional<std::string> part = repeated_.Take(line.first, line.second)) {
            text += *part;
        }
    }
    if (closing) {
        if (std::optional<std::string> part = repeated_.Finish(*closing)) {
            text += *part;
        }
    }
    if (text.empty()) {
        return;
    }
    text = TextHelpers::ToValidUtf8(text);
    const std::string path = FilePath();
    Files::CreateFolders(TextOf(PathOf(path).parent_path()));
    if (Files::AppendShared(path, text) > MaxBytes) {
        CutToNewest(path, KeptBytes);
    }
}

void Log::Book::DeleteOtherDays() {
    try {
        const std::string folder = TextOf(PathOf(FilePath()).parent_path());
        const std::string day = DayText(start_day_);
        if (Files::IsMissing(folder)) {
            return;
        }
        std::vector<Files::Entry> others;
        for (Files::Entry& entry : Files::List(folder)) {
            // The day is compared for being different, not older, so logs with a later date go
            // too. A matching entry that is not a file, such as a folder, is left and counted as
            // kept.
            std::optional<PatternMatch> match = DayLog().Match(entry.name);
            if (match && match->Group(1) != day) {
                others.push_back(std::move(entry));
            }
        }
        int deleted = 0;
        int kept = 0;
        for (const Files::Entry& entry : others) {
            if (entry.kind == Files::Kind::File && Files::TryDelete(Files::Join(folder, entry.name))) {
                ++deleted;
            } else {
                ++kept;
            }
        }
        if (deleted > 0) {
            Write("deleted " + std::to_string(deleted) + " log(s) of earlier days");
        }
        if (kept > 0) {
            Write("could not delete " + std::to_string(kept) + " old log(s)");
        }
    } catch (...) {
        Write("deleting old logs failed: " + FailureText::OfCurrent());
    }
}

// --- the process's log ---

Log::Book& Log::Process() {
    // Never deleted, so the writer thread and the flush at exit find the book whatever order
    // static objects are destroyed in.
    static Book& book = *new Book(Settings{
        .game_root = [] { return ModFolder::GameRoot(); },
        .now = [] { return LocalNow(); },
        .start = std::nullopt,
        .flush_timeout = FlushTimeout,
        .flush_at_exit = true,
    });
    return book;
}

void Log::FlushAtExit() {
    try {
        Process().Flush(true);
    } catch (...) {
    }
}

void Log::Write(std::string_view message) {
    try {
        Process().Write(message);
    } catch (...) {
    }
}

void Log::WriteAt(std::string_view time, std::string_view message) {
    try {
        Process().WriteAt(time, message);
    } catch (...) {
    }
}

void Log::WriteAtTaking(std::string_view time, std::string&& message) {
    try {
        Process().WriteAtTaking(time, std::move(message));
    } catch (...) {
    }
}

void Log::Flush(bool closing) {
    try {
        Process().Flush(closing);
    } catch (...) {
    }
}

void Log::DeleteOtherDays() {
    Process().DeleteOtherDays();
}

std::string Log::FilePath() {
    return Process().FilePath();
}

std::string Log::Short(const std::optional<std::string_view>& id) {
    if (!id) {
        return "?";
    }
    return std::string(TextHelpers::CutUtf16(*id, ShortIdLength));
}

const Pattern& Log::DayLog() {
    // The pattern has to follow the names FileNameOf makes, or DeleteOtherDays would miss old
    // logs.
    static const Pattern& pattern = *new Pattern(R"(\AQuillwork (\d{4}-\d{2}-\d{2})\.log\z)");
    return pattern;
}

std::string Log::FileNameOf(const LocalTime& start) {
    return std::string("Logs/") + Name + " " + DayText(start) + ".log";
}

std::string Log::TimeText(const LocalTime& time) {
    return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

std::string Log::DayText(const LocalTime& time) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", time.year, time.month, time.day);
    return buffer;
}

void Log::CutToNewest(const std::string& path, std::size_t kept) {
    // The tail usually starts inside a line, so everything through its first line feed is dropped.
    // With "ab\r\ncd\r\n" and `kept` 6 the tail is "\r\ncd\r\n", and "cd\r\n" stays.
    const std::string tail = Files::ReadTail(path, kept);
    const std::size_t line_feed = tail.find('\n');
    const std::string_view rest = line_feed == std::string::npos
                                      ? std::string_view(tail)
                                      : std::string_view(tail).substr(line_feed + 1);
    std::string text(CutLine);
    text.append(rest);
    Files::Rewrite(path, text);
}

}  // namespace qw
