/*
 * Takes a memory reading for each request and turns it into a Ruby Hash. The reading, the guard
 * and the time are fetched in Register and passed in, so Figures and Checked work on any values
 * handed to them. Only "memory.check" consults the shared live guard.
 */
#include "topics/MemoryTopics.h"

#include <chrono>
#include <memory>

#include "runtime/MemoryUsage.h"

namespace qw {

namespace {

std::shared_ptr<RubyHash> HashOf(const MemoryReading& reading) {
    // Room for four entries: three here and the "low" that Checked adds.
    auto hash = RubyHash::Make(4);
    hash->Add("used", reading.UsedMb);
    hash->Add("free", reading.FreeMb);
    hash->Add("private", reading.PrivateMb);
    return hash;
}

// The steady clock never runs backwards, so a change of the system time cannot disturb the guard.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void MemoryTopics::Register(BridgeContext& context) {
    context.Register(ReadTopic, [](BridgeContext&, const RubyRef&) { return Figures(MemoryUsage::Read()); });
    context.Register(CheckTopic, [](BridgeContext&, const RubyRef&) {
        return Checked(MemoryUsage::Read(), MemoryGuard::Live(), NowMs());
    });
}

RubyRef MemoryTopics::Figures(const std::optional<MemoryReading>& reading) {
    if (!reading) {
        return RubyNil::Value();
    }
    return HashOf(*reading);
}

RubyRef MemoryTopics::Checked(const std::optional<MemoryReading>& reading, MemoryGuard& guard,
                              std::int64_t now) {
    if (!reading) {
        return RubyNil::Value();
    }
    auto hash = HashOf(*reading);
    hash->Add("low", guard.Low(*reading, now));
    return hash;
}

}  // namespace qw
