#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/theme/ButtonLook.h"
#include "ui/theme/LookColor.h"
#include "ui/theme/NameMap.h"
#include "ui/theme/Paint.h"
#include "ui/theme/PresetSpec.h"
#include "ui/theme/Resolved.h"
#include "ui/theme/Rgba.h"

namespace qw {

// The themes of one bridge context: the look presets, colours and effects that mods add, with the
// rules on their names, and the colours the game's own window shows for the surfaces. It answers
// with resolved presets and button looks and draws nothing. A refused addition is answered with a
// sentence for the mod author and changes nothing. Script thread only (the theme topics).
class ThemeModel {
public:
    struct Preset {
        PresetSpec Settings;
        // The preset it starts from; none for the first preset.
        const Preset* From = nullptr;

        const std::string& Name() const { return Settings.Name; }
        const std::string& Mod() const { return Settings.Mod; }
        // Compares the settings along the whole chain.
        friend bool operator==(const Preset& a, const Preset& b);
    };

    struct AddedColor {
        LookColor Value;
        // Stored preset name to the colour under that preset.
        NameMap<Rgba> ByPreset;
        std::string Mod;

        friend bool operator==(const AddedColor&, const AddedColor&) = default;
    };

    struct AddedEffect {
        // Never empty.
        std::vector<LookColor> Stops;
        std::string Mod;

        friend bool operator==(const AddedEffect&, const AddedEffect&) = default;
    };

