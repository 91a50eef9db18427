#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/Pattern.h"

namespace qw {

// The day log: one UTF-8 file a day, Logs/Quillwork yyyy-MM-dd.log under the game's folder, each line
// "HH:mm:ss", two blanks, the text and CR LF. Any thread queues lines and returns at once; the background
// thread "Quillwork log" appends them in batches. Repeated lines are collapsed into counted report lines,
// a file past MaxBytes is cut back to its newest KeptBytes, and the queue is flushed at process exit.
class Log {
public:
    static constexpr const char* Name = "Quillwork";
    static constexpr std::size_t ShortIdLength = 12;
    static constexpr std::uint64_t MaxBytes = 4194304;
    static constexpr std::size_t KeptBytes = 2097152;
    static constexpr std::string_view CutLine =
        "(earlier lines were cut, the log keeps its newest lines only)\r\n";
    // The longest line the file takes (time text, two blanks, message, CR LF): one line of it still fits
    // the part a cut keeps, with the line break before it. A longer line is cut to this before it is
    // queued, its time text to MaxTimeBytes.
    static constexpr std::size_t MaxLineBytes = KeptBytes - 1;
    static constexpr std::size_t MaxTimeBytes = 256;
    static constexpr std::chrono::milliseconds FlushTimeout{5000};
    static constexpr const char* ThreadName = "Quillwork log";

    // A local wall-clock time.
    struct LocalTime {
        int year = 1970;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        bool operator==(const LocalTime&) const = default;
    };

    // The collapse of repeated lines; used only under the file lock.
    class Repeats {
    public:
        static constexpr std::array<int, 4> Reports{10, 100, 1000, 10000};

        // The text to write for one arriving line (with CR LF), or none when it is only counted.
        std::optional<std::string> Take(std::string_view time, std::string_view message);
        // The "in all" report of a streak not yet reported, or none; ends the streak.
        std::optional<std::string> Finish(std::string_view time);
        // "1 time", "{n} times".
        static std::string Times(int n);

    private:
        std::optional<std::string> last_;
        int streak_ = 0;
        int told_ = 0;
    };

    // Where and when a day log writes; the process's log uses the game's folder and the system's clock.
    struct Settings {
        std::function<std::string()> game_root;
        std::function<LocalTime()> now;
        // The process's start; none reads it from the system, or takes `now` where it cannot be read.
        std::optional<LocalTime> start;
        std::chrono::milliseconds flush_timeout = FlushTimeout;
        // Whether the first line hooks the process exit with a closing flush.
        bool flush_at_exit = false;
    };

    // One day log with its queue, writer thread and repeat state. Books are never destroyed: their writer
    // thread lives as long as the process.
    class Book {
    public:
        explicit Book(Settings settings);
        Book(const Book&) = delete;
        Book& operator=(const Book&) = delete;

        void Write(std::string_view message);
        void WriteAt(std::string_view time, std::string_view message);
        // WriteAt taking over the message's memory, so the line is queued without a copy.
        void WriteAtTaking(std::string_view time, std::string&& message);
        // Writes every queued line now on the calling thread; `closing` also ends a pending streak.
        // Gives up silently when the file (or the queue) cannot be had within the flush time-out.
        void Flush(bool closing = false);
        void DeleteOtherDays();
        std::string FilePath() const;
        const LocalTime& StartDay() const { return start_day_; }

        // The lock of whoever appends to the file, and the lock of the queue. The file lock may be held
        // while the queue lock is taken, never the reverse.
        std::mutex& FileGate() { return file_gate_; }
        std::mutex& Gate() { return gate_; }

    private:
        using Line = std::pair<std::string, std::string>;

        void WriteAll();
        std::vector<Line> TakeQueued();
        void Append(const std::vector<Line>& lines, const std::optional<std::string>& closing);

        Settings settings_;
        LocalTime start_day_;
        std::mutex gate_;
        std::condition_variable wake_;
        std::mutex file_gate_;
        std::vector<Line> queued_;  // keeps its memory: queuing a line allocates only the line
        Repeats repeated_;
        bool writing_ = false;
        bool exit_hooked_ = false;
    };

    // The process's day log.
    static Book& Process();

    static void Write(std::string_view message);
    static void WriteAt(std::string_view time, std::string_view message);
    static void WriteAtTaking(std::string_view time, std::string&& message);
    static void Flush(bool closing = false);
    static void FlushAtClose() { Flush(true); }
    // The first ShortIdLength characters of an id, the id when not longer, "?" for none.
    static std::string Short(const std::optional<std::string_view>& id);
    static void DeleteOtherDays();
    static std::string FilePath();
    // \AQuillwork (\d{4}-\d{2}-\d{2})\.log\z, group 1 the day.
    static const Pattern& DayLog();

    // "Logs/Quillwork {day}.log".
    static std::string FileNameOf(const LocalTime& start);
    static std::string TimeText(const LocalTime& time);  // HH:mm:ss
    static std::string DayText(const LocalTime& time);   // yyyy-MM-dd
    // Rewrites the file as CutLine and the lines that start inside its last `kept` bytes.
    static void CutToNewest(const std::string& path, std::size_t kept);

    static LocalTime LocalNow();
    // The local time at which this process started, or none.
    static std::optional<LocalTime> ProcessStart();

private:
    static void FlushAtExit();
};

}  // namespace qw
