// Whole requests through the bridge's exports, for every topic of a fully registered context, as a careless
// or hostile script sends them: byte 0 picks the topic, byte 1 the reply buffer, the rest is the request.
// Nothing may crash, hang or leak, and whatever an export writes must be Marshal the reader takes: a call's
// answer an envelope Hash with "ok", a drain's an Array.
//
// The game's folder is a fresh temporary folder; a path topic is given only requests without separators or
// "..", so that what it writes stays there.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/BridgeExports.h"
#include "bridge/marshal/RubyMarshal.h"
#include "bridge/wiring/FrameworkBridge.h"
#include "runtime/ModFolder.h"

namespace {

struct Bridge {
    std::int32_t context = 0;
    std::vector<std::string> topics;
    std::int32_t frame = 0;
};

bool TakesAPath(const std::string& topic) {
    return topic.rfind("ini.", 0) == 0;
}

// Topics that end or leave the process instead of answering.
bool EndsTheGame(const std::string& topic) {
    return topic == "mods.restart";
}

// The game's folder, removed when the run ends.
char gameFolder[] = "/tmp/qw-fuzz-call-XXXXXX";

void RemoveGameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(gameFolder, ignored);
}

Bridge& Opened() {
    static Bridge& bridge = *[] {
        auto* b = new Bridge;
        if (::mkdtemp(gameFolder) == nullptr) {
            std::abort();
        }
        std::atexit(RemoveGameFolder);
        const char* folder = gameFolder;
        // Nothing reaches a website: the address leads nowhere.
        ::setenv("HRG_MODS_SITE", "https://127.0.0.1:9/", 1);
        qw::ModFolder::SetGameRoot(folder);
        qw::FrameworkBridge::Install();
        std::vector<std::uint8_t> reply(1 << 16);
        const std::int32_t n = qw::BridgeExports::Open(1, reply.data(), static_cast<std::int32_t>(reply.size()));
        if (n <= 0) {
            std::abort();
        }
        const qw::RubyRef envelope =
            qw::RubyMarshal::Read(std::span<const std::uint8_t>(reply.data(), static_cast<std::size_t>(n)));
        const qw::RubyRef& value = envelope->AsHash()["value"];
        b->context = value->AsHash()["context"]->AsInt();
        for (const qw::RubyRef& topic : value->AsHash()["topics"]->AsArray()) {
            if (!EndsTheGame(topic->AsText())) {
                b->topics.push_back(topic->AsText());
            }
        }
        return b;
    }();
    return bridge;
}

// The answer an export wrote, or took over after parking it: Marshal of the expected kind.
void Check(std::span<const std::uint8_t> bytes, bool drained) {
    qw::RubyRef value;
    try {
        value = qw::RubyMarshal::Read(bytes);
    } catch (const qw::RubyValueException&) {
        std::abort();  // the library wrote what its own reader refuses
    }
    if (drained) {
        if (value->Kind() != qw::RubyKind::Array) {
            std::abort();
        }
        return;
    }
    if (value->Kind() != qw::RubyKind::Hash || value->AsHash()["ok"]->Kind() != qw::RubyKind::Bool) {
        std::abort();
    }
}

// Hands over what an export parked, through a buffer just big enough.
void TakeParked(std::int32_t parked, bool drained, Bridge& bridge) {
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(-static_cast<std::int64_t>(parked)));
    const std::int32_t n =
        drained ? qw::BridgeExports::Drain(bridge.context, bridge.frame, whole.data(), -parked)
                : qw::BridgeExports::Reply(bridge.context, whole.data(), -parked);
    if (n != -parked) {
        std::abort();
    }
    Check(whole, drained);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    Bridge& bridge = Opened();
    const std::string& topic = bridge.topics[data[0] % bridge.topics.size()];
    const std::span<const std::uint8_t> request(data + 2, size - 2);
    if (TakesAPath(topic)) {
        const std::string_view bytes(reinterpret_cast<const char*>(request.data()), request.size());
        if (bytes.find_first_of("/\\") != std::string_view::npos || bytes.find("..") != std::string_view::npos) {
            return 0;
        }
    }
    static constexpr std::array<std::int32_t, 4> kBuffers{0, 16, 256, 1 << 16};
    static std::vector<std::uint8_t>& reply = *new std::vector<std::uint8_t>(1 << 16);
    const std::int32_t buffer = kBuffers[data[1] % kBuffers.size()];
    // The request is copied, so reading past its end is seen by the sanitizer.
    const std::vector<std::uint8_t> copy(request.begin(), request.end());
    const std::int32_t n = qw::BridgeExports::Call(bridge.context, topic.c_str(), copy.empty() ? nullptr : copy.data(),
                                                   static_cast<std::int32_t>(copy.size()),
                                                   buffer == 0 ? nullptr : reply.data(), buffer);
    if (n > 0) {
        Check(std::span<const std::uint8_t>(reply.data(), static_cast<std::size_t>(n)), false);
    } else if (n < 0) {
        TakeParked(n, false, bridge);
    }
    // Every few requests a frame ends, as the game drains once a frame.
    if ((data[1] & 0x70) == 0) {
        ++bridge.frame;
        const std::int32_t drained = qw::BridgeExports::Drain(bridge.context, bridge.frame, reply.data(), buffer);
        if (drained > 0) {
            Check(std::span<const std::uint8_t>(reply.data(), static_cast<std::size_t>(drained)), true);
        } else if (drained < 0) {
            TakeParked(drained, true, bridge);
        }
    }
    return 0;
}
