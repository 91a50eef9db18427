#pragma once

#include "bridge/marshal/RubyValue.h"

namespace qw {

// true or false; there is one instance of each.
// A value: made on one thread, only read once another thread can see it.
class RubyBool final : public RubyValue {
public:
    static constexpr RubyKind kKind = RubyKind::Bool;

    static const RubyRef& True();
    static const RubyRef& False();
    static const RubyRef& Of(bool flag) { return flag ? True() : False(); }

    bool Flag() const { return flag_; }

    std::string KindName() const override { return flag_ ? "true" : "false"; }
    void AppendText(std::string& out) const override { out += flag_ ? "true" : "false"; }

private:
    explicit RubyBool(bool flag) : RubyValue(kKind), flag_(flag) {}

    bool flag_;
};

}  // namespace qw
