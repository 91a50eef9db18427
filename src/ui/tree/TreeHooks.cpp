// The tree's calls into the subjects not built yet: key capture, the pointer and tooltips, keys,
// hotkeys, arrows and steps, and drag and drop. Each does nothing (or answers what leaves the tree
// as it was) until its subject is built; that subject's file then takes the definition over.
#include "ui/tree/ComponentTree.h"

namespace qw {

// ---- pointer and tooltips ----
void ComponentTree::FollowPointer() {}
void ComponentTree::Away() {}
void ComponentTree::HideTip() {}
void ComponentTree::HideFocusTip() {}

// ---- keys ----
void ComponentTree::FollowKeys(const UiButtons&) {}

// ---- hotkeys ----
void ComponentTree::FollowHotkeys() {}

// ---- arrows and steps ----
int32_t ComponentTree::Fit(Node&, int32_t number) {
    return number;
}
void ComponentTree::SlideTo(Node&, int32_t) {}
void ComponentTree::MoveCursor(Node&, int32_t, bool) {}

// ---- drag and drop ----
void ComponentTree::EndCarryUnder() {}
void ComponentTree::EndCarryOutside(Node&) {}

}  // namespace qw
