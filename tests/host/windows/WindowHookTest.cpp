// The game window hook on a real window of the class "RGSS Player": the library's procedure goes
// in front of the game's own, which records what reaches it. The window is hooked once for the
// life of this program, so the tests here run in the order they are written.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/windows/Keyboard.h"
#include "host/windows/WindowHook.h"
#include "input/WindowsInput.h"
#include "runtime/Clipboard.h"
#include "runtime/TextHelpers.h"
#include "support/GameFolderFixture.h"

namespace qw {
namespace {

// A message to be posted, or one as the game's procedure got it. The defaulted comparison lets a
// test check a whole sequence at once, order included.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{0x" << std::hex << seen.message << ", 0x" << seen.wParam << ", 0x" << seen.lParam
               << std::dec << "}";
}

std::vector<Seen>& GameSaw() {
    // Allocated and never freed, so the list still exists if the window procedure runs while the
    // program's statics are being destroyed.
    static std::vector<Seen>& seen = *new std::vector<Seen>;
    return seen;
}

// The game's own procedure: notes the messages the hook touches. It carries out no system command,
// so a test can never hang in a window menu.
LRESULT CALLBACK GameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_CHAR:
        case WM_MOUSEWHEEL:
        case WM_ACTIVATEAPP:
            GameSaw().push_back({message, wParam, lParam});
            break;
        case WM_SYSCOMMAND:
            GameSaw().push_back({message, wParam, lParam});
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Creates the window on the first call and returns the same one afterwards. The first test needs
// it not to exist yet, so nothing may call this before that test.
HWND GameWindowOfThisProgram() {
    static HWND window = [] {
        WNDCLASSW type{};
        type.lpfnWndProc = GameProcedure;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"RGSS Player";
        ::RegisterClassW(&type);
        HWND made = ::CreateWindowExW(0, L"RGSS Player", L"Game", WS_OVERLAPPEDWINDOW, 0, 0, 544, 416,
                                      nullptr, nullptr, type.hInstance, nullptr);
        ::ShowWindow(made, SW_SHOW);
        return made;
    }();
    return window;
}

// Posts the messages, as Windows queues input for the game, and lets the window take them, without
// translating keys into characters.
void Post(HWND window, const std::vector<Seen>& messages) {
    for (const Seen& m : messages) {
        ::PostMessageW(window, m.message, m.wParam, m.lParam);
    }
    MSG queued;
    // The null window takes whatever this thread has queued, also messages the hook itself may
    // have posted, so an empty list is a way to just run the queue.
    while (::PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE)) {
        ::DispatchMessageW(&queued);
    }
}

// As Windows packs them: the low word is the repeat count, 1 here, and bits 16 to 23 are the scan
// code, 0x1E in KeyA.
constexpr LPARAM KeyA = 0x001E0001, KeyB = 0x00300001, KeyC = 0x002E0001, KeyD = 0x00200001,
                 KeyE = 0x00120001;
// Bit 29 says Alt is held; AltRepeat adds bit 30, 0x40000000, which says the key was already down
// before this message.
constexpr LPARAM AltFresh = 0x20380001, AltRepeat = 0x60380001;

Seen Down(WPARAM key, LPARAM lParam = 0x00000001) {
    return {WM_KEYDOWN, key, lParam};
}
Seen Char(WPARAM unit) {
    return {WM_CHAR, unit, 1};
}
Seen Wheel(int delta) {
    // The delta travels as a signed 16-bit number in the high word: -130 becomes 0xFF7E.
    return {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta))), 0};
}

class WindowHookTest : public test::GameFolderFixture {
protected:
    void SetUp() override {
        GameFolderFixture::SetUp();
        GameSaw().clear();
    }

    static int Count(const std::vector<std::string>& lines, const std::string& line) {
        int n = 0;
        for (const std::string& l : lines) {
            n += l == line ? 1 : 0;
        }
        return n;
    }
};

// The hooked window for the tests after the first.
HWND Hooked() {
    HWND window = GameWindowOfThisProgram();
    // The window has to exist first, or Hook finds none and returns false. Calling it again on a
    // hooked window does not hook it a second time.
    WindowHook::Hook();
    return window;
}

TEST_F(WindowHookTest, BeforeTheGameHasItsWindowNothingIsHookedAndTheGameCannotKeepRunning) {
    // The hook outlasts a test, so in a repeated or reordered run the state before hooking can no
    // longer be had.
    if (WindowHook::Hooked() != nullptr) {
        GTEST_SKIP() << "the window was hooked by an earlier test";
    }
    EXPECT_EQ(WindowCaptures::Current(), &WindowHook::Process());
    EXPECT_FALSE(WindowHook::Hook());
    EXPECT_FALSE(WindowHook::KeepRunning(true));
    EXPECT_EQ(WindowHook::Process().FindGameWindow(), nullptr);
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{
                  "game window: none of this game found, so it stays unhooked",
                  "game window: the game cannot keep running in the background, its window is not hooked"}));
}

