/*
 * Builds the refusal that topic handlers throw: what() gives the message, and Inner() stays null
 * unless the third constructor receives a cause.
 */
#include "bridge/BridgeRequestException.h"

#include <utility>

namespace qw {

BridgeRequestException::BridgeRequestException() : std::runtime_error("The request was refused.") {}

BridgeRequestException::BridgeRequestException(const std::string& message) : std::runtime_error(message) {}

BridgeRequestException::BridgeRequestException(const std::string& message, std::exception_ptr inner)
    : std::runtime_error(message), inner_(std::move(inner)) {}

}  // namespace qw
