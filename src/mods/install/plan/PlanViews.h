#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mods/install/plan/ModHint.h"
#include "mods/install/plan/ModNeed.h"
#include "mods/install/plan/PlanIndex.h"
#include "mods/install/plan/PlannedMod.h"
#include "mods/records/ModRequirement.h"
#include "mods/records/SiteConflict.h"

namespace qw {

// The views of one plan's mods (load order) for one reply: what a mod needs and whether that is met, who
// needs it, the mods a set of mods needs, and its load-order hints. The name-key index and each tag
// group's follows are made once, so asking every mod of the plan stays near linear; the answers are
// those of the one-call forms on ModPlan. `mods` must outlive the views and what they hand back, whose
// mods point into it. Used on the thread that made it (the script thread).
class PlanViews {
public:
    PlanViews(std::span<const PlannedMod> mods, std::string_view framework_version);

    // The first mod of the list, other than `needing`, that provides the requirement; null for none.
    const PlannedMod* Provider(const PlannedMod& needing, const ModRequirement& requirement) const;
    // One need per requirement of `mod`, in requirement order.
    std::vector<ModNeed> NeedsOf(const PlannedMod& mod) const;
    // The same for a mod not in the list, as though the list's mods matched to the website mod
    // `website_id` were not installed (they are that mod at another version): none of them provides.
    std::vector<ModNeed> NeedsWithout(const PlannedMod& mod, std::string_view website_id) const;
    // Whether a mod of the list that is not matched to the website mod `website_id` has `key` (a name
    // key, ModRequirement::KeyOf) among its keys.
    bool ProvidedWithout(const std::string& key, std::string_view website_id) const;
    // The titles of the other mods that are on and have `mod` as the provider of a requirement.
    std::vector<std::string> NeededBy(const PlannedMod& mod);
    // Every mod reached from the roots through providers of requirements, each once.
    std::vector<const PlannedMod*> NeededClosure(std::span<const PlannedMod> roots) const;
    // The load-order hints of `mod` that its tag group keeps; may log the group's circle of hints.
    std::vector<ModHint> HintsOf(const PlannedMod& mod);
    // The other mods of the list that a conflict of either of the two names, in list order; empty for
    // a mod the list does not hold.
    std::vector<const PlannedMod*> ConflictPartners(const PlannedMod& mod);
    // The conflict between two mods of the list, as ModPlan::ConflictBetween finds it: the first of
    // `one`'s naming `other`, else the first of `other`'s naming `one`; null for none or for a mod the
    // list does not hold. Points into the mods' records.
    const SiteConflict* ConflictBetween(const PlannedMod& one, const PlannedMod& other) const;

private:
    using Position = PlanIndex::Position;

    // The position of a mod of the list (by value); None for a mod it does not hold.
    Position PositionOf(const PlannedMod& mod) const;
    // The first position other than `needing` whose mod has `key`; None for none.
    Position ProviderAt(Position needing, PlanIndex::Key key) const;
    // One need per requirement of `mod` (at `self`, or outside the list); `skip(at)` leaves a provider out.
    template <class Skip>
    std::vector<ModNeed> NeedsSkipping(const PlannedMod& mod, Position self, const Skip& skip) const;
    // Runs `run(k, key)` for each requirement of a mod (at `at`, or outside the list).
    template <class Run>
    void ForRequirements(const PlannedMod& mod, Position at, const Run& run) const;

    std::span<const PlannedMod> mods_;
    // The tag text of each group of the index.
    std::vector<std::string_view> tags_;
    std::string build_version_;
    std::vector<std::int32_t> build_;
    PlanIndex index_;
    std::vector<char> followed_;
    // For each position, the positions that need it; made on first use.
    std::vector<std::vector<Position>> needed_by_;
    bool needed_by_made_ = false;
};

}  // namespace qw
