#pragma once

#include <stdexcept>
#include <string>

namespace qw {

// A request to the mod website that failed; the message is a sentence for the player, shown unchanged.
// Any thread.
class SiteFeedException : public std::runtime_error {
public:
    explicit SiteFeedException(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace qw
