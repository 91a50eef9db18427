/*
 * Carries out the operations of Files through Win32 calls. Paths go through Wide into the wide
 * calls, and names that come back go through Narrow. Open and OpenPlainFile return a Handle that
 * closes itself, the reading and writing methods work on that, and failures become a
 * std::system_error made by Fail from the GetLastError code. That code has to be fetched before
 * another call replaces it, which fixes the order of several steps. Below holds no folder open
 * here: its methods join the paths and pass on to those of Files.
 */
#include <windows.h>

#include <array>
#include <memory>
#include <system_error>

#include "runtime/Files.h"
#include "runtime/SecureRandom.h"
#include "runtime/windows/Wide.h"

namespace qw {

namespace {

// Uses the system category because these are Win32 codes, whose numbers differ from those of
// errno.
[[noreturn]] void Fail(DWORD error, const std::string& what, const std::string& path) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what + " " + path);
}

// Lets others read, write, rename and delete the file while it is open here; leaving one out would
// make their attempts fail with a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kHiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Closes the handle on every way out.
class Handle {
public:
    // INVALID_HANDLE_VALUE, not null, means nothing is held, because that is what CreateFileW
    // returns on failure.
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    // The source gives up its handle, so only one of the two objects closes it.
    Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }
    // The handle counts as gone even when closing fails, so the destructor leaves it alone. After
    // false the reason is in GetLastError, to be read at once.
    bool Close() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

// A `share` of 0 keeps everyone else from opening the file until the handle is closed.
Handle Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, const char* what) {
    Handle file(
        CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        Fail(GetLastError(), what, path);
    }
    return file;
}

// Writes all of `bytes`; ERROR_SUCCESS, or the error that stopped it.
DWORD WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in 32 bits, so a long input goes out in pieces of at most 1 GiB: 2.5
        // GiB takes two full pieces and one of half a GiB.
        const DWORD piece = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD put = 0;
        if (!WriteFile(file, bytes.data(), piece, &put, nullptr)) {
            return GetLastError();
        }
        // Moves on by what was really written, which can be less than the piece offered.
        bytes.remove_prefix(put);
    }
    return ERROR_SUCCESS;
}

std::uint64_t SizeOf(HANDLE file, const std::string& path) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        Fail(GetLastError(), "cannot look at", path);
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Opens a file on a disk for reading, shared with everyone: a device or a pipe might never end.
Handle OpenPlainFile(const std::string& path) {
    Handle file = Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, "cannot open");
    // Folders do not get this far: CreateFileW refuses them unless FILE_FLAG_BACKUP_SEMANTICS is
    // given.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        Fail(ERROR_INVALID_FUNCTION, "cannot read what is no plain file:", path);
    }
    return file;
}

// Makes the parents first, by recursion, and ends at the first folder that exists. For "C:\a\b"
// with neither there, it goes up to "C:\a", stops because the next cut is the drive, then creates
// "C:\a" and "C:\a\b".
void MakeFolders(const std::string& folder) {
    const std::wstring wide = Wide(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return;
        }
        Fail(ERROR_DIRECTORY, "cannot create the folder", folder);
    }
    // Both separators count, and repeated ones are skipped so that the parent does not end in one.
    std::size_t cut = folder.find_last_of("\\/");
    while (cut != std::string::npos && cut > 0 && (folder[cut - 1] == '/' || folder[cut - 1] == '\\')) {
        --cut;
    }
    // Stop at a drive ("C:") or the start of a network path.
    if (cut != std::string::npos && cut > 0 && !(cut == 2 && folder[1] == ':')) {
        MakeFolders(folder.substr(0, cut));
    }
    // A folder that has appeared since the look above is accepted, be it from another process or
    // from the recursion when the path ends in a separator.
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        Fail(GetLastError(), "cannot create the folder", folder);
    }
}

