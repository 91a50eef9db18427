/*
 * Carries out the operations of Files through POSIX calls: looking at entries, reading, writing,
 * moving, deleting and listing, and working out paths. Reads pass through OpenPlainFile, which
 * lets in regular files only; writes pass through Open and WriteAll, and a Descriptor owns the
 * open file meanwhile. Failures leave as a std::system_error built by Fail, except where a method
 * answers false or none instead. Below opens its folder on first use and keeps the descriptor, so
 * later lookups can start from there. Both forms of List end in ListAt, which takes raw entries
 * from ReadEntries and works out their kinds.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "runtime/Files.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

// Takes the error as a number, so callers hand over errno before a later call can change it. The
// generic category fits because errno values are POSIX codes.
[[noreturn]] void Fail(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path);
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    // A negative descriptor is accepted and means nothing is held, so the result of an open call
    // can be wrapped first and tested afterwards, as ListAt does.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The source is set to -1, so only one of the two objects closes the descriptor.
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now; the error of the close, or 0.
    int Close() {
        // The field is cleared before the close, so the destructor does not close the same number
        // again. By then another thread may have been given that number for a file of its own.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Opens `path` or fails with `what`.
Descriptor Open(const std::string& path, int flags, const char* what, mode_t mode = 0666) {
    // O_CLOEXEC keeps the descriptor from leaking into programs this process starts. The mode
    // counts only when the call creates the file, and the process's umask still takes bits away
    // from it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        Fail(errno, what, path);
    }
    return Descriptor(fd);
}

// Writes all of `bytes`; 0, or the error that stopped it.
int WriteAll(int fd, std::string_view bytes) {
    // write() may take fewer bytes than offered. With 10 bytes and a first write of 4, the view
    // shrinks to the last 6 and the loop offers those next.
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            // A signal came before anything was written, so the same bytes are offered again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

// Asks the open descriptor, not the path, so the answer is about this very file even if the path
// has been given to another one meanwhile.
std::uint64_t SizeOf(int fd, const std::string& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        Fail(errno, "cannot look at", path);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// Opens a plain file for reading. Opened without blocking, so a pipe without a writer cannot hold the
// caller; only regular files are read, so a device that never ends cannot fill the memory.
Descriptor OpenPlainFile(const std::string& path, struct stat& info) {
    // Fills `info` for the caller from the opened file itself, so the type check and the size used
    // later belong to the file that is read.
    Descriptor file = Open(path, O_RDONLY | O_NONBLOCK, "cannot open");
    if (::fstat(file.Get(), &info) != 0) {
        Fail(errno, "cannot look at", path);
    }
    if (!S_ISREG(info.st_mode)) {
        // Opening a folder for reading succeeds on POSIX, so it has to be turned away here; it
        // gets EISDIR, which says more than the EINVAL given for pipes and devices.
        Fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "cannot read what is no plain file:", path);
    }
    return file;
}

// Creates `folder` and its missing parents.
void MakeFolders(const std::string& folder) {
    struct stat info {};
    // stat() follows links, so a link to a folder counts as an existing folder and ends the
    // recursion.
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return;
        }
        Fail(ENOTDIR, "cannot create the folder", folder);
    }
    // Finds the parent by cutting at the last separator, then skipping repeated ones. For "/a//b"
    // the last slash is at 3, the loop moves back to 2, and the parent is "/a". A cut at 0 means
    // the parent is the root, which needs no creating.
    std::size_t cut = folder.find_last_of('/');
    while (cut != std::string::npos && cut > 0 && folder[cut - 1] == '/') {
        --cut;
    }
    if (cut != std::string::npos && cut > 0) {
        MakeFolders(folder.substr(0, cut));
    }
    // EEXIST is no failure: another process may have made the folder since the look above. It also
    // comes up for a trailing slash, where "/a/b/" has "/a/b" as its parent and the recursion has
    // just made it.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        Fail(errno, "cannot create the folder", folder);
    }
}

}  // namespace

char Files::Separator() {
    return '/';
}

bool Files::IsSeparator(char c) {
    return c == '/';
}

// True only when the system says that nothing is there. ENOTDIR belongs to that, as for
// "/a/file/x" where "/a/file" is a plain file. Another error, such as a lack of rights, gives
// false, so false does not prove that the path exists. A link whose target is gone counts as
// missing, since stat() follows it.
bool Files::IsMissing(const std::string& path) {
    Step("cannot look at", path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return false;
    }
    return errno == ENOENT || errno == ENOTDIR;
}

// Cannot tell "not a folder" from "could not look": both give false. Callers that need the
// difference have StatusOf.
bool Files::IsFolder(const std::string& path) {
    if (Fault()) {
        return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

Files::Status StatusFrom(const struct stat& info) {
    Files::Status status;
    // Tells the kind from the mode bits. With bits from stat() a link has already been followed;
    // with bits from lstat() a link is neither folder nor file and comes out as Other.
    status.kind = S_ISDIR(info.st_mode)   ? Files::Kind::Folder
                  : S_ISREG(info.st_mode) ? Files::Kind::File
                                          : Files::Kind::Other;
    status.length = static_cast<std::uint64_t>(info.st_size);
    // Nanoseconds since 1970, so 2 seconds and 5 nanoseconds give 2000000005. The cast comes
    // before the product so that it is computed in 64 bits whatever the width of the seconds.
    status.written = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return status;
}

}  // namespace

// None means that nothing is there, judged by the same two errors as IsMissing; other errors
// throw, so a caller never mistakes a refused look for a missing file.
std::optional<Files::Status> Files::StatusOf(const std::string& path) {
    Step("cannot look at", path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        Fail(errno, "cannot look at", path);
    }
    return StatusFrom(info);
}

Files::Below::~Below() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

// The flag is set before the attempt, so a folder that cannot be opened is tried only once. The
// descriptor is then negative, and StatusOf and List go by the joined path, which also gives them
// the proper error.
void Files::Below::Open() {
    if (!opened_) {
        opened_ = true;
        descriptor_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
}

std::optional<Files::Status> Files::Below::StatusOf(std::string_view relative) {
    // The full path is put together only when a message or the fallback needs it, which spares the
    // usual lookup the work of building it.
    const auto joined = [&] { return Join(folder_, relative); };
    if (const std::optional<std::error_code> error = Fault()) [[unlikely]] {
        throw std::system_error(*error, "cannot look at " + joined());
    }
    Open();
    struct stat info {};
    // Looks from the kept descriptor, so the system need not walk the folder's own path again. An
    // empty path would fail with ENOENT there, and one starting with a slash would make fstatat()
    // ignore the descriptor, so both take the joined path. The copy into a string supplies the
    // ending zero that a view does not promise.
    const int looked = descriptor_ >= 0 && !relative.empty() && relative.front() != '/'
                           ? ::fstatat(descriptor_, std::string(relative).c_str(), &info, 0)
                           : ::stat(joined().c_str(), &info);
    if (looked != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        Fail(errno, "cannot look at", joined());
    }
    return StatusFrom(info);
}

std::optional<Files::EntryStatus> Files::EntryStatusOf(const std::string& path) {
    Step("cannot look at", path);
    struct stat info {};
    // lstat() describes the entry itself: for a link, the length and time are the link's own, and
    // a link whose target is gone is still found.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        Fail(errno, "cannot look at", path);
    }
    return EntryStatus{StatusFrom(info), S_ISLNK(info.st_mode)};
}

void Files::ReadPieces(const std::string& path, const std::function<void(std::string_view)>& take) {
    Step("cannot open", path);
    struct stat info {};
    Descriptor file = OpenPlainFile(path, info);
    // A small file needs no large buffer; a large one is read in pieces the disk hands over quickly.
    constexpr std::size_t kMost = 256 * 1024;
    // The size serves only to choose the buffer; the loop reads until the system reports the end,
    // so a file that grows meanwhile is still read on.
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // One byte more than the size: a file of 100 bytes gets a buffer of 101. Without it an empty
    // size would give a buffer of 0, and a read of 0 bytes returns 0, which looks like the end
    // even when the file has content after all.
    const std::size_t capacity = size < kMost ? static_cast<std::size_t>(size) + 1 : kMost;
    const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer.get(), capacity);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(errno, "cannot read", path);
        }
        if (got == 0) {
            return;
        }
        // The view points into the buffer that the next read overwrites, so `take` must copy what
        // it wants to keep. Pieces end wherever a read ends, possibly in the middle of a line or a
        // character.
        take(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    }
}

std::string Files::ReadAll(const std::string& path) {
    Step("cannot open", path);
    struct stat info {};
    Descriptor file = OpenPlainFile(path, info);
    std::string bytes;
    // Only a hint that saves regrowing the string; the loop below decides how much is really read.
    if (info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(file.Get(), chunk, sizeof(chunk));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(errno, "cannot read", path);
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::string Files::ReadTail(const std::string& path, std::size_t count) {
    Step("cannot open", path);
    struct stat info {};
    Descriptor file = OpenPlainFile(path, info);
    // The end is fixed by the size at opening. With a size of 1000 and a count of 300 the length
    // is 300 and reading starts at 700; if the first read brings 100 bytes, the next one starts at
    // 800.
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::size_t length = size < count ? static_cast<std::size_t>(size) : count;
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(file.Get(), bytes.data() + done, length - done, static_cast<off_t>(size - length + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Fail(errno, "cannot read", path);
        }
        // The file became shorter after its size was taken. The resize below then drops the zero
        // bytes that were never filled.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::uint64_t Files::AppendShared(const std::string& path, std::string_view bytes) {
    const std::optional<std::error_code> fault = Fault();
    // An error from Fault() can come with a number of bytes to write first. With 0 the method
    // fails before it touches the file; with 5 it really writes the first 5 bytes, takes them out
    // again and then throws, so the same clean-up runs as after a real failed write.
    const std::size_t written_first = fault ? WrittenFirst() : 0;
    if (fault && written_first == 0) {
        throw std::system_error(*fault, "cannot open " + path);
    }
    // Without blocking: a named pipe with no reader fails at once instead of holding the caller.
    Descriptor file = Open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, "cannot open", 0644);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        Fail(errno, "cannot look at", path);
    }
    if (!S_ISREG(info.st_mode)) {
        Fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "cannot write to what is no plain file:", path);
    }
    // The size before the append is what the file is cut back to if the write fails.
    const auto before = static_cast<off_t>(info.st_size);
    const int error = fault ? WriteAll(file.Get(), bytes.substr(0, written_first)) : WriteAll(file.Get(), bytes);
    if (error != 0 || fault) {
        // What part of the bytes went in is taken out again, so the next append starts a line of its own.
        (void)::ftruncate(file.Get(), before);
        if (fault) {
            throw std::system_error(*fault, "cannot write " + path);
        }
        Fail(error, "cannot write", path);
    }
    // The return value is the file's size after the append, asked anew, so it includes what others
    // have appended meanwhile.
    return SizeOf(file.Get(), path);
}

// The steps must keep this order: write, flush, close, each with its own message. The bytes go
// straight into `path`, which is emptied on opening, so a failure leaves a partly written file
// there; CreateNew removes its own.
void Files::WriteFlushed(const std::string& path, std::string_view bytes) {
    Step("cannot create", path);
    Descriptor file = Open(path, O_WRONLY | O_CREAT | O_TRUNC, "cannot create");
    if (const int error = WriteAll(file.Get(), bytes)) {
        Fail(error, "cannot write", path);
    }
    if (::fsync(file.Get()) != 0) {
        Fail(errno, "cannot flush", path);
    }
    // Some file systems report a failed write only on closing, and the destructor would drop that
    // error.
    if (const int error = file.Close()) {
        Fail(error, "cannot close", path);
    }
}

void Files::CreateNew(const std::string& path, std::string_view bytes) {
    Step("cannot create", path);
    // With O_EXCL the open fails if anything is at `path`, even a link. Past this line the file is
    // known to be of this call's making, which is what allows deleting it below.
    Descriptor file = Open(path, O_WRONLY | O_CREAT | O_EXCL, "cannot create");
    int error = WriteAll(file.Get(), bytes);
    if (error == 0 && ::fsync(file.Get()) != 0) {
        error = errno;
    }
    // Closes even after a failed write, but keeps the first error, since that one tells the cause.
    const int closing = file.Close();
    if (error == 0) {
        error = closing;
    }
    if (error != 0) {
        ::unlink(path.c_str());
        Fail(error, "cannot write", path);
    }
}

// Empties and writes in place like WriteFlushed, but without asking for a flush, so on return the
// bytes may still be in the system's cache.
void Files::Rewrite(const std::string& path, std::string_view bytes) {
    Step("cannot create", path);
    Descriptor file = Open(path, O_WRONLY | O_CREAT | O_TRUNC, "cannot create", 0644);
    if (const int error = WriteAll(file.Get(), bytes)) {
        Fail(error, "cannot write", path);
    }
}

void Files::MoveOver(const std::string& from, const std::string& to) {
    if (const std::optional<std::error_code> error = Fault()) {
        throw std::system_error(*error, "cannot move " + from + " over " + to);
    }
    // rename() swaps the name in one step, so others see either the old file or the new one at
    // `to`. It fails with EXDEV when the two paths are on different file systems.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Fail(errno, "cannot move " + from + " over", to);
    }
}

void Files::MoveNew(const std::string& from, const std::string& to) {
    if (const std::optional<std::error_code> error = Fault()) {
        throw std::system_error(*error, "cannot rename " + from + " to " + to);
    }
    // rename() replaces what is at `to`; this one must refuse.
    struct stat info {};
    // lstat() rather than stat(), so a link at `to` whose target is gone also counts as something
    // being there.
    if (::lstat(to.c_str(), &info) == 0) {
        Fail(EEXIST, "cannot rename " + from + " to", to);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Fail(errno, "cannot rename " + from + " to", to);
    }
}

void Files::Delete(const std::string& path) {
    Step("cannot delete", path);
    // unlink() takes away the name itself: for a link, the link goes and its target stays.
    if (::unlink(path.c_str()) != 0) {
        Fail(errno, "cannot delete", path);
    }
}

// For clean-up where a failure must not hide an earlier error: it reports by its result and throws
// nothing.
bool Files::TryDelete(const std::string& path) noexcept {
    if (Fault()) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

void Files::DeleteFolder(const std::string& path) {
    Step("cannot delete the folder", path);
    struct stat info {};
    // rmdir() refuses a link; unlink() deletes the link itself.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) {
            Fail(errno, "cannot delete the folder", path);
        }
        return;
    }
    // rmdir() takes only an empty folder, so contents are never deleted along with it; the caller
    // has to clear them first.
    if (::rmdir(path.c_str()) != 0) {
        Fail(errno, "cannot delete the folder", path);
    }
}

void Files::CreateFolders(const std::string& folder) {
    // An empty name asks for no folder, as with a file that has no folder part; mkdir() would fail
    // on it.
    if (folder.empty()) {
        return;
    }
    Step("cannot create the folder", folder);
    MakeFolders(folder);
}

namespace {

// A folder's entries read straight from its descriptor: glibc declares getdents64 from 2.30 on;
// elsewhere fdopendir reads them, with no further call to the system than opening the folder.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 30))
#define QW_LIST_BY_GETDENTS 1
#endif

// Calls `take(name, type)` for each entry of the open folder `fd`, "." and ".." too; false with
// errno set when the folder cannot be read.
template <class Take>
bool ReadEntries(int fd, const Take& take) {
#ifdef QW_LIST_BY_GETDENTS
    // Reused by every listing of the thread: most folders fit in one read.
    thread_local std::vector<char> buffer(32768);
    for (;;) {
        // One read brings as many whole records as fit into the buffer, and 0 means the end of the
        // folder.
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        for (ssize_t at = 0; at < got;) {
            // Records differ in length, so the next one is found by adding this one's d_reclen.
            // The name lies in the shared buffer: `take` must copy it, and must not list another
            // folder on this thread, which would overwrite the records still to come.
            const auto* found = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
            take(found->d_name, found->d_type);
            at += found->d_reclen;
        }
    }
#else
    // fdopendir() takes over the descriptor it gets and closedir() closes it, so it gets a
    // duplicate and `fd` stays with the caller.
    const int own = ::dup(fd);
    if (own < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        const int error = errno;
        ::close(own);
        // The close may change errno, which the caller reads for its message.
        errno = error;
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, ::closedir);
    for (;;) {
        // readdir() returns null both at the end and on failure, and only errno tells them apart.
        // It is cleared before each call because `take` may have left a value in it.
        errno = 0;
        const dirent* found = ::readdir(dir);
        if (found == nullptr) {
            return errno == 0;
        }
        take(found->d_name, found->d_type);
    }
#endif
}

// The entries of the folder `path` opened from `at` (AT_FDCWD, or a folder's descriptor for a relative
// path); `shown` names the folder in failures.
std::vector<Files::Entry> ListAt(int at, const char* path, const std::string& shown) {
    using Entry = Files::Entry;
    using Kind = Files::Kind;
    Descriptor dir(::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) {
        Fail(errno, "cannot list", shown);
    }
    std::vector<Entry> entries;
    const bool read = ReadEntries(dir.Get(), [&](const char* name, unsigned char type) {
        // Leaves out exactly "." and ".."; names such as ".git" or "..x" stay and count as hidden.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            return;
        }
        Entry entry;
        entry.name = name;
        entry.hidden = name[0] == '.';
        // The type the listing gives, so only a link (or a file system that gives none) costs a look,
        // made beside the folder's descriptor.
        struct stat info {};
        if (type == DT_UNKNOWN) {
            // Stands in for the type the file system did not give, without following links, so
            // that a link is still recognised as one by the next step.
            type = ::fstatat(dir.Get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
                   : S_ISLNK(info.st_mode)                                     ? DT_LNK
                   : S_ISDIR(info.st_mode)                                     ? DT_DIR
                   : S_ISREG(info.st_mode)                                     ? DT_REG
                                                                               : DT_UNKNOWN;
        }
        // Comes after the step above so that links found there are handled too. The type becomes
        // the target's while `link` stays set: a link to a folder is a Folder with `link`, and one
        // whose target is gone is listed as Other.
        if (type == DT_LNK) {
            entry.link = true;
            type = ::fstatat(dir.Get(), name, &info, 0) != 0 ? DT_UNKNOWN
                   : S_ISDIR(info.st_mode)                    ? DT_DIR
                   : S_ISREG(info.st_mode)                    ? DT_REG
                                                              : DT_UNKNOWN;
        }
        entry.kind = type == DT_DIR ? Kind::Folder : type == DT_REG ? Kind::File : Kind::Other;
        entries.push_back(std::move(entry));
    });
    if (!read) {
        Fail(errno, "cannot list", shown);
    }
    return entries;
}

}  // namespace

std::vector<Files::Entry> Files::List(const std::string& folder) {
    Step("cannot list", folder);
    return ListAt(AT_FDCWD, folder.c_str(), folder);
}

std::vector<Files::Entry> Files::Below::List(std::string_view relative) {
    const auto joined = [&] { return Join(folder_, relative); };
    if (const std::optional<std::error_code> error = Fault()) [[unlikely]] {
        throw std::system_error(*error, "cannot list " + joined());
    }
    Open();
    // The same choice as in StatusOf: only a path that is truly relative can start from the kept
    // descriptor.
    if (descriptor_ >= 0 && !relative.empty() && relative.front() != '/') {
        return ListAt(descriptor_, std::string(relative).c_str(), joined());
    }
    const std::string full = joined();
    return ListAt(AT_FDCWD, full.c_str(), full);
}

std::string Files::FullPath(std::string_view path) {
    std::error_code error;
    // An empty path stands for the current folder. If the system fails to tell, `full` is empty
    // and so is the result.
    const fs::path full =
        path.empty() ? fs::current_path(error) : fs::absolute(fs::path(std::string(path)), error);
    // Works on the text alone: "/a/b/../" becomes "/a/", then "/a" once the slash is dropped.
    // Links are not followed, which is the work of Followed. A lone "/" is kept.
    std::string text = full.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// Follows the links in the part of the path that exists and puts the missing rest back on. If
// "/a/link" leads to "/b" and "new" is missing, "/a/link/new/x" collects "x" and "new", resolves
// to "/b", and gives "/b/new/x".
std::optional<std::string> Files::Followed(const std::string& full) {
    if (Fault()) {
        return std::nullopt;
    }
    fs::path current(full);
    std::vector<fs::path> rest;
    while (true) {
        std::error_code error;
        // symlink_status sees a dangling link as existing, so canonical() below refuses it.
        if (fs::exists(fs::symlink_status(current, error))) {
            fs::path led = fs::canonical(current, error);
            if (error) {
                return std::nullopt;
            }
            // The names were collected from the end of the path upwards, so they go back on in
            // reverse.
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
                led /= *it;
            }
            return led.string();
        }
        // Nothing is left to shorten, so no part of the path was found and it is returned as it
        // came.
        if (!current.has_relative_path()) {
            return full;
        }
        rest.push_back(current.filename());
        current = current.parent_path();
    }
}

std::string Files::CreateUniqueFolder(const std::string& parent, std::string_view prefix) {
    // mkdtemp() replaces the six X in this very string, so after the call it holds the path of the
    // new folder.
    std::string pattern = Join(parent, std::string(prefix) + "XXXXXX");
    Step("cannot create the folder", pattern);
    // mkdtemp makes the folder with mode 0700 and fails rather than take one that is there.
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail(errno, "cannot create the folder", pattern);
    }
    return pattern;
}

std::optional<std::string> Files::TemporaryFolder() {
    const char* named = std::getenv("TMPDIR");
    // A variable that is unset or empty falls back to "/tmp". The folder must exist, or the answer
    // is none.
    std::string folder = named != nullptr && *named != '\0' ? named : "/tmp";
    const std::optional<Status> status = StatusOf(folder);
    if (!status || status->kind != Kind::Folder) {
        return std::nullopt;
    }
    return FullPath(folder);
}

}  // namespace qw
