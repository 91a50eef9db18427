/*
 * Condenses a mod's JSON object and its version objects into one metadata record. Read drives the
 * work: it takes the upload times and platforms from the versions and everything else from the mod
 * object, through small readers that turn absent or mistyped values into defaults. Lists are
 * gathered in local vectors and then frozen by MakeRecordList, so an empty result becomes the
 * shared empty list. No state is kept between calls except the one shared empty record.
 */
#include "mods/records/SiteMeta.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "mods/records/JsonValues.h"
#include "runtime/WebAddress.h"
#include "runtime/TextHelpers.h"

namespace qw {
namespace {

// The integer of `name` in `element`, 0 when missing, no integer or negative.
std::int32_t Count(const nlohmann::json& element, std::string_view name) {
    // A negative count such as -5 becomes 0 here; one beyond 32 bits is already 0 when it comes
    // from Number, not cut to the largest value.
    return std::max(SiteMeta::Number(element, name), 0);
}

}  // namespace

const SiteMeta& SiteMeta::None() {
    // Created on first use and deliberately never deleted, so the reference stays valid even while
    // other static objects are being destroyed at exit.
    static const SiteMeta& none = *new SiteMeta;
    return none;
}

std::string SiteMeta::ToString() const {
    using record_text::Of;
    return "SiteMeta { CreatedAt = " + Of(created_at) + ", UpdatedAt = " + Of(updated_at) +
           ", Downloads = " + Of(downloads) + ", Categories = " + Of(categories) +
           ", Keywords = " + Of(keywords) + ", Languages = " + Of(languages) +
           ", WorksWith = " + Of(works_with) + ", Platforms = " + Of(platforms) +
           ", Upvotes = " + Of(upvotes) + ", Links = " + Of(links) + ", Credits = " + Of(credits) +
           ", License = " + Of(license) + " }";
}

SiteMeta SiteMeta::Read(const nlohmann::json& mod, const std::vector<nlohmann::json>& versions) {
    // The versions may come in any order, so each time is compared. Versions without a readable
    // time are passed over; if none has one, the update time stays none.
    std::optional<DateTimeOffset> latest;
    for (const nlohmann::json& version : versions) {
        const std::optional<DateTimeOffset> uploaded = TimeOf(version, "uploadedAt");
        if (uploaded && (!latest || *uploaded > *latest)) {
            latest = uploaded;
        }
    }

    SiteMeta meta;
    std::vector<SiteCategory> categories;
    for (const nlohmann::json* category : Objects(mod, "categories")) {
        SiteCategory made{Text(*category, "slug"), Text(*category, "name")};
        // A category needs its slug but may lack a name, which then stays empty.
        if (!made.slug.empty()) {
            categories.push_back(std::move(made));
        }
    }
    meta.categories = MakeRecordList(std::move(categories));

    const nlohmann::json* rating = JsonValues::Member(mod, "rating");
    // The kind is checked before Count runs, because the reader beneath it requires an object; a
    // mod without a rating has 0 upvotes.
    meta.upvotes = rating != nullptr && rating->is_object() ? Count(*rating, "up") : 0;
    meta.created_at = TimeOf(mod, "createdAt");
    meta.updated_at = latest;
    meta.downloads = Count(mod, "downloads");
    meta.keywords = MakeRecordList(Texts(mod, "keywords"));
    meta.languages = MakeRecordList(Texts(mod, "languages"));
    meta.works_with = MakeRecordList(Texts(mod, "worksWith"));

    std::vector<std::string> platforms;
    for (const nlohmann::json& version : versions) {
        for (std::string& platform : PlatformsOf(version)) {
            // Platforms repeat across versions, so each is added only at its first sighting: "pc",
            // "android" and then "android", "linux" give "pc", "android", "linux". The comparison
            // is exact, so "PC" and "pc" would stay two entries.
            if (std::find(platforms.begin(), platforms.end(), platform) == platforms.end()) {
                platforms.push_back(std::move(platform));
            }
        }
    }
    meta.platforms = MakeRecordList(std::move(platforms));
    meta.links = MakeRecordList(LinksOf(mod));

    std::vector<SiteCredit> credits;
    for (const nlohmann::json* credit : Objects(mod, "credits")) {
        SiteCredit made{Text(*credit, "name"), Text(*credit, "role")};
        // A credit without a name is dropped; one without a role is kept.
        if (!made.name.empty()) {
            credits.push_back(std::move(made));
        }
    }
    meta.credits = MakeRecordList(std::move(credits));
    meta.license = LicenseOf(mod);
    return meta;
}

std::vector<SiteLink> SiteMeta::LinksOf(const nlohmann::json& mod) {
    std::vector<SiteLink> links;
    const nlohmann::json* listed = JsonValues::Member(mod, "links");
    if (listed == nullptr || !listed->is_object()) {
        return links;
    }
    // Walking LinkKinds instead of the JSON keys fixes the order, allows one link per kind and
    // ignores unknown kinds.
    for (const std::string_view kind : LinkKinds) {
        std::string url = Text(*listed, kind);
        if (url.empty()) {
            continue;
        }
        // The parsed address serves only as a test; the record keeps the trimmed text as the
        // website wrote it.
        const std::optional<WebAddress> address = WebAddress::Parse(url);
        if (address && (address->Scheme() == "http" || address->Scheme() == "https")) {
            links.push_back(SiteLink{std::string(kind), std::move(url)});
        }
    }
    return links;
}

std::optional<SiteLicense> SiteMeta::LicenseOf(const nlohmann::json& mod) {
    const nlohmann::json* terms = JsonValues::Member(mod, "license");
    if (terms == nullptr || !terms->is_object()) {
        return std::nullopt;
    }
    SiteLicense license{Text(*terms, "name"), Stated(Text(*terms, "reuploads")),
                        Stated(Text(*terms, "edits"))};
    // The rules have been through Stated by now, so a missing rule and an unknown word look alike.
    // Terms holding only "reuploads": "maybe" therefore give none, while "edits": "no" alone gives
    // a licence with an empty name and "not-stated" reuploads.
    if (license.name.empty() && license.reuploads == SiteLicense::NotStated &&
        license.edits == SiteLicense::NotStated) {
        return std::nullopt;
    }
    return license;
}

std::string SiteMeta::Stated(std::string_view rule) {
    // The match is exact, so "No" with a capital counts as not stated.
    if (rule == SiteLicense::No || rule == SiteLicense::AskFirst || rule == SiteLicense::WithCredit) {
        return std::string(rule);
    }
    return std::string(SiteLicense::NotStated);
}

std::vector<std::string> SiteMeta::PlatformsOf(const nlohmann::json& version) {
    std::vector<std::string> platforms;
    const nlohmann::json* packages = JsonValues::Member(version, "packages");
    // An array under "packages" settles the matter even when it is empty: "package" is then not
    // looked at. Repeats are kept here, and Read removes them.
    if (packages != nullptr && packages->is_array()) {
        for (const nlohmann::json& package : *packages) {
            if (package.is_object()) {
                std::string platform = Text(package, "platform");
                if (!platform.empty()) {
                    platforms.push_back(std::move(platform));
                }
            }
        }
        return platforms;
    }
    const nlohmann::json* package = JsonValues::Member(version, "package");
    if (package != nullptr && package->is_object()) {
        platforms.emplace_back("pc");
    }
    return platforms;
}

std::optional<DateTimeOffset> SiteMeta::TimeOf(const nlohmann::json& element, std::string_view name) {
    const std::string text = Text(element, name);
    // Text gives an empty string for a missing key, a value of another kind and a blank string, so
    // all three end here without parsing.
    if (text.empty()) {
        return std::nullopt;
    }
    return DateTimeOffset::Parse(text);
}

std::int32_t SiteMeta::Number(const nlohmann::json& element, std::string_view name) {
    const nlohmann::json* value = JsonValues::Member(element, name);
    // Two defaults meet here: a missing key gives 0, and so does a value that Int32Of can't turn
    // into a number.
    return value == nullptr ? 0 : JsonValues::Int32Of(*value).value_or(0);
}

std::string SiteMeta::Text(const nlohmann::json& element, std::string_view name) {
    const nlohmann::json* value = JsonValues::Member(element, name);
    if (value == nullptr || !value->is_string()) {
        return {};
    }
    // The copy makes the result independent of the JSON document's lifetime.
    return std::string(TextHelpers::Trim(value->get_ref<const std::string&>()));
}

std::vector<std::string> SiteMeta::Texts(const nlohmann::json& element, std::string_view name) {
    std::vector<std::string> texts;
    const nlohmann::json* value = JsonValues::Member(element, name);
    if (value == nullptr || !value->is_array()) {
        return texts;
    }
    for (const nlohmann::json& entry : *value) {
        if (entry.is_string()) {
            const std::string_view text = TextHelpers::Trim(entry.get_ref<const std::string&>());
            // Tested after trimming, so blank entries go too: " a ", 5, "  ", "a" gives "a", "a".
            if (!text.empty()) {
                texts.emplace_back(text);
            }
        }
    }
    return texts;
}

std::vector<const nlohmann::json*> SiteMeta::Objects(const nlohmann::json& element, std::string_view name) {
    std::vector<const nlohmann::json*> objects;
    const nlohmann::json* value = JsonValues::Member(element, name);
    if (value == nullptr || !value->is_array()) {
        return objects;
    }
    for (const nlohmann::json& entry : *value) {
        if (entry.is_object()) {
            // The pointers refer into the caller's JSON, which must outlive them and stay
            // unchanged while they are used; never pass a temporary.
            objects.push_back(&entry);
        }
    }
    return objects;
}

}  // namespace qw
