#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace qw {

// Raised by a topic handler that refuses a request; the bridge answers it as
// "bad_request" with the message, a sentence meant for the mod author or player.
// Any thread.
class BridgeRequestException : public std::runtime_error {
public:
    BridgeRequestException();
    explicit BridgeRequestException(const std::string& message);
    BridgeRequestException(const std::string& message, std::exception_ptr inner);

    // The failure that led to this one, or null.
    const std::exception_ptr& Inner() const noexcept { return inner_; }

private:
    std::exception_ptr inner_;
};

}  // namespace qw
