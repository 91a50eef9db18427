/*
 * Collects presets, colours and effects from mods, then works out the concrete colours, sizes and
 * button paints of one preset. The adding methods check everything first and return a refusal
 * text, or nothing on success, so a refused request leaves the model as it was. Each preset points
 * to the one it starts from, and resolving walks that chain with the nearest setting winning.
 * Names may refer only to what was added earlier, which rules out cycles and lets resolving go
 * through the colours once, in order. Button looks are built on a resolved preset and keep some
 * paints as names for the scripts to draw.
 */
#include "ui/theme/ThemeModel.h"

#include <algorithm>
#include <stdexcept>

#include "runtime/TextHelpers.h"

namespace qw {

namespace {

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Splitting into code points lets the edit distance count an accented letter as one character
// rather than as several bytes. The byte count reserved is an upper bound.
std::u32string CodePointsOf(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        out.push_back(TextHelpers::NextCodePoint(text, pos));
    }
    return out;
}

bool IsColorNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The presets from `preset` to the first one, nearest first.
std::vector<const ThemeModel::Preset*> ChainOf(const ThemeModel::Preset* preset) {
    std::vector<const ThemeModel::Preset*> chain;
    for (; preset != nullptr; preset = preset->From) {
        chain.push_back(preset);
    }
    return chain;
}

// The value `select` gives at the nearest preset of the chain that has one.
template <class Select>
auto First(std::span<const ThemeModel::Preset* const> chain, Select select) -> decltype(select(*chain[0])) {
    for (const ThemeModel::Preset* preset : chain) {
        // This tests whether the optional is filled, not what it holds, so a nearer setting of 0
        // still wins over a farther 24.
        if (auto value = select(*preset)) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

// Compares settings along both chains in step, so presets with equal settings of their own still
// differ when something they start from differs. A preset shared by both chains is not compared
// with itself.
bool operator==(const ThemeModel::Preset& a, const ThemeModel::Preset& b) {
    const ThemeModel::Preset* x = &a;
    const ThemeModel::Preset* y = &b;
    for (; x != nullptr && y != nullptr; x = x->From, y = y->From) {
        if (x != y && !(x->Settings == y->Settings)) {
            return false;
        }
    }
    // At least one chain has ended here, so the pointers match only when both ended together;
    // chains of different lengths are unequal.
    return x == y;
}

// Seeds the built-in colours and the rainbow effect directly, without the checks mods go through.
// The stops are kept as names rather than values, so they are looked up anew for each resolved
// preset.
ThemeModel::ThemeModel() {
    for (const auto& [name, color] : BasicColors) {
        colors_.Set(std::string(name), AddedColor{LookColor::Of(color), {}, std::string(Owner)});
    }
    AddedEffect rainbow;
    for (std::string_view stop : RainbowStops) {
        rainbow.Stops.push_back(LookColor::Named(std::string(stop)));
    }
    rainbow.Mod = Owner;
    effects_.Set(std::string(Rainbow), std::move(rainbow));
}

std::vector<std::string> ThemeModel::Names() const {
    std::vector<std::string> names;
    names.reserve(presets_.size());
    for (const auto& preset : presets_) {
        names.push_back(preset->Name());
    }
    return names;
}

// The views borrow the names held by the presets, which spares copies while a hint is built;
// Names() returns copies that can outlive the model.
std::vector<std::string_view> ThemeModel::PresetNames() const {
    std::vector<std::string_view> names;
    names.reserve(presets_.size());
    for (const auto& preset : presets_) {
        names.push_back(preset->Name());
    }
    return names;
}

std::vector<std::string> ThemeModel::ColorNames() const {
    std::vector<std::string> names;
    names.reserve(colors_.Count() + effects_.Count());
    for (const auto& entry : colors_) {
        names.push_back(entry.first);
    }
    for (const auto& entry : effects_) {
        names.push_back(entry.first);
    }
    return names;
}

bool ThemeModel::IsRole(std::string_view name) {
    return IsOneOf(Roles, name);
}

bool ThemeModel::IsSurface(std::string_view name) {
    return IsOneOf(Surfaces, name);
}

// Returns the first match in the order of adding, or null. The presets are held through
// unique_ptr, so the pointer stays valid when more are added.
const ThemeModel::Preset* ThemeModel::Find(std::string_view name) const {
    for (const auto& preset : presets_) {
        if (TextHelpers::MatchesTrimmed(name, preset->Name())) {
            return preset.get();
        }
    }
    return nullptr;
}

// Ends a refusal sentence, so callers append it without punctuation of their own: it yields either
// a suggestion or just a full stop. Both sides are lowered for comparison, but the suggestion
// shows the candidate's own spelling.
std::string ThemeModel::Hint(std::string_view wrong, std::span<const std::string_view> names) {
    const std::string lowered = TextHelpers::ToLower(wrong);
    std::optional<std::string_view> best;
    // Starting one past Near means a candidate must lie within Near edits to be chosen. The strict
    // comparison below keeps the earliest of equally close names.
    int best_distance = Near + 1;
    for (std::string_view candidate : names) {
        const int d = Distance(lowered, TextHelpers::ToLower(candidate));
        if (d < best_distance) {
            best = candidate;
            best_distance = d;
        }
    }
    return best ? "; did you mean " + std::string(*best) + "?" : std::string(".");
}

// Levenshtein distance over code points, with a single row reused for each character of `from`.
// "gren" to "green" costs 1 (one insertion), while "rde" to "red" costs 2, because swapped
// neighbours have no discount.
int ThemeModel::Distance(std::string_view from, std::string_view to) {
    const std::u32string a = CodePointsOf(from);
    const std::u32string b = CodePointsOf(to);
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = static_cast<int>(j);
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];  // the previous row's value at j - 1
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before row[j] is overwritten, since it is the diagonal value for the next
            // column.
            const int above = row[j];
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Builds the example name shown in a refusal. "My Mod!" with "quest" is lowered to "my mod!",
// becomes "my_mod_", loses its outer underscores and gives "my_mod_quest". A mod name without
// letters or digits leaves only "_quest".
std::string ThemeModel::Prefixed(std::string_view mod, std::string_view name) {
    const std::string lowered = TextHelpers::ToLower(mod);
    std::string word;
    word.reserve(lowered.size());
    std::size_t pos = 0;
    while (pos < lowered.size()) {
        const std::size_t start = pos;
        const char32_t c = TextHelpers::NextCodePoint(lowered, pos);
        if (TextHelpers::IsLetterOrDigit(c)) {
            // Copies the whole byte range of the code point, so a character of several bytes stays
            // intact.
            word.append(lowered, start, pos - start);
        } else {
            word.push_back('_');
        }
    }
    const std::size_t begin = word.find_first_not_of('_');
    const std::string trimmed = begin == std::string::npos
                                    ? std::string()
                                    : word.substr(begin, word.find_last_not_of('_') - begin + 1);
    return trimmed + "_" + std::string(name);
}

// Checks the shape of the name first, then the palette roles, then names already taken. Role names
// are kept apart because lookups try the palette before the added colours, so a colour sharing a
// role's name would be hidden wherever that role has a value.
std::optional<std::string> ThemeModel::NameRefusal(std::string_view name, std::string_view mod) const {
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsColorNameChar)) {
        return "A color name is a word of small letters, digits and underscores, such as quest, not " +
               std::string(name) + ".";
    }
    if (IsRole(name)) {
        return std::string(name) + " is a palette role; a preset sets it with palette:.";
    }
    // Colours and effects share one set of names, so a name taken by either is refused.
    const std::string* owner = nullptr;
    if (const AddedColor* color = colors_.Find(name)) {
        owner = &color->Mod;
    } else if (const AddedEffect* effect = effects_.Find(name)) {
        owner = &effect->Mod;
    }
    if (owner != nullptr) {
        return "The color name " + std::string(name) + " is added already, by " + *owner +
               "; prefix rare names with your mod, such as " + Prefixed(mod, name) + ".";
    }
    return std::nullopt;
}

// Allows a reference only to a role or to a colour already added. The name being added is not
// stored yet, so a colour cannot name itself, and no circle of colours can form.
std::optional<std::string> ThemeModel::PlainNameRefusal(std::string_view name,
                                                        std::string_view follows) const {
    if (IsRole(follows) || colors_.Contains(follows)) {
        return std::nullopt;
    }
    // An effect has no single colour to give, so it gets its own refusal instead of a spelling
    // hint.
    if (effects_.Contains(follows)) {
        return "The color " + std::string(name) + " names " + std::string(follows) +
               ", which moves itself; name a plain color.";
    }
    // Effects are left out of the suggestions, since following one would only lead to the refusal
    // above.
    std::vector<std::string_view> known(Roles.begin(), Roles.end());
    for (const auto& entry : colors_) {
        known.push_back(entry.first);
    }
    return "The color " + std::string(name) + " names " + std::string(follows) + ", which is no color name" +
           Hint(follows, known);
}

// The first preset must have no From and each later one must name an existing preset, so each
// chain ends at the first preset and cannot loop. Nothing is stored until all the checks have
// passed.
std::optional<std::string> ThemeModel::AddPreset(PresetSpec wanted) {
    if (TextHelpers::Trim(wanted.Name).empty()) {
        return std::string("A preset needs a name.");
    }
    // The same lookup is used here as for reading, so a new preset cannot take a name that would
    // already find an existing one.
    if (const Preset* existing = Find(wanted.Name)) {
        return "A preset named " + existing->Name() + " exists already, added by " + existing->Mod() + ".";
    }
    const Preset* from = nullptr;
    if (wanted.From) {
        from = Find(*wanted.From);
        if (from == nullptr) {
            return wanted.Name + " starts from " + *wanted.From + ", which is no preset" +
                   Hint(*wanted.From, PresetNames());
        }
    } else if (!presets_.empty()) {
        return wanted.Name + " needs from:, the preset it starts from, such as " + presets_.front()->Name() +
               ".";
    }
    for (const auto& entry : wanted.Palette) {
        if (!IsRole(entry.first)) {
            return wanted.Name + " sets " + entry.first + ", which is no palette role" +
                   Hint(entry.first, Roles);
        }
    }
    for (const auto& entry : wanted.Typography) {
        if (!IsOneOf(Typos, entry.first)) {
            return wanted.Name + " sets the size of " + entry.first + ", which is no typography name" +
                   Hint(entry.first, Typos);
        }
    }
    // Each preset gets its own allocation, so the From pointers of other presets survive growth of
    // the vector.
    presets_.push_back(std::make_unique<Preset>(Preset{std::move(wanted), from}));
    return std::nullopt;
}

// Stores a colour with its general value and its values for single presets. The presets named must
// exist already, and a colour it follows must have been added before it.
std::optional<std::string> ThemeModel::AddColor(const std::string& name, const LookColor& value,
                                                const NameMap<Rgba>& byPreset, const std::string& mod) {
    if (auto refusal = NameRefusal(name, mod)) {
        return refusal;
    }
    if (value.Name) {
        if (auto refusal = PlainNameRefusal(name, *value.Name)) {
            return refusal;
        }
    }
    for (const auto& entry : byPreset) {
        if (Find(entry.first) == nullptr) {
            return "The color " + name + " names the preset " + entry.first + ", which is no preset" +
                   Hint(entry.first, PresetNames());
        }
    }
    NameMap<Rgba> stored;
    for (const auto& [key, color] : byPreset) {
        // Keys are rewritten to the preset's stored name, because resolving looks them up by exact
        // comparison while Find also accepts other spellings.
        const std::string& preset = Find(key)->Name();
        // Two different keys can reach the same preset. That is reported by an exception instead
        // of a refusal text, and it is thrown before the colour is stored.
        if (stored.Contains(preset)) {
            throw std::invalid_argument("The color " + name + " gives the preset " + preset + " twice.");
        }
        stored.Set(preset, color);
    }
    colors_.Set(name, AddedColor{value, std::move(stored), mod});
    return std::nullopt;
}

std::optional<std::string> ThemeModel::AddEffect(const std::string& name, const std::vector<LookColor>& stops,
                                                 const std::string& mod) {
    if (auto refusal = NameRefusal(name, mod)) {
        return refusal;
    }
    if (stops.empty()) {
        return "The color " + name + " moves through no color.";
    }
    // Stops given by value need no check; a named stop must be a role or a plain colour, so
    // effects never nest.
    for (const LookColor& stop : stops) {
        if (stop.Name) {
            if (auto refusal = PlainNameRefusal(name, *stop.Name)) {
                return refusal;
            }
        }
    }
    effects_.Set(name, AddedEffect{stops, mod});
    return std::nullopt;
}

std::optional<std::string> ThemeModel::SetGame(const NameMap<Rgba>& colors) {
    for (const auto& entry : colors) {
        if (!IsSurface(entry.first)) {
            return "The game's window gives " + entry.first + ", which is no surface" +
                   Hint(entry.first, Surfaces);
        }
    }
    // Replaces the whole set: a surface missing from the new colours no longer has a colour from
    // the game.
    game_ = colors;
    return std::nullopt;
}

// Gives the name of the preset to use and, when the wish could not be met, a message. No name
// quietly means the first preset, a known name comes back in its stored spelling, and an unknown
// one falls back to the first preset with a message. Without presets the given name is returned
// unchanged.
std::pair<std::string, std::optional<std::string>> ThemeModel::Pick(
    std::optional<std::string_view> name) const {
    if (presets_.empty()) {
        return {std::string(name.value_or(std::string_view())), std::string("No preset is added yet.")};
    }
    const std::string& first = presets_.front()->Name();
    if (!name) {
        return {first, std::nullopt};
    }
    if (const Preset* found = Find(*name)) {
        return {found->Name(), std::nullopt};
    }
    return {first, std::string(*name) + " is no preset now, so the look is " + first + "."};
}

std::optional<Rgba> ThemeModel::Named(const NameMap<Rgba>& palette, const NameMap<Rgba>& colors,
                                      std::string_view name) {
    if (const Rgba* found = palette.Find(name)) {
        return *found;
    }
    if (const Rgba* found = colors.Find(name)) {
        return *found;
    }
    return std::nullopt;
}

std::optional<Rgba> ThemeModel::Named(const Resolved& resolved, std::string_view name) {
    return Named(resolved.Palette, resolved.Colors, name);
}

// Works in a fixed order: palette, derived roles, added colours, then sizes and figures. Each of
// the first three steps reads the results of those before it, so they cannot be swapped. An
// unknown preset gives nothing.
std::optional<Resolved> ThemeModel::Resolve(std::string_view name) const {
    const Preset* preset = Find(name);
    if (preset == nullptr) {
        return std::nullopt;
    }
    const std::vector<const Preset*> chain = ChainOf(preset);
    // Position in the chain of the nearest preset marked Game, or -1 when there is none.
    std::ptrdiff_t game = -1;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i]->Settings.Game) {
            game = static_cast<std::ptrdiff_t>(i);
            break;
        }
    }

    Resolved resolved;
    resolved.Name = preset->Name();
    resolved.Game = game >= 0;

    // Roles the game's window gives are looked for only up to the game preset.
    for (std::string_view role : Roles) {
        // In a chain of three whose middle preset is marked Game, game is 1 and reach is 2: for a
        // role in GameGiven the first preset's colour is not seen, so the role may stay without a
        // value. Other roles search all three.
        const std::size_t reach =
            game >= 0 && IsOneOf(GameGiven, role) ? static_cast<std::size_t>(game) + 1 : chain.size();
        const auto color = First(std::span(chain.data(), reach), [&](const Preset& p) -> std::optional<Rgba> {
            const Rgba* found = p.Settings.Palette.Find(role);
            return found ? std::optional<Rgba>(*found) : std::nullopt;
        });
        if (color) {
            resolved.Palette.Set(std::string(role), *color);
        }
    }

    // The derived roles read their sources from a copy that also holds the game window's colours,
    // so no derived role feeds another.
    NameMap<Rgba> lookup = resolved.Palette;
    if (game >= 0) {
        for (const auto& [surface, color] : game_) {
            // A colour the presets set themselves wins over the one from the game's window.
            if (!lookup.Contains(surface)) {
                lookup.Set(surface, color);
            }
        }
    }
    for (const auto& [role, source] : Derived) {
        // A derived role that a preset sets directly keeps that colour; the source only fills a
        // gap, and without a source colour the role stays absent.
        if (resolved.Palette.Contains(role)) {
            continue;
        }
        if (const Rgba* color = lookup.Find(source)) {
            resolved.Palette.Set(std::string(role), *color);
        }
    }

    // A colour names only roles and colours added before it, so what it names is resolved already.
    for (const auto& [color_name, added] : colors_) {
        // The nearest preset with its own entry decides, so a value given for a parent preset also
        // reaches those that start from it. Only then come the general value and, last, the named
        // colour.
        std::optional<Rgba> color = First(chain, [&added = added](const Preset& p) -> std::optional<Rgba> {
            const Rgba* found = added.ByPreset.Find(p.Name());
            return found ? std::optional<Rgba>(*found) : std::nullopt;
        });
        if (!color) {
            color = added.Value.Value;
        }
        if (!color && added.Value.Name) {
            color = Named(resolved.Palette, resolved.Colors, *added.Value.Name);
        }
        // A colour that follows a role without a value stays absent too, and so does a colour that
        // follows this one with no value of its own.
        if (color) {
            resolved.Colors.Set(color_name, *color);
        }
    }

    for (std::string_view typo : Typos) {
        const auto size = First(chain, [&](const Preset& p) -> std::optional<std::int32_t> {
            const std::int32_t* found = p.Settings.Typography.Find(typo);
            return found ? std::optional<std::int32_t>(*found) : std::nullopt;
        });
        if (size) {
            resolved.Typography.Set(std::string(typo), *size);
        }
    }

    // Each figure is inherited separately, so Spacing may come from one preset and Rows from
    // another. Rows and Motion are taken as whole pairs.
    resolved.Spacing = First(chain, [](const Preset& p) { return p.Settings.Spacing; }).value_or(4);
    resolved.Rows = First(chain, [](const Preset& p) { return p.Settings.Rows; }).value_or(std::pair(24, 20));
    resolved.Motion =
        First(chain, [](const Preset& p) { return p.Settings.Motion; }).value_or(std::pair(12, 8));
    for (const Preset* p : chain) {
        // The nearest list is taken whole, not merged, and even an empty one ends the search.
        // Elevation is empty when no preset sets it.
        if (p->Settings.Elevation) {
            resolved.Elevation = *p->Settings.Elevation;
            break;
        }
    }
    return resolved;
}

