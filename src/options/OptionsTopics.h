#pragma once

#include <functional>
#include <string_view>

#include "input/ButtonAssignment.h"

namespace qw {

class BridgeContext;

// The option and key topics: "options.groups" groups option lines under their mods, and the four
// "keys." topics name keys, list the bindable ones, judge a key pressed for binding and tell which
// keys leave a text field. Script thread only.
class OptionsTopics {
public:
    static constexpr std::string_view GroupsTopic = "options.groups";
    static constexpr std::string_view NamesTopic = "keys.names";
    static constexpr std::string_view BindableTopic = "keys.bindable";
    static constexpr std::string_view JudgeTopic = "keys.judge";
    static constexpr std::string_view LeaveFieldTopic = "keys.leave_field";

    // The game's current key assignment, asked at each "keys.judge".
    using Assignment = std::function<const ButtonAssignment&()>;

    // Registers the five topics in the order above.
    static void Register(BridgeContext& context, Assignment assignment);
};

}  // namespace qw
