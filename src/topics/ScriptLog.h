#pragma once

#include <string>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// The scripts' own lines in the day log, marked "[script] ", and their forced flush. The topic handlers
// are `Write` and `Flush`; both answer nothing.
// Script thread only.
class ScriptLog {
public:
    static constexpr const char* WriteTopic = "log.write";
    static constexpr const char* FlushTopic = "log.flush";
    static constexpr const char* Mark = "[script] ";

    // Registers "log.write" then "log.flush".
    static void Register(BridgeContext& context);

    // log.write: an Array [time, line] of two Strings; the line goes to the log with the script's own time
    // text. Refuses anything else (RubyValueException, or BridgeRequestException for a wrong length).
    static void Write(const RubyValue& request);
    // log.flush: the request is ignored; a closing flush of the log.
    static void Flush(const RubyValue& request);

    // A String's bytes read as UTF-8, whatever its encoding mark; ill-formed bytes become U+FFFD.
    static std::string TextOf(const RubyValue& value);
};

}  // namespace qw
