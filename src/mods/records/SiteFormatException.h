#pragma once

#include <stdexcept>
#include <string>

namespace qw {

// A website answer that parsed as JSON but is not what its reader requires: a value of another kind, a
// missing required key, or a text that does not parse as the value it must hold.
// Any thread.
class SiteFormatException : public std::runtime_error {
public:
    explicit SiteFormatException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qw
