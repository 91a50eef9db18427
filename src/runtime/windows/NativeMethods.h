#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qw {

// The two Windows queries of the start-up and the platform check.
// Any thread: it keeps no state of its own.
class NativeMethods {
public:
    static constexpr unsigned long FromAddress = 4;        // GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
    static constexpr unsigned long UnchangedRefCount = 2;  // GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT
    static constexpr std::size_t MaxPathLength = 32768;

    // The full file name (UTF-8) of the module that holds `address`, or none.
    static std::optional<std::string> FileOfModuleContaining(const void* address);
    // The Wine version text when running under Wine, or none.
    static std::optional<std::string> WineVersion();
};

}  // namespace qw
