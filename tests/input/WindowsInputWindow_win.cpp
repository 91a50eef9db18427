/*
 * Runs WindowsInput against a real top-level window, checking the foreground test and the
 * conversion of the cursor to client coordinates. The captures own the window but keep it from
 * being found until Show has displayed it and set the flag. The test needs an interactive desktop,
 * since it takes the foreground and moves the real cursor.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "input/WindowsInput.h"

namespace qw {
namespace {

// A top-level window standing in for the game's, found through the captures as the hook finds it.
class GameWindowCaptures : public IWindowCaptures {
public:
    // The window is created without WS_VISIBLE, so it stays hidden until Show. A failed creation
    // leaves the handle null, which the test checks first.
    GameWindowCaptures() {
        WNDCLASSW type{};
        type.lpfnWndProc = ::DefWindowProcW;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"RGSS Player";
        ::RegisterClassW(&type);
        window = ::CreateWindowExW(0, L"RGSS Player", L"Game", WS_OVERLAPPEDWINDOW, 100, 100, 660, 520,
                                   nullptr, nullptr, type.hInstance, nullptr);
    }
    // Windows lets only the thread that created a window destroy it, so this object must be
    // created and destroyed on one thread.
    ~GameWindowCaptures() override { ::DestroyWindow(window); }

    void* FindGameWindow() override { return shown ? window : nullptr; }
    void TakeKeyPresses(KeySet& into) override { into.fill(0); }
    int32_t TakeWheel() override { return 0; }

    void Show() {
        ::ShowWindow(window, SW_SHOW);
        ::SetForegroundWindow(window);
        MSG message;
        // Handles the messages that showing and activating have queued, as no other loop pumps
        // them here. PeekMessageW does not wait, so the loop ends once the queue is empty.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
        }
        shown = true;
    }

    HWND window = nullptr;
    bool shown = false;
};

TEST(WindowsInputWindow, TheGameWindowInFrontAndThePointerInItsClientArea) {
    GameWindowCaptures captures;
    ASSERT_NE(captures.window, nullptr);
    int64_t now = 0;
    WindowsInput input(&captures, [&] { return now; });
    EXPECT_FALSE(input.GameInFront());
    EXPECT_EQ(input.Pointer(), std::nullopt);

    captures.Show();
    // The calls at time 0 already searched and found nothing, so the clock must advance by the
    // full gap before the window can be found.
    now = WindowsInput::SearchGapMs;
    ASSERT_EQ(input.Window(), captures.window);
    EXPECT_TRUE(input.GameInFront());

    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    RECT client{};
    ASSERT_TRUE(::GetClientRect(captures.window, &client));
    POINT origin{0, 0};
    // SetCursorPos takes screen coordinates, so the client area's corner is converted first;
    // adding 10 and 20 to it must then read back as 10, 20.
    ASSERT_TRUE(::ClientToScreen(captures.window, &origin));
    ASSERT_TRUE(::SetCursorPos(origin.x + 10, origin.y + 20));
    EXPECT_EQ(input.Pointer(), (ClientPointer{10, 20, client.right, client.bottom}));

    // Outside the client area the point is still given; the input model drops it.
    ASSERT_TRUE(::SetCursorPos(origin.x - 5, origin.y + 20));
    EXPECT_EQ(input.Pointer(), (ClientPointer{-5, 20, client.right, client.bottom}));
}

}  // namespace
}  // namespace qw
