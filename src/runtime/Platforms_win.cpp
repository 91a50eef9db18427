#include "host/windows/NativeMethods.h"
#include "runtime/Platforms.h"

namespace qw {

bool Platforms::OnAndroid() {
    return false;
}

std::optional<std::string> Platforms::WineVersion() {
    return NativeMethods::WineVersion();
}

}  // namespace qw
