/*
 * Turns script requests about themes into calls on one shared ThemeModel and turns the answers
 * back into Ruby values. Register ties each topic to a handler, which reads the request into plain
 * specs and colours, asks the model and writes the result as nil, a String, an Array or a Hash. An
 * unreadable colour in a colour or game request is answered with a String before the model is
 * touched, while one in a preset's palette is thrown as a BridgeRequestException. StopOf,
 * LookColorOf and ColorOf accept different inputs, so one cannot stand in for another.
 */
#include "ui/theme/ThemeTopics.h"

#include <memory>
#include <utility>

#include "bridge/BridgeContext.h"
#include "bridge/BridgeRequestException.h"

namespace qw {

namespace {

// A Hash key as the texts name it: a String's text, else the key's text form.
std::string KeyText(const RubyValue& key) {
    if (key.Kind() == RubyKind::String) {
        return static_cast<const RubyString&>(key).Text();
    }
    return key.ToString();
}

// The two Integers at the front of an Array; fewer than two fail (as a malformed request).
std::pair<std::int32_t, std::int32_t> PairOf(const RubyArray& values) {
    const std::int32_t first = values[0]->AsInt();
    const std::int32_t second = values[1]->AsInt();
    return {first, second};
}

// Any kind but an Array counts as not given, so a nil or missing entry leaves the optional empty
// instead of failing.
std::optional<std::pair<std::int32_t, std::int32_t>> OptionalPair(const RubyValue& value) {
    if (value.Kind() != RubyKind::Array) {
        return std::nullopt;
    }
    return PairOf(value.AsArray());
}

// The one place where a model's refusal becomes an answer: the sentence as a String, or nil for a
// change that was made.
RubyRef Reply(const std::optional<std::string>& refusal) {
    return refusal ? RubyRef(RubyString::Utf8(*refusal)) : RubyNil::Value();
}

RubyRef PairArray(const std::pair<std::int32_t, std::int32_t>& pair) {
    return RubyArray::Of({pair.first, pair.second});
}

}  // namespace

void ThemeTopics::Register(BridgeContext& context) {
    // Each handler holds its own copy of this pointer, so they all work on the same model and it
    // lives as long as any of them is registered.
    const auto theme = std::make_shared<ThemeModel>();
    context.Register(PresetTopic, [theme](BridgeContext&, const RubyRef& request) {
        return Reply(theme->AddPreset(PresetOf(request->AsHash())));
    });
    context.Register(ColorTopic, [theme](BridgeContext&, const RubyRef& request) {
        return AddColor(*theme, request->AsHash());
    });
    context.Register(NamesTopic, [theme](BridgeContext&, const RubyRef&) {
        return RubyRef(RubyArray::Of({Texts(theme->Names()), Texts(theme->ColorNames())}));
    });
    context.Register(PickTopic,
                     [theme](BridgeContext&, const RubyRef& request) { return Pick(*theme, *request); });
    context.Register(ResolveTopic, [theme](BridgeContext&, const RubyRef& request) {
        // Resolved is built anew for the call, so the Hash written from it is a snapshot and later
        // additions do not alter it.
        const std::optional<Resolved> resolved = theme->Resolve(request->AsText());
        return resolved ? Write(*resolved) : RubyNil::Value();
    });
    context.Register(LookTopic, [theme](BridgeContext&, const RubyRef& request) {
        return Look(*theme, request->AsArray());
    });
    context.Register(GameTopic, [theme](BridgeContext&, const RubyRef& request) {
        return SetGame(*theme, request->AsHash());
    });
}

PresetSpec ThemeTopics::PresetOf(const RubyHash& request) {
    PresetSpec wanted;
    // The name is read first because the palette refusal below quotes it.
    wanted.Name = request["name"]->AsText();
    if (const RubyRef& palette = request["palette"]; palette->Kind() == RubyKind::Hash) {
        for (const auto& [key, value] : palette->AsHash()) {
            std::string role = key->AsText();
            const std::optional<Rgba> color = ColorOf(*value);
            if (!color) {
                // A preset is refused by throwing, since this method returns a PresetSpec and has
                // no way to hand back a sentence as AddColor does.
                throw BridgeRequestException(wanted.Name + " gives " + role + " " + value->ToString() +
                                             ", which is no color.");
            }
            wanted.Palette.Set(std::move(role), *color);
        }
    }
    if (const RubyRef& typography = request["typography"]; typography->Kind() == RubyKind::Hash) {
        for (const auto& [key, value] : typography->AsHash()) {
            std::string typo = key->AsText();
            wanted.Typography.Set(std::move(typo), value->AsInt());
        }
    }
    if (const RubyRef& from = request["from"]; !from->IsNil()) {
        wanted.From = from->AsText();
    }
    wanted.Mod = request["mod"]->AsText();
    // Game, Spacing and From are assigned only when given, so an absent entry keeps the default of
    // PresetSpec.
    if (const RubyRef& game = request["game"]; !game->IsNil()) {
        wanted.Game = game->AsBool();
    }
    if (const RubyRef& spacing = request["spacing"]; !spacing->IsNil()) {
        wanted.Spacing = spacing->AsInt();
    }
    wanted.Rows = OptionalPair(*request["rows"]);
    wanted.Motion = OptionalPair(*request["motion"]);
    // Anything but an Array leaves Elevation as PresetSpec made it.
    if (const RubyRef& elevation = request["elevation"]; elevation->Kind() == RubyKind::Array) {
        wanted.Elevation = Ints(elevation->AsArray());
    }
    return wanted;
}

// The request takes one of two forms. An Array under "moves" makes an effect out of its stops, and
// "value" and "presets" are then not read; otherwise "value" makes a single colour, with "presets"
// giving its variants.
RubyRef ThemeTopics::AddColor(ThemeModel& theme, const RubyHash& request) {
    const std::string name = request["name"]->AsText();
    auto no_stop = [&name](const RubyValue& value) {
        return RubyRef(RubyString::Utf8("The color " + name + " is given " + value.ToString() +
                                        ", which is no color; give \"#RRGGBB\", [r, g, b] or a color name."));
    };

    if (const RubyRef& moves = request["moves"]; moves->Kind() == RubyKind::Array) {
        std::vector<LookColor> stops;
        for (const RubyRef& element : moves->AsArray()) {
            std::optional<LookColor> stop = StopOf(*element);
            if (!stop) {
                // The first bad stop ends the call, so an effect is added with all of its stops or
                // not at all.
                return no_stop(*element);
            }
            stops.push_back(std::move(*stop));
        }
        const std::string mod = request["mod"]->AsText();
        return Reply(theme.AddEffect(name, stops, mod));
    }

    const RubyRef& given = request["value"];
    // The main value may be a name, such as "gold", because StopOf passes names on for the model
    // to judge.
    const std::optional<LookColor> value = StopOf(*given);
    if (!value) {
        return no_stop(*given);
    }
    NameMap<Rgba> by_preset;
    if (const RubyRef& presets = request["presets"]; presets->Kind() == RubyKind::Hash) {
        for (const auto& [key, color_given] : presets->AsHash()) {
            // Colours per preset go through ColorOf and not StopOf, because the map holds finished
            // Rgba values and has no room for a name that is looked up later.
            const std::optional<Rgba> color = ColorOf(*color_given);
            if (!color) {
                // KeyText is used for the message so that a key of another kind can still be
                // quoted.
                return RubyString::Utf8("The color " + name + " is given " + color_given->ToString() +
                                        " in " + KeyText(*key) +
                                        ", which is no color; give \"#RRGGBB\" or [r, g, b].");
            }
            by_preset.Set(key->AsText(), *color);
        }
    }
    const std::string mod = request["mod"]->AsText();
    return Reply(theme.AddColor(name, *value, by_preset, mod));
}

std::optional<LookColor> ThemeTopics::StopOf(const RubyValue& value) {
    if (value.Kind() == RubyKind::Array) {
        const std::optional<Rgba> color = ColorOf(value);
        return color ? std::optional(LookColor::Of(*color)) : std::nullopt;
    }
    if (value.Kind() == RubyKind::String) {
        std::string text = value.AsText();
        // Text with a leading '#' is read as a colour or rejected; it never falls through to
        // become a name, so a mistyped "#12" is reported as no colour and not as an unknown name.
        if (text.starts_with('#')) {
            const std::optional<Rgba> color = Rgba::Read(text);
            return color ? std::optional(LookColor::Of(*color)) : std::nullopt;
        }
        // Empty text is neither a colour nor a name and ends in the nothing below.
        if (!text.empty()) {
            return LookColor::Named(std::move(text));
        }
    }
    return std::nullopt;
}

RubyRef ThemeTopics::Pick(const ThemeModel& theme, const RubyValue& request) {
    std::optional<std::string> name;
    // A nil request means that no preset was asked for, which the model is told with an empty
    // optional and not with empty text.
    if (!request.IsNil()) {
        name = request.AsText();
    }
    const auto [picked, note] = theme.Pick(name);
    return RubyArray::Of(
        {RubyString::Utf8(picked), note ? RubyRef(RubyString::Utf8(*note)) : RubyNil::Value()});
}

RubyRef ThemeTopics::SetGame(ThemeModel& theme, const RubyHash& request) {
    NameMap<Rgba> colors;
    for (const auto& [key, value] : request) {
        const std::optional<Rgba> color = ColorOf(*value);
        if (!color) {
            // Returning here leaves the model's earlier game colours in place, since the new map
            // is handed over only once every entry has been read.
            return RubyString::Utf8("The game's window gives " + KeyText(*key) + " " + value->ToString() +
                                    ", which is no color.");
        }
        colors.Set(key->AsText(), *color);
    }
    return Reply(theme.SetGame(colors));
}

// The request is [preset, variant, color, text color], and the last may be left off.
RubyRef ThemeTopics::Look(const ThemeModel& theme, const RubyArray& request) {
    const std::optional<LookColor> color = LookColorOf(*request[2]);
    std::optional<LookColor> text_color;
    // The count is checked first, so a request of three elements is answered as if the text colour
    // were nil.
    if (request.Count() > 3) {
        text_color = LookColorOf(*request[3]);
    }
    const std::string preset = request[0]->AsText();
    const std::string variant = request[1]->AsText();
    const std::optional<ButtonLook> look = theme.Look(preset, variant, color, text_color);
    if (!look) {
        return RubyNil::Value();
    }
    auto hash = RubyHash::Make(5);
    hash->Add("fill", Write(look->Fill));
    hash->Add("edge", Write(look->Edge));
    hash->Add("text", Write(look->Text));
    hash->Add("lit", Write(look->Lit));
    hash->Add("focus", Write(look->Focus));
    return hash;
}

std::optional<LookColor> ThemeTopics::LookColorOf(const RubyValue& given) {
    if (given.IsNil()) {
        return std::nullopt;
    }
    if (given.Kind() == RubyKind::Array) {
        // The result is present even when the Array cannot be read: it then holds neither name nor
        // value. The model can so tell a bad colour from none given, which StopOf would not let it
        // do.
        return LookColor{std::nullopt, ColorOf(given)};
    }
    return LookColor::Named(given.AsText());
}

RubyRef ThemeTopics::Write(const Resolved& resolved) {
    auto palette = RubyHash::Make(resolved.Palette.Count());
    for (const auto& [role, color] : resolved.Palette) {
        palette->Add(RubyString::Utf8(role), Write(color));
    }
    auto colors = RubyHash::Make(resolved.Colors.Count());
    for (const auto& [name, color] : resolved.Colors) {
        colors->Add(RubyString::Utf8(name), Write(color));
    }
    auto typography = RubyHash::Make(resolved.Typography.Count());
    for (const auto& [typo, size] : resolved.Typography) {
        typography->Add(RubyString::Utf8(typo), size);
    }
    auto elevation = RubyArray::Make(resolved.Elevation.size());
    for (std::int32_t figure : resolved.Elevation) {
        elevation->Add(figure);
    }
    // The Ruby side reads these nine entries by their keys, so a renamed key changes what scripts
    // see.
    auto hash = RubyHash::Make(9);
    hash->Add("name", RubyString::Utf8(resolved.Name));
    hash->Add("game", resolved.Game);
    hash->Add("palette", palette);
    hash->Add("colors", colors);
    hash->Add("typography", typography);
    hash->Add("spacing", resolved.Spacing);
    hash->Add("rows", PairArray(resolved.Rows));
    hash->Add("motion", PairArray(resolved.Motion));
    hash->Add("elevation", elevation);
    return hash;
}

RubyRef ThemeTopics::Write(const std::optional<Paint>& paint) {
    if (!paint) {
        return RubyNil::Value();
    }
    // A paint with a role goes out by name, not as numbers. With no lift it is the bare String
    // "primary"; with Lift 5 it becomes a Hash of name "primary" and lift 5.
    if (paint->Role) {
        if (paint->Lift <= 0) {
            return RubyString::Utf8(*paint->Role);
        }
        auto hash = RubyHash::Make(2);
        hash->Add("name", RubyString::Utf8(*paint->Role));
        hash->Add("lift", paint->Lift);
        return hash;
    }
    // A paint without a role must carry a value, as it is dereferenced unchecked.
    return Write(*paint->Value);
}

RubyRef ThemeTopics::Write(const Rgba& color) {
    // Alpha is written every time, so a colour given with three parts still goes out with four.
    return RubyArray::Of({color.Red, color.Green, color.Blue, color.Alpha});
}

std::optional<Rgba> ThemeTopics::ColorOf(const RubyValue& value) {
    if (value.Kind() == RubyKind::Array) {
        // The number of parts is not checked here; Rgba::Read decides whether they make a colour.
        const std::vector<std::int32_t> parts = Ints(value.AsArray());
        return Rgba::Read(std::nullopt, parts);
    }
    if (value.Kind() == RubyKind::String) {
        return Rgba::Read(value.AsText());
    }
    return std::nullopt;
}

std::vector<std::int32_t> ThemeTopics::Ints(const RubyArray& values) {
    std::vector<std::int32_t> ints;
    ints.reserve(values.Count());
    for (const RubyRef& value : values) {
        // The elements are converted in order, so positions in the result match those in the
        // Array.
        ints.push_back(value->AsInt());
    }
    return ints;
}

RubyRef ThemeTopics::Texts(const std::vector<std::string>& texts) {
    auto array = RubyArray::Make(texts.size());
    for (const std::string& text : texts) {
        array->Add(RubyString::Utf8(text));
    }
    return array;
}

}  // namespace qw
