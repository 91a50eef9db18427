#include "topics/ClipboardTopics.h"

namespace qw {

// There is no game window here to own the clipboard.
void* ClipboardTopics::Owner() {
    return nullptr;
}

}  // namespace qw
