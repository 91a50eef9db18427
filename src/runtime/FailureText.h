#pragma once

#include <exception>
#include <string>

namespace qw {

// How log lines name a failure: its type name (without namespaces, "runtime_error",
// "PatternException") and its message.
// Any thread: it keeps no state of its own.
class FailureText {
public:
    // The type name of `failure`.
    static std::string Kind(const std::exception& failure);
    // "{kind}: {message}".
    static std::string Of(const std::exception& failure);
    // The same for the failure being handled now (call inside a catch block); a thrown value that is no
    // std::exception gives "unknown: a failure of an unknown kind".
    static std::string OfCurrent();
};

}  // namespace qw
