// game_driver.exe: plays Game.exe against quillwork.dll. Like the game it
// keeps the DLL in its game folder, runs there with a window of the class
// "RGSS Player", loads the DLL with LoadLibraryW, finds the six exports with
// GetProcAddress and calls them (__stdcall) with Marshal bytes that Ruby made.
// Replies and drains are read back with a small Marshal reader of its own, so
// a fault in the library's codec cannot hide itself.
//
// Usage: game_driver DLL FIXTURES [SESSION]
// With SESSION (the folder fixtures/make_mods_session.rb writes) the driver plays the mods session
// of ModsSession.cpp instead, in a game folder of that session's name.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BuildInfo.h"
#include "GameMarshal.h"
#include "DriverFiles.h"
#include "ModsSession.h"

namespace {

using driver::Decode;
using driver::Narrow;
using driver::ReadWholeFile;
using driver::Wide;
using driver::Describe;
using driver::Value;

// ---------------------------------------------------------------------------
// Files and paths.

// A path given on the command line: Unix paths from the build are reached
// through Wine's Z: drive.
std::wstring ArgumentPath(const char* arg) {
    std::wstring path = Wide(arg);
    if (!path.empty() && path[0] == L'/') {
        for (auto& c : path) {
            if (c == L'/')
                c = L'\\';
        }
        path = L"Z:" + path;
    }
    return path;
}

// ---------------------------------------------------------------------------
// The game: its folder, its window, the DLL and its exports.

using StartFn = int32_t(__stdcall*)();
using StartAndroidFn = int32_t(__stdcall*)(const char*, const char*);
using OpenFn = int32_t(__stdcall*)(int32_t, uint8_t*, int32_t);
using CallFn = int32_t(__stdcall*)(int32_t, const char*, const uint8_t*, int32_t, uint8_t*, int32_t);
using ReplyFn = int32_t(__stdcall*)(int32_t, uint8_t*, int32_t);
using DrainFn = int32_t(__stdcall*)(int32_t, int32_t, uint8_t*, int32_t);

struct Game {
    std::wstring folder;
    std::wstring fixtures;
    int32_t started_first = -1;  // what the two calls of qw_start answered
    int32_t started_again = -1;
    HMODULE dll = nullptr;
    HWND window = nullptr;
    StartFn start = nullptr;
    StartAndroidFn start_android = nullptr;
    OpenFn open = nullptr;
    CallFn call = nullptr;
    ReplyFn reply = nullptr;
    DrainFn drain = nullptr;
};

Game& TheGame() {
    static Game& game = *new Game;
    return game;
}

LRESULT CALLBACK GameWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The window Game.exe shows; without a display (no X server for Wine) there
// is none, as on a game that has not opened its window yet.
HWND OpenGameWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = GameWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RGSS Player";
    if (!RegisterClassW(&wc))
        return nullptr;
    HWND hwnd = CreateWindowExW(0, L"RGSS Player", L"Driver", WS_OVERLAPPEDWINDOW, 0, 0, 544, 416, nullptr,
                                nullptr, wc.hInstance, nullptr);
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
    }
    return hwnd;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::string Fixture(const std::string& name) {
    auto bytes = ReadWholeFile(TheGame().fixtures + L"\\" + Wide(name));
    if (!bytes)
        throw std::runtime_error("missing fixture " + name + " (run fixtures/make_fixtures.rb)");
    return *bytes;
}

// One answer of an export: its result and the bytes it wrote.
struct Answer {
    int32_t result = 0;
    std::string bytes;
};

Answer Filled(int32_t result, const std::vector<uint8_t>& buffer) {
    Answer a{result, {}};
    if (result > 0)
        a.bytes.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(result));
    return a;
}

Answer Open(int32_t version, int32_t size = 65536) {
    std::vector<uint8_t> buffer(static_cast<size_t>(size > 0 ? size : 1));
    int32_t r = TheGame().open(version, buffer.data(), size);
    PumpMessages();
    return Filled(r, buffer);
}

