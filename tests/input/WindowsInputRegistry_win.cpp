/*
 * Checks how the game's button settings travel from the current user's registry to the input
 * model's key assignment and its log line. ButtonAssignValue puts real bytes in the registry for
 * the length of a scope, and RegistrySource passes them on through WindowsInput while reporting no
 * other input. The parameterized test runs a whole host tick over them, and the last two tests
 * call GameWindow::ReadButtonAssign directly. The tests share one registry value, so they must not
 * run at the same time as each other.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"
#include "host/GameWindow.h"
#include "input/InputModel.h"
#include "input/WindowsInput.h"
#include "support/RecordingLog.h"
#include "ui/UiHost.h"

namespace qw {
namespace {

using test::RecordingLog;

// Relative to HKEY_CURRENT_USER; the writer, its destructor and the test for a missing value use
// the same path.
const wchar_t* const Key = L"Software\\Enterbrain\\RGSS3";

// Writes the engine's key settings value of the current user for one test and removes it after.
class ButtonAssignValue {
public:
    // The type is a parameter so that a test can store a value of the wrong registry type.
    // Failures are recorded with EXPECT because GoogleTest's ASSERT macros cannot be used in a
    // constructor.
    ButtonAssignValue(DWORD type, const std::vector<uint8_t>& bytes) {
        HKEY key = nullptr;
        EXPECT_EQ(
            ::RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        EXPECT_EQ(
            ::RegSetValueExW(key, L"ButtonAssign", 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
        ::RegCloseKey(key);
    }
    ~ButtonAssignValue() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, Key, L"ButtonAssign"); }
};

// The game in front with nothing pressed, and the key settings read from the registry.
class RegistrySource : public IInputSource {
public:
    bool GameInFront() override { return true; }
    std::optional<ClientPointer> Pointer() override { return std::nullopt; }
    bool KeyDown(int32_t) override { return false; }
    bool ButtonsSwapped() override { return false; }
    int32_t TakeWheel() override { return 0; }
    std::optional<std::vector<uint8_t>> ButtonAssign() override { return windows.ButtonAssign(); }
    // Built without captures, as reading the registry needs no game window.
    WindowsInput windows;
};

// The change at index 20 is made before resizing. A size of 24 therefore still carries it, a size
// of 4 cuts it off, and larger sizes are padded with zeros.
std::vector<uint8_t> Settings(std::size_t size) {
    std::vector<uint8_t> bytes(ButtonAssignment::DefaultBytes().begin(),
                               ButtonAssignment::DefaultBytes().end());
    bytes[20] = 13;  // key A gives C
    bytes.resize(size, 0);
    return bytes;
}

const std::string DefaultText = "A: 16, B: 27 96 45 88, C: 32 13 90, X: 65, Y: 83, Z: 68, L: 81 33, R: 87 34";

// One registry value and its expected outcome. The name becomes part of the test's name, so it
// must be unique and hold just letters and digits.
struct Case {
    const char* name;
    DWORD type;
    std::size_t size;
    std::string line;
    std::vector<int32_t> c_keys;
};

class WindowsButtonAssign : public testing::TestWithParam<Case> {};

TEST_P(WindowsButtonAssign, RegistryValueGivesTheLogLineAndKeys) {
    const Case& c = GetParam();
    // Must be written before the tick and stay alive through it, since its destructor deletes the
    // value.
    ButtonAssignValue value(c.type, Settings(c.size));
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    // Declared ahead of the host, which is given its address, so that it is destroyed after the
    // host.
    BridgeContext context{1, log, 1024};
    std::shared_ptr<UiHost> host_ptr = UiHost::Make(&context);
    UiHost& host = *host_ptr;
    auto model = std::make_shared<InputModel>(&host, std::make_shared<RegistrySource>());
    host.Add(model);
    auto request = RubyHash::Make();
    request->Set("input", RubyHash::Make());
    host.Tick(request);
    // Compares the whole log, so a second line would fail the test as surely as a wrong one.
    EXPECT_EQ(log->lines, std::vector<std::string>{c.line});
    EXPECT_EQ(model->Assignment().KeysOf("C"), c.c_keys);
}

// With 25 bytes, key 65 moves from X to the end of C, leaving X with none. The 24-byte value holds
// the same change, yet C stays 32 13 90: a value of the wrong length is dropped whole, not applied
// in part. A value of another type is reported as if there were no settings.
INSTANTIATE_TEST_SUITE_P(
    Values, WindowsButtonAssign,
    testing::Values(
        Case{"TwentyFiveBytes",
             REG_BINARY,
             25,
             "input: the keys of F1 are A: 16, B: 27 96 45 88, C: 32 13 90 65, X: none, Y: 83, Z: 68, L: 81 "
             "33, "
             "R: 87 34",
             {32, 13, 90, 65}},
        Case{"TooShort",
             REG_BINARY,
             24,
             "input: its key settings of F1 hold 24 bytes, not 25, so the game's own keys stand: " +
                 DefaultText,
             {32, 13, 90}},
        Case{"TooLongForTheBuffer",
             REG_BINARY,
             60,
             "input: its key settings of F1 hold 60 bytes, not 25, so the game's own keys stand: " +
                 DefaultText,
             {32, 13, 90}},
        Case{"WrongType",
             REG_DWORD,
             4,
             "input: the game keeps no key settings of F1 on this PC, so the game's own keys stand: " +
                 DefaultText,
             {32, 13, 90}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsInputRegistry, NoValueIsNone) {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, Key, L"ButtonAssign");
    EXPECT_EQ(GameWindow::ReadButtonAssign(), std::nullopt);
}

// Lengths other than 25 come back complete, neither cut nor refused. The length is judged further
// on, which is how the log line can name the real size, such as 60. Each round's value is deleted
// before the next is written.
TEST(WindowsInputRegistry, ReadsTheBytesAsWritten) {
    for (std::size_t size : {25u, 50u, 51u, 300u}) {
        ButtonAssignValue value(REG_BINARY, Settings(size));
        EXPECT_EQ(GameWindow::ReadButtonAssign(), Settings(size)) << size;
    }
}

}  // namespace
}  // namespace qw
