// The tree's calls into the subjects not built yet: the pointer, tooltips and context menus, following
// hotkeys and the extra buttons, and drag and drop. Each does nothing (or answers what leaves the tree
// as it was) until its subject is built; that subject's file then takes the definition over.
#include "ui/tree/ComponentTree.h"

namespace qw {

// ---- pointer and tooltips ----
void ComponentTree::FollowPointer() {}
void ComponentTree::Away() {}
void ComponentTree::HideTip() {}
void ComponentTree::HideFocusTip() {}
void ComponentTree::ShowFocusTip(Node&) {}
bool ComponentTree::HoldsConfirm(const UiButtons&) {
    return false;
}
Node* ComponentTree::ContextPart(Node&) {
    return nullptr;
}
void ComponentTree::OpenContext(Node&, Node&) {}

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
