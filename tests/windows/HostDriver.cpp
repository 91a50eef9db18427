// The game driver's checks of the host services: the hooked game window, what it captures for the
// frames, the real clipboard and the memory figures, all through the six exports as the game's
// scripts reach them.
//
// The library's procedure goes in front of the game's own when qw_start hooks the window; to see
// what the library passes on, the driver's window gets a recording procedure the moment it is
// created (a CBT hook set before main runs), so the library finds the recorder as the procedure
// before it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DriverFiles.h"
#include "GameMarshal.h"

namespace {

// ---------------------------------------------------------------------------
// What reaches the game's own procedure.

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

// gtest prints a Seen through this; std::dec at the end keeps the stream from staying in hex.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{0x" << std::hex << seen.message << ", 0x" << seen.wParam << ", 0x" << seen.lParam
               << std::dec << "}";
}

// window stays null until WatchCreation finds the game's window, which SetUp checks; game is the
// procedure Record stands in front of and passes messages on to.
struct Recorder {
    HHOOK creation = nullptr;
    HWND window = nullptr;
    WNDPROC game = nullptr;
    std::vector<Seen> seen;
};

// Made on first use and never deleted, so it is there for the initialiser of kWatching and for
// messages that arrive while the process shuts down.
Recorder& TheRecorder() {
    static Recorder& recorder = *new Recorder;
    return recorder;
}

// Notes the messages the library touches, then lets the driver's game have them. A window menu
// request is noted and answered here, so no check can hang in a menu.
LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorder& recorder = TheRecorder();
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_CHAR:
        case WM_MOUSEWHEEL:
        case WM_ACTIVATEAPP:
        case WM_SYSCOMMAND:
            recorder.seen.push_back({message, wParam, lParam});
            // Windows uses the low four bits of this wParam itself, so they are masked off before
            // the comparison.
            if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) {
                return 0;
            }
            break;
        default:
            break;
    }
    return ::CallWindowProcW(recorder.game, window, message, wParam, lParam);
}

// For HCBT_CREATEWND wParam is the new window's handle. The first window of the class "RGSS
// Player" gets Record as its procedure; once window is set, later ones are left alone.
LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
    Recorder& recorder = TheRecorder();
    if (code == HCBT_CREATEWND && recorder.window == nullptr) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t name[32] = {};
        if (::GetClassNameW(window, name, 32) > 0 && std::wstring(name) == L"RGSS Player") {
            recorder.window = window;
            recorder.game = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Record)));
        }
    }
    // The answer of the next hook is handed back as it is, because a nonzero one here would stop
    // the window from being created.
    return ::CallNextHookEx(recorder.creation, code, wParam, lParam);
}

// Sets the hook while the globals are initialised. It covers the current thread alone, so the
// game's window has to be created on that same thread.
const bool kWatching = [] {
    TheRecorder().creation = ::SetWindowsHookExW(WH_CBT, &WatchCreation, nullptr, ::GetCurrentThreadId());
    return TheRecorder().creation != nullptr;
}();

// Posts the messages as Windows queues input for the game and lets the game's loop take them.
void Post(const std::vector<Seen>& messages) {
    for (const Seen& m : messages) {
        ::PostMessageW(TheRecorder().window, m.message, m.wParam, m.lParam);
    }
    // Runs until the queue is empty, taking in the messages that TranslateMessage or a window
    // procedure posts on the way. Post({}) therefore just clears out what is waiting.
    MSG queued;
    while (::PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&queued);
        ::DispatchMessageW(&queued);
    }
}

using driver::Decode;
using driver::ReadWholeFile;
using driver::Wide;
using driver::Value;

// ---------------------------------------------------------------------------
// The exports, the fixtures and the day log.

struct Exports {
    // These signatures have to match the library's exports exactly: under stdcall in a 32-bit
    // process the callee clears the arguments, so a wrong parameter list would upset the caller's
    // stack.
    int32_t(__stdcall* start)() = nullptr;
    int32_t(__stdcall* open)(int32_t, uint8_t*, int32_t) = nullptr;
    int32_t(__stdcall* call)(int32_t, const char*, const uint8_t*, int32_t, uint8_t*, int32_t) = nullptr;
    int32_t(__stdcall* drain)(int32_t, int32_t, uint8_t*, int32_t) = nullptr;
};

