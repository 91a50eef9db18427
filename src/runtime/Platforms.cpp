/*
 * Decides once which platform the process runs on and derives the package kind and the platform's
 * name from that answer.
 */
#include "runtime/Platforms.h"

namespace qw {

GamePlatform Platforms::Current() {
    // A function-local static is initialised once even when threads race; the Wine version is not
    // asked for on Android, where it could not change the result.
    static const GamePlatform found = Detect(OnAndroid(), OnAndroid() ? std::nullopt : WineVersion());
    return found;
}

GamePlatform Platforms::Detect(bool android, const std::optional<std::string>& wine) {
    if (android) {
        return GamePlatform::JoiPlay;
    }
    return wine ? GamePlatform::Wine : GamePlatform::Windows;
}

std::string Platforms::Package() {
    return PackageOf(Current());
}

std::string Platforms::PackageOf(GamePlatform platform) {
    return platform == GamePlatform::JoiPlay ? Android : Pc;
}

std::string Platforms::NameOf(GamePlatform platform) {
    switch (platform) {
        case GamePlatform::Windows:
            return "windows";
        case GamePlatform::Wine:
            return "wine";
        case GamePlatform::JoiPlay:
            return "joiplay";
    }
    return "windows";
}

}  // namespace qw