namespace {

// The preset's own dark and light text colours, else black and white.
std::pair<Rgba, Rgba> DarkAndLight(const Resolved& resolved) {
    const Rgba* dark = resolved.Palette.Find("text_dark");
    const Rgba* light = resolved.Palette.Find("text_light");
    return {dark ? *dark : ThemeModel::Black, light ? *light : ThemeModel::White};
}

}  // namespace

Rgba ThemeModel::TextOn(const Resolved& resolved, const Rgba& fill) {
    const auto [dark, light] = DarkAndLight(resolved);
    // Equal contrast goes to the dark colour. With the black and white defaults, a white fill
    // scores 21 against 1 and gets black text.
    return fill.ContrastWith(dark) >= fill.ContrastWith(light) ? dark : light;
}

// Picks the text colour whose weakest contrast over the fills is the higher. If dark scores 3 and
// 9 and light scores 7 and 2.3, the weakest are 3 and 2.3, so dark wins. With no fills both stay 0
// and dark is returned.
Rgba ThemeModel::TextOnAll(const Resolved& resolved, std::span<const Rgba> fills) {
    const auto [dark, light] = DarkAndLight(resolved);
    double worst_dark = 0;
    double worst_light = 0;
    bool first = true;
    for (const Rgba& fill : fills) {
        const double with_dark = fill.ContrastWith(dark);
        const double with_light = fill.ContrastWith(light);
        // The first fill sets the starting value; taking the minimum with the initial 0 would
        // leave both at 0.
        worst_dark = first ? with_dark : std::min(worst_dark, with_dark);
        worst_light = first ? with_light : std::min(worst_light, with_light);
        first = false;
    }
    return worst_dark >= worst_light ? dark : light;
}