std::optional<Exports> Library() {
    // GetModuleHandleW finds only a module that is already loaded and adds no reference to it. A
    // library without qw_start counts as absent, which SetUp reports.
    HMODULE dll = ::GetModuleHandleW(L"quillwork.dll");
    if (dll == nullptr || ::GetProcAddress(dll, "qw_start") == nullptr) {
        return std::nullopt;
    }
    Exports e;
    e.start = reinterpret_cast<decltype(e.start)>(reinterpret_cast<void*>(::GetProcAddress(dll, "qw_start")));
    e.open =
        reinterpret_cast<decltype(e.open)>(reinterpret_cast<void*>(::GetProcAddress(dll, "qw_bridge_open")));
    e.call = reinterpret_cast<decltype(e.call)>(reinterpret_cast<void*>(::GetProcAddress(dll, "qw_call")));
    e.drain = reinterpret_cast<decltype(e.drain)>(reinterpret_cast<void*>(::GetProcAddress(dll, "qw_drain")));
    return e;
}

// The fixtures folder, the driver's second argument; a Unix path is reached through Wine's Z: drive.
std::string Fixture(const std::string& name) {
    // Without the argument the current folder serves. A folder /a/b becomes Z:\a\b.
    std::wstring folder = __argc > 2 ? Wide(__argv[2]) : L".";
    if (!folder.empty() && folder[0] == L'/') {
        for (wchar_t& c : folder) {
            c = c == L'/' ? L'\\' : c;
        }
        folder = L"Z:" + folder;
    }
    std::optional<std::string> bytes = ReadWholeFile(folder + L"\\" + Wide(name));
    if (!bytes) {
        throw std::runtime_error("missing fixture " + name + " (run fixtures/make_host_fixtures.rb)");
    }
    return *bytes;
}

class HostDriver : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<Exports> library = Library();
        ASSERT_TRUE(library) << "quillwork.dll is not loaded or lacks qw_start";
        exports_ = *library;
        ASSERT_NE(TheRecorder().window, nullptr) << "the game has no window: run under xvfb-run";
        // gtest makes a new fixture object for each test, so each has its own context and a frame
        // count that starts from 0. The seen list is shared by all tests, which is why it is
        // cleared after the context is open.
        context_ = OpenContext();
        TheRecorder().seen.clear();
    }

    int32_t OpenContext() {
        std::vector<uint8_t> buffer(65536);
        const int32_t n = exports_.open(1, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (n <= 0) {
            throw std::runtime_error("the handshake answered " + std::to_string(n));
        }
        handshake_ = Decode(std::string(buffer.begin(), buffer.begin() + n));
        // The handshake must be a Hash whose "value" is a Hash with "context" in it, as Get
        // answers null for a missing key.
        return static_cast<int32_t>(handshake_.Get("value")->Get("context")->number);
    }

    // The reply's bytes; empty for no reply.
    std::string Call(const char* topic, const std::string& request) {
        std::vector<uint8_t> buffer(65536);
        const int32_t n = exports_.call(context_, topic, reinterpret_cast<const uint8_t*>(request.data()),
                                        static_cast<int32_t>(request.size()), buffer.data(),
                                        static_cast<int32_t>(buffer.size()));
        // Zero gives an empty string; a negative answer becomes an exception, so it cannot be
        // taken for an empty reply.
        if (n < 0) {
            throw std::runtime_error(std::string(topic) + " parked its reply");
        }
        return std::string(buffer.begin(), buffer.begin() + n);
    }

    // The ui.input payloads of one frame.
    std::vector<Value> Frame(const std::string& tick) {
        // The tick itself must answer nothing; the payloads come from the drain after it, whose
        // frame numbers rise from 1 within a test.
        EXPECT_EQ(Call("ui.tick", tick), "");
        std::vector<uint8_t> buffer(65536);
        const int32_t n =
            exports_.drain(context_, ++frame_, buffer.data(), static_cast<int32_t>(buffer.size()));
        EXPECT_GE(n, 0);
        std::vector<Value> inputs;
        // Decode throws on an empty string, so a drain of 0 bytes must not reach it. Otherwise the
        // document holds pairs of topic and payload, and those of other topics are passed over.
        if (n > 0) {
            for (const Value& pair : Decode(std::string(buffer.begin(), buffer.begin() + n)).items) {
                if (pair.items.size() == 2 && pair.items[0].bytes == "ui.input") {
                    inputs.push_back(pair.items[1]);
                }
            }
        }
        return inputs;
    }

    // The day log's messages, time stamps cut off.
    std::vector<std::string> Logged() {
        Call("log.flush", "");
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW(L"Logs\\Quillwork *.log", &found);
        if (find == INVALID_HANDLE_VALUE) {
            return {};
        }
        ::FindClose(find);
        const std::string text = ReadWholeFile(std::wstring(L"Logs\\") + found.cFileName).value_or("");
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find("\r\n", start);
            end = end == std::string::npos ? text.size() : end;
            // A line of 10 characters or fewer becomes an empty string, but still counts as a
            // line. end + 2 steps over the CR LF, and also ends the loop after a last line that
            // has none.
            lines.push_back(end - start > 10 ? text.substr(start + 10, end - start - 10) : "");
            start = end + 2;
        }
        return lines;
    }

    static int Count(const std::vector<std::string>& lines, const std::string& line) {
        int n = 0;
        for (const std::string& l : lines) {
            n += l == line ? 1 : 0;
        }
        return n;
    }

    Exports exports_;
    Value handshake_;
    int32_t context_ = 0;
    int32_t frame_ = 0;
};

