#pragma once

#include <cstdint>
#include <string>

namespace qw {

// The two start functions the scripts call before anything else: they set
// the folders, write the process's first log lines and prepare the
// platform's host integration. No failure leaves them: it is noted under the
// function's name and answered 0.
class Exports {
public:
    // Windows and Wine: the one-time start-up, then the game window hook on
    // every call; 1 when the window is hooked, else 0.
    static std::int32_t Start() noexcept;

    // The Android player: the one-time start-up with the library's `folder`,
    // then the crypto library `standIn` and the certificate folder; 1 once the
    // crypto set-up succeeded, else 0. A failed set-up is tried again by the
    // next call.
    static std::int32_t StartAndroid(const char* folder, const char* standIn) noexcept;

private:
    // The start-up of qw_start: the game root, the library's folder, the first
    // lines and, under Wine, the Wine version.
    static void StartLog();
    static void WriteFirstLines();
    // The full path of the current directory, UTF-8.
    static std::string CurrentFolder();

    // Set once the one-time start-up ran; script thread only.
    static bool started_;
    // Set once the Android crypto set-up succeeded; script thread only.
    static bool crypto_ready_;
};

}  // namespace qw
