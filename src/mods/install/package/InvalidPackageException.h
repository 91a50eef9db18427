#pragma once

#include <stdexcept>
#include <string>

namespace qw {

// A package that cannot be installed as it came: the ZIP reader's refusals and the installer's checks
// of a package against its catalogue entry. The message is a sentence that may reach the player.
class InvalidPackageException : public std::runtime_error {
public:
    enum class Reason {
        Mismatch,     // the package differs from what the catalogue lists
        Damaged,      // no readable ZIP archive: cut short, a wrong CRC-32, headers that disagree
        Unsupported,  // an entry packed by a method other than stored or deflated, or encrypted
        TooLarge,     // an entry, or all entries read together, unpack past the reader's caps
    };

    InvalidPackageException(Reason reason, const std::string& message)
        : std::runtime_error(message), reason_(reason) {}

    Reason Why() const noexcept { return reason_; }

private:
    Reason reason_;
};

}  // namespace qw