// ---------------------------------------------------------------------------

TEST_F(HostDriver, StartAnswersOneOnceTheWindowIsHookedAndHooksItOnce) {
    // Both calls answer 1, yet the log must hold one hooking line: the second call finds the
    // window already hooked.
    EXPECT_EQ(exports_.start(), 1);
    EXPECT_EQ(exports_.start(), 1);
    EXPECT_EQ(Count(Logged(), "game window: hooked, the procedure before is in game_driver.exe"), 1);
    // Record went in when the window was created, so a different procedure now shows that the
    // library stands in front of it.
    EXPECT_NE(reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(TheRecorder().window, GWLP_WNDPROC)), &Record);
}

TEST_F(HostDriver, TheHostTopicsSitAtTheirPlacesInTheHandshake) {
    std::vector<std::string> topics;
    for (const Value& topic : handshake_.Get("value")->Get("topics")->items) {
        topics.push_back(topic.bytes);
    }
    auto at = std::find(topics.begin(), topics.end(), "ini.write");
    ASSERT_LE(at + 8, topics.end());
    // Pins the run of eight and its order, not the index where it starts; a topic put in between
    // would fail this.
    EXPECT_EQ(std::vector<std::string>(at, at + 8),
              (std::vector<std::string>{"ini.write", "clipboard.get", "clipboard.set", "text.match",
                                        "text.find", "window.keep_running", "memory.read", "memory.check"}));
}

TEST_F(HostDriver, TheClipboardTopicsReadAndWriteTheRealClipboard) {
    HWND window = TheRecorder().window;
    // Replies are compared byte for byte with the fixtures, so a change in their encoding alone
    // fails too.
    EXPECT_EQ(Call("clipboard.set", Fixture("host_clipboard_set.request")),
              Fixture("host_clipboard_set.reply"));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_EQ(::GetClipboardOwner(), window) << "the game window owns what the library put there";
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(::GlobalLock(data))),
              L"Quillwork on the clipboard: h\u00e9llo \u6771\u4eac \U0001F600");
    ::GlobalUnlock(data);

    // The game's own text, put there the Windows way.
    const std::wstring text = L"Put there by the game: \u00e9\U0001F600";
    ::EmptyClipboard();
    // The clipboard wants a movable block, with the ending zero included. size() counts 16-bit
    // units, and the emoji takes two of them: 26 units here make 2 * 26 + 2 = 54 bytes. Once
    // SetClipboardData succeeds the system owns the block, so the test must not free it.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 2 * text.size() + 2);
    std::memcpy(::GlobalLock(block), text.c_str(), 2 * text.size() + 2);
    ::GlobalUnlock(block);
    ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, block), nullptr);
    ::CloseClipboard();
    // The clipboard had to be closed before this call, since only one window can have it open at a
    // time.
    EXPECT_EQ(Call("clipboard.get", ""), Fixture("host_clipboard_get.reply"));

    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    EXPECT_EQ(Call("clipboard.get", ""), Fixture("host_clipboard_none.reply"));
    EXPECT_EQ(Call("clipboard.set", Fixture("host_clipboard_set_bad.request")),
              Fixture("host_clipboard_set_bad.reply"));
}

