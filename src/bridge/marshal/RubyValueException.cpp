/*
 * Builds the bridge's value errors with a default message, a given one, or one that also carries
 * the failure it wraps.
 */
#include "bridge/marshal/RubyValueException.h"

#include "bridge/marshal/RubyValue.h"

namespace qw {

RubyValueException::RubyValueException() : std::runtime_error("The value cannot be used.") {}

RubyValueException::RubyValueException(const std::string& message) : std::runtime_error(message) {}

RubyValueException::RubyValueException(const std::string& message, std::exception_ptr inner)
    : std::runtime_error(message), inner_(std::move(inner)) {}

const std::string& RubyValueException::TooDeep() {
    // Built on first use from MaxDepth and never destroyed, so the reference stays valid through
    // process exit.
    static const std::string& text =
        *new std::string("The value nests deeper than " + std::to_string(RubyValue::MaxDepth) + " values.");
    return text;
}

}  // namespace qw
