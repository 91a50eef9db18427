#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mods/install/plan/Follows.h"
#include "mods/install/plan/ModHint.h"
#include "mods/install/plan/ModNeed.h"
#include "mods/install/plan/ModWarning.h"
#include "mods/install/plan/PlanResult.h"
#include "mods/install/plan/PlannedMod.h"
#include "mods/local/ModsIni.h"
#include "mods/local/ModsIniEntry.h"
#include "mods/local/PatchFolder.h"
#include "mods/records/InstalledMod.h"
#include "mods/records/ModRequirement.h"
#include "mods/records/SiteConflict.h"

namespace qw {

// The load plan: in which order the game loads the installed mods, which are on, the tag group of each,
// the lines Mods.ini should hold afterwards, and the warnings and views of the planned mods. A pure
// computation over the installed mods, the lines of Mods.ini and the library's build text; the one
// shared state is the set of circles already logged, behind its own lock. Runs on any thread (the mods
// topics call it on the script thread).
//
// Installed mods are told apart by value; a list of them holds each mod once (names in Patch are
// unique). Names are compared and sorted ignoring case, every sort keeps the order of equal names.
class ModPlan {
public:
    // A requirement whose name key is this name's asks for the library itself.
    static constexpr std::string_view FrameworkName = "Quillwork";
    // The name shown for that requirement.
    static constexpr std::string_view FrameworkTitle = "Quillwork";

    // Where a planned mod's tag came from.
    static constexpr std::string_view FromSite = "site";
    static constexpr std::string_view FromShipped = "shipped";
    static constexpr std::string_view FromDefault = "default";

    // Folder name (ignoring case) to its line of Mods.ini and that line's number from 0.
    using Lines = std::map<std::string, std::pair<ModsIniEntry, std::size_t>, PatchFolder::NameLess>;
    // The plan's mods with their on state, in load order.
    using Sequence = std::span<const std::pair<InstalledMod, bool>>;
    // What a mod must load after.
    using AfterOf = std::function<std::vector<InstalledMod>(const InstalledMod&)>;

    // A mod with its tag group, the tag's source and whether it is on.
    struct TaggedMod {
        InstalledMod mod;
        std::string tag;
        std::string tag_from;
        bool on = true;
    };

    // The plan of the installed mods (scan order) under the lines of Mods.ini (file order; the first
    // line of a name counts). `framework_version` is the library's build text.
    static PlanResult Build(std::span<const InstalledMod> installed, std::span<const ModsIni::Line> ini,
                            std::string_view framework_version);

    // The line that says whether a mod is on: its own, else the line of an older version's folder
    // that no installed mod has (logged), else none.
    static std::optional<ModsIniEntry> LineOf(const InstalledMod& mod, const Lines& lines,
                                              std::span<const InstalledMod> installed);
    // The mod's tag (the website's, else the shipped one, else "Regular") and its on state.
    static TaggedMod Tagged(const InstalledMod& mod, const std::optional<ModsIniEntry>& line);
    // What each mod of one tag group must load after within the group.
    static FollowsMap FollowsOf(std::span<const InstalledMod> mods);
    // Whether a slug of the list names the mod; none names nothing.
    static bool Names(const std::vector<std::string>* slugs, const InstalledMod& mod);
    // Whether `to` is reached from `from` by following `after` one or more times.
    static bool Reaches(const InstalledMod& from, const InstalledMod& to, const AfterOf& after);
    // The order of a tag group when nothing is stored: alphabetical, each mod after what it follows.
    static std::vector<InstalledMod> DefaultOrder(std::span<const InstalledMod> mods, const FollowsMap& follows);
    // The stored order with the group's other mods put in.
    static std::vector<InstalledMod> Merged(std::span<const InstalledMod> stored,
                                            std::span<const InstalledMod> by_default, const FollowsMap& follows);
    // Logs a circle of hints once per process.
    static void LogCircle(std::span<const InstalledMod> mods);
    // The same, given the mods' names.
    static void LogCircleOf(std::vector<std::string_view> names);

    // The build text cut before its first "-" or "+": 1.4.0-beta+5 gives 1.4.0.
    static std::string BuildVersion(std::string_view build_text);
    // The warnings of a mod that is on; none for a mod the sequence does not hold.
    static std::vector<ModWarning> WarningsOf(const InstalledMod& mod, Sequence sequence,
                                              std::string_view framework_version, const FollowsMap& follows);
    // The warnings of its requirements: at most one each.
    static std::vector<ModWarning> RequirementWarnings(const InstalledMod& mod, Sequence sequence,
                                                       std::string_view framework_version);
    // The first conflict of `one` that names `other`, else the first of `other` naming `one`.
    static std::optional<SiteConflict> ConflictBetween(const InstalledMod& one, const InstalledMod& other);

    // The views of a plan's mods (load order), for one call each; PlanViews serves many calls over
    // the same mods. Mods handed back point into `mods`.
    static const PlannedMod* Provider(const PlannedMod& needing, const ModRequirement& requirement,
                                      std::span<const PlannedMod> mods);
    static std::vector<ModNeed> NeedsOf(const PlannedMod& mod, std::span<const PlannedMod> mods,
                                        std::string_view framework_version);
    static std::vector<std::string> NeededBy(const PlannedMod& mod, std::span<const PlannedMod> mods);
    static std::vector<const PlannedMod*> NeededClosure(std::span<const PlannedMod> roots,
                                                        std::span<const PlannedMod> mods);
    static std::vector<ModHint> HintsOf(const PlannedMod& mod, std::span<const PlannedMod> mods);
};

}  // namespace qw
