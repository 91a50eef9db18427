/*
 * Compares what the Windows build finds out about its surroundings with what the system itself
 * reports. The expected Wine version comes from an environment variable; without it the test looks
 * for Wine's export in ntdll, then either skips or expects plain Windows. A second test checks
 * that an address inside the program leads back to the program's own file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/Platforms.h"
#include "runtime/windows/NativeMethods.h"

namespace qw {
namespace {

// The Wine version as the test run learned it from `wine --version`, or none
// when the run did not say (a run on Windows itself).
std::optional<std::string> ExpectedWine() {
    const char* version = std::getenv("QW_EXPECT_WINE_VERSION");
    // A variable that is set but empty counts as not set.
    if (version == nullptr || *version == '\0')
        return std::nullopt;
    return std::string(version);
}

TEST(PlatformsOnWindows, UnderWineTheVersionIsWinesOwnAndThePlatformIsWine) {
    auto expected = ExpectedWine();
    if (!expected) {
        // On Windows itself ntdll has no Wine export.
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        ASSERT_NE(ntdll, nullptr);
        // Wine without the variable leaves no version to compare with, so the test is skipped
        // instead of failing.
        if (GetProcAddress(ntdll, "wine_get_version") != nullptr) {
            GTEST_SKIP() << "under Wine without QW_EXPECT_WINE_VERSION (run through scripts/run-wine-tests)";
        }
        EXPECT_EQ(NativeMethods::WineVersion(), std::nullopt);
        EXPECT_EQ(Platforms::Current(), GamePlatform::Windows);
        EXPECT_EQ(Platforms::NameOf(Platforms::Current()), "windows");
        return;
    }
    EXPECT_EQ(NativeMethods::WineVersion(), expected);
    EXPECT_EQ(Platforms::Current(), GamePlatform::Wine);
    EXPECT_EQ(Platforms::NameOf(Platforms::Current()), "wine");
    EXPECT_EQ(Platforms::Package(), "pc");
}

TEST(PlatformsOnWindows, TheModuleOfAnAddressIsTheTestProgram) {
    auto file = NativeMethods::FileOfModuleContaining(reinterpret_cast<const void*>(&ExpectedWine));
    ASSERT_TRUE(file.has_value());
    wchar_t own[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
    // With a length of -1 the count includes the closing null, so the text itself has n - 1 bytes.
    int n = WideCharToMultiByte(CP_UTF8, 0, own, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n - 1), '\0');
    // The nth byte written is the null, which lands on the string's own terminator.
    WideCharToMultiByte(CP_UTF8, 0, own, -1, utf8.data(), n, nullptr, nullptr);
    EXPECT_EQ(*file, utf8);
}

}  // namespace
}  // namespace qw
