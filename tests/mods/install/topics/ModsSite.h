#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/BridgeContext.h"
#include "bridge/marshal/RubyMarshal.h"
#include "mods/install/topics/ModsTopics.h"
#include "mods/site/workers/ModFetch.h"
#include "runtime/Platforms.h"
#include "runtime/Sha256.h"
#include "support/GameFolderFixture.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"

namespace qw::test {

// One listed version of a website mod: its version text and the files its package installs, path
// relative to Patch to the bytes (the list holds their hashes).
struct ListedVersion {
    std::string version;
    std::map<std::string, std::string> files;
    // The package's bytes and address; the hash listed is that of `package`.
    std::string package = "zip";
    std::string url = "https://example.invalid/p.zip";
};

struct ListedMod {
    std::string slug;
    std::string name;
    std::string tag;
    // Newest first.
    std::vector<ListedVersion> versions;
};

// The website's mod list (the cache's site.json) holding `mods`, each version with a package for this platform.
inline std::string SiteListOf(const std::vector<ListedMod>& mods) {
    using nlohmann::json;
    json list = json::array();
    int day = 28;
    for (const ListedMod& mod : mods) {
        json versions = json::array();
        int at = day;
        for (const ListedVersion& version : mod.versions) {
            json files = json::array();
            for (const auto& [path, bytes] : version.files) {
                files.push_back({{"path", path}, {"sha256", Sha256::HexOf(bytes)}});
            }
            versions.push_back({{"version", version.version},
                                {"uploadedAt", "2024-05-" + std::to_string(at--) + "T12:00:00Z"},
                                {"packages", json::array({{{"platform", Platforms::Package()},
                                                           {"name", mod.slug + ".zip"},
                                                           {"size", version.package.size()},
                                                           {"sha256", Sha256::HexOf(version.package)},
                                                           {"url", version.url},
                                                           {"files", files}}})}});
        }
        json one = {{"slug", mod.slug}, {"name", mod.name}, {"versions", versions}};
        if (!mod.tag.empty()) {
            one["tag"] = mod.tag;
        }
        list.push_back(one);
    }
    return json{{"mods", list}}.dump();
}

// A fetch worker whose rounds run on the caller's thread, storing `list` (when set) as the website's.
struct SyncFetch {
    std::optional<std::string> list;
    bool starts = true;
    // Started rounds wait in `held` instead of running, so the worker counts as running.
    bool hold = false;
    std::function<void()> held;
    std::int64_t now = 1000000;
    ModFetch fetch{ModFetch::Routines{
        .site = [this]() -> std::string {
            if (!list) {
                throw std::runtime_error("no list");
            }
            return *list;
        },
        .collections = nullptr,
        .filters = nullptr,
        .votes = nullptr,
        .start =
            [this](std::function<void()> work) {
                if (starts && hold) {
                    held = std::move(work);
                } else if (starts) {
                    work();
                }
                return starts;
            },
        .clock = [this] { return now; },
    }};
};

// A game folder with its day log, a context and its ModsTopics over a fetch worker of the test's.
class ModsTopicsFixture : public ::testing::Test {
protected:
    void Put(const std::string& path, const std::string& bytes) const { tree_.File("Patch/" + path, bytes); }
    void CacheList(const std::vector<ListedMod>& mods) const {
        tree_.File("Patch/Quillwork/Cache/site.json", SiteListOf(mods));
    }
    // Puts the files of one listed version into Patch.
    void Install(const ListedVersion& version) const {
        for (const auto& [path, bytes] : version.files) {
            Put(path, bytes);
        }
    }
    std::string Game() const { return tree_.Path(); }

    std::shared_ptr<ModsTopics> Make(BridgeContext& context) {
        auto topics = std::make_shared<ModsTopics>(
            ModsTopics::Services{.game = Game(), .fetch = &fetch_.fetch, .framework = "1.4.0"});
        ModsTopics::RegisterOn(topics, context);
        return topics;
    }

    // The answer of a call, or the failure's text.
    static RubyRef Call(BridgeContext& context, const std::string& topic, const RubyRef& request) {
        std::vector<std::uint8_t> out(1 << 16);
        const std::vector<std::uint8_t> in = RubyMarshal::Write(request);
        const std::int32_t n = context.Call(std::span<const std::uint8_t>(
                                                reinterpret_cast<const std::uint8_t*>(topic.data()), topic.size()),
                                            in, out);
        EXPECT_GT(n, 0) << topic;
        return RubyMarshal::Read(std::span<const std::uint8_t>(out.data(), n > 0 ? static_cast<std::size_t>(n) : 0));
    }

    // The events of one drain as [topic, payload] pairs; nil when none waits.
    static RubyRef Drain(BridgeContext& context, std::int64_t frame) {
        std::vector<std::uint8_t> out(1 << 16);
        const std::int32_t n = context.Drain(frame, out);
        if (n == 0) {
            return RubyNil::Value();
        }
        EXPECT_GT(n, 0);
        return RubyMarshal::Read(std::span<const std::uint8_t>(out.data(), static_cast<std::size_t>(n)));
    }

    TempTree tree_;
    GameLog log_{tree_};
    SyncFetch fetch_;
    BridgeContext context_{1, std::make_shared<RecordingLog>(), 1024};
};

}  // namespace qw::test