TEST_F(WindowHookTest, TheWindowIsHookedOnceAndTheProcedureBeforeIsNamed) {
    HWND window = GameWindowOfThisProgram();
    ASSERT_NE(window, nullptr);
    // Read before Hook is called: the line is logged by the call that does the hooking, so it is
    // expected once if this test hooks and not at all if an earlier one did.
    const bool before = WindowHook::Hooked() != nullptr;
    EXPECT_TRUE(WindowHook::Hook());
    EXPECT_TRUE(WindowHook::Hook());
    EXPECT_EQ(WindowHook::Hooked(), window);
    EXPECT_NE(reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC)), &GameProcedure);
    EXPECT_EQ(WindowHook::Process().FindGameWindow(), window);
    EXPECT_EQ(Count(Logged(), "game window: hooked, the procedure before is in test_host.exe"),
              before ? 0 : 1)
        << ::testing::PrintToString(Logged());
}

TEST(WindowHook, ModulesAreNamedByTheirFileOrTheAddress) {
    EXPECT_EQ(WindowHook::ModuleOf(reinterpret_cast<const void*>(&GameProcedure)), "test_host.exe");
    // The file name as the system keeps it, "user32.dll" on Windows and "USER32.dll" under Wine.
    const std::string user = WindowHook::ModuleOf(reinterpret_cast<const void*>(&::DefWindowProcW));
    EXPECT_EQ(::_stricmp(user.c_str(), "user32.dll"), 0) << user;
    EXPECT_EQ(WindowHook::ModuleOf(reinterpret_cast<const void*>(std::uintptr_t{0x10})), "no module (0x10)");
    EXPECT_EQ(WindowHook::ModuleOf(reinterpret_cast<const void*>(std::uintptr_t{0xBEE0})),
              "no module (0xBEE0)");
}

TEST_F(WindowHookTest, KeysThatWentDownAndWheelNotchesReachTheInputSourceAndTheGame) {
    HWND window = Hooked();
    // A held A repeats with bit 30 set, and 0x1FF is a key code above the 255 that a KeySet has
    // room for.
    const std::vector<Seen> sent = {Down('A', KeyA),
                                    Down('A', KeyA | 0x40000000),
                                    Down('A', KeyA | 0x40000000),
                                    {WM_SYSKEYDOWN, VK_MENU, AltFresh},
                                    Down(0x1FF),
                                    Wheel(120),
                                    Wheel(120),
                                    Wheel(10)};
    Post(window, sent);
    EXPECT_EQ(GameSaw(), sent) << "the game gets every message as it was sent";

    WindowsInput input;
    KeySet keys{};
    input.TakeKeyPresses(keys);
    // Code / 64 picks the word and code % 64 the bit: Alt, 18, is bit 18 of word 0; A, 65, is bit
    // 1 of word 1; 0x1FF ends up as 255, bit 63 of word 3. The repeats of A add nothing to its one
    // bit.
    EXPECT_EQ(keys, (KeySet{1ull << 18, 1ull << 1, 0, 1ull << 63}));
    // 120 + 120 + 10 is 250, which makes two whole notches of 120.
    EXPECT_EQ(input.TakeWheel(), 2);
    input.TakeKeyPresses(keys);
    EXPECT_EQ(keys, KeySet{});

    Post(window, {Wheel(-130)});
    EXPECT_EQ(input.TakeWheel(), -1);
    Post(window, {Wheel(-50)});
    EXPECT_EQ(input.TakeWheel(), 0);
    // -50 was too little for a notch but was kept, and with -70 it makes the full -120.
    Post(window, {Wheel(-70)});
    EXPECT_EQ(input.TakeWheel(), -1);
}

