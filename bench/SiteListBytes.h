/*
 * Builds the JSON text of a made-up website mod list in memory and hands the same bytes to each
 * caller. ListBytes nests mods, versions and packages into one document, PackageOf fills in a
 * package with its files, and Hex turns small integer seeds into hash-shaped strings. No clock,
 * random source or disk is read, so timings from separate runs compare equal input. The text is
 * built on the first call and kept for the life of the process.
 */
#pragma once

// The mod list of the readers' benchmarks: 500 mods of 3 versions, each with packages for both
// platforms of 10 files, about 4.5 MB, deterministic, every field of the format present.
#include <nlohmann/json.hpp>
#include <string>

#include "mods/site/SiteFeed.h"

namespace qw::bench {

// A linear congruential step on wrapping unsigned arithmetic gives each digit, so a seed always
// yields the same 64 characters, the length of a SHA-256 in hex. They are not the hash of
// anything.
inline std::string Hex(unsigned seed) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex(64, '0');
    for (std::size_t i = 0; i < hex.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 19 pick the digit, since the low bits of such a generator repeat after a few
        // steps.
        hex[i] = digits[(seed >> 16) & 15];
    }
    return hex;
}

// The version passed in is the list-wide id, not the 0 to 2 within a mod. File seeds stay
// distinct: one id spans at most 9 * 7 + 7 = 70, less than the step of 131. Size, hash and url
// leave the platform out, so both packages of a version share them.
inline nlohmann::json PackageOf(const std::string& slug, int version, const std::string& platform) {
    nlohmann::json files = nlohmann::json::array();
    for (int f = 0; f < 10; ++f) {
        files.push_back({{"path", slug + "/" + std::to_string(f) + platform + ".rb"},
                         {"sha256", Hex(static_cast<unsigned>(version * 131 + f * 7 + platform.size()))}});
    }
    return {{"platform", platform},
            {"name", slug + "-" + std::to_string(version) + "-" + platform + ".zip"},
            {"size", 1048576 + version * 4096},
            {"sha256", Hex(static_cast<unsigned>(version * 17))},
            {"url", std::string(qw::SiteFeed::BuiltInSite) + "/files/" + slug + "/" +
                        std::to_string(version) + ".zip"},
            {"files", files}};
}

// The committed list: deterministic, every field of the format present.
inline const std::string& ListBytes() {
    // The string is never destroyed, so the returned reference stays valid even during static
    // destruction.
    static const std::string& bytes = *new std::string([] {
        nlohmann::json mods = nlohmann::json::array();
        for (int m = 0; m < 500; ++m) {
            const std::string slug = "mod-" + std::to_string(m);
            nlohmann::json versions = nlohmann::json::array();
            for (int v = 0; v < 3; ++v) {
                // Runs from 0 to 1499 without repeats: mod 2, version 1 gets 7.
                const int id = m * 3 + v;
                versions.push_back(
                    {{"version", "1." + std::to_string(v) + ".0"},
                     {"changelog",
                      "## Changes\n\n* Fixed the " + std::to_string(id) + "th thing that was broken.\n"},
                     {"uploadedAt",
                      "2024-0" + std::to_string(v + 1) + "-1" + std::to_string(m % 10) + "T12:30:00+02:00"},
                     {"packages", {PackageOf(slug, id, "pc"), PackageOf(slug, id, "android")}},
                     {"requires", {{{"slug", "core-framework"}, {"minVersion", "2.0"}}}},
                     {"saveSafety", "add-only"},
                     {"loadAfter", {"core-framework"}},
                     {"knownIssues", {"The map flickers on old machines."}},
                     {"hotkeys", {{{"name", "Open menu"}, {"help", "Opens the menu"}, {"key", 116}}}}});
            }
            // In these braces a list made only of string-keyed pairs becomes an object, any other
            // an array. A list holding one object therefore needs the extra pair that "credits"
            // has and "license" lacks.
            mods.push_back(
                {{"slug", slug},
                 {"name", "Mod number " + std::to_string(m)},
                 {"summary", "A mod that does a thing or two for the game, number " + std::to_string(m)},
                 {"author", "Author " + std::to_string(m % 37)},
                 {"page", std::string(qw::SiteFeed::BuiltInSite) + "/mods/" + slug},
                 {"tag", m % 4 == 0 ? "Framework" : "Regular"},
                 {"thumbnail",
                  {{"url", std::string(qw::SiteFeed::BuiltInSite) + "/thumbnails/" + slug + ".png"},
                   {"width", 320},
                   {"height", 180},
                   {"spoiler", m % 9 == 0}}},
                 {"createdAt", "2023-11-02T08:00:00Z"},
                 {"downloads", m * 101},
                 {"rating", {{"up", m % 50}}},
                 {"categories",
                  {{{"slug", "ui"}, {"name", "Interface"}}, {{"slug", "maps"}, {"name", "Maps"}}}},
                 {"keywords", {"menu", "ui", "quality"}},
                 {"languages", {"en", "de"}},
                 {"worksWith", {"base"}},
                 {"links",
                  {{"source", "https://code.example/" + slug}, {"homepage", "https://home.example"}}},
                 {"credits", {{{"name", "Ann"}, {"role", "art"}}}},
                 {"license", {{"name", "MIT"}, {"reuploads", "with-credit"}, {"edits", "ask-first"}}},
                 {"versions", versions}});
        }
        return nlohmann::json{{"mods", mods}}.dump();
    }());
    return bytes;
}

}  // namespace qw::bench