TEST_F(HostDriver, AGameKeptRunningWakesAndAlwaysBelievesItIsActive) {
    const std::string on = "game window: the game keeps running in the background";
    const std::string off = "game window: the game pauses in the background again";
    // Sets a known start: the topic off, the queue emptied, the log's lines noted and seen
    // cleared. The log may already hold both messages, so the counts at the end are compared as
    // differences.
    EXPECT_EQ(Call("window.keep_running", Fixture("host_keep_running_off.request")),
              Fixture("host_keep_running_off.reply"));
    Post({});
    const std::vector<std::string> before = Logged();
    TheRecorder().seen.clear();

    EXPECT_EQ(Call("window.keep_running", Fixture("host_keep_running_on.request")),
              Fixture("host_keep_running_on.reply"));
    // The repeat must change nothing: two requests give one wake and one log line.
    EXPECT_EQ(Call("window.keep_running", Fixture("host_keep_running_on.request")),
              Fixture("host_keep_running_on.reply"));
    Post({{WM_ACTIVATEAPP, 0, 0}});
    EXPECT_EQ(TheRecorder().seen, (std::vector<Seen>{{WM_ACTIVATEAPP, 1, 0}, {WM_ACTIVATEAPP, 1, 0}}))
        << "woken at once, and a deactivation reaches the game as an activation";

    TheRecorder().seen.clear();
    EXPECT_EQ(Call("window.keep_running", Fixture("host_keep_running_off.request")),
              Fixture("host_keep_running_off.reply"));
    // Whether the game is in front depends on the desktop the test runs on, so the expected wParam
    // is asked for, not fixed.
    const WPARAM front = ::GetForegroundWindow() == TheRecorder().window ? 1 : 0;
    Post({{WM_ACTIVATEAPP, 0, 0}});
    EXPECT_EQ(TheRecorder().seen, (std::vector<Seen>{{WM_ACTIVATEAPP, front, 0}, {WM_ACTIVATEAPP, 0, 0}}))
        << "told its real state, then deactivated";

    const std::vector<std::string> after = Logged();
    EXPECT_EQ(Count(after, on) - Count(before, on), 1);
    EXPECT_EQ(Count(after, off) - Count(before, off), 1);
    EXPECT_EQ(Call("window.keep_running", Fixture("host_keep_running_bad.request")),
              Fixture("host_keep_running_bad.reply"));
}

TEST_F(HostDriver, AltAloneOpensNoWindowMenuButAltWithALetterDoes) {
    const Seen alt{WM_SYSKEYDOWN, VK_MENU, 0x20380001};
    // An lParam of 0 means Alt with no letter. The library keeps that request from the game, so
    // just the key message arrives.
    Post({alt, {WM_SYSCOMMAND, SC_KEYMENU, 0}});
    EXPECT_EQ(TheRecorder().seen, (std::vector<Seen>{alt}));
    TheRecorder().seen.clear();
    // With a character in lParam, here the space that asks for the window menu, the request is
    // passed on, and Record answers it in the game's place.
    Post({alt, {WM_SYSCOMMAND, SC_KEYMENU, ' '}});
    EXPECT_EQ(TheRecorder().seen, (std::vector<Seen>{alt, {WM_SYSCOMMAND, SC_KEYMENU, ' '}}));
}

