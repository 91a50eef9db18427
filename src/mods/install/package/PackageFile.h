#pragma once

#include <string>

namespace qw {

// One file of a checked package: the bytes it is to hold and the full path under Patch it goes to.
struct PackageFile {
    std::string bytes;
    std::string target;
    bool operator==(const PackageFile&) const = default;
};

}  // namespace qw
