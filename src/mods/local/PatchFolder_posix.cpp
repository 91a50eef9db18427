#include "mods/local/PatchFolder.h"

namespace qw {

bool PatchFolder::MatchesScriptPattern(std::string_view name) {
    // Name patterns tell case apart here.
    return name.size() >= Script.size() && name.substr(name.size() - Script.size()) == Script;
}

}  // namespace qw