Answer Call(int32_t context, const char* topic, const std::string& request, int32_t size = 65536) {
    std::vector<uint8_t> buffer(static_cast<size_t>(size > 0 ? size : 1));
    int32_t r = TheGame().call(context, topic, reinterpret_cast<const uint8_t*>(request.data()),
                               static_cast<int32_t>(request.size()), buffer.data(), size);
    PumpMessages();
    return Filled(r, buffer);
}

Answer Reply(int32_t context, int32_t size = 65536) {
    std::vector<uint8_t> buffer(static_cast<size_t>(size > 0 ? size : 1));
    int32_t r = TheGame().reply(context, buffer.data(), size);
    return Filled(r, buffer);
}

Answer Drain(int32_t context, int32_t frame, int32_t size = 65536) {
    std::vector<uint8_t> buffer(static_cast<size_t>(size > 0 ? size : 1));
    int32_t r = TheGame().drain(context, frame, buffer.data(), size);
    PumpMessages();
    return Filled(r, buffer);
}

// The topics a fresh context offers.
std::vector<std::string> TopicsOf(const Value& handshake) {
    std::vector<std::string> names;
    const Value* value = handshake.Get("value");
    const Value* topics = value ? value->Get("topics") : nullptr;
    if (topics) {
        for (const Value& t : topics->items)
            names.push_back(t.bytes);
    }
    return names;
}

bool Offers(const std::vector<std::string>& topics, const std::string& topic) {
    for (const auto& t : topics) {
        if (t == topic)
            return true;
    }
    return false;
}

// Opens a context and answers its number.
int32_t OpenContext() {
    Answer a = Open(1);
    if (a.result <= 0)
        throw std::runtime_error("the handshake answered " + std::to_string(a.result));
    Value reply = Decode(a.bytes);
    const Value* value = reply.Get("value");
    const Value* context = value ? value->Get("context") : nullptr;
    if (!context || context->kind != Value::Kind::Int)
        throw std::runtime_error("no context in " + Describe(reply));
    return static_cast<int32_t>(context->number);
}

