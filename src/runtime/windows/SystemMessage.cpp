/*
 * Turns a Win32 error code into one line of UTF-8 text fit to stand inside a longer message.
 */
#include "runtime/windows/SystemMessage.h"

#include <windows.h>

#include <string_view>

#include "runtime/windows/Wide.h"

namespace qw {

std::string SystemMessage(unsigned long code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence
    // the cast; LocalFree below must release it.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        message = Narrow(std::wstring_view(text, length));
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    // Trimming comes before the empty check, so a text of only stops and line ends also gets the
    // fallback.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) {
        message = "system error " + std::to_string(code);
    }
    return message;
}

}  // namespace qw
