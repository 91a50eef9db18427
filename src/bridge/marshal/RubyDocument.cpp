/*
 * Runs the listed destructors before the arena beneath those values is reset.
 */
#include "bridge/marshal/RubyDocument.h"

namespace qw {

void RubyDocument::Clear() {
    for (RubyValue* value : finalize_) {
        value->~RubyValue();
    }
    finalize_.clear();
    memory_.Reset();
}

}  // namespace qw
