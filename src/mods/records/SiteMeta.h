#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/records/DateTimeOffset.h"
#include "mods/records/RecordLists.h"
#include "mods/records/SiteCategory.h"
#include "mods/records/SiteCredit.h"
#include "mods/records/SiteLicense.h"
#include "mods/records/SiteLink.h"

namespace qw {

// The listing metadata of one website mod, and the lenient readers of the list's JSON that make it:
// apart from a few required kinds, a missing, empty or wrongly typed value gives its default. The
// collections, filters and votes readers use Text, Texts and Objects too. Immutable; read from any
// thread.
struct SiteMeta {
    static constexpr std::array<std::string_view, 4> LinkKinds = {"source", "homepage", "support",
                                                                  "donation"};

    // When the mod was first listed.
    std::optional<DateTimeOffset> created_at;
    // The latest upload time among its versions.
    std::optional<DateTimeOffset> updated_at;
    // Never negative.
    std::int32_t downloads = 0;
    RecordList<SiteCategory> categories = EmptyRecordList<SiteCategory>();
    RecordList<std::string> keywords = EmptyRecordList<std::string>();
    // Language tags.
    RecordList<std::string> languages = EmptyRecordList<std::string>();
    // The editions of the game the mod works with.
    RecordList<std::string> works_with = EmptyRecordList<std::string>();
    // The distinct platforms ("pc", "android", ...) any version has a package for, first seen first.
    RecordList<std::string> platforms = EmptyRecordList<std::string>();
    // Never negative.
    std::int32_t upvotes = 0;
    // At most one of each kind, in the order of LinkKinds.
    RecordList<SiteLink> links = EmptyRecordList<SiteLink>();
    RecordList<SiteCredit> credits = EmptyRecordList<SiteCredit>();
    // None when the mod states no licence terms.
    std::optional<SiteLicense> license;

    bool operator==(const SiteMeta&) const = default;
    std::string ToString() const;

    // Both times none, both counts 0, every list empty, no licence.
    static const SiteMeta& None();

    // The metadata of a mod object of the list; `versions` are all elements of its "versions" array.
    static SiteMeta Read(const nlohmann::json& mod, const std::vector<nlohmann::json>& versions);

    // The links of "links" that are absolute http or https addresses, in the order of LinkKinds.
    static std::vector<SiteLink> LinksOf(const nlohmann::json& mod);
    // The terms of "license"; none when it is no object or states nothing.
    static std::optional<SiteLicense> LicenseOf(const nlohmann::json& mod);
    // `rule` when it is "no", "ask-first" or "with-credit", else "not-stated".
    static std::string Stated(std::string_view rule);
    // The trimmed platform texts of a version's "packages", or "pc" for the older "package" form.
    static std::vector<std::string> PlatformsOf(const nlohmann::json& version);

    // The readers below require `element` to be a JSON object (anything else throws
    // SiteFormatException) and never fail otherwise.

    // The trimmed text of a key parsed as a date and time; none when empty or unparsable.
    static std::optional<DateTimeOffset> TimeOf(const nlohmann::json& element, std::string_view name);
    // The key's value when it is an integer literal within 32 bits, else 0.
    static std::int32_t Number(const nlohmann::json& element, std::string_view name);
    // The key's string trimmed of white space at both ends; empty when missing or no string.
    static std::string Text(const nlohmann::json& element, std::string_view name);
    // The key's array's string entries, trimmed, empty ones dropped, order and repeats kept.
    static std::vector<std::string> Texts(const nlohmann::json& element, std::string_view name);
    // The key's array's object entries, in order; empty when the key holds no array.
    static std::vector<const nlohmann::json*> Objects(const nlohmann::json& element, std::string_view name);
};

}  // namespace qw

template <>
struct std::hash<qw::SiteMeta> {
    std::size_t operator()(const qw::SiteMeta& record) const noexcept {
        std::size_t seed = 0;
        qw::HashField(seed, record.created_at);
        qw::HashField(seed, record.updated_at);
        qw::HashField(seed, record.downloads);
        qw::HashField(seed, record.categories);
        qw::HashField(seed, record.keywords);
        qw::HashField(seed, record.languages);
        qw::HashField(seed, record.works_with);
        qw::HashField(seed, record.platforms);
        qw::HashField(seed, record.upvotes);
        qw::HashField(seed, record.links);
        qw::HashField(seed, record.credits);
        qw::HashField(seed, record.license);
        return seed;
    }
};
