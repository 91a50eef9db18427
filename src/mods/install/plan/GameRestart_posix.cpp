#include "mods/install/plan/GameRestart.h"

// The POSIX build is the Android player's, which starts games from its own launcher: a game cannot
// start itself again there.

namespace qw {

std::optional<std::uint32_t> GameRestart::Launch(const std::string&, const std::string&,
                                                 const std::optional<std::string>&) {
    throw StartFailure(std::string(NotHere));
}

}  // namespace qw
