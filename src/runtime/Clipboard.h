#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qw {

// The system clipboard's Unicode text, for the clipboard topics and the paste key of the keyboard
// capture. Text is UTF-8 here and UTF-16 on the clipboard. Where the platform has no clipboard (the
// Android player) there is never text to read and a text put there is not taken.
// Script thread (the clipboard topics) and the window's thread (the paste key).
class Clipboard {
public:
    // The clipboard's text, or none: no text on the clipboard, or a failure, which is logged.
    static std::optional<std::string> GetText();
    // Puts `text` on the clipboard as Unicode text, the clipboard owned by the window `owner` (an
    // HWND; null allowed). True on success, false after a logged failure. The clipboard keeps what
    // it held until the new text is ready to take its place.
    static bool SetText(void* owner, std::string_view text);
    // Logs "clipboard {what}, Windows error {code}" with the last Win32 error.
    static void LogError(std::string_view what);
};

}  // namespace qw
