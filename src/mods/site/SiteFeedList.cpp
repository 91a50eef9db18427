// The mod list and the details of one mod: their requests and the reader of the list's records.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "mods/local/ModTag.h"
#include "mods/records/JsonValues.h"
#include "mods/records/SiteMeta.h"
#include "mods/site/SiteDownload.h"
#include "mods/site/SiteFeed.h"
#include "runtime/WebAddress.h"
#include "runtime/Platforms.h"
#include "runtime/TextHelpers.h"

namespace qw {
namespace {

// `text` lower-cased by the culture-independent rules; hashes are ASCII, so that case is done in place.
std::string Lowered(std::string text) {
    // Hashes stay on the quick path: "AB12" becomes "ab12" in place. The first byte of 0x80 or
    // above hands the whole text to TextHelpers::ToLower, with the letters before it already
    // lower-case.
    for (char& c : text) {
        // The cast matters where char is signed: such a byte would then be negative and never
        // compare as 0x80 or more.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return TextHelpers::ToLower(text);
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Gives back the reference it was handed, not a copy, so the result lives only as long as the
// document it points into. `what` names the value in the failure.
const nlohmann::json& ArrayOf(const nlohmann::json& value, std::string_view what) {
    if (!value.is_array()) {
        JsonValues::WrongKind(what, value, "an array");
    }
    return value;
}

// The files of a package: path to lower-case SHA-256, a path listed again taking the later hash.
RecordMap FilesOf(const nlohmann::json& files) {
    std::map<std::string, std::string> map;
    for (const nlohmann::json& file : ArrayOf(files, "\"files\"")) {
        if (!file.is_object()) {
            JsonValues::WrongKind("an entry of \"files\"", file, "an object");
        }
        // Text gives an empty string for a missing or non-string value, so an entry without a hash
        // is still kept, with an empty one.
        map.insert_or_assign(SiteFeed::Text(file, "path"), Lowered(SiteFeed::Text(file, "sha256")));
    }
    return MakeRecordMap(std::move(map));
}

// Builds one version record for Parse. A failure here is not confined to the version: it passes
// through Parse, and Read then rejects the whole list.
SiteVersion VersionOf(const nlohmann::json& version, const std::string& platform) {
    if (!version.is_object()) {
        JsonValues::WrongKind("an entry of \"versions\"", version, "an object");
    }
    // A version without a package for this platform is kept, with no package and an empty file
    // map.
    auto [package, files] = SiteFeed::PackageOf(version, platform);
    SiteVersion made;
    made.version = SiteFeed::Text(version, "version");
    made.changelog = SiteFeed::Text(version, "changelog");
    const std::string uploaded = SiteFeed::Text(version, "uploadedAt");
    const std::optional<DateTimeOffset> time = DateTimeOffset::Parse(uploaded);
    // The upload time is the one text a version cannot do without, since Parse sorts by it. A
    // missing or non-string value arrives as empty text and gets the "has no" message; other text
    // is quoted in the failure.
    if (!time) {
        throw SiteFormatException(uploaded.empty() ? "the version " + made.version + " has no \"uploadedAt\""
                                                   : "the \"uploadedAt\" of the version " + made.version +
                                                         ", " + uploaded + ", is no date and time");
    }
    made.uploaded_at = *time;
    made.package = std::move(package);
    made.files = std::move(files);
    made.requirements = ModRequirement::Read(version);
    made.notes = VersionNotes::Read(version);
    return made;
}

}  // namespace

std::string SiteFeed::FetchList() {
    return FetchList(Http());
}

std::string SiteFeed::FetchList(const HttpClient& http) {
    std::string bytes = Fetched(ListAddress(), "mod list", http);
    // Called only for its failure: the parsed mods are dropped, and an unreadable list throws
    // before the bytes can be returned.
    ReadList(bytes, Platforms::Package());
    return bytes;
}

RecordList<SiteMod> SiteFeed::ReadList(const std::string& list) {
    return ReadList(list, Platforms::Package());
}

RecordList<SiteMod> SiteFeed::ReadList(const std::string& list, const std::string& platform) {
    // The lambda holds `platform` by reference, which is enough because Read calls it before
    // returning.
    return Read(list, "mod list", [&platform](const std::string& body) { return Parse(body, platform); });
}

RecordList<SiteMod> SiteFeed::Fetch() {
    // The list is parsed twice on this path, once as the proof inside FetchList and once here for
    // the records.
    return ReadList(FetchList(Http()), Platforms::Package());
}

std::string SiteFeed::FetchDescription(const std::string& slug) {
    return FetchDescription(slug, Http());
}

std::string SiteFeed::FetchDescription(const std::string& slug, const HttpClient& http) {
    const std::string what = "details of " + slug;
    // Built from Address() because ListAddress() already ends in the query: the slug "abc" gives
    // Address() + "/abc?schema=4". Escaping keeps a slug with a slash or question mark within its
    // one path segment.
    const std::string address = Address() + "/" + WebAddress::EscapeSegment(slug) + std::string(SchemaQuery);
    const std::string bytes = Fetched(address, what, http);
    return Read(bytes, what, [](const std::string& body) { return DescriptionOf(body); });
}

std::string SiteFeed::DescriptionOf(const std::string& body) {
    // Has to stay a named local, since `mod` below is a reference into it.
    const nlohmann::json document = Json(body);
    const nlohmann::json& mod = JsonValues::Required(document, "mod");
    if (!mod.is_object()) {
        JsonValues::WrongKind("\"mod\"", mod, "an object");
    }
    return Text(mod, "description");
}

// Reads all or nothing: one malformed mod or version throws and no partial list comes back. The
// lenient parts are the plain texts, which become empty when missing.
RecordList<SiteMod> SiteFeed::Parse(const std::string& body, const std::string& platform) {
    const nlohmann::json document = Json(body);
    if (!document.is_object()) {
        JsonValues::WrongKind("the answer", document, "an object");
    }
    const nlohmann::json& mods = ArrayOf(JsonValues::Required(document, "mods"), "\"mods\"");
    std::vector<SiteMod> result;
    result.reserve(mods.size());
    for (const nlohmann::json& mod : mods) {
        if (!mod.is_object()) {
            JsonValues::WrongKind("an entry of \"mods\"", mod, "an object");
        }
        // The key must be there and hold an array, though the array may be empty.
        const nlohmann::json& elements = ArrayOf(JsonValues::Required(mod, "versions"), "\"versions\"");
        std::vector<SiteVersion> versions;
        versions.reserve(elements.size());
        for (const nlohmann::json& version : elements) {
            versions.push_back(VersionOf(version, platform));
        }
        // Only a mod with no versions at all is dropped. One whose versions all lack a package for
        // this platform stays in the list.
        if (versions.empty()) {
            continue;
        }
        SiteMod made;
        made.slug = Text(mod, "slug");
        made.name = Text(mod, "name");
        made.summary = Text(mod, "summary");
        made.author = Text(mod, "author");
        made.page = Text(mod, "page");
        // Newest first: uploads of January, March and February end up as March, February, January.
        // The stable sort keeps the website's order for equal times. It has to run before the
        // vector is moved into the record list.
        std::stable_sort(versions.begin(), versions.end(), [](const SiteVersion& a, const SiteVersion& b) {
            return a.uploaded_at > b.uploaded_at;
        });
        made.versions = MakeRecordList(std::move(versions));
        // Needs made.slug filled in already, as the log line names the mod by it.
        made.thumbnail = ThumbnailOf(mod, made.slug);
        made.tag = ModTag::Parse(Text(mod, "tag")).value_or("");
        // Gets the version objects in the order they were sent, not the sorted records. get_ref
        // throws on another kind of value, which ArrayOf has ruled out above.
        made.meta = SiteMeta::Read(mod, elements.get_ref<const nlohmann::json::array_t&>());
        result.push_back(std::move(made));
    }
    return MakeRecordList(std::move(result));
}

std::pair<std::optional<SitePackage>, RecordMap> SiteFeed::PackageOf(const nlohmann::json& version,
                                                                     const std::string& platform) {
    // Both pointers refer into `version` and are set together, so `files` is never null once
    // `package` is set.
    const nlohmann::json* package = nullptr;
    const nlohmann::json* files = nullptr;
    const nlohmann::json* packages = JsonValues::Member(version, "packages");
    // An array under "packages" decides alone, even when it is empty or has no entry for the
    // platform; the single "package" is then not looked at. Without that array only the PC
    // platform can have a package, read from "package" and "files" of the version itself.
    if (packages != nullptr && packages->is_array()) {
        for (const nlohmann::json& entry : *packages) {
            // The first entry for the platform wins, and later ones are not examined. Entries that
            // are no objects are passed over.
            if (entry.is_object() && Text(entry, "platform") == platform) {
                package = &entry;
                files = &JsonValues::Required(entry, "files");
                break;
            }
        }
    } else if (platform == Platforms::Pc) {
        package = &JsonValues::Required(version, "package");
        files = &JsonValues::Required(version, "files");
    }
    // Covers both no match and a "package" that holds something other than an object; neither
    // counts as a failure.
    if (package == nullptr || !package->is_object()) {
        return {std::nullopt, EmptyRecordMap()};
    }
    RecordMap map = FilesOf(*files);
    std::int64_t size = 0;
    // A missing size counts as 0, and so does a number that Int64Of yields nothing for. A value
    // that is no number is a format failure.
    if (const nlohmann::json* listed = JsonValues::Member(*package, "size")) {
        if (!listed->is_number()) {
            JsonValues::WrongKind("the \"size\" of a package", *listed, "a number");
        }
        size = JsonValues::Int64Of(*listed).value_or(0);
    }
    SitePackage made{Text(*package, "name"), size, Lowered(Text(*package, "sha256")), Text(*package, "url")};
    return {std::move(made), std::move(map)};
}

std::optional<SiteThumbnail> SiteFeed::ThumbnailOf(const nlohmann::json& mod, const std::string& slug) {
    const nlohmann::json* thumbnail = JsonValues::Member(mod, "thumbnail");
    // A mod without a thumbnail object is ordinary, so nothing is logged here.
    if (thumbnail == nullptr || !thumbnail->is_object()) {
        return std::nullopt;
    }
    const std::string url = Text(*thumbnail, "url");
    // Empty text is not parsed, and the log line below tells a missing address from one that lies
    // elsewhere.
    const std::optional<WebAddress> address = url.empty() ? std::nullopt : WebAddress::Parse(url);
    if (!address || !SiteDownload::IsSite(*address)) {
        Log::Write("the thumbnail of " + slug + " is left out: " +
                   (url.empty() ? std::string("it has no address") : url + " is not on the website"));
        return std::nullopt;
    }
    // Only the JSON value true marks a spoiler; the string "true" or the number 1 leaves it false.
    const nlohmann::json* spoiler = JsonValues::Member(*thumbnail, "spoiler");
    return SiteThumbnail{address->Text(), Number(*thumbnail, "width"), Number(*thumbnail, "height"),
                         spoiler != nullptr && spoiler->is_boolean() && spoiler->get<bool>()};
}

std::string SiteFeed::Text(const nlohmann::json& element, std::string_view name) {
    const nlohmann::json* value = JsonValues::Member(element, name);
    if (value == nullptr || !value->is_string()) {
        return {};
    }
    return value->get_ref<const std::string&>();
}

// Shares SiteMeta's reader, so numbers here and in the meta data follow one rule.
std::int32_t SiteFeed::Number(const nlohmann::json& element, std::string_view name) {
    return SiteMeta::Number(element, name);
}

}  // namespace qw