TEST_F(HostDriver, KeysThatWentDownAndWheelNotchesReachTheNextFrame) {
    // The frames tell keys and the wheel only while the game is in front.
    ::SetForegroundWindow(TheRecorder().window);
    Post({});
    if (::GetForegroundWindow() != TheRecorder().window) {
        GTEST_SKIP() << "the game window cannot come to the front";
    }
    TheRecorder().seen.clear();
    // The payloads of these two frames are thrown away, so that input from before the test is not
    // mistaken for what is posted below.
    Frame(Fixture("host_tick_watch.request"));
    Frame(Fixture("host_tick.request"));
    const Seen down{WM_KEYDOWN, 'A', 0x001E0001};
    // The high word holds the distance in units of WHEEL_DELTA (120), so 240 is the 2 expected in
    // the payload.
    const Seen wheel{WM_MOUSEWHEEL, MAKEWPARAM(0, 2 * WHEEL_DELTA), 0};
    Post({down, wheel});
    // WM_CHAR comes last because the wheel message was already queued when TranslateMessage posted
    // the character.
    EXPECT_EQ(TheRecorder().seen, (std::vector<Seen>{down, wheel, {WM_CHAR, 'a', 0x001E0001}}))
        << "the game gets the key, the wheel and the character its loop made of the key";

    const std::vector<Value> inputs = Frame(Fixture("host_tick.request"));
    ASSERT_EQ(inputs.size(), 1u);
    const Value& input = inputs[0];
    ASSERT_NE(input.Get("front"), nullptr);
    EXPECT_EQ(input.Get("front")->kind, Value::Kind::True);
    EXPECT_EQ(input.Get("wheel")->number, 2);
    const Value* keys = input.Get("keys");
    ASSERT_NE(keys, nullptr);
    // The list holds a key code and its state in turns, so one key makes two items: 65 for A, then
    // the state.
    ASSERT_EQ(keys->items.size(), 2u);
    EXPECT_EQ(keys->items[0].number, 65);
    EXPECT_EQ(keys->items[1].number, 2) << "went down, not held";
    // Taken once: the next frame tells the calm again, the one after has nothing new.
    const std::vector<Value> calm = Frame(Fixture("host_tick.request"));
    ASSERT_EQ(calm.size(), 1u);
    EXPECT_EQ(calm[0].Get("wheel")->number, 0);
    EXPECT_TRUE(calm[0].Get("keys")->items.empty());
    EXPECT_TRUE(Frame(Fixture("host_tick.request")).empty());
}

TEST_F(HostDriver, TheMemoryTopicsAnswerRealFiguresOfTheGame) {
    const Value read = Decode(Call("memory.read", ""));
    ASSERT_EQ(read.Get("ok")->kind, Value::Kind::True);
    const Value& figures = *read.Get("value");
    ASSERT_EQ(figures.Keys(), (std::vector<std::string>{"used", "free", "private"}));
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    // The address range open to the process in whole MiB, less the lowest 64 KiB. With a highest
    // address of 0x7FFEFFFF that is 0x7FFE0000 bytes, or 2047.875 MiB, cut to 2047.
    const long long whole = static_cast<long long>(
        (reinterpret_cast<std::uintptr_t>(system.lpMaximumApplicationAddress) + 1 - 0x10000) / 1048576);
    const long long used = figures.Get("used")->number;
    const long long free = figures.Get("free")->number;
    // Two figures each cut to whole MiB can add up to one less than the cut total: 100.9 +
    // 1946.975 is 2047.875, but 100 + 1946 is 2046.
    EXPECT_GE(used + free, whole - 1);
    EXPECT_LE(used + free, whole);
    EXPECT_GT(figures.Get("private")->number, 0);

    const Value check = Decode(Call("memory.check", ""));
    const Value& checked = *check.Get("value");
    ASSERT_EQ(checked.Keys(), (std::vector<std::string>{"used", "free", "private", "low"}));
    // The limit itself is not low: 299 must answer true and 300 false. The free figure comes from
    // the same reply, as it may have moved since memory.read.
    EXPECT_EQ(checked.Get("low")->kind,
              checked.Get("free")->number < 300 ? Value::Kind::True : Value::Kind::False);

    int timed = 0;
    for (const std::string& line : Logged()) {
        // rfind from position 0 tests for a prefix, since the rest of the line varies. Both memory
        // topics have run by now, yet one such line is expected.
        timed += line.rfind("reading the game's memory took ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(timed, 1);
}

}  // namespace
