#include "topics/ScriptLog.h"

#include "bridge/BridgeRequestException.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"

namespace qw {

void ScriptLog::Register(BridgeContext& context) {
    context.Register(WriteTopic, [](BridgeContext&, const RubyRef& request) {
        Write(*request);
        return RubyRef();
    });
    context.Register(FlushTopic, [](BridgeContext&, const RubyRef& request) {
        Flush(*request);
        return RubyRef();
    });
}

void ScriptLog::Write(const RubyValue& request) {
    const RubyArray& pair = request.AsArray();
    if (pair.Count() != 2) {
        throw BridgeRequestException("A log line is [time, line].");
    }
    const std::string time = TextOf(*pair[0]);
    const std::string line = TextOf(*pair[1]);
    Log::WriteAt(time, Mark + line);
}

void ScriptLog::Flush(const RubyValue&) {
    Log::FlushAtClose();
}

std::string ScriptLog::TextOf(const RubyValue& value) {
    return TextHelpers::ToValidUtf8(value.AsBytes());
}

}  // namespace qw