// The day log's text after a flush: the one file Logs/Quillwork *.log.
std::string DayLog(int32_t context) {
    Call(context, "log.flush", "");
    WIN32_FIND_DATAW found;
    std::wstring pattern = TheGame().folder + L"\\Logs\\Quillwork *.log";
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return "";
    std::wstring name = found.cFileName;
    bool more = FindNextFileW(find, &found);
    FindClose(find);
    if (more)
        throw std::runtime_error("more than one day log in the game folder");
    return ReadWholeFile(TheGame().folder + L"\\Logs\\" + name).value_or("");
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The Wine version the run learned from `wine --version`; without it, ntdll's
// own answer (none on Windows itself).
std::optional<std::string> WineVersion() {
    if (const char* expected = std::getenv("QW_EXPECT_WINE_VERSION"); expected && *expected) {
        return std::string(expected);
    }
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return std::nullopt;
    auto get = reinterpret_cast<const char*(__cdecl*)()>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (!get)
        return std::nullopt;
    return std::string(get());
}

class Exported : public ::testing::Test {
protected:
    void SetUp() override {
        const Game& game = TheGame();
        ASSERT_TRUE(game.start && game.start_android && game.open && game.call && game.reply && game.drain)
            << "an export is missing";
    }
};

// ---------------------------------------------------------------------------
// The checks, in the order a game meets them.

TEST(GameDriver, TheDllLoadsFromTheGameFolder) {
    ASSERT_NE(TheGame().dll, nullptr);
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(TheGame().dll, path, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(path), TheGame().folder + L"\\quillwork.dll");
}

TEST(GameDriver, FindsTheSixExportsByTheirPlainNames) {
    const char* names[] = {"qw_start", "qw_start_android", "qw_bridge_open",
                           "qw_call",  "qw_reply",         "qw_drain"};
    for (const char* name : names) {
        EXPECT_NE(GetProcAddress(TheGame().dll, name), nullptr) << name;
    }
}

TEST_F(Exported, StartWritesTheFirstLinesOnceAndNamesWine) {
    int32_t first = TheGame().started_first;
    int32_t second = TheGame().started_again;
    EXPECT_TRUE(first == 0 || first == 1) << first;
    EXPECT_TRUE(second == 0 || second == 1) << second;

    std::string log = DayLog(OpenContext());
    EXPECT_EQ(Occurrences(log, "  --- Quillwork " QW_BUILD_TEXT " started ---\r\n"), 1u) << log;
    auto wine = WineVersion();
    if (wine) {
        EXPECT_EQ(Occurrences(log, "  the game runs under wine " + *wine + "\r\n"), 1u) << log;
    } else {
        EXPECT_EQ(Occurrences(log, "the game runs under wine"), 0u) << log;
    }
}

// Once the window hook is built, qw_start hooks the window of this process
// when there is one (under Xvfb) and says so in the day log.
TEST_F(Exported, StartHooksTheGameWindowOfThisProcess) {
    int32_t context = OpenContext();
    std::string log = DayLog(context);
    if (TheGame().window) {
        EXPECT_EQ(TheGame().started_first, 1);
        EXPECT_EQ(TheGame().started_again, 1);
        EXPECT_EQ(Occurrences(log, "  game window: hooked, the procedure before is in "), 1u) << log;
    } else {
        EXPECT_EQ(TheGame().started_first, 0);
        EXPECT_EQ(TheGame().started_again, 0);
        EXPECT_EQ(Occurrences(log, "  game window: none of this game found, so it stays unhooked\r\n"), 2u)
            << log;
    }
    Answer a = Call(context, "window.keep_running", Fixture("keep_running.request"));
    ASSERT_GT(a.result, 0);
    EXPECT_EQ(Decode(a.bytes),
              Decode(Fixture(TheGame().window ? "keep_running_hooked.reply" : "keep_running_unhooked.reply")))
        << Describe(Decode(a.bytes));
}

// The input model reads Windows itself: the first frame posts its state, an
// unchanged frame posts nothing, and a wheel turn the hooked window caught
// reaches the next frame.
TEST_F(Exported, FramesPostTheInputStateAndTheWheelTheWindowCaught) {
    Answer hello = Open(1);
    ASSERT_GT(hello.result, 0);
    Value handshake = Decode(hello.bytes);
    ASSERT_TRUE(Offers(TopicsOf(handshake), "ui.tick")) << Describe(handshake);
    int32_t context = static_cast<int32_t>(handshake.Get("value")->Get("context")->number);
    const std::string tick = Fixture("tick.request");

    auto frame = [&](int32_t number) -> std::vector<Value> {
        Answer ticked = Call(context, "ui.tick", tick);
        EXPECT_EQ(ticked.result, 0) << (ticked.result > 0 ? Describe(Decode(ticked.bytes)) : "");
        Answer drained = Drain(context, number);
        EXPECT_GE(drained.result, 0);
        if (drained.result <= 0)
            return {};
        Value events = Decode(drained.bytes);
        EXPECT_EQ(events.kind, Value::Kind::Array) << Describe(events);
        std::vector<Value> inputs;
        for (const Value& pair : events.items) {
            EXPECT_EQ(pair.items.size(), 2u) << Describe(pair);
            if (pair.items.size() == 2 && pair.items[0].IsText("ui.input"))
                inputs.push_back(pair.items[1]);
        }
        return inputs;
    };

    if (TheGame().window) {
        SetForegroundWindow(TheGame().window);
        PumpMessages();
    }
    std::vector<Value> first = frame(1);
    ASSERT_EQ(first.size(), 1u) << "the first frame tells the input state";
    const Value& state = first[0];
    ASSERT_EQ(state.kind, Value::Kind::Hash) << Describe(state);
    const Value* front = state.Get("front");
    ASSERT_NE(front, nullptr) << Describe(state);
    if (front->kind != Value::Kind::True) {
        // Behind another window the state is all at rest, and it stays so.
        EXPECT_EQ(state, Decode(Fixture("input_behind.event"))) << Describe(state);
        std::vector<Value> second = frame(2);
        EXPECT_TRUE(second.empty()) << "an unchanged frame tells nothing, but told " << Describe(second[0]);
        return;
    }

    // In front, the first frame tells the state with the game's key
    // assignment; that makes it a one-off, so the second frame tells the
    // steady state again, and the third, unchanged, tells nothing.
    for (const char* key : {"mouse", "buttons", "double", "wheel", "keys", "pad", "assign"}) {
        EXPECT_NE(state.Get(key), nullptr) << key << " missing in " << Describe(state);
    }
    Value steady = state;
    for (size_t i = 0; i + 1 < steady.items.size(); i += 2) {
        if (steady.items[i].IsText("assign")) {
            steady.items.erase(steady.items.begin() + i, steady.items.begin() + i + 2);
            break;
        }
    }
    std::vector<Value> second = frame(2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], steady) << Describe(second[0]);
    std::vector<Value> third = frame(3);
    EXPECT_TRUE(third.empty()) << "an unchanged frame tells nothing, but told " << Describe(third[0]);

    if (TheGame().started_first != 1)
        return;  // no hooked window to catch the wheel
    PostMessageW(TheGame().window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(10, 10));
    PumpMessages();
    std::vector<Value> turned = frame(4);
    ASSERT_EQ(turned.size(), 1u);
    const Value* wheel = turned[0].Get("wheel");
    ASSERT_NE(wheel, nullptr) << Describe(turned[0]);
    EXPECT_EQ(*wheel, (Value{Value::Kind::Int, 1, {}, {}, {}})) << Describe(turned[0]);
}

