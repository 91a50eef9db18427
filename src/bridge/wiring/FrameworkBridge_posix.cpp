#include "bridge/wiring/FrameworkBridge.h"

// Without Win32 there is no game window whose keyboard could be captured: nothing is ever typed.

namespace qw {

void FrameworkBridge::TypedText::SetActive(bool) {}

ITypedText::Typed FrameworkBridge::TypedText::Take() {
    return {};
}

}  // namespace qw
