#pragma once

#include <stdexcept>
#include <string>

namespace qw {

// A failure of an HTTP exchange itself: no connection, a name not resolved, TLS refused, a reset
// connection, a read that failed, or a time limit that passed. The message is the innermost cause's.
// Any thread.
class HttpException : public std::runtime_error {
public:
    enum class Kind { Transport, TimedOut };

    HttpException(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    Kind Why() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace qw