bool IsDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The final path of an existing entry with every link on the way followed, or none.
std::optional<std::wstring> FinalPathOf(const std::wstring& path) {
    // No access rights are needed to ask for the path, so 0 also works on files that may not be
    // read. FILE_FLAG_BACKUP_SEMANTICS is what allows opening a folder.
    Handle handle(
        CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.Get() == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(handle.Get(), final.data(), static_cast<DWORD>(final.size()), 0);
    // When the buffer is too small the call returns the size it needs, so a second try with that
    // much room follows. On success it returns the length without the ending zero, which is always
    // less than the buffer's size.
    if (size >= final.size()) {
        final.resize(size + 1);
        size = GetFinalPathNameByHandleW(handle.Get(), final.data(), static_cast<DWORD>(final.size()), 0);
    }
    // Still too small on the second try means that the path changed in between; that gives none,
    // like a failure.
    if (size == 0 || size >= final.size()) {
        return std::nullopt;
    }
    final.resize(size);
    // Takes off the prefix the system puts before final paths: "\\?\UNC\server\share" becomes
    // "\\server\share", and "\\?\C:\a" becomes "C:\a". The network form must be tested first,
    // since the shorter prefix matches it too.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        final = L"\\\\" + final.substr(8);
    } else if (final.rfind(L"\\\\?\\", 0) == 0) {
        final = final.substr(4);
    }
    return final;
}

// Whether the parent's listing shows an entry at `path` (a link whose target is gone still shows).
bool Listed(const std::wstring& path) {
    // The search would take these characters as wildcards and could find some other entry.
    if (path.find_first_of(L"*?") != std::wstring::npos) {
        return false;
    }
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Only the fact of a match counts. A search handle is closed by FindClose, not CloseHandle.
    FindClose(find);
    return true;
}

}  // namespace

char Files::Separator() {
    return '\\';
}

bool Files::IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// False also covers errors other than the three below, so it does not prove that the path exists.
// The attributes are the entry's own, so a link whose target is gone is not missing here.
bool Files::IsMissing(const std::string& path) {
    Step("cannot look at", path);
    if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = GetLastError();
    // ERROR_PATH_NOT_FOUND means that a folder on the way is missing, and a name Windows does not
    // allow cannot belong to any entry.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

bool Files::IsFolder(const std::string& path) {
    if (Fault()) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // The test for failure has to stand first: INVALID_FILE_ATTRIBUTES has all bits set, so the
    // folder bit alone would look set.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

Files::Status StatusFrom(DWORD attributes, std::uint64_t length, FILETIME written) {
    // FILETIME counts 100 ns steps from 1601-01-01 UTC.
    constexpr std::int64_t kStepsTo1970 = 116444736000000000LL;
    // The halves are joined as unsigned numbers, so the shift cannot run into a sign bit.
    const auto steps = static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) |
                                                 written.dwLowDateTime);
    Files::Status status;
    status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Files::Kind::Folder : Files::Kind::File;
    // Folders get length 0, so the length means something for files only.
    status.length = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : length;
    // Turns 100 ns steps into nanoseconds since 1970. A time 10000000 steps after the start of
    // 1970 gives 1000000000, one second; earlier times come out negative.
    status.written = (steps - kStepsTo1970) * 100;
    return status;
}

}  // namespace

std::optional<Files::Status> Files::StatusOf(const std::string& path) {
    Step("cannot look at", path);
    const std::wstring wide = Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        // The same three errors as in IsMissing mean that nothing is there and give none; others
        // throw.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
            return std::nullopt;
        }
        Fail(error, "cannot look at", path);
    }
    DWORD attributes = data.dwFileAttributes;
    std::uint64_t length = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FILETIME written = data.ftLastWriteTime;
    // Only links and other reparse points cost the opening of a handle; for the rest the first
    // call has told everything.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // The attributes above are the link's own; what it leads to tells through a handle.
        Handle target(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
        if (target.Get() == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // A link whose target is gone counts as missing, as if nothing were at `path`.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return std::nullopt;
            }
            Fail(error, "cannot look at", path);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(target.Get(), &info)) {
            Fail(GetLastError(), "cannot look at", path);
        }
        // All three values are replaced together, so the status describes the target alone and not
        // a mixture with the link.
        attributes = info.dwFileAttributes;
        length = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        written = info.ftLastWriteTime;
    }
    return StatusFrom(attributes, length, written);
}

