#pragma once

#include <optional>
#include <string>

#include "runtime/GamePlatform.h"

namespace qw {

// Which of the three platforms this is, decided once per process, and the package kind the mod website
// uses for it.
class Platforms {
public:
    static constexpr const char* Pc = "pc";
    static constexpr const char* Android = "android";

    // True in the Android player's build (the POSIX build).
    static bool OnAndroid();
    // The platform, worked out on first use (safely when several threads ask at once) and then fixed.
    static GamePlatform Current();
    // JoiPlay on Android; else Wine when `wine` (the Wine version) is known; else Windows.
    static GamePlatform Detect(bool android, const std::optional<std::string>& wine);

    static std::string Package();
    static std::string PackageOf(GamePlatform platform);
    static std::string NameOf(GamePlatform platform);

private:
    // The Wine version when running under Wine; none elsewhere.
    static std::optional<std::string> WineVersion();
};

}  // namespace qw