// Puts text on the clipboard the Windows way; false when the clipboard cannot be opened.
bool PutOnClipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 2 * text.size() + 2);
    std::memcpy(GlobalLock(block), text.c_str(), 2 * text.size() + 2);
    GlobalUnlock(block);
    const bool put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    return put;
}

// The "ui.edit" payloads of one frame: the tick, then the drain.
std::vector<Value> EditFrame(int32_t context, int32_t number) {
    Answer ticked = Call(context, "ui.tick", Fixture("edit_tick.request"));
    EXPECT_EQ(ticked.result, 0) << (ticked.result > 0 ? Describe(Decode(ticked.bytes)) : "");
    Answer drained = Drain(context, number);
    std::vector<Value> edits;
    if (drained.result > 0) {
        for (const Value& pair : Decode(drained.bytes).items) {
            if (pair.items.size() == 2 && pair.items[0].IsText("ui.edit"))
                edits.push_back(pair.items[1]);
        }
    }
    return edits;
}

// Characters the hooked window is sent while the box is open reach it, a surrogate pair as one
// character, and the paste key types the clipboard's text without its control characters.
TEST_F(Exported, CharactersAndAPasteSentToTheWindowReachTheEditBox) {
    Answer hello = Open(1);
    ASSERT_GT(hello.result, 0);
    Value handshake = Decode(hello.bytes);
    if (!Offers(TopicsOf(handshake), "ui.edit.open"))
        GTEST_SKIP() << "the library has no edit box yet";
    if (TheGame().started_first != 1)
        GTEST_SKIP() << "no hooked window to type into";
    int32_t context = static_cast<int32_t>(handshake.Get("value")->Get("context")->number);
    Answer opened = Call(context, "ui.edit.open", Fixture("edit_open.request"));
    ASSERT_GT(opened.result, 0);
    ASSERT_EQ(Decode(opened.bytes), Decode(Fixture("edit_open.reply"))) << Describe(Decode(opened.bytes));

    EditFrame(context, 1);  // the box's first state
    for (wchar_t unit : std::wstring(L"h\u00e9\U0001F600"))
        PostMessageW(TheGame().window, WM_CHAR, unit, 1);
    PumpMessages();
    std::vector<Value> typed = EditFrame(context, 2);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0], Decode(Fixture("edit_typed.event"))) << Describe(typed[0]);

    ASSERT_TRUE(PutOnClipboard(L"Paste\t \u00fcber"));
    PostMessageW(TheGame().window, WM_CHAR, 0x16, 1);
    PumpMessages();
    std::vector<Value> pasted = EditFrame(context, 3);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], Decode(Fixture("edit_pasted.event"))) << Describe(pasted[0]);
    EXPECT_TRUE(EditFrame(context, 4).empty()) << "an unchanged frame posts nothing";
}

