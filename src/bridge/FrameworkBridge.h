#pragma once

#include <string>

namespace qw {

// The library's process-wide bridge: its build text and, once the exports
// exist, the one bridge host they serve.
class FrameworkBridge {
public:
    // The version text of this build, set by CMake.
    static const std::string& Build();
};

}  // namespace qw