std::vector<Rgba> ThemeModel::Stops(const Resolved& resolved, std::span<const LookColor> stops) {
    std::vector<Rgba> colors;
    colors.reserve(stops.size());
    const Rgba* text = resolved.Palette.Find("text");
    for (const LookColor& stop : stops) {
        std::optional<Rgba> color = stop.Value;
        if (!color && stop.Name) {
            color = Named(resolved, *stop.Name);
        }
        // A stop without a colour takes the text colour, or white if that is missing too, so the
        // result has one colour for each stop in the same order.
        colors.push_back(color.value_or(text ? *text : White));
    }
    return colors;
}

// Decides whether a colour reaches the scripts as a name or as a value. Nothing is returned when a
// name is neither an effect nor a role and has no resolved colour.
std::optional<Paint> ThemeModel::PaintOf(const Resolved& resolved, const LookColor& color) const {
    if (color.Name && effects_.Contains(*color.Name)) {
        return Paint::Of(*color.Name);
    }
    const bool role = color.Name && IsRole(*color.Name);
    std::optional<Rgba> value = color.Value;
    if (!value && color.Name) {
        value = Named(resolved, *color.Name);
    }
    // A surface stays a name even when its colour is known, and another role does so only when it
    // has no value here. A role such as text with a known colour becomes a plain value.
    if (role && (!value || IsSurface(*color.Name))) {
        return Paint::Of(*color.Name);
    }
    if (!value) {
        return std::nullopt;
    }
    return Paint::Of(*value);
}