// The game's key settings in the registry decide the verdict on a key pressed for binding: the
// input model reads them while the game is in front, and "keys.judge" asks it at each call.
TEST_F(Exported, TheKeySettingsOfTheRegistryChangeTheVerdictOnAKey) {
    const wchar_t* const key = L"Software\\Enterbrain\\RGSS3";
    auto judge_in_a_new_context = [&]() -> std::optional<Value> {
        Answer hello = Open(1);
        EXPECT_GT(hello.result, 0);
        Value handshake = Decode(hello.bytes);
        if (!Offers(TopicsOf(handshake), "keys.judge"))
            return std::nullopt;
        int32_t context = static_cast<int32_t>(handshake.Get("value")->Get("context")->number);
        if (TheGame().window) {
            SetForegroundWindow(TheGame().window);
            PumpMessages();
        }
        Call(context, "ui.tick", Fixture("tick.request"));
        if (GetForegroundWindow() != TheGame().window || !TheGame().window)
            return std::nullopt;
        return Decode(Call(context, "keys.judge", Fixture("judge_a.request")).bytes);
    };

    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"ButtonAssign");
    std::optional<Value> standard = judge_in_a_new_context();
    if (!standard)
        GTEST_SKIP() << "no key verdicts yet, or the game window is not in front";
    EXPECT_EQ(*standard, Decode(Fixture("judge_a_game.reply"))) << Describe(*standard);

    // The engine's own settings, with key A (byte 20) giving no button.
    BYTE settings[25] = {11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 13, 13, 12, 12, 11, 13, 12, 0, 0, 0, 0, 15, 16, 17, 18};
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(opened, L"ButtonAssign", 0, REG_BINARY, settings, sizeof settings), ERROR_SUCCESS);
    RegCloseKey(opened);
    std::optional<Value> changed = judge_in_a_new_context();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"ButtonAssign");
    ASSERT_TRUE(changed) << "the game window went behind";
    EXPECT_EQ(*changed, Decode(Fixture("judge_a_bind.reply"))) << Describe(*changed);
}

TEST_F(Exported, HandshakeAnswersBridgeBuildContextAndTopics) {
    Answer a = Open(1);
    ASSERT_GT(a.result, 0);
    Value reply = Decode(a.bytes);
    ASSERT_NE(reply.Get("ok"), nullptr) << Describe(reply);
    EXPECT_EQ(reply.Get("ok")->kind, Value::Kind::True) << Describe(reply);
    const Value* value = reply.Get("value");
    ASSERT_NE(value, nullptr) << Describe(reply);
    ASSERT_EQ(value->kind, Value::Kind::Hash);
    ASSERT_EQ(value->items.size(), 8u) << Describe(*value);
    EXPECT_TRUE(value->items[0].IsText("bridge"));
    EXPECT_EQ(value->items[1], (Value{Value::Kind::Int, 1, {}, {}, {}}));
    EXPECT_TRUE(value->items[2].IsText("build"));
    EXPECT_TRUE(value->items[3].IsText(QW_BUILD_TEXT)) << Describe(value->items[3]);
    EXPECT_TRUE(value->items[4].IsText("context"));
    EXPECT_EQ(value->items[5].kind, Value::Kind::Int);
    EXPECT_GT(value->items[5].number, 0);
    EXPECT_TRUE(value->items[6].IsText("topics"));
    const Value& topics = value->items[7];
    ASSERT_EQ(topics.kind, Value::Kind::Array);
    ASSERT_GE(topics.items.size(), 3u) << Describe(topics);
    EXPECT_TRUE(topics.items[0].IsText("batch")) << Describe(topics);
    EXPECT_TRUE(topics.items[1].IsText("log.write")) << Describe(topics);
    EXPECT_TRUE(topics.items[2].IsText("log.flush")) << Describe(topics);

    // A second handshake opens the next context.
    int32_t next = OpenContext();
    EXPECT_EQ(next, value->items[5].number + 1);
}

