#pragma once

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// The scripts' ini files: "ini.read" and "ini.write" with paths relative to
// the game's folder, read and written through IniFile.
// Script thread only.
class IniTopics {
public:
    static constexpr const char* ReadTopic = "ini.read";
    static constexpr const char* WriteTopic = "ini.write";

    // Registers "ini.read" then "ini.write".
    static void Register(BridgeContext& context);

    // [path] -> Hash of key to value in file order; nil when the file exists
    // but cannot be read.
    static RubyRef Read(const RubyValue& request);
    // [path, {key => value}] -> true when written, false when not. The pairs
    // are the whole new content of the file.
    static RubyRef Write(const RubyValue& request);
};

}  // namespace qw
