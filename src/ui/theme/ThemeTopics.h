#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/marshal/RubyValue.h"
#include "ui/theme/ThemeModel.h"

namespace qw {

class BridgeContext;

// The seven "ui.theme." topics over the context's one ThemeModel. A refusal of the model is an
// ordinary String answer and an accepted addition answers nil; only a malformed request fails.
// Script thread only.
class ThemeTopics {
public:
    static constexpr const char* PresetTopic = "ui.theme.preset";
    static constexpr const char* ColorTopic = "ui.theme.color";
    static constexpr const char* NamesTopic = "ui.theme.names";
    static constexpr const char* PickTopic = "ui.theme.pick";
    static constexpr const char* ResolveTopic = "ui.theme.resolve";
    static constexpr const char* LookTopic = "ui.theme.look";
    static constexpr const char* GameTopic = "ui.theme.game";

    // Makes the context's ThemeModel and registers the seven topics on it, in the order above.
    static void Register(BridgeContext& context);

    // The preset of a "ui.theme.preset" request; a palette value that is no colour is refused.
    static PresetSpec PresetOf(const RubyHash& request);
    // The whole of "ui.theme.color": the refusal String, or nil when added.
    static RubyRef AddColor(ThemeModel& theme, const RubyHash& request);
    // A colour value, "#RRGGBB" text or a name; nothing for anything else.
    static std::optional<LookColor> StopOf(const RubyValue& value);
    static RubyRef Pick(const ThemeModel& theme, const RubyValue& request);
    static RubyRef SetGame(ThemeModel& theme, const RubyHash& request);
    static RubyRef Look(const ThemeModel& theme, const RubyArray& request);
    // nil: none; an Array: a value (possibly no colour); anything else: a name.
    static std::optional<LookColor> LookColorOf(const RubyValue& given);

    static RubyRef Write(const Resolved& resolved);
    static RubyRef Write(const std::optional<Paint>& paint);
    static RubyRef Write(const Rgba& color);

    // An Array of 3 or 4 Integers or a String; any other kind gives nothing.
    static std::optional<Rgba> ColorOf(const RubyValue& value);
    static std::vector<std::int32_t> Ints(const RubyArray& values);
    static RubyRef Texts(const std::vector<std::string>& texts);
};

}  // namespace qw
