/*
 * Answers the platform questions for the Windows build, with NativeMethods supplying the Wine
 * version.
 */
#include "runtime/Platforms.h"
#include "runtime/windows/NativeMethods.h"

namespace qw {

bool Platforms::OnAndroid() {
    return false;
}

std::optional<std::string> Platforms::WineVersion() {
    return NativeMethods::WineVersion();
}

}  // namespace qw
