/*
 * Moves text between UTF-8 strings and the Windows clipboard, which holds it as zero-terminated
 * UTF-16 in a global memory block. Writing prepares the whole block before touching the clipboard
 * and then hands it over; reading copies out of a block that stays the clipboard's. In both
 * directions a scope object closes the clipboard, since no other program can open it until then.
 */
#include <windows.h>

#include <cstring>
#include <limits>

#include "runtime/Clipboard.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Closes the clipboard on every path once it was opened.
class OpenClipboardScope {
public:
    OpenClipboardScope() = default;
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    ~OpenClipboardScope() { ::CloseClipboard(); }
};

}  // namespace

void Clipboard::LogError(std::string_view what) {
    // Read before the message is built, as later system calls may replace the code.
    const DWORD code = ::GetLastError();
    Log::Write("clipboard " + std::string(what) + ", Windows error " + std::to_string(code));
}

bool Clipboard::SetText(void* owner, std::string_view text) {
    // Converted before anything is allocated or opened, so a throw here leaves nothing to release.
    const std::u16string units = TextHelpers::Utf8ToUtf16(text);
    // The block is filled before the clipboard is opened and emptied, so a failure here leaves the
    // player's clipboard as it was.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 2 * units.size() + 2);
    if (block == nullptr) {
        LogError("got no memory for " + std::to_string(units.size()) + " characters");
        return false;
    }
    void* memory = ::GlobalLock(block);
    if (memory == nullptr) {
        LogError("could not lock its memory to write");
        ::GlobalFree(block);
        return false;
    }
    std::memcpy(memory, units.data(), 2 * units.size());
    static_cast<char16_t*>(memory)[units.size()] = u'\0';
    ::GlobalUnlock(block);

    if (!::OpenClipboard(static_cast<HWND>(owner))) {
        LogError("could not be opened to write");
        ::GlobalFree(block);
        return false;
    }
    // Made only after the opening succeeded, so a failed opening is not followed by a close.
    OpenClipboardScope open;
    ::EmptyClipboard();
    // Ownership passes only on success; after a refusal the block is still ours to free.
    if (::SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
        LogError("did not take the text");
        ::GlobalFree(block);
        return false;
    }
    // The clipboard owns the block now.
    return true;
}

std::optional<std::string> Clipboard::GetText() {
    if (!::OpenClipboard(nullptr)) {
        LogError("could not be opened to read");
        return std::nullopt;
    }
    OpenClipboardScope open;
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    // Having no Unicode text on the clipboard is an ordinary case, so nothing is logged.
    if (data == nullptr) {
        return std::nullopt;
    }
    const void* memory = ::GlobalLock(data);
    if (memory == nullptr) {
        LogError("could not lock its memory to read");
        return std::nullopt;
    }
    const SIZE_T size = ::GlobalSize(data);
    const std::size_t most = std::numeric_limits<std::int32_t>::max();
    // The block may be larger than its text and need not end in a zero, so its size bounds the
    // search. A block of 10 bytes allows 5 units; holding "hi" and a zero, it gives length 2.
    const std::size_t units = size / 2 > most ? most : size / 2;
    const char16_t* first = static_cast<const char16_t*>(memory);
    std::size_t length = 0;
    while (length < units && first[length] != u'\0') {
        ++length;
    }
    std::string text;
    // The conversion may throw, and the block must be unlocked before the scope closes the
    // clipboard.
    try {
        text = TextHelpers::Utf16ToUtf8(std::u16string_view(first, length));
    } catch (...) {
        ::GlobalUnlock(data);
        throw;
    }
    ::GlobalUnlock(data);
    return text;
}

}  // namespace qw
