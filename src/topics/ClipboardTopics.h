#pragma once

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyValue.h"

namespace qw {

// The clipboard topics: "clipboard.get" answers the clipboard's text (the empty String when there is
// none); "clipboard.set" puts a text String there, owned by the game window, and answers whether the
// clipboard took it.
// Script thread only.
class ClipboardTopics {
public:
    static constexpr const char* GetTopic = "clipboard.get";
    static constexpr const char* SetTopic = "clipboard.set";

    // Registers "clipboard.get" then "clipboard.set".
    static void Register(BridgeContext& context);

    static RubyRef Get();
    static RubyRef Set(const RubyValue& request);
};

}  // namespace qw
