#include "mods/install/topics/SystemBrowser.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "runtime/windows/NativeMethods.h"
#include "runtime/windows/Wide.h"

namespace qw {
namespace {

// Points Wine's winebrowser (the handler of http and https addresses in a Wine prefix) at a script that
// records its arguments, for as long as the object lives; the test prefix is the run's own.
class RecordingBrowser {
public:
    RecordingBrowser()
        : out_(std::string(QW_BINARY_DIR) + "/tests/winebrowser-" + std::to_string(GetCurrentProcessId()) +
               ".txt") {
        std::filesystem::remove(out_);
        const std::wstring command = L"/bin/sh \"" + Wide(std::string(QW_TEST_DATA_DIR) +
                                                        "/mods/install/topics/fixtures/record_args.sh") +
                                     L"\" \"" + Wide(out_) + L"\"";
        ok_ = RegSetKeyValueW(HKEY_CURRENT_USER, Key, L"Browsers", REG_SZ, command.c_str(),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~RecordingBrowser() {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, Key, L"Browsers");
        std::error_code ignored;
        std::filesystem::remove(out_, ignored);
    }
    bool Ok() const { return ok_; }

    // The addresses the browser was started with, waiting up to 20 s for it.
    std::string Arguments() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(out_) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(out_, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(never started)";
    }

private:
    static constexpr const wchar_t* Key = L"Software\\Wine\\WineBrowser";

    std::string out_;
    bool ok_ = false;
};

TEST(SystemBrowserWin, WinebrowserGetsTheAddress) {
    if (!NativeMethods::WineVersion()) {
        GTEST_SKIP() << "the recording browser is Wine's; on Windows this would open the real browser";
    }
    RecordingBrowser browser;
    ASSERT_TRUE(browser.Ok());
    const std::string url = "https://mods.example.com/mods/tidy-ui?x=1&y=(2)";
    SystemBrowser::Open(url);
    EXPECT_EQ(browser.Arguments(), url + "\n");
}

}  // namespace
}  // namespace qw
