#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "bridge/BridgeContext.h"
#include "support/RecordingLog.h"
#include "support/Values.h"

namespace qw::test {

// A real context whose topics are called with Marshal bytes, as the scripts call them.
class UiTopicCalls {
public:
    UiTopicCalls() : context(1, log, 1024) {}

    // The decoded reply envelope of one call, or an empty handle for no reply.
    RubyRef Call(std::string_view topic, const RubyRef& request) {
        const std::vector<std::uint8_t> bytes = Dump(request);
        const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(topic.data()), topic.size());
        const std::int32_t n = context.Call(name, bytes, buffer);
        return n > 0 ? Load(buffer, n) : RubyRef();
    }
    // The events of one drain, as [topic, payload] pairs; an empty Array for none.
    RubyRef Drain(std::int64_t frame) {
        const std::int32_t n = context.Drain(frame, buffer);
        return n > 0 ? Load(buffer, n) : RubyRef(RubyArray::Make());
    }
    // The error code of a reply, or "ok".
    static std::string ErrorOf(const RubyRef& reply) {
        if (!reply) {
            return "no reply";
        }
        const RubyHash& envelope = reply->AsHash();
        return envelope["ok"]->AsBool() ? "ok" : envelope["error"]->AsText() + ": " + envelope["text"]->AsText();
    }

    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    BridgeContext context;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(1 << 20);
};

}  // namespace qw::test
