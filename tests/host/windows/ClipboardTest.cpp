/*
 * Runs Clipboard::SetText and GetText against the real Windows clipboard, which is shared with
 * other programs of the session. Owner() supplies the window that writes, RawText() looks at the
 * stored block without going through the library, and the fixture's log shows whether a failure
 * was reported. Holder keeps the clipboard open from a second thread to bring the failures about.
 * Its window is made from the class that Owner() registers, so Owner() has to run first.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Clipboard.h"
#include "support/GameFolderFixture.h"

namespace qw {
namespace {

// A window of this program to own the clipboard, as the game window does for the library.
HWND Owner() {
    // Built on the first call and kept for the whole run, so the class is registered once and the
    // tests compare against one handle.
    static HWND window = [] {
        WNDCLASSW type{};
        type.lpfnWndProc = ::DefWindowProcW;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"Quillwork clipboard test";
        ::RegisterClassW(&type);
        return ::CreateWindowExW(0, type.lpszClassName, L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, type.hInstance, nullptr);
    }();
    return window;
}

// The clipboard's Unicode text as Windows holds it, up to the end of its block.
std::u16string RawText() {
    std::u16string units;
    if (!::OpenClipboard(nullptr)) {
        // The marker is no text a test expects, so a clipboard that does not open shows up as a
        // failed comparison.
        return u"(not opened)";
    }
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        const auto* first = static_cast<const char16_t*>(::GlobalLock(data));
        // GlobalSize counts bytes and may exceed what was asked for, so units can follow the
        // closing NUL; the tests compare only the start.
        units.assign(first, ::GlobalSize(data) / 2);
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return units;
}

class ClipboardTest : public test::GameFolderFixture {
protected:
    std::vector<std::string> ClipboardLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : Logged()) {
            if (line.rfind("clipboard ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(ClipboardTest, TextsGoThereAndComeBackWhole) {
    ASSERT_NE(Owner(), nullptr);
    // ASCII, sequences of two and three bytes, a character that needs a surrogate pair, control
    // characters, and a text of 100000 characters.
    const std::vector<std::string> texts = {"plain", "h\xC3\xA9llo \xE6\x9D\xB1\xE4\xBA\xAC",
                                            "a pair \xF0\x9F\x98\x80 and line\r\nbreaks\t",
                                            std::string(100000, 'x')};
    for (const std::string& text : texts) {
        EXPECT_TRUE(Clipboard::SetText(Owner(), text)) << text.substr(0, 40);
        EXPECT_EQ(::GetClipboardOwner(), Owner());
        EXPECT_EQ(Clipboard::GetText(), text) << text.substr(0, 40);
    }
    EXPECT_TRUE(ClipboardLines().empty());
}

TEST_F(ClipboardTest, TheEmptyTextIsASingleNulAndATextEndsAtItsFirstNul) {
    ASSERT_TRUE(Clipboard::SetText(Owner(), ""));
    const std::u16string raw = RawText();
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw[0], u'\0');
    EXPECT_EQ(Clipboard::GetText(), "");

    ASSERT_TRUE(Clipboard::SetText(Owner(), std::string("before\0after", 12)));
    // Twelve bytes go in, 6 + 1 + 5, and the block holds them all with a closing NUL, 13 units;
    // GetText stops at the NUL after the sixth.
    EXPECT_EQ(RawText().substr(0, 13), std::u16string(u"before\0after\0", 13));
    EXPECT_EQ(Clipboard::GetText(), "before");
}

TEST_F(ClipboardTest, AnImageIsNoTextAndLogsNothing) {
    ASSERT_TRUE(::OpenClipboard(Owner()));
    ::EmptyClipboard();
    HGLOBAL image = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 4);
    auto* header = static_cast<BITMAPINFOHEADER*>(::GlobalLock(image));
    *header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 4, 0, 0, 0, 0};
    ::GlobalUnlock(image);
    // Once this succeeds the system owns the block, so it is not freed here.
    ASSERT_NE(::SetClipboardData(CF_DIB, image), nullptr);
    ::CloseClipboard();

    // No value means there is no text at all, unlike the empty string that an empty text gives.
    EXPECT_EQ(Clipboard::GetText(), std::nullopt);
    EXPECT_TRUE(ClipboardLines().empty());
}

// Another window of another thread holds the clipboard open until told to let go.
class Holder {
public:
    Holder()
        : thread_([this] {
              HWND window =
                  ::CreateWindowExW(0, L"Quillwork clipboard test", L"Holder", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                    100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
              // The clipboard is opened but not emptied, so the text in it survives the holder.
              opened_ = ::OpenClipboard(window) != 0;
              ready_ = true;
              while (!release_) {
                  ::Sleep(1);
              }
              if (opened_) {
                  ::CloseClipboard();
              }
              ::DestroyWindow(window);
          }) {
        while (!ready_) {
            ::Sleep(1);
        }
    }
    ~Holder() { Release(); }
    void Release() {
        release_ = true;
        // The destructor calls this again after an explicit Release, and a thread can be joined
        // just once.
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool Opened() const { return opened_; }

private:
    // The flags stand before thread_ because members are initialized in this order and the thread
    // uses them at once.
    std::atomic<bool> opened_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

TEST_F(ClipboardTest, ABusyClipboardKeepsItsTextAndTheFailureIsLoggedWithTheWindowsError) {
    ASSERT_TRUE(Clipboard::SetText(Owner(), "kept"));
    ASSERT_NE(Owner(), nullptr);
    {
        Holder holder;
        ASSERT_TRUE(holder.Opened());
        EXPECT_FALSE(Clipboard::SetText(Owner(), "lost"));
        EXPECT_EQ(Clipboard::GetText(), std::nullopt);
    }
    EXPECT_EQ(Clipboard::GetText(), "kept");
    const std::vector<std::string> lines = ClipboardLines();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(Logged());
    EXPECT_TRUE(std::regex_match(lines[0],
                                 std::regex("clipboard could not be opened to write, Windows error [0-9]+")))
        << lines[0];
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex("clipboard could not be opened to read, Windows error [0-9]+")))
        << lines[1];
}

}  // namespace
}  // namespace qw