    static constexpr std::array<std::string_view, 27> Roles = {
        "primary",   "secondary",  "tertiary", "info", "success", "warning", "error",  "default", "text",
        "text_dark", "text_light", "dim",      "gold", "own",     "ally",    "system", "back",    "plate",
        "picked",    "field",      "heading",  "edge", "track",   "rim",     "title",  "well",    "tab"};
    // The roles the game's window can give.
    static constexpr std::array<std::string_view, 11> Surfaces = {
        "back", "plate", "picked", "field", "heading", "edge", "track", "rim", "title", "well", "tab"};
    // What a game preset leaves to the game's window.
    static constexpr std::array<std::string_view, 13> GameGiven = {
        "back", "plate", "picked", "field", "heading", "edge",    "track",
        "rim",  "title", "well",   "tab",   "primary", "tertiary"};
    static constexpr std::array<std::string_view, 7> Typos = {"h6",    "subtitle1", "subtitle2", "body1",
                                                              "body2", "caption",   "overline"};
    static constexpr std::array<std::string_view, 3> Variants = {"filled", "outlined", "text"};
    // Role, and the role it is taken from when a resolved palette has no colour for it.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> Derived = {{
        {"primary", "heading"},
        {"info", "heading"},
        {"system", "heading"},
        {"secondary", "gold"},
        {"tertiary", "edge"},
        {"ally", "success"},
        {"default", "text"},
    }};
    static constexpr Rgba White{255, 255, 255, 255};
    static constexpr Rgba Black{0, 0, 0, 255};
    // The percentage by which a filled button's lit paint moves toward white.
    static constexpr std::int32_t LitLift = 5;
    // The largest edit distance at which a name is suggested.
    static constexpr int Near = 2;
    // The owner of the built-in colours and effect.
    static constexpr std::string_view Owner = "Quillwork";
    static constexpr std::array<std::pair<std::string_view, Rgba>, 12> BasicColors = {{
        {"red", {255, 0, 0, 255}},
        {"orange", {255, 165, 0, 255}},
        {"yellow", {255, 255, 0, 255}},
        {"green", {0, 255, 0, 255}},
        {"cyan", {0, 255, 255, 255}},
        {"blue", {0, 0, 255, 255}},
        {"purple", {128, 0, 255, 255}},
        {"magenta", {255, 0, 255, 255}},
        {"pink", {255, 128, 192, 255}},
        {"white", {255, 255, 255, 255}},
        {"black", {0, 0, 0, 255}},
        {"grey", {128, 128, 128, 255}},
    }};
    static constexpr std::array<std::string_view, 6> RainbowStops = {"red",  "yellow", "green",
                                                                     "cyan", "blue",   "magenta"};
    static constexpr std::string_view Rainbow = "rainbow";

    // The built-in colours and "rainbow", no presets, no game colours.
    ThemeModel();
    ThemeModel(const ThemeModel&) = delete;
    ThemeModel& operator=(const ThemeModel&) = delete;

    // Preset names in the order added.
    std::vector<std::string> Names() const;
    // Colour names in their order, then effect names in theirs.
    std::vector<std::string> ColorNames() const;

    // Each answers the refusal, or nothing when the addition was made.
    std::optional<std::string> AddPreset(PresetSpec wanted);
    // Two keys of `byPreset` that find the same preset fail with std::invalid_argument.
    std::optional<std::string> AddColor(const std::string& name, const LookColor& value,
                                        const NameMap<Rgba>& byPreset, const std::string& mod);
    std::optional<std::string> AddEffect(const std::string& name, const std::vector<LookColor>& stops,
                                         const std::string& mod);
    // Replaces the game window's colours whole; an empty map clears them.
    std::optional<std::string> SetGame(const NameMap<Rgba>& colors);

    // The preset's stored name and a note for the player when it is not the one asked for.
    std::pair<std::string, std::optional<std::string>> Pick(std::optional<std::string_view> name) const;

    // The preset `Find` gives, resolved afresh; nothing when there is none.
    std::optional<Resolved> Resolve(std::string_view name) const;

    // The button look under a preset; nothing when `preset` names no preset.
    std::optional<ButtonLook> Look(std::string_view preset, std::string_view variant,
                                   const std::optional<LookColor>& color,
                                   const std::optional<LookColor>& textColor) const;
    ButtonLook PresetLook(const Resolved& resolved, std::string_view variant,
                          std::optional<LookColor> color) const;
    std::optional<Paint> PaintOf(const Resolved& resolved, const LookColor& color) const;
    // The dark or light text colour that contrasts best with the fill (dark on a tie).
    static Rgba TextOn(const Resolved& resolved, const Rgba& fill);
    // The one that contrasts best with the worst of the fills; `fills` is never empty.
    static Rgba TextOnAll(const Resolved& resolved, std::span<const Rgba> fills);
    // The colours of an effect's stops under a resolved preset.
    static std::vector<Rgba> Stops(const Resolved& resolved, std::span<const LookColor> stops);

    // The colour under `name` in the palette, else in the colours.
    static std::optional<Rgba> Named(const NameMap<Rgba>& palette, const NameMap<Rgba>& colors,
                                     std::string_view name);
    static std::optional<Rgba> Named(const Resolved& resolved, std::string_view name);

    std::optional<std::string> NameRefusal(std::string_view name, std::string_view mod) const;
    // A colour or a stop may name a role or a plain colour only.
    std::optional<std::string> PlainNameRefusal(std::string_view name, std::string_view follows) const;

    // The first preset whose stored name equals `name` trimmed, ignoring letter case.
    const Preset* Find(std::string_view name) const;

    // `name` behind the mod's name made a word: "Quest Pack 2!" and "gold" give "quest_pack_2_gold".
    static std::string Prefixed(std::string_view mod, std::string_view name);
    // "; did you mean {name}?" for the first of `names` nearest `wrong` (at most Near edits,
    // letter case ignored), else ".".
    static std::string Hint(std::string_view wrong, std::span<const std::string_view> names);
    // Levenshtein distance in code points.
    static int Distance(std::string_view from, std::string_view to);

    static bool IsRole(std::string_view name);
    static bool IsSurface(std::string_view name);

private:
    std::vector<std::string_view> PresetNames() const;

    std::vector<std::unique_ptr<Preset>> presets_;
    NameMap<AddedColor> colors_;
    NameMap<AddedEffect> effects_;
    NameMap<Rgba> game_;
};

}  // namespace qw
