#include "mods/install/package/WaitingUpdate.h"

namespace qw {

bool WaitingUpdate::SamePart(std::string_view one, std::string_view other) {
    // Paths tell case apart here.
    return one == other;
}

}  // namespace qw
