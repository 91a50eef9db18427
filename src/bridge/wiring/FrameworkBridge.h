#pragma once

#include <string>

#include "bridge/BridgeContext.h"
#include "bridge/IBridgeLog.h"
#include "input/ITypedText.h"

namespace qw {

// The library's wiring: the build text, the load-time start that makes the
// one bridge host, and the registration routine that fills every new bridge
// context with the library's topics and ui models.
// Install runs once while the library loads; the routine on the script thread.
class FrameworkBridge {
public:
    // The version text of this build, set by CMake; "unknown" when the build
    // carries none.
    static const std::string& Build();

    // The bridge's log sink: each line goes to the day log.
    class FileLog final : public IBridgeLog {
    public:
        void Write(const std::string& line) override;
    };

    // The typed text of the Windows and Wine game: the game window's keyboard capture. Where there
    // is no Win32 nothing is ever typed. Script thread; the capture has its own lock.
    class TypedText final : public ITypedText {
    public:
        void SetActive(bool on) override;
        Typed Take() override;
    };

    // Run once when the library is loaded: makes the bridge host with the
    // build text, a FileLog and RegisterTopics. A failure is noted and logged,
    // and the bridge exports then answer 0.
    static void Install() noexcept;

    // The registration routine, run on every new context during the handshake.
    // The context arrives holding only "batch"; a failure fails the handshake.
    static void RegisterTopics(BridgeContext& context);
};

}  // namespace qw
