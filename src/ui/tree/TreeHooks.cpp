// The tree's calls into the subjects not built yet: following hotkeys and the extra buttons, and drag
// and drop. Each does nothing (or answers what leaves the tree as it was) until its subject is built;
// that subject's file then takes the definition over.
#include "ui/tree/ComponentTree.h"

namespace qw {

// ---- hotkeys and extra buttons ----
void ComponentTree::FollowHotkeys() {}
void ComponentTree::PressExtraButtons() {}

// ---- drag and drop ----
void ComponentTree::EndCarryUnder() {}
void ComponentTree::EndCarryOutside(Node&) {}
bool ComponentTree::ConfirmDrag(Node&) {
    return false;
}
bool ComponentTree::CarryArrows(int32_t, int32_t) {
    return false;
}
bool ComponentTree::CancelDrag() {
    return false;
}
void ComponentTree::PressDrag(Node&, LayoutPoint) {}
void ComponentTree::FollowDrag(const std::optional<LayoutPoint>&) {}
bool ComponentTree::ReleaseDrag(const std::optional<LayoutPoint>&) {
    return false;
}

}  // namespace qw
