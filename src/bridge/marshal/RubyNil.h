#pragma once

#include "bridge/marshal/RubyValue.h"

namespace qw {

// nil; there is one instance.
// A value: made on one thread, only read once another thread can see it.
class RubyNil final : public RubyValue {
public:
    static constexpr RubyKind kKind = RubyKind::Nil;

    static const RubyRef& Value();

    std::string KindName() const override { return "nil"; }
    void AppendText(std::string& out) const override { out += "nil"; }

private:
    RubyNil() : RubyValue(kKind) {}
};

}  // namespace qw
