/*
 * Runs the one-time start-up behind the two start functions and turns each exception into a noted
 * failure and the answer 0. The folders are set before WriteFirstLines logs, and started_ is set
 * only after both, so a start-up that threw runs again at the next call.
 */
#include <exception>
#include <string_view>

#include "bridge/ExportFaults.h"
#include "bridge/wiring/Exports.h"
#include "bridge/wiring/FrameworkBridge.h"
#include "host/GameWindow.h"
#include "runtime/AndroidTls.h"
#include "runtime/Log.h"
#include "runtime/ModFolder.h"

namespace qw {

namespace {

// A failure inside the game window's procedure counts with the exports' own.
void NoteWindowFailure(std::string_view place) noexcept {
    ExportFaults::Process().NoteCurrent(place);
}

}  // namespace

bool Exports::started_ = false;
bool Exports::crypto_ready_ = false;

std::int32_t Exports::Start() noexcept {
    try {
        if (!started_) {
            StartLog();
            started_ = true;
        }
    } catch (...) {
        ExportFaults::Process().NoteCurrent("qw_start");
        return 0;
    }
    try {
        // Handed over before Hook, so a failure in the window's procedure can be noted from its
        // first message on.
        GameWindow::NoteFailuresWith(&NoteWindowFailure);
        return GameWindow::Hook() ? 1 : 0;
    } catch (...) {
        ExportFaults::Process().NoteCurrent("qw_start");
        return 0;
    }
}

std::int32_t Exports::StartAndroid(const char* folder, const char* standIn) noexcept {
    try {
        if (!started_) {
            ModFolder::SetGameRoot(CurrentFolder());
            ModFolder::SetRoot(folder != nullptr ? folder : "");
            WriteFirstLines();
            started_ = true;
        }
        if (!crypto_ready_) {
            const std::string answer = AndroidTls::Ready(standIn != nullptr ? standIn : "");
            // Set only after Ready returned: when Ready throws, the next call skips the finished
            // start-up and tries the crypto alone.
            crypto_ready_ = true;
            Log::Write("crypto: " + answer);
        }
        return 1;
    } catch (...) {
        ExportFaults::Process().NoteCurrent("qw_start_android");
        return 0;
    }
}

void Exports::WriteFirstLines() {
    Log::Write("--- Quillwork " + FrameworkBridge::Build() + " started ---");
    Log::DeleteOtherDays();
}

}  // namespace qw
