#pragma once

#include <optional>
#include <string_view>

#include <cstdint>
#include <span>
#include <vector>

#include "bridge/marshal/MarshalWriter.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// The reply Hashes of the bridge: {"ok" => true, "value" => value} or
// {"ok" => false, "error" => code, "text" => text}.
// Script thread only.
class BridgeEnvelope {
public:
    // The request cannot be read or is refused.
    static constexpr std::string_view BadRequest = "bad_request";
    // No handler for the topic.
    static constexpr std::string_view UnknownTopic = "unknown_topic";
    // Anything else went wrong.
    static constexpr std::string_view Internal = "internal";

    // An empty handle is answered as nil.
    static RubyRef Ok(RubyRef value);
    // Writes the document of Ok(value) without building it on the heap.
    static void WriteOk(MarshalWriter& writer, const RubyRef& value, std::vector<std::uint8_t>& output);
    // The same into the writer's own memory (MarshalWriter::Write(value)).
    static std::span<const std::uint8_t> WriteOk(MarshalWriter& writer, const RubyRef& value);
    // A missing code or text becomes nil.
    static RubyRef Error(std::optional<std::string_view> code, std::optional<std::string_view> text);

    // Whether `answer` is an envelope whose "ok" is false.
    static bool IsError(const RubyRef& answer);
};

}  // namespace qw
