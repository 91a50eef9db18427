/*
 * Builds the Hashes that carry a result or a failure across the bridge. Ok and Error return them
 * as handles, while both WriteOk overloads go through WithOkEnvelope, which builds the ok Hash in
 * a stack buffer and writes it at once. All of them share one set of key Strings.
 */
#include "bridge/BridgeEnvelope.h"

#include <cstddef>
#include <memory_resource>
#include <utility>

namespace qw {

namespace {

// The envelope's keys, made once and shared by every reply.
struct Keys {
    RubyRef ok = RubyString::Utf8("ok");
    RubyRef value = RubyString::Utf8("value");
    RubyRef error = RubyString::Utf8("error");
    RubyRef text = RubyString::Utf8("text");
};

// The object is never deleted, so the keys stay usable while other statics are destroyed at exit.
const Keys& TheKeys() {
    static const Keys& keys = *new Keys;
    return keys;
}

// Only a missing text becomes nil; an empty one stays an empty String.
RubyRef TextOrNil(std::optional<std::string_view> text) {
    return text ? RubyRef(RubyString::Utf8(*text)) : RubyNil::Value();
}

}  // namespace

RubyRef BridgeEnvelope::Ok(RubyRef value) {
    const Keys& keys = TheKeys();
    auto hash = RubyHash::Make(2);
    hash->Set(keys.ok, RubyBool::True());
    hash->Set(keys.value, value ? std::move(value) : RubyNil::Value());
    return hash;
}

namespace {

// The ok envelope of `value`, made in the memory of the call.
template <class Write>
auto WithOkEnvelope(const RubyRef& value, Write&& write) {
    const Keys& keys = TheKeys();
    alignas(std::max_align_t) std::byte room[128];
    // With the null resource behind it the room cannot grow: an envelope needing more than these
    // 128 bytes throws std::bad_alloc instead of turning to the heap.
    std::pmr::monotonic_buffer_resource memory(room, sizeof room, std::pmr::null_memory_resource());
    RubyHash envelope(2, &memory);
    envelope.Set(keys.ok, RubyBool::True());
    envelope.Set(keys.value, value ? value : RubyNil::Value());
    // The envelope and its memory end with this function, so write must be done with both when it
    // returns.
    return write(static_cast<const RubyValue&>(envelope));
}

}  // namespace

void BridgeEnvelope::WriteOk(MarshalWriter& writer, const RubyRef& value, std::vector<std::uint8_t>& output) {
    WithOkEnvelope(value, [&](const RubyValue& envelope) { writer.Write(envelope, output); });
}

std::span<const std::uint8_t> BridgeEnvelope::WriteOk(MarshalWriter& writer, const RubyRef& value) {
    return WithOkEnvelope(value, [&](const RubyValue& envelope) { return writer.Write(envelope); });
}

RubyRef BridgeEnvelope::Error(std::optional<std::string_view> code, std::optional<std::string_view> text) {
    const Keys& keys = TheKeys();
    auto hash = RubyHash::Make(3);
    hash->Set(keys.ok, RubyBool::False());
    hash->Set(keys.error, TextOrNil(code));
    hash->Set(keys.text, TextOrNil(text));
    return hash;
}

bool BridgeEnvelope::IsError(const RubyRef& answer) {
    if (!answer || answer->Kind() != RubyKind::Hash) {
        return false;
    }
    const RubyRef& ok = answer->AsHash()["ok"];
    return ok->Kind() == RubyKind::Bool && !ok->AsBool();
}

}  // namespace qw