std::optional<Files::EntryStatus> Files::EntryStatusOf(const std::string& path) {
    Step("cannot look at", path);
    const std::wstring wide = Wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
            return std::nullopt;
        }
        Fail(error, "cannot look at", path);
    }
    // Without a handle the attributes are the entry's own, a link's too.
    const std::uint64_t length = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Takes the kind from the entry's own attributes, so a link to a folder, which carries the
    // directory attribute itself, is a Folder with the link mark set.
    return EntryStatus{StatusFrom(data.dwFileAttributes, length, data.ftLastWriteTime),
                       (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
}

void Files::ReadPieces(const std::string& path, const std::function<void(std::string_view)>& take) {
    Step("cannot open", path);
    Handle file = OpenPlainFile(path);
    // A small file needs no large buffer; a large one is read in pieces the disk hands over quickly.
    constexpr std::size_t kMost = 256 * 1024;
    const std::uint64_t size = SizeOf(file.Get(), path);
    // One byte more than the size, so an empty file still gets a buffer to read into. A size of
    // 100 gives 101, and from 256 KiB on the buffer stays at 256 KiB.
    const std::size_t capacity = size < kMost ? static_cast<std::size_t>(size) + 1 : kMost;
    const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer.get(), static_cast<DWORD>(capacity), &got, nullptr)) {
            Fail(GetLastError(), "cannot read", path);
        }
        // A read that succeeds with 0 bytes is the end of the file; the size taken earlier does
        // not decide it.
        if (got == 0) {
            return;
        }
        // The view is good only during the call, as the next read reuses the buffer. Its end falls
        // wherever the read ended, not at a line or a character.
        take(std::string_view(buffer.get(), got));
    }
}

std::string Files::ReadAll(const std::string& path) {
    Step("cannot open", path);
    Handle file = OpenPlainFile(path);
    std::string bytes;
    LARGE_INTEGER size{};
    // A failure here is passed over because the size only saves regrowing the string.
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), chunk, sizeof(chunk), &got, nullptr)) {
            Fail(GetLastError(), "cannot read", path);
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, got);
    }
    return bytes;
}

std::string Files::ReadTail(const std::string& path, std::size_t count) {
    Step("cannot open", path);
    Handle file = OpenPlainFile(path);
    const std::uint64_t size = SizeOf(file.Get(), path);
    const std::size_t length = size < count ? static_cast<std::size_t>(size) : count;
    LARGE_INTEGER offset{};
    // With a size of 1000 and a count of 300 reading starts at 700. Each read then moves the file
    // pointer on by itself, so the loop needs no offset of its own.
    offset.QuadPart = static_cast<LONGLONG>(size - length);
    if (!SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN)) {
        Fail(GetLastError(), "cannot read", path);
    }
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(length - done), &got, nullptr)) {
            Fail(GetLastError(), "cannot read", path);
        }
        // The file was cut shorter after its size was taken; the resize below drops the bytes that
        // were not filled.
        if (got == 0) {
            break;
        }
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

