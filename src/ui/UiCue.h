#pragma once

#include <string_view>

namespace qw {

// The sound cues a ui model asks the scripts to play, and the key under which a model lists the
// cues of a report or event.
// Script thread only.
struct UiCue {
    static constexpr std::string_view Ok = "ok";
    static constexpr std::string_view Cancel = "cancel";
    static constexpr std::string_view Cursor = "cursor";
    static constexpr std::string_view Buzzer = "buzzer";
    static constexpr std::string_view Key = "cues";
};

}  // namespace qw
