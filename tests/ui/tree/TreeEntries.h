// The values the tree's tests build their changes from.
#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/marshal/RubyNil.h"
#include "support/Values.h"

namespace qw::test {

inline RubyRef Nil() {
    return RubyNil::Value();
}

// An "add" entry: the id, the parent's id (or nil for a root), the kind, no text, and the properties
// when given.
inline RubyRef Add(int32_t id, RubyRef parent, std::string_view kind, RubyRef props = RubyRef()) {
    return props ? Array({id, parent, kind, Nil(), props}) : Array({id, parent, kind, Nil()});
}

}  // namespace qw::test