std::uint64_t Files::AppendShared(const std::string& path, std::string_view bytes) {
    const std::optional<std::error_code> fault = Fault();
    // If Fault() gives an error, WrittenFirst() says how many bytes still go in before it is
    // thrown. With 0 nothing is opened; with more, those bytes are written and cut off again just
    // as after a real failure.
    const std::size_t written_first = fault ? WrittenFirst() : 0;
    if (fault && written_first == 0) {
        throw std::system_error(*fault, "cannot open " + path);
    }
    // With FILE_APPEND_DATA and no right to write elsewhere, each write lands at the end of the
    // file as it is then, so several writers do not overwrite one another. OPEN_ALWAYS creates a
    // missing file.
    Handle file = Open(path, FILE_APPEND_DATA, kShareAll, OPEN_ALWAYS, "cannot open");
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        Fail(ERROR_INVALID_FUNCTION, "cannot write to what is no plain file:", path);
    }
    // Remembered before the write, as this is the length the file goes back to on failure.
    const std::uint64_t before = SizeOf(file.Get(), path);
    const DWORD error = fault ? WriteAll(file.Get(), bytes.substr(0, written_first)) : WriteAll(file.Get(), bytes);
    if (error != ERROR_SUCCESS || fault) {
        // What part of the bytes went in is taken out again, so the next append starts a line of its own.
        // A handle opened for appending only cannot set the end: cut through one of its own.
        file.Close();
        HANDLE cut = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        // If the cut itself fails, that is passed over: `error` was fetched before these calls, so
        // the caller still learns why the write failed.
        if (cut != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER at{};
            at.QuadPart = static_cast<LONGLONG>(before);
            if (SetFilePointerEx(cut, at, nullptr, FILE_BEGIN)) {
                SetEndOfFile(cut);
            }
            CloseHandle(cut);
        }
        if (fault) {
            throw std::system_error(*fault, "cannot write " + path);
        }
        Fail(error, "cannot write", path);
    }
    // Asked after the write, so it is the size with these bytes in it and with what others have
    // appended since.
    return SizeOf(file.Get(), path);
}

// Writes, flushes to the disk, then closes, and each step can fail with a message of its own.
// CREATE_ALWAYS empties an existing file first, and after a failure what was written so far stays
// at `path`.
void Files::WriteFlushed(const std::string& path, std::string_view bytes) {
    Step("cannot create", path);
    Handle file = Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS, "cannot create");
    if (const DWORD error = WriteAll(file.Get(), bytes)) {
        Fail(error, "cannot write", path);
    }
    if (!FlushFileBuffers(file.Get())) {
        Fail(GetLastError(), "cannot flush", path);
    }
    if (!file.Close()) {
        Fail(GetLastError(), "cannot close", path);
    }
}

void Files::CreateNew(const std::string& path, std::string_view bytes) {
    Step("cannot create", path);
    // CREATE_NEW fails if the file exists, and Open then throws, so the deletion below can only
    // meet the file made here.
    Handle file = Open(path, GENERIC_WRITE, 0, CREATE_NEW, "cannot create");
    DWORD error = WriteAll(file.Get(), bytes);
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file.Get())) {
        error = GetLastError();
    }
    // Close stands first in the condition so that it runs even after an earlier error; the earlier
    // error is kept because it tells the cause.
    if (!file.Close() && error == ERROR_SUCCESS) {
        error = GetLastError();
    }
    // Deleting has to wait until the handle is closed: the file was opened without sharing, so
    // DeleteFileW would be refused while it is open.
    if (error != ERROR_SUCCESS) {
        DeleteFileW(Wide(path).c_str());
        Fail(error, "cannot write", path);
    }
}

void Files::Rewrite(const std::string& path, std::string_view bytes) {
    Step("cannot create", path);
    // Others may read, rename or delete the file during the write, but not write to it. Unlike
    // WriteFlushed this does not ask for a flush to the disk.
    Handle file =
        Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS, "cannot create");
    if (const DWORD error = WriteAll(file.Get(), bytes)) {
        Fail(error, "cannot write", path);
    }
}

void Files::MoveOver(const std::string& from, const std::string& to) {
    if (const std::optional<std::error_code> error = Fault()) {
        throw std::system_error(*error, "cannot move " + from + " over " + to);
    }
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on the disk. Copying is
    // not allowed by these flags, so a move of a file to another drive fails instead of being done
    // in steps.
    if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(GetLastError(), "cannot move " + from + " over", to);
    }
}

