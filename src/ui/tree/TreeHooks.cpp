// The tree's calls into the subjects not built yet: following hotkeys and the extra buttons. Each
// does nothing until its subject is built; that subject's file then takes the definition over.
#include "ui/tree/ComponentTree.h"

namespace qw {

// ---- hotkeys and extra buttons ----
void ComponentTree::FollowHotkeys() {}
void ComponentTree::PressExtraButtons() {}

}  // namespace qw