TEST_F(WindowHookTest, AGameKeptRunningAlwaysBelievesItIsActive) {
    HWND window = Hooked();
    // KeepRunning answers with the state now in force, so false is the expected answer to
    // switching off.
    ASSERT_FALSE(WindowHook::KeepRunning(false)) << "background running starts off";
    ASSERT_TRUE(WindowHook::KeepRunning(true));
    // The second call finds it already on: the checks below expect one message and one log line,
    // not two.
    ASSERT_TRUE(WindowHook::KeepRunning(true));
    Post(window, {});
    EXPECT_EQ(GameSaw(), (std::vector<Seen>{{WM_ACTIVATEAPP, 1, 0}}))
        << "switching on wakes the game at once";

    GameSaw().clear();
    Post(window, {{WM_ACTIVATEAPP, 0, 0}, {WM_ACTIVATEAPP, 1, 0}});
    EXPECT_EQ(GameSaw(), (std::vector<Seen>{{WM_ACTIVATEAPP, 1, 0}, {WM_ACTIVATEAPP, 1, 0}}));

    GameSaw().clear();
    ASSERT_FALSE(WindowHook::KeepRunning(false));
    // Whether the test window is in front depends on the desktop, so the expected value is read
    // rather than fixed.
    const WPARAM front = ::GetForegroundWindow() == window ? 1 : 0;
    Post(window, {{WM_ACTIVATEAPP, 0, 0}});
    EXPECT_EQ(GameSaw(), (std::vector<Seen>{{WM_ACTIVATEAPP, front, 0}, {WM_ACTIVATEAPP, 0, 0}}))
        << "switching off tells the game its real state";

    EXPECT_EQ(Logged(), (std::vector<std::string>{"game window: the game keeps running in the background",
                                                  "game window: the game pauses in the background again"}));
}

// Alt presses and window menu requests as the window gets them, with the library's text field on or
// off, and whether the game saw the menu request.
struct AltStep {
    bool typing;
    Seen message;
    // Checked for WM_SYSCOMMAND steps alone; an Alt press must reach the game in each case.
    bool game_sees_menu;
};

TEST_F(WindowHookTest, TheAltMenuIsSwallowedForAltAloneAndWhileOrSinceTyping) {
    HWND window = Hooked();
    const Seen alt{WM_SYSKEYDOWN, VK_MENU, AltFresh};
    const Seen alt_again{WM_SYSKEYDOWN, VK_MENU, AltRepeat};
    auto menu = [](WPARAM command, LPARAM character) { return Seen{WM_SYSCOMMAND, command, character}; };
    // SC_KEYMENU carries the character typed with Alt in lParam, 0 for Alt alone, and Windows uses
    // the low four bits of the command itself, hence the case with SC_KEYMENU | 3. In the long
    // case Alt goes down while typing and then typing ends; the repeat is no new press, so the
    // next menu request is still swallowed. That uses it up, and the one after passes.
    const std::vector<std::vector<AltStep>> cases = {
        {{false, alt, false}, {false, menu(SC_KEYMENU, 0), false}},
        {{false, alt, false}, {false, menu(SC_KEYMENU | 3, 0), false}},
        {{false, alt, false}, {false, menu(SC_KEYMENU, ' '), true}},
        {{true, alt, false}, {true, menu(SC_KEYMENU, 'f'), false}},
        {{true, alt, false},
         {false, alt_again, false},
         {false, menu(SC_KEYMENU, ' '), false},
         {false, menu(SC_KEYMENU, ' '), true}},
        {{false, menu(SC_MINIMIZE, 0), true}},
    };
    int i = 0;
    for (const std::vector<AltStep>& steps : cases) {
        int j = 0;
        for (const AltStep& step : steps) {
            Keyboard::SetActive(step.typing);
            GameSaw().clear();
            Post(window, {step.message});
            const bool menu_seen = !GameSaw().empty() && GameSaw().back().message == WM_SYSCOMMAND;
            if (step.message.message == WM_SYSCOMMAND) {
                EXPECT_EQ(menu_seen, step.game_sees_menu) << "case " << i << ", step " << j;
            } else {
                EXPECT_EQ(GameSaw(), (std::vector<Seen>{step.message})) << "case " << i << ", step " << j;
            }
            ++j;
        }
        ++i;
    }
    // Both the field's state and the gathered Alt presses outlast the test, so they are cleared
    // for the tests that follow.
    Keyboard::SetActive(false);
    KeySet keys{};
    WindowHook::Process().TakeKeyPresses(keys);
}