TEST_F(Exported, HandshakeTooLargeForItsBufferIsParkedForTheNextOpen) {
    Answer parked = Open(1, 16);
    ASSERT_LT(parked.result, 0);
    // The next open hands the parked reply over, whatever its version.
    Answer small = Open(2, 16);
    EXPECT_EQ(small.result, parked.result);
    Answer taken = Open(2, -parked.result);
    ASSERT_EQ(taken.result, -parked.result);
    Value reply = Decode(taken.bytes);
    ASSERT_NE(reply.Get("ok"), nullptr);
    EXPECT_EQ(reply.Get("ok")->kind, Value::Kind::True) << Describe(reply);
}

TEST_F(Exported, AnotherBridgeVersionIsRefused) {
    int32_t context = OpenContext();
    Answer a = Open(2);
    ASSERT_GT(a.result, 0);
    EXPECT_EQ(Decode(a.bytes), Decode(Fixture("other_version.reply"))) << Describe(Decode(a.bytes));
    // The open context stays open.
    EXPECT_EQ(Call(context, "log.write", Fixture("log_write.request")).result, 0);
}

TEST_F(Exported, ScriptLinesReachTheDayLog) {
    int32_t context = OpenContext();
    Answer a = Call(context, "log.write", Fixture("log_write.request"));
    EXPECT_EQ(a.result, 0) << "a log line has no answer";
    std::string log = DayLog(context);
    EXPECT_NE(log.find("12:34:56  [script] from the driver: \xC3\xA9t\xC3\xA9\r\n"), std::string::npos)
        << log;
}

struct Exchange {
    const char* name;
    const char* topic;
    bool known_context;
};

class Exchanges : public Exported, public ::testing::WithParamInterface<Exchange> {};

// Calls whose whole answer is known beforehand: Ruby made the expected envelope.
TEST_P(Exchanges, AnswerTheEnvelopeRubyExpects) {
    const Exchange& e = GetParam();
    int32_t context = e.known_context ? OpenContext() : 99;
    Answer a = Call(context, e.topic, Fixture(std::string(e.name) + ".request"));
    ASSERT_GT(a.result, 0);
    Value got = Decode(a.bytes);
    EXPECT_EQ(got, Decode(Fixture(std::string(e.name) + ".reply"))) << Describe(got);
}

