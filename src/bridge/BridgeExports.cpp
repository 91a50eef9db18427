/*
 * Forms the outer entry points of the bridge: each one takes the gate, looks up the current host
 * and forwards to it with pointer and size pairs turned into spans. Without a host they answer 0.
 * Exceptions are caught and noted, and a later Drain writes the notes to the host's log.
 */
#include "bridge/BridgeExports.h"

#include <cstring>

#include "bridge/ExportFaults.h"

namespace qw {

// The slot itself is never destroyed, so the end of the process does not run the host's destructor
// through it.
std::unique_ptr<BridgeHost>& BridgeExports::HostSlot() noexcept {
    static std::unique_ptr<BridgeHost>& host = *new std::unique_ptr<BridgeHost>();
    return host;
}

// Held for the whole of a forwarded call. std::mutex is not recursive, so code running under it
// must not enter an export again on the same thread.
std::mutex& BridgeExports::Gate() noexcept {
    static std::mutex& gate = *new std::mutex;
    return gate;
}

// Destroys the previous host, which ends pointers got from Host(). A null host makes the exports
// answer 0.
void BridgeExports::SetHost(std::unique_ptr<BridgeHost> host) {
    HostSlot() = std::move(host);
}

BridgeHost* BridgeExports::Host() noexcept {
    return HostSlot().get();
}

std::span<std::uint8_t> BridgeExports::Buffer(std::uint8_t* pointer, std::int32_t size) noexcept {
    // Sizes of 0 and below are caught before the cast, which would turn -1 into the largest
    // std::size_t.
    if (pointer == nullptr || size <= 0) {
        return {};
    }
    return {pointer, static_cast<std::size_t>(size)};
}

std::span<const std::uint8_t> BridgeExports::Buffer(const std::uint8_t* pointer, std::int32_t size) noexcept {
    if (pointer == nullptr || size <= 0) {
        return {};
    }
    return {pointer, static_cast<std::size_t>(size)};
}

std::int32_t BridgeExports::Open(std::int32_t version, std::uint8_t* reply, std::int32_t size) noexcept {
    try {
        std::lock_guard<std::mutex> lock(Gate());
        BridgeHost* host = Host();
        return host == nullptr ? 0 : host->Open(version, Buffer(reply, size));
    } catch (...) {
        // An exception leaving a noexcept function would end the process. The lock is already
        // released when the note is made.
        ExportFaults::Process().NoteCurrent("qw_bridge_open");
        return 0;
    }
}

std::int32_t BridgeExports::Call(std::int32_t context, const char* topic, const std::uint8_t* request,
                                 std::int32_t requestLength, std::uint8_t* reply,
                                 std::int32_t size) noexcept {
    try {
        std::lock_guard<std::mutex> lock(Gate());
        BridgeHost* host = Host();
        if (host == nullptr) {
            return 0;
        }
        std::span<const std::uint8_t> topicBytes;
        if (topic != nullptr) {
            // std::strlen needs a terminating zero byte; a null topic is passed on as empty bytes
            // instead.
            topicBytes = {reinterpret_cast<const std::uint8_t*>(topic), std::strlen(topic)};
        }
        return host->Call(context, topicBytes, Buffer(request, requestLength), Buffer(reply, size));
    } catch (...) {
        ExportFaults::Process().NoteCurrent("qw_call");
        return 0;
    }
}

// Fetches what Call could not fit: after an answer of -500, a buffer of 500 bytes or more takes
// the reply. An unknown context gives 0, just as nothing parked does.
std::int32_t BridgeExports::Reply(std::int32_t context, std::uint8_t* reply, std::int32_t size) noexcept {
    try {
        std::lock_guard<std::mutex> lock(Gate());
        BridgeHost* host = Host();
        if (host == nullptr) {
            return 0;
        }
        BridgeContext* open = host->Find(context);
        return open == nullptr ? 0 : open->TakeReply(Buffer(reply, size));
    } catch (...) {
        ExportFaults::Process().NoteCurrent("qw_reply");
        return 0;
    }
}

std::int32_t BridgeExports::Drain(std::int32_t context, std::int32_t frame, std::uint8_t* buffer,
                                  std::int32_t size) noexcept {
    try {
        std::lock_guard<std::mutex> lock(Gate());
        BridgeHost* host = Host();
        if (host == nullptr) {
            return 0;
        }
        // Notes are written here, before the drain itself, so a fault noted by this drain waits
        // for the next one.
        ExportFaults::Process().LogNoted(host->Log());
        // Through the host, which starts its memory of logged unknown ids
        // afresh with each counting period of the live context.
        return host->Drain(context, static_cast<std::int64_t>(frame), Buffer(buffer, size));
    } catch (...) {
        ExportFaults::Process().NoteCurrent("qw_drain");
        return 0;
    }
}

}  // namespace qw