TEST_F(WindowHookTest, TypedTextComesFromKeysUntilTheFirstCharacterMessageThenFromCharactersOnly) {
    HWND window = Hooked();
    Keyboard::SetActive(false);
    Post(window, {Down('A', KeyA)});
    EXPECT_EQ(Keyboard::Take(), (TypedText{"", 0})) << "nothing is gathered while no field is active";
    Keyboard::SetActive(true);

    // A game loop that never translates keys: the library translates them itself.
    Post(window, {Down('A', KeyA), Down('B', KeyB)});
    // The number counts the key presses since the last take, apart from the text: characters
    // without a key press leave it at 0.
    EXPECT_EQ(Keyboard::Take(), (TypedText{"ab", 2}));
    EXPECT_EQ(Keyboard::Take(), (TypedText{"", 0}));
    EXPECT_EQ(Keyboard::Characters(VK_SHIFT, 0x2A), u"");

    // The first character message: from now on only the messages type.
    Post(window, {Down('C', KeyC), Char('C'), Down('D', KeyD), Char('D')});
    // Capitals show the source, as the keys alone would give cd. The press of C comes in before
    // the first character message, so a c translated from it must not stay, or the text would be
    // cCD.
    EXPECT_EQ(Keyboard::Take(), (TypedText{"CD", 2}));
    Post(window, {Down('E', KeyE)});
    EXPECT_EQ(Keyboard::Take(), (TypedText{"", 1}));
    // The game still gets every key and character.
    EXPECT_EQ(GameSaw().size(), 8u);

    // A pair split across two takes arrives whole.
    Post(window, {Char(0xD83D)});
    // Half a surrogate pair is no character yet, so it waits for its other half instead of being
    // returned or lost.
    EXPECT_EQ(Keyboard::Take(), (TypedText{"", 0}));
    Post(window, {Char(0xDE00), Char(0x00E9)});
    EXPECT_EQ(Keyboard::Take(), (TypedText{"\xF0\x9F\x98\x80\xC3\xA9", 0}));

    // Switching drops what was gathered.
    Post(window, {Down('X'), Char('x')});
    // Calling it while already active clears as well, both the text and the count.
    Keyboard::SetActive(true);
    EXPECT_EQ(Keyboard::Take(), (TypedText{"", 0}));
    Keyboard::SetActive(false);
    Post(window, {Char('y')});
    EXPECT_EQ(Keyboard::Take(), (TypedText{"", 0}));

    EXPECT_EQ(Count(Logged(), "keyboard: the game window gets typed characters"), 1);
    KeySet keys{};
    WindowHook::Process().TakeKeyPresses(keys);
}

// The clipboard's text, what typing "a", Ctrl+V, "b" gives, and the cut it logs.
struct PasteCase {
    const char* name;
    std::optional<std::u16string> clipboard;
    std::u16string typed;
    std::optional<std::string> cut;
};

TEST_F(WindowHookTest, ThePasteKeyTypesTheClipboardsTextCutAndWithoutControlCharacters) {
    HWND window = Hooked();
    const std::u16string most(Keyboard::PasteMost, u'x');
    // The limit counts UTF-16 units, and the log gives it as 65536. A pair at the cut: 65535 + 2 +
    // 100 is 65637 units, the limit would split the pair, so the paste ends at 65535. A pair
    // before the cut: 65534 + 2 + 1 is 65537, the pair just fits and only the y goes. In the
    // controls case line breaks, the tab, U+007F, U+0085 and U+009F go, while U+00A0, just past
    // them, stays.
    const std::vector<PasteCase> cases = {
        {"plain", u"pasted \u6771", u"apasted \u6771b", std::nullopt},
        {"controls", u"one\r\ntwo\tthree\u007f\u0085\u009f\u00a0end\u0000", u"aonetwothree\u00a0endb",
         std::nullopt},
        {"nothing there", std::nullopt, u"ab", std::nullopt},
        {"most", most, u"a" + most + u"b", std::nullopt},
        {"longer", std::u16string(70000, u'x'), u"a" + most + u"b",
         "keyboard: cut a paste of 70000 characters to 65536"},
        {"a pair at the cut", most.substr(1) + u"\U0001F600" + std::u16string(100, u'y'),
         u"a" + most.substr(1) + u"b", "keyboard: cut a paste of 65637 characters to 65535"},
        {"a pair before the cut", most.substr(2) + u"\U0001F600" + u"y",
         u"a" + most.substr(2) + u"\U0001F600b", "keyboard: cut a paste of 65537 characters to 65536"},
    };
    for (const PasteCase& c : cases) {
        if (c.clipboard) {
            ASSERT_TRUE(Clipboard::SetText(window, TextHelpers::Utf16ToUtf8(*c.clipboard))) << c.name;
        } else {
            ASSERT_TRUE(::OpenClipboard(window));
            ::EmptyClipboard();
            ::CloseClipboard();
        }
        Keyboard::SetActive(true);
        // Typed in one go, so the paste has to land between its neighbours. No key presses are
        // sent, hence the count of 0.
        Post(window, {Char('a'), Char(Keyboard::Paste), Char('b')});
        const TypedText typed = Keyboard::Take();
        Keyboard::SetActive(false);
        EXPECT_EQ(typed.text, TextHelpers::Utf16ToUtf8(c.typed)) << c.name;
        EXPECT_EQ(typed.count, 0) << c.name;
    }
    std::vector<std::string> cuts;
    for (const std::string& line : Logged()) {
        if (line.rfind("keyboard: cut", 0) == 0) {
            cuts.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (const PasteCase& c : cases) {
        if (c.cut) {
            expected.push_back(*c.cut);
        }
    }
    EXPECT_EQ(cuts, expected);
}

}  // namespace
}  // namespace qw