// Fill is set only for "filled" and Edge only for "outlined"; another variant gets just its text,
// lit and focus paints.
ButtonLook ThemeModel::PresetLook(const Resolved& resolved, std::string_view variant,
                                  std::optional<LookColor> color) const {
    const bool filled = variant == "filled";
    const bool outlined = variant == "outlined";
    if (!color && filled) {
        color = LookColor::Named("primary");
    }
    const Paint focus = Paint::Of("title");
    const Paint picked = Paint::Of("picked");

    // Effects are handled before plain colours because they have several stops and no single
    // value: text on a filled one must be readable over all of them, and the lit paint is the same
    // effect lifted.
    if (color && color->Name) {
        if (const AddedEffect* effect = effects_.Find(*color->Name)) {
            const std::string& e = *color->Name;
            if (filled) {
                const std::vector<Rgba> stops = Stops(resolved, effect->Stops);
                return ButtonLook{Paint::Of(e), std::nullopt, Paint::Of(TextOnAll(resolved, stops)),
                                  Paint::Lifted(e, LitLift), focus};
            }
            if (outlined) {
                return ButtonLook{std::nullopt, Paint::Of(e), Paint::Of(e), picked, focus};
            }
            return ButtonLook{std::nullopt, std::nullopt, Paint::Of(e), picked, focus};
        }
    }

    const std::optional<Paint> paint = color ? PaintOf(resolved, *color) : std::nullopt;
    if (paint) {
        // The paint may hold only a name, as it does for a surface, so the colour is looked up
        // separately to measure contrast and to lighten it.
        std::optional<Rgba> value = color->Value;
        if (!value && color->Name) {
            value = Named(resolved, *color->Name);
        }
        if (filled) {
            if (value) {
                // Dividing by 100.0 keeps the share a fraction; whole-number division would turn a
                // lift below 100 into 0.
                return ButtonLook{paint, std::nullopt, Paint::Of(TextOn(resolved, *value)),
                                  Paint::Of(value->Toward(White, LitLift / 100.0)), focus};
            }
            // Only a role without a known colour gets here. There is nothing to measure against,
            // so the text and lit paints are roles for the scripts to draw.
            return ButtonLook{paint, std::nullopt, Paint::Of("text"), picked, focus};
        }
        if (outlined) {
            return ButtonLook{std::nullopt, paint, paint, picked, focus};
        }
        return ButtonLook{std::nullopt, std::nullopt, paint, picked, focus};
    }
    // Reached when no colour was given or its name led to nothing. A filled button with such a
    // name also ends up below, without a fill.
    if (outlined) {
        return ButtonLook{std::nullopt, Paint::Of("edge"), Paint::Of("text"), picked, focus};
    }
    return ButtonLook{std::nullopt, std::nullopt, Paint::Of("text"), picked, focus};
}

std::optional<ButtonLook> ThemeModel::Look(std::string_view preset, std::string_view variant,
                                           const std::optional<LookColor>& color,
                                           const std::optional<LookColor>& textColor) const {
    const std::optional<Resolved> resolved = Resolve(preset);
    if (!resolved) {
        return std::nullopt;
    }
    ButtonLook look = PresetLook(*resolved, variant, color);
    if (textColor) {
        // A text colour that cannot be painted leaves the text chosen by the preset in place. Only
        // Text is replaced; the other paints still follow `color`.
        if (std::optional<Paint> text = PaintOf(*resolved, *textColor)) {
            look.Text = std::move(text);
        }
    }
    return look;
}

}  // namespace qw
