#pragma once

namespace qw {

// Finds this process's game window: a top-level window of the class "RGSS Player".
// Any thread; the library asks on the script thread.
class GameWindowFinder {
public:
    static constexpr const wchar_t* ClassName = L"RGSS Player";

    // The handle (an HWND) of the first such window that belongs to this process, or null.
    static void* Find();
};

}  // namespace qw
