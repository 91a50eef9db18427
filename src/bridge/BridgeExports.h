#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "bridge/BridgeHost.h"

namespace qw {

// The four bridge exports over the process's one bridge host. Each catches
// every failure, notes it under its export's name and answers 0; with no
// host (the load-time start failed) each answers 0.
// Any thread: the scripts call from their one thread, but a mod may call from
// a Ruby Thread of its own, so each export holds the process-wide Gate while
// it runs and calls from several threads are answered one at a time.
class BridgeExports {
public:
    // Sets the host once, at load.
    static void SetHost(std::unique_ptr<BridgeHost> host);
    // The host, or null.
    static BridgeHost* Host() noexcept;

    // A pointer and size as a byte range; a null pointer or a size of 0 or
    // less gives the empty range.
    static std::span<std::uint8_t> Buffer(std::uint8_t* pointer, std::int32_t size) noexcept;
    static std::span<const std::uint8_t> Buffer(const std::uint8_t* pointer, std::int32_t size) noexcept;

    static std::int32_t Open(std::int32_t version, std::uint8_t* reply, std::int32_t size) noexcept;
    static std::int32_t Call(std::int32_t context, const char* topic, const std::uint8_t* request,
                             std::int32_t requestLength, std::uint8_t* reply, std::int32_t size) noexcept;
    static std::int32_t Reply(std::int32_t context, std::uint8_t* reply, std::int32_t size) noexcept;
    static std::int32_t Drain(std::int32_t context, std::int32_t frame, std::uint8_t* buffer,
                              std::int32_t size) noexcept;

    // The lock every bridge export holds while it runs; nothing inside takes
    // it again.
    static std::mutex& Gate() noexcept;

private:
    static std::unique_ptr<BridgeHost>& HostSlot() noexcept;
};

}  // namespace qw
