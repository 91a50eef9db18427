/*
 * Names the window that GameWindowFinder finds as the clipboard's owner.
 */
#include "host/windows/GameWindowFinder.h"
#include "topics/ClipboardTopics.h"

namespace qw {

void* ClipboardTopics::Owner() {
    return GameWindowFinder::Find();
}

}  // namespace qw
