#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qw {

// The library's one way to the file system: every file and folder it reads, writes, moves, lists or
// deletes goes through here, with UTF-8 paths. Failures are std::system_error carrying the system's
// error code and a message that names the path. Any thread; each call blocks on the disk.
class Files {
public:
    // What a folder entry is. A link counts as what it leads to, Other when it leads nowhere.
    enum class Kind { File, Folder, Other };

    struct Entry {
        std::string name;
        Kind kind = Kind::Other;
        bool link = false;    // a symbolic link, a junction or another reparse point
        bool hidden = false;  // hidden or system; on POSIX a name beginning with '.'
        bool operator==(const Entry&) const = default;
    };

    // What one look at an entry tells, links followed.
    struct Status {
        Kind kind = Kind::Other;
        std::uint64_t length = 0;
        // The last write time in nanoseconds since 1970-01-01 UTC (in steps of 100 ns on Windows).
        std::int64_t written = 0;
        bool operator==(const Status&) const = default;
    };

    // True when nothing is at `path` (neither it nor one of its folders exists). Any other answer of
    // the system, such as a refused access, counts as something being there, so a caller never
    // mistakes an unreadable file for a missing one.
    static bool IsMissing(const std::string& path);
    // Whether `path` is a folder (or leads to one); false when it cannot be looked at.
    static bool IsFolder(const std::string& path);
    // What is at `path`, from one look; none when nothing is there (as IsMissing tells), and a failure
    // for any other answer of the system.
    static std::optional<Status> StatusOf(const std::string& path);
    // What one look at `path` itself tells, a link at its end not followed: whether it is a link, and
    // the status of what it is (a link's own when it is one). None when nothing is there, and a failure
    // for any other answer of the system, as for StatusOf.
    struct EntryStatus {
        Status status;
        bool link = false;
        bool operator==(const EntryStatus&) const = default;
    };
    static std::optional<EntryStatus> EntryStatusOf(const std::string& path);

    // All bytes of the file at `path`, opened so that others may read, write or delete it meanwhile.
    // A folder, a device or a pipe fails.
    static std::string ReadAll(const std::string& path);
    // Reads the file at `path`, opened as ReadAll opens it, from start to end in one pass, handing each
    // piece to `take` in order: no whole copy is held.
    static void ReadPieces(const std::string& path, const std::function<void(std::string_view)>& take);
    // The last `count` bytes of the file (all of a shorter one), opened as ReadAll opens it.
    static std::string ReadTail(const std::string& path, std::size_t count);

    // Appends `bytes` to the file (created if missing; others may read, write or delete it meanwhile)
    // in one write, and answers the file's length after it. The file is opened without blocking and
    // must be a plain file (a pipe or a device fails). A write that fails or falls short, on a full
    // disk for one, is cut back to the file's length before it, so no part of `bytes` stays.
    static std::uint64_t AppendShared(const std::string& path, std::string_view bytes);
    // Creates or truncates `path`, shared with nobody, writes `bytes`, flushes them through to the disk
    // and closes the file.
    static void WriteFlushed(const std::string& path, std::string_view bytes);
    // Creates `path`, failing when something is there, writes `bytes` and flushes them through to the
    // disk; a file left half-written by a failure is deleted.
    static void CreateNew(const std::string& path, std::string_view bytes);
    // Creates or truncates `path` and writes `bytes`, not flushed; others may go on reading it.
    static void Rewrite(const std::string& path, std::string_view bytes);

    // Copies the file at `from` over `to` (created or truncated, shared with nobody), flushed through
    // to the disk.
    static void CopyFlushed(const std::string& from, const std::string& to);

    // Moves `from` over `to`, replacing it.
    static void MoveOver(const std::string& from, const std::string& to);
    // Moves `from` to `to`, failing when something is at `to` (a link of its own too). A running
    // program may be moved.
    static void MoveNew(const std::string& from, const std::string& to);

    // Deletes the file at `path`.
    static void Delete(const std::string& path);
    // Deletes the file at `path`; false when it could not, never throws.
    static bool TryDelete(const std::string& path) noexcept;

