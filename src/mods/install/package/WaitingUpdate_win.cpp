#include "mods/install/package/WaitingUpdate.h"

#include "runtime/TextHelpers.h"

namespace qw {

bool WaitingUpdate::SamePart(std::string_view one, std::string_view other) {
    // Windows paths ignore case.
    return TextHelpers::EqualsIgnoreCase(one, other);
}

}  // namespace qw
