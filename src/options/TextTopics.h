#pragma once

#include <string_view>

namespace qw {

class BridgeContext;

// The text matching topics: "text.match" picks the words that contain a typed
// text, "text.find" lists where a query occurs in a text; both ignore case.
// Script thread only.
class TextTopics {
public:
    static constexpr std::string_view MatchTopic = "text.match";
    static constexpr std::string_view FindTopic = "text.find";

    // Registers "text.match", then "text.find".
    static void Register(BridgeContext& context);
};

}  // namespace qw
