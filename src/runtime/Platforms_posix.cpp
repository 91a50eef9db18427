#include "runtime/Platforms.h"

namespace qw {

// The POSIX build is the one the Android player loads.
bool Platforms::OnAndroid() {
    return true;
}

std::optional<std::string> Platforms::WineVersion() {
    return std::nullopt;
}

}  // namespace qw
