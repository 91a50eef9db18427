/*
 * Does whole-file work with the wide Win32 calls, converting each UTF-8 path on the way in and
 * turning GetLastError codes into std::system_error. Files being read or written are held by a
 * small owning class, so a throw midway still closes them. Writing closes its file explicitly
 * instead, because a destructor could not report a failed close.
 */
#include <windows.h>

#include <system_error>

#include "runtime/DiskFile.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

std::wstring Wide(const std::string& path) {
    std::u16string units = TextHelpers::Utf8ToUtf16(path);
    // wchar_t has 16 bits on Windows, so each UTF-16 unit carries over unchanged, surrogate pairs
    // included.
    return std::wstring(units.begin(), units.end());
}

[[noreturn]] void Fail(DWORD error, const std::string& what, const std::string& path) {
    // system_category fits Win32 codes, so the exception's message can give the system's own text
    // for them.
    throw std::system_error(static_cast<int>(error), std::system_category(), what + " " + path);
}

// Owns one file handle. It cannot be copied, as two owners would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }
    bool Close() {
        HANDLE handle = handle_;
        // Cleared before closing, so the destructor does not close the handle again, even when
        // this close fails.
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != 0;
    }

private:
    HANDLE handle_;
};

}  // namespace

bool DiskFile::IsMissing(const std::string& path) {
    if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    DWORD error = GetLastError();
    // An invalid name counts as missing, since no file can have it.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

std::string DiskFile::ReadAll(const std::string& path) {
    // Opening a folder would need FILE_FLAG_BACKUP_SEMANTICS; without it a folder fails here.
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        Fail(GetLastError(), "cannot open", path);
    }
    // Only files on a disk are read: a device or a pipe might never end.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        Fail(ERROR_INVALID_FUNCTION, "cannot read what is no plain file:", path);
    }
    std::string bytes;
    LARGE_INTEGER size{};
    // The size only saves reallocations, so a failure to get it is ignored and the loop still
    // reads to the end.
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), chunk, sizeof(chunk), &got, nullptr)) {
            Fail(GetLastError(), "cannot read", path);
        }
        // A successful read of no bytes marks the end of the file.
        if (got == 0) {
            break;
        }
        bytes.append(chunk, got);
    }
    return bytes;
}

void DiskFile::WriteFlushed(const std::string& path, std::string_view bytes) {
    // Share mode 0 keeps others from opening the file until it is closed, and CREATE_ALWAYS drops
    // the old content at once.
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        Fail(GetLastError(), "cannot create", path);
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes pieces of 1, 1 and 0.5 GiB.
        DWORD piece = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!WriteFile(file.Get(), data, piece, &put, nullptr)) {
            Fail(GetLastError(), "cannot write", path);
        }
        data += put;
        left -= put;
    }
    if (!FlushFileBuffers(file.Get())) {
        Fail(GetLastError(), "cannot flush", path);
    }
    if (!file.Close()) {
        Fail(GetLastError(), "cannot close", path);
    }
}

void DiskFile::MoveOver(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
    if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(GetLastError(), "cannot move " + from + " over", to);
    }
}

void DiskFile::TryDelete(const std::string& path) noexcept {
    // Converting the path allocates and may throw, which would end the program in a noexcept
    // function.
    try {
        DeleteFileW(Wide(path).c_str());
    } catch (...) {
    }
}

void DiskFile::CreateFolders(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    std::wstring wide = Wide(folder);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return;
        }
        Fail(ERROR_DIRECTORY, "cannot create the folder", folder);
    }
    // The parent ends before the last run of separators of either kind: "C:\a\b" is cut at 4,
    // giving "C:\a". That one is cut at 2, right after the drive's colon, so the recursion stops
    // there.
    std::size_t cut = folder.find_last_of("\\/");
    while (cut != std::string::npos && cut > 0 && (folder[cut - 1] == '/' || folder[cut - 1] == '\\')) {
        --cut;
    }
    // Stop at a drive ("C:") or the start of a network path.
    if (cut != std::string::npos && cut > 0 && !(cut == 2 && folder[1] == ':')) {
        CreateFolders(folder.substr(0, cut));
    }
    // The folder may have appeared since the look above, made by another process or as the parent
    // of a path with a trailing separator.
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        Fail(GetLastError(), "cannot create the folder", folder);
    }
}

}  // namespace qw
