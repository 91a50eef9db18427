#include <windows.h>

#include <system_error>

#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

std::wstring Wide(const std::string& text) {
    const std::u16string units = TextHelpers::Utf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

// Closes the handle on every way out.
struct File {
    HANDLE handle;
    File(const std::string& path, DWORD access, DWORD share, DWORD disposition)
        : handle(CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                             nullptr)) {
        if (handle == INVALID_HANDLE_VALUE) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "open " + path);
        }
    }
    ~File() { CloseHandle(handle); }

    void WriteAll(std::string_view text) const {
        while (!text.empty()) {
            DWORD written = 0;
            const DWORD chunk = text.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(text.size());
            if (!WriteFile(handle, text.data(), chunk, &written, nullptr)) {
                throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "write");
            }
            text.remove_prefix(written);
        }
    }

    std::uint64_t Size() const {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle, &size)) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "size");
        }
        return static_cast<std::uint64_t>(size.QuadPart);
    }
};

Log::LocalTime Of(const SYSTEMTIME& time) {
    return Log::LocalTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::uint64_t Log::AppendToFile(const std::string& path, std::string_view text) {
    File file(path, FILE_APPEND_DATA, kShareAll, OPEN_ALWAYS);
    file.WriteAll(text);
    return file.Size();
}

std::string Log::ReadTail(const std::string& path, std::size_t kept) {
    File file(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
    const std::uint64_t size = file.Size();
    const std::size_t length = size < kept ? static_cast<std::size_t>(size) : kept;
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(size - length);
    if (!SetFilePointerEx(file.handle, offset, nullptr, FILE_BEGIN)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "seek");
    }
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        DWORD read = 0;
        if (!ReadFile(file.handle, bytes.data() + done, static_cast<DWORD>(length - done), &read, nullptr) ||
            read == 0) {
            break;
        }
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

void Log::Recreate(const std::string& path, std::string_view text) {
    File file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS);
    file.WriteAll(text);
}

Log::LocalTime Log::LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Of(now);
}

std::optional<Log::LocalTime> Log::ProcessStart() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return std::nullopt;
    }
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&created, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        return std::nullopt;
    }
    return Of(local);
}

}  // namespace qw