void Files::MoveNew(const std::string& from, const std::string& to) {
    if (const std::optional<std::error_code> error = Fault()) {
        throw std::system_error(*error, "cannot rename " + from + " to " + to);
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists. A running program may be renamed.
    if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        Fail(GetLastError(), "cannot rename " + from + " to", to);
    }
}

void Files::Delete(const std::string& path) {
    Step("cannot delete", path);
    // DeleteFileW takes files only; folders go through DeleteFolder.
    if (!DeleteFileW(Wide(path).c_str())) {
        Fail(GetLastError(), "cannot delete", path);
    }
}

bool Files::TryDelete(const std::string& path) noexcept {
    if (Fault()) {
        return false;
    }
    // Building the wide path can run out of memory and throw, and an exception leaving a noexcept
    // function would end the program.
    try {
        return DeleteFileW(Wide(path).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

// Only an empty folder can be deleted this way, so the caller has to clear the contents first.
void Files::DeleteFolder(const std::string& path) {
    Step("cannot delete the folder", path);
    // RemoveDirectoryW deletes a junction or a link to a folder itself.
    if (!RemoveDirectoryW(Wide(path).c_str())) {
        Fail(GetLastError(), "cannot delete the folder", path);
    }
}

void Files::CreateFolders(const std::string& folder) {
    // An empty name asks for no folder and is no error; the system would refuse to create it.
    if (folder.empty()) {
        return;
    }
    Step("cannot create the folder", folder);
    MakeFolders(folder);
}

Files::Below::~Below() = default;

// Takes its checks and its handling of links and missing entries from Files::StatusOf, so both
// give the same answer for the same joined path.
std::optional<Files::Status> Files::Below::StatusOf(std::string_view relative) {
    return Files::StatusOf(Join(folder_, relative));
}

std::vector<Files::Entry> Files::Below::List(std::string_view relative) {
    return Files::List(Join(folder_, relative));
}

std::vector<Files::Entry> Files::List(const std::string& folder) {
    Step("cannot list", folder);
    std::wstring pattern = Wide(folder);
    // The search wants a pattern, not a folder: "C:\a" becomes "C:\a\*", while "C:\" already ends
    // in a separator and becomes "C:\*".
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW data;
    // The basic information without short names, fetched in large batches; a system too old for
    // those batches refuses the flag and lists without it.
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
        find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    }
    if (find == INVALID_HANDLE_VALUE) {
        Fail(GetLastError(), "cannot list", folder);
    }
    std::vector<Entry> entries;
    DWORD error = ERROR_SUCCESS;
    // A search handle needs FindClose, so Handle cannot own it. The block makes sure that it is
    // closed when Narrow or the growing vector throws.
    try {
        do {
            if (IsDots(data.cFileName)) {
                // In this kind of loop `continue` goes to the condition, so FindNextFileW still
                // moves on to the next entry.
                continue;
            }
            Entry entry;
            entry.name = Narrow(data.cFileName);
            // Comes from the listing alone, without a look at a link's target, so listing a folder
            // opens none of its entries.
            entry.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
            entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            entry.hidden = (data.dwFileAttributes & kHiddenOrSystem) != 0;
            entries.push_back(std::move(entry));
        } while (FindNextFileW(find, &data));
        // FindNextFileW returns false both at the end and on failure. The code is fetched here
        // because FindClose could replace it; ERROR_NO_MORE_FILES is the normal end.
        error = GetLastError();
    } catch (...) {
        FindClose(find);
        throw;
    }
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        Fail(error, "cannot list", folder);
    }
    return entries;
}

std::string Files::FullPath(std::string_view path) {
    const std::wstring wide = Wide(path.empty() ? std::string_view(".") : path);
    // Asked without a buffer, the call returns the size with the ending zero; the second call
    // returns the length without it, so the resize cuts the zero off. For "C:\" that is 4, then 3.
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        // A path the system cannot work out is returned as it was given, not reported as an error.
        return std::string(path);
    }
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    full.resize(size);
    // Keep the separator of a drive's root ("C:\"), drop any other trailing one.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();
    }
    return Narrow(full);
}

