#pragma once

#include <cstdint>
#include <optional>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"
#include "runtime/MemoryGuard.h"
#include "runtime/MemoryReading.h"

namespace qw {

// The memory topics: "memory.read" answers {"used", "free", "private"} in megabytes; "memory.check"
// adds "low", the guard's advice to trim now. Both answer nil where there is no reading.
// Script thread only.
class MemoryTopics {
public:
    static constexpr const char* ReadTopic = "memory.read";
    static constexpr const char* CheckTopic = "memory.check";

    // Registers "memory.read" then "memory.check".
    static void Register(BridgeContext& context);

    // The reading as the topics send it; nil for none.
    static RubyRef Figures(const std::optional<MemoryReading>& reading);
    // The same with "low" from `guard` at `now` (monotonic milliseconds); nil for none, and the guard
    // is then not asked.
    static RubyRef Checked(const std::optional<MemoryReading>& reading, MemoryGuard& guard, std::int64_t now);
};

}  // namespace qw
