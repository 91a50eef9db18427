/*
 * Forwards typed-text calls to Keyboard's static functions, so TypedText keeps no state itself.
 */
#include "bridge/wiring/FrameworkBridge.h"
#include "host/windows/Keyboard.h"

namespace qw {

void FrameworkBridge::TypedText::SetActive(bool on) {
    Keyboard::SetActive(on);
}

ITypedText::Typed FrameworkBridge::TypedText::Take() {
    return Keyboard::Take();
}

}  // namespace qw