// Climbs from the full path to the nearest entry that exists, follows the links there and puts the
// missing names back on. With only "D:\a" present and leading to "E:\b", "D:\a\x\y" collects "y"
// and "x" and gives "E:\b\x\y".
std::optional<std::string> Files::Followed(const std::string& full) {
    if (Fault()) {
        return std::nullopt;
    }
    std::wstring current = Wide(full);
    std::vector<std::wstring> rest;
    while (true) {
        const DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            std::optional<std::wstring> led = FinalPathOf(current);
            if (!led) {
                // A link that cannot be followed is refused; a plain entry on a file system that gives
                // no final paths is where it is written.
                if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                    return std::nullopt;
                }
                led = current;
            }
            // The names were collected from the last one upwards, hence the reverse order. A
            // separator is added only where one is lacking, since a drive's root such as "C:\"
            // brings its own.
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
                if (led->empty() || led->back() != L'\\') {
                    *led += L'\\';
                }
                *led += *it;
            }
            return Narrow(*led);
        }
        // The attributes could not be read although the folder shows the entry. Where it leads is
        // unknown, so the answer is none rather than a path that treats it as missing.
        if (Listed(current)) {
            return std::nullopt;
        }
        const std::size_t cut = current.find_last_of(L"\\/");
        // Stop at the root ("C:\", "\\server\share") or a bare name.
        if (cut == std::wstring::npos || cut + 1 >= current.size() || cut <= 2) {
            // Nothing above could be found either, so the path goes back unchanged. In "C:\x" the
            // cut is at 2, which is the separator of the drive's root.
            return full;
        }
        rest.push_back(current.substr(cut + 1));
        current.resize(cut);
    }
}

// Tries names until one is new. Each round draws fresh random bytes, so a name already taken does
// not come up again except by chance.
std::string Files::CreateUniqueFolder(const std::string& parent, std::string_view prefix) {
    for (int attempt = 0;; ++attempt) {
        std::array<std::uint8_t, 8> random{};
        SecureRandom::Fill(random);
        std::string name(prefix);
        static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        for (std::uint8_t byte : random) {
            // Each byte becomes one of 36 characters, so the prefix gets 8 more: byte 46 leaves
            // 10, which is "a". There are no capitals because Windows names usually ignore case.
            name += kDigits[byte % 36];
        }
        const std::string path = Join(parent, name);
        Step("cannot create the folder", path);
        // CreateDirectoryW fails rather than take a folder that is there; a new folder under the
        // user's temporary folder inherits its rights, which are the user's own.
        if (CreateDirectoryW(Wide(path).c_str(), nullptr)) {
            return path;
        }
        const DWORD error = GetLastError();
        // Only a name already taken is worth another try; other errors would come back each time.
        // Attempts count from 0, so the 17th failure is final.
        if (error != ERROR_ALREADY_EXISTS || attempt >= 16) {
            Fail(error, "cannot create the folder", path);
        }
    }
}

std::optional<std::string> Files::TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
    // On success the length leaves out the ending zero and is at most MAX_PATH + 1; a larger
    // number is the size that would have been needed, and the buffer then holds no usable path.
    if (length == 0 || length > MAX_PATH + 1) {
        return std::nullopt;
    }
    std::string folder = Narrow(std::wstring_view(buffer, length));
    const std::optional<Status> status = StatusOf(folder);
    if (!status || status->kind != Kind::Folder) {
        return std::nullopt;
    }
    // The system's answer ends in a separator, which FullPath drops unless it belongs to a drive's
    // root.
    return FullPath(folder);
}

}  // namespace qw
