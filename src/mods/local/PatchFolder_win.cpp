#include "mods/local/PatchFolder.h"

namespace qw {

bool PatchFolder::MatchesScriptPattern(std::string_view name) {
    // Name patterns ignore case here.
    return IsScript(name);
}

}  // namespace qw
