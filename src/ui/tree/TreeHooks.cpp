// The tree's calls into the subjects not built yet: the pointer, tooltips and context menus, and
// following hotkeys and the extra buttons. Each does nothing (or answers what leaves the tree as it
// was) until its subject is built; that subject's file then takes the definition over.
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

// ---- hotkeys and extra buttons ----
void ComponentTree::FollowHotkeys() {}
void ComponentTree::PressExtraButtons() {}

}  // namespace qw