INSTANTIATE_TEST_SUITE_P(GameDriver, Exchanges,
                         ::testing::Values(Exchange{"log_write_bad", "log.write", true},
                                           Exchange{"unknown_topic", "no.such.topic", true},
                                           Exchange{"unknown_context", "log.write", false},
                                           Exchange{"batch", "batch", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Exported, IniFilesAreWrittenUnderTheGameFolderAndReadBack) {
    int32_t context = OpenContext();
    for (const char* name : {"ini_write", "ini_read"}) {
        const char* topic = std::string(name) == "ini_write" ? "ini.write" : "ini.read";
        Answer a = Call(context, topic, Fixture(std::string(name) + ".request"));
        ASSERT_GT(a.result, 0) << name;
        Value got = Decode(a.bytes);
        EXPECT_EQ(got, Decode(Fixture(std::string(name) + ".reply"))) << name << ": " << Describe(got);
    }
    EXPECT_TRUE(ReadWholeFile(TheGame().folder + L"\\Driver\\Test.ini").has_value());
}

TEST_F(Exported, CallReplyTooLargeIsParkedForReply) {
    int32_t context = OpenContext();
    Answer parked = Call(context, "no.such.topic", Fixture("unknown_topic.request"), 16);
    ASSERT_LT(parked.result, 0);
    EXPECT_EQ(Reply(context, 16).result, parked.result) << "a small buffer leaves it parked";
    Answer taken = Reply(context, -parked.result);
    ASSERT_EQ(taken.result, -parked.result);
    EXPECT_EQ(Decode(taken.bytes), Decode(Fixture("unknown_topic.reply")));
    EXPECT_EQ(Reply(context).result, 0) << "nothing is parked any more";
}

TEST_F(Exported, DrainsAnswerEventPairsFrameAfterFrame) {
    int32_t context = OpenContext();
    for (int32_t frame = 1; frame <= 3; ++frame) {
        Answer a = Drain(context, frame);
        ASSERT_GE(a.result, 0) << "frame " << frame;
        if (a.result == 0)
            continue;
        Value events = Decode(a.bytes);
        ASSERT_EQ(events.kind, Value::Kind::Array) << Describe(events);
        for (const Value& pair : events.items) {
            ASSERT_EQ(pair.kind, Value::Kind::Array) << Describe(pair);
            ASSERT_EQ(pair.items.size(), 2u) << Describe(pair);
            EXPECT_EQ(pair.items[0].kind, Value::Kind::String);
            EXPECT_EQ(pair.items[0].encoding, "UTF-8");
        }
    }
    EXPECT_EQ(Drain(99, 4).result, 0) << "a context never opened drains nothing";
}

// A restart starts the running program again, which is this driver: started so, it writes what it was
// given (command line, working folder and environment, one a line) to the file its parent named in
// QW_DRIVER_RESTARTED, and ends (see main).
std::optional<std::string> Restarted(const std::wstring& file) {
    for (int i = 0; i < 1000; ++i) {
        if (auto bytes = ReadWholeFile(file)) {
            return bytes;
        }
        Sleep(20);
    }
    return std::nullopt;
}

bool HasLine(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST_F(Exported, AcceptedRestartsStartTheGameAgainWithTheirActionOnly) {
    int32_t context = OpenContext();
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    // This process holds a variable from a start of its own, which a restart without action leaves out.
    SetEnvironmentVariableW(L"QUILLWORK_AFTER_RESTART", L"from-the-last-start");
    const std::wstring first = TheGame().folder + L"\\restarted-1.txt";
    const std::wstring second = TheGame().folder + L"\\restarted-2.txt";

    SetEnvironmentVariableW(L"QW_DRIVER_RESTARTED", first.c_str());
    Answer with = Call(context, "mods.restart", Fixture("mods_restart_action.request"));
    SetEnvironmentVariableW(L"QW_DRIVER_RESTARTED", second.c_str());
    Answer without = Call(context, "mods.restart", Fixture("mods_restart_plain.request"));
    SetEnvironmentVariableW(L"QW_DRIVER_RESTARTED", nullptr);
    Answer refused = Call(context, "mods.restart", Fixture("mods_restart_bad.request"));
    ASSERT_GT(with.result, 0);
    EXPECT_EQ(Decode(with.bytes), Decode(Fixture("mods_restart_started.reply"))) << Describe(Decode(with.bytes));
    EXPECT_EQ(Decode(without.bytes), Decode(Fixture("mods_restart_started.reply")));
    EXPECT_EQ(Decode(refused.bytes), Decode(Fixture("mods_restart_bad.reply"))) << Describe(Decode(refused.bytes));

    const std::optional<std::string> seen_with = Restarted(first);
    const std::optional<std::string> seen_without = Restarted(second);
    ASSERT_TRUE(seen_with && seen_without) << "the driver was not started again";
    EXPECT_TRUE(HasLine(*seen_with, "QUILLWORK_AFTER_RESTART=install.done:a:b")) << *seen_with;
    EXPECT_EQ(seen_without->find("QUILLWORK_AFTER_RESTART"), std::string::npos) << *seen_without;
    EXPECT_TRUE(HasLine(*seen_with, "folder=" + Narrow(folder))) << *seen_with;
    // The driver's own variable is as it was.
    wchar_t own[64] = {};
    GetEnvironmentVariableW(L"QUILLWORK_AFTER_RESTART", own, 64);
    EXPECT_EQ(std::wstring(own), L"from-the-last-start");
    SetEnvironmentVariableW(L"QUILLWORK_AFTER_RESTART", nullptr);

    const std::string log = DayLog(context);
    EXPECT_EQ(Occurrences(log, " to run install.done:a:b\r\n"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "started game_driver.exe again as process "), 2u) << log;
    EXPECT_EQ(Occurrences(log, "did not restart the game: Bad is no action name."), 1u) << log;
}

TEST_F(Exported, APageWithoutAddressIsNotOpened) {
    int32_t context = OpenContext();
    Answer a = Call(context, "mods.page", Fixture("mods_page_none.request"));
    EXPECT_EQ(Decode(a.bytes), Decode(Fixture("mods_page_none.reply"))) << Describe(Decode(a.bytes));
    EXPECT_EQ(Occurrences(DayLog(context), "did not open the page of site:nobody: it has none"), 1u);
}

// ---------------------------------------------------------------------------

// A fresh folder in the temporary folder, or the folder `name` inside one.
std::wstring MakeGameFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"quillwork-game-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!name.empty()) {
        folder += L"\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    wchar_t full[MAX_PATH];
    GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    return full;
}

template <typename F>
F Export(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(TheGame().dll, name)));
}

}  // namespace

