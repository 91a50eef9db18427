#pragma once

#include <stdexcept>
#include <string>

namespace qw {

// A vote request the website refused or could not be reached for; the message is the error code
// ("Unreachable", the website's own code, or "" when it gave none). Any thread.
class SiteVoteException : public std::runtime_error {
public:
    explicit SiteVoteException(const std::string& error) : std::runtime_error(error), error_(error) {}

    const std::string& Error() const { return error_; }

private:
    std::string error_;
};

}  // namespace qw
