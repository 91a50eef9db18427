/*
 * Takes the scripts' log lines, marks them and queues them in the day log under the time the
 * scripts gave. A line of the wrong shape is refused before anything is logged.
 */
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
    // The queued line is the one string this call makes.
    const std::string_view bytes = pair[1]->AsBytes();
    std::string message;
    // Reserving the mark and the line together lets valid text be appended without a second
    // allocation.
    message.reserve(std::char_traits<char>::length(Mark) + bytes.size());
    message += Mark;
    // Valid bytes are appended straight from the request; only ill-formed ones cost a temporary
    // repaired string.
    if (TextHelpers::IsValidUtf8(bytes)) {
        message += bytes;
    } else {
        message += TextHelpers::ToValidUtf8(bytes);
    }
    // The line is moved, so `message` must not be used after this.
    Log::WriteAtTaking(time, std::move(message));
}

void ScriptLog::Flush(const RubyValue&) {
    Log::FlushAtClose();
}

std::string ScriptLog::TextOf(const RubyValue& value) {
    return TextHelpers::ToValidUtf8(value.AsBytes());
}

}  // namespace qw