    // Deletes the folder at `path`, which must be empty; a link to a folder is deleted, not followed.
    static void DeleteFolder(const std::string& path);
    // Creates `folder` and its missing parents.
    static void CreateFolders(const std::string& folder);
    // Creates a new folder below `parent` named `prefix` and random characters, never one that was
    // there, open to this user only; answers its full path.
    static std::string CreateUniqueFolder(const std::string& parent, std::string_view prefix);
    // The system's folder for temporary files (TMPDIR, else /tmp; GetTempPathW on Windows), or none
    // when there is no such folder, as on Android without TMPDIR. Fails when it cannot be looked at.
    static std::optional<std::string> TemporaryFolder();
    // The entries directly in `folder`, in the system's order, without "." and "..".
    static std::vector<Entry> List(const std::string& folder);

    // A folder to look at or list many paths below, each walking only the path's own parts (on POSIX
    // from the folder's descriptor, opened at the first look and held until the end; elsewhere, or
    // when the folder cannot be opened, by the joined path). Each look counts as one call. One thread.
    class Below {
    public:
        explicit Below(std::string folder) : folder_(std::move(folder)) {}
        ~Below();
        Below(const Below&) = delete;
        Below& operator=(const Below&) = delete;

        const std::string& Folder() const { return folder_; }
        // StatusOf(Join(Folder(), relative)): `relative` is made of parts with the platform's
        // separators; failures name the joined path.
        std::optional<Status> StatusOf(std::string_view relative);
        // List(Join(Folder(), relative)), the folder opened from this one.
        std::vector<Entry> List(std::string_view relative);

    private:
        void Open();

        std::string folder_;
        int descriptor_ = -1;
        bool opened_ = false;
    };

    // `path` made full (the current folder for an empty one) and normalised, without a trailing
    // separator except a root's.
    static std::string FullPath(std::string_view path);
    // Where the file system leads a full path: its deepest existing part with every link followed,
    // then the rest as written. None when a link on the way leads nowhere (dangling or a loop).
    static std::optional<std::string> Followed(const std::string& full);

    // The platform's separator between path parts, and whether `c` is one.
    static char Separator();
    static bool IsSeparator(char c);
    // `name` below `folder`, with the platform's separator between them.
    static std::string Join(std::string_view folder, std::string_view name);

    // Test hook: while one lives, the calls above that touch the disk are counted (those made on the
    // thread that made it, or on every thread), and call number `fail_at` (from 1; 0 for none) fails
    // with `error` without touching the disk: it throws std::system_error, or answers as for a failure
    // of the system where it never throws (TryDelete and IsFolder false, Followed none). One at a time.
    // With `written_first` above 0, a failing AppendShared first writes that many bytes of what it was
    // given (all of them when fewer), as a disk that fills up midway does. A Crash one ends the process
    // at once with CrashExit instead, before the call touches the disk.
    class FailingCall {
    public:
        static constexpr int CrashExit = 70;
        enum class Then { Fail, Crash };

        FailingCall(int fail_at, std::error_code error, bool every_thread = false, std::size_t written_first = 0,
                    Then then = Then::Fail);
        ~FailingCall();
        FailingCall(const FailingCall&) = delete;
        FailingCall& operator=(const FailingCall&) = delete;

        // The calls counted so far.
        int Calls() const;
    };

private:
    // Counts the call and answers the failure it is to meet, if the test hook is on and picks it.
    static std::optional<std::error_code> Fault() {
        if (!hooked_.load(std::memory_order_relaxed)) [[likely]] {
            return std::nullopt;
        }
        return CountedFault();
    }
    // Fault() for the calls that throw: throws "{what} {path}" with the picked failure.
    static void Step(const char* what, const std::string& path) {
        if (std::optional<std::error_code> error = Fault()) [[unlikely]] {
            throw std::system_error(*error, std::string(what) + " " + path);
        }
    }
    static std::optional<std::error_code> CountedFault();
    // The bytes a failing AppendShared writes first.
    static std::size_t WrittenFirst();

    static inline std::atomic<bool> hooked_{false};
};

}  // namespace qw
