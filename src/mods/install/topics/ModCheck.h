#pragma once

#include <set>
#include <string>
#include <string_view>

#include "mods/install/plan/PlanResult.h"
#include "mods/records/BrowsedMod.h"
#include "mods/records/InstalledMod.h"
#include "mods/records/RecordLists.h"

namespace qw {

// A mod that a save names. Immutable; read from any thread.
struct SavedMod {
    std::string name;
    // "" when not given.
    std::string version;
    // Carried, not compared; "" when not given.
    std::string tag;

    bool operator==(const SavedMod&) const = default;
};

// One row of the save check.
struct CheckRow {
    std::string kind;
    // The saved name.
    std::string name;
    // The name to show.
    std::string title;
    // The saved version.
    std::string saved;
    // The installed version ("off", "version"), the version the website would install ("install",
    // "by_hand"), or "".
    std::string installed;
    // The installed mod's name ("off", "version"), the website mod's id ("install", "by_hand"), or "".
    std::string target;

    bool operator==(const CheckRow&) const = default;
};

// A mod that a place of the game needs.
struct NeededMod {
    std::string name;
    // The version needed; "" or "?" names none.
    std::string version;
    // The installed copy differs from the one needed: a row even when the versions match.
    bool differs = false;

    bool operator==(const NeededMod&) const = default;
};

// One row of the needs check.
struct NeedRow {
    std::string kind;
    std::string name;
    std::string title;
    // The installed version, or "".
    std::string have;
    // The needed version, else the version the website would install, else "".
    std::string want;
    // The website mod's id ("by_hand", "install", "update", "change"), the installed mod's name ("off"),
    // or "" ("author").
    std::string target;
    // The installed mod's name, or "".
    std::string installed;

    bool operator==(const NeedRow&) const = default;
};

// How the mods a save names, or a place of the game needs, compare with the load plan and the website
// catalogue. Stateless; the script thread calls it.
class ModCheck {
public:
    static constexpr std::string_view Unknown = "unknown";
    static constexpr std::string_view Install = "install";
    static constexpr std::string_view ByHand = "by_hand";
    static constexpr std::string_view Off = "off";
    static constexpr std::string_view OtherVersion = "version";
    static constexpr std::string_view Update = "update";
    static constexpr std::string_view Change = "change";
    static constexpr std::string_view Author = "author";

    // The rows of the saved mods that are unknown, not installed or off, followed (only when there is
    // such a row) by those installed at another version. The first entry of each name key counts.
    static RecordList<CheckRow> Compare(const RecordList<SavedMod>& saved, const PlanResult& plan,
                                        const RecordList<BrowsedMod>& known);
    // The rows of the needed mods that are not on as needed, in needed order.
    static RecordList<NeedRow> Needs(const RecordList<NeededMod>& needed, const PlanResult& plan,
                                     const RecordList<BrowsedMod>& known);

    // The website name of an installed mod when it has one, else its folder name.
    static const std::string& TitleOf(const InstalledMod& mod);
    // Whether the website installs `version` of the mod: its install version or one of its downloads,
    // ignoring case.
    static bool Installs(const BrowsedMod& mod, std::string_view version);
    // Whether a text names a version: not empty and not "?".
    static bool Named(std::string_view version);
    // The name keys of a catalogue mod: those of its folder, its slug and its name.
    static std::set<std::string> KeysOf(const BrowsedMod& mod);
};

}  // namespace qw
