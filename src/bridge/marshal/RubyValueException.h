#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace qw {

// A value of the wrong kind, out of range, unable to cross the bridge, or
// bytes that are not acceptable Marshal data. The bridge answers it as
// bad_request with its message.
// Any thread.
class RubyValueException : public std::runtime_error {
public:
    RubyValueException();
    explicit RubyValueException(const std::string& message);
    RubyValueException(const std::string& message, std::exception_ptr inner);

    // The failure this one wraps, if any.
    const std::exception_ptr& Inner() const { return inner_; }

    // "The value nests deeper than 256 values."
    static const std::string& TooDeep();

private:
    std::exception_ptr inner_;
};

}  // namespace qw
