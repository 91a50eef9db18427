// The six functions the game's scripts call. They have C linkage and
// undecorated names; on 32-bit Windows they use __stdcall (the .def file
// exports them without decoration), on the Android build they carry the
// symbol version V1.0.
#include <cstdint>

#include "bridge/BridgeExports.h"
#include "bridge/wiring/Exports.h"
#include "bridge/wiring/FrameworkBridge.h"

#if defined(_WIN32)
#define QW_API(result) extern "C" __declspec(dllexport) result __stdcall
#else
#define QW_API(result) extern "C" __attribute__((visibility("default"))) result
#endif

QW_API(std::int32_t) qw_start() {
    return qw::Exports::Start();
}

QW_API(std::int32_t) qw_start_android(const char* folder, const char* standIn) {
    return qw::Exports::StartAndroid(folder, standIn);
}

QW_API(std::int32_t) qw_bridge_open(std::int32_t version, std::uint8_t* reply, std::int32_t size) {
    return qw::BridgeExports::Open(version, reply, size);
}

QW_API(std::int32_t)
qw_call(std::int32_t context, const char* topic, const std::uint8_t* request, std::int32_t requestLength,
        std::uint8_t* reply, std::int32_t size) {
    return qw::BridgeExports::Call(context, topic, request, requestLength, reply, size);
}

QW_API(std::int32_t) qw_reply(std::int32_t context, std::uint8_t* reply, std::int32_t size) {
    return qw::BridgeExports::Reply(context, reply, size);
}

QW_API(std::int32_t)
qw_drain(std::int32_t context, std::int32_t frame, std::uint8_t* buffer, std::int32_t size) {
    return qw::BridgeExports::Drain(context, frame, buffer, size);
}

namespace {

// The library's module initialiser: the bridge host exists before the
// scripts' first call. Nothing else starts here.
const bool kInstalled = (qw::FrameworkBridge::Install(), true);

}  // namespace
