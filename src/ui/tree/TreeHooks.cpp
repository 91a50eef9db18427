// The tree's calls into the subjects not built yet: key capture, the pointer, tooltips and context
// menus, hotkeys and extra buttons, arrows, tabs and steps, and drag and drop. Each does nothing (or
// answers what leaves the tree as it was) until its subject is built; that subject's file then
// takes the definition over.
#include "ui/tree/ComponentTree.h"

namespace qw {

// ---- key capture ----
void ComponentTree::FindCapture() {}
void ComponentTree::FollowCapture(const UiButtons&) {}

// ---- pointer and tooltips ----
void ComponentTree::FollowPointer() {}
void ComponentTree::Away() {}
void ComponentTree::HideTip() {}
void ComponentTree::HideFocusTip() {}
bool ComponentTree::HoldsConfirm(const UiButtons&) {
    return false;
}
Node* ComponentTree::ContextPart(Node&) {
    return nullptr;
}
void ComponentTree::OpenContext(Node&, Node&) {}

// ---- hotkeys and extra buttons ----
void ComponentTree::TakeHotkeys(const RubyRef&) {}
void ComponentTree::FollowHotkeys() {}
void ComponentTree::PressExtraButtons() {}

// ---- arrows and steps ----
int32_t ComponentTree::Fit(Node&, int32_t number) {
    return number;
}
void ComponentTree::SlideTo(Node&, int32_t) {}
void ComponentTree::MoveCursor(Node&, int32_t, bool) {}
void ComponentTree::TabKeys(Node*, bool, bool) {}
bool ComponentTree::ShoulderKeys(const UiButtons&, Node*, bool, bool, bool) {
    return false;
}
void ComponentTree::ArrowKeys(Node&, const UiButtons&, bool, bool, bool) {}
void ComponentTree::TabRule(Node&) {}
void ComponentTree::StepTabs(Node&, int32_t) {}
bool ComponentTree::StepPage(Node&, int32_t, bool) {
    return false;
}
int32_t ComponentTree::PadShoulder(const UiButtons&) {
    return 0;
}
int32_t ComponentTree::PadVertical(const UiButtons&) {
    return 0;
}
Node* ComponentTree::NearestTabs(Node&, const std::function<bool(const Node&)>&) {
    return nullptr;
}
void ComponentTree::MoveTab(Node&) {}
void ComponentTree::StepTyped(Node&, int32_t) {}
void ComponentTree::MoveFocus(Node*) {}
void ComponentTree::MoveAlong(Node&, int32_t, bool) {}
int32_t ComponentTree::CaretSide(Node&, const UiButtons&) {
    return 0;
}
bool ComponentTree::JumpHeld(Node&) {
    return false;
}
bool ComponentTree::StepsByTab(const Node&) {
    return false;
}
bool ComponentTree::StepsByPad(const Node&) {
    return false;
}

// ---- drag and drop ----
void ComponentTree::EndCarryUnder() {}
void ComponentTree::EndCarryOutside(Node&) {}
bool ComponentTree::ConfirmDrag(Node&) {
    return false;
}
bool ComponentTree::CancelDrag() {
    return false;
}

}  // namespace qw