// Started again by a restart: writes what this start was given to `file`, through a temporary file.
int TellRestart(const std::wstring& file) {
    std::wstring text = L"command=" + std::wstring(GetCommandLineW()) + L"\n";
    wchar_t folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    text += L"folder=" + std::wstring(folder, length) + L"\n";
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* at = block; *at != L'\0'; at += lstrlenW(at) + 1) {
        text += std::wstring(at) + L"\n";
    }
    FreeEnvironmentStringsW(block);
    const std::string bytes = Narrow(text);
    const std::wstring partial = file + L".tmp";
    HANDLE h = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

int main(int argc, char** argv) {
    wchar_t restarted[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"QW_DRIVER_RESTARTED", restarted, MAX_PATH) > 0) {
        return TellRestart(restarted);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: game_driver DLL FIXTURES [SESSION]\n");
        return 2;
    }
    Game& game = TheGame();
    game.fixtures = ArgumentPath(argv[2]);
    std::wstring session_folder;
    try {
        if (argc == 4) {
            session_folder = driver::OpenModsSession(ArgumentPath(argv[3]));
            ::testing::GTEST_FLAG(filter) = "ModsSession.*";
        } else {
            ::testing::GTEST_FLAG(filter) = "-ModsSession.*";
        }
        game.folder = MakeGameFolder(session_folder);
        if (argc == 4) {
            driver::PrepareModsSession(game.folder);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "game_driver: the mods session could not be prepared: %s\n", e.what());
        return 1;
    }

    // The game keeps the DLL in its own folder and runs there.
    std::wstring dll = game.folder + L"\\quillwork.dll";
    if (!CopyFileW(ArgumentPath(argv[1]).c_str(), dll.c_str(), FALSE)) {
        std::fprintf(stderr, "game_driver: could not copy %s into the game folder\n", argv[1]);
        return 1;
    }
    SetCurrentDirectoryW(game.folder.c_str());
    game.window = OpenGameWindow();
    std::printf("game_driver: game folder %ls, %s\n", game.folder.c_str(),
                game.window ? "with its window" : "without a window (no display)");

    game.dll = LoadLibraryW(dll.c_str());
    if (game.dll) {
        game.start = Export<StartFn>("qw_start");
        game.start_android = Export<StartAndroidFn>("qw_start_android");
        game.open = Export<OpenFn>("qw_bridge_open");
        game.call = Export<CallFn>("qw_call");
        game.reply = Export<ReplyFn>("qw_reply");
        game.drain = Export<DrainFn>("qw_drain");
    }
    // The scripts start the library before anything else, and may start it again.
    if (game.start) {
        game.started_first = game.start();
        PumpMessages();
        game.started_again = game.start();
        PumpMessages();
    }
    return RUN_ALL_TESTS();
}
