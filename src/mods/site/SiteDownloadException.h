#pragma once

#include <stdexcept>
#include <string>

namespace qw {

// A download from the mod website that was refused or failed; the message is a sentence for the player.
// Any thread.
class SiteDownloadException : public std::runtime_error {
public:
    explicit SiteDownloadException(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace qw
