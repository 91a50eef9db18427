#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mods/site/HttpClient.h"
#include "mods/site/SiteDownloadException.h"
#include "runtime/WebAddress.h"

namespace qw {

// Downloads of files from the mod website: only from addresses on the website, following at most
// MaxRedirects redirects that stay on it, within a size cap, optionally with this install's key as a
// bearer token on every request, and mod packages checked against the SHA-256 of the website's list.
// Failures are SiteDownloadException with a sentence for the player.
// Workers: a download blocks its caller, so it never runs on the script thread.
class SiteDownload {
public:
    static constexpr std::int32_t MaxBytes = 67108864;
    static constexpr int MaxRedirects = 3;
    static constexpr std::chrono::milliseconds Timeout{60000};
    static constexpr std::chrono::milliseconds Deadline{600000};
    static constexpr std::string_view DiffersText =
        "The mod differs from the version the website checked. It may just have been updated: refresh the "
        "list and try again.";

    // The website's address; none when the website counts as absent.
    static const std::optional<WebAddress>& Website();
    // The client for mod packages: timeout 60 s, deadline 10 minutes.
    static const HttpClient& Http();

    // True when `url` has the website's scheme and port and its host ignoring case. Nothing is on an
    // absent website.
    static bool IsSite(const WebAddress& url);
    static bool IsSite(std::string_view url);

    // The body behind `url` (`what` names the thing in the failure texts: "mod", "thumbnail").
    static std::string Fetch(const std::optional<std::string>& url, const std::string& what,
                             std::int32_t maxBytes, const HttpClient& http,
                             const std::optional<std::string>& key);

    // The player's text for a body over the cap.
    static std::string TooLarge(const std::string& what, std::int32_t maxBytes);

    // `bytes` when their SHA-256 is `sha256` (either case), else SiteDownloadException.
    static std::string Checked(const std::string& url, std::string bytes,
                               const std::optional<std::string>& sha256);

    // A mod package: Fetch with "mod", MaxBytes and Http (or `http`), then Checked.
    static std::string Get(const std::string& url, const std::optional<std::string>& sha256,
                           const std::optional<std::string>& key);
    static std::string Get(const std::string& url, const std::optional<std::string>& sha256,
                           const HttpClient& http, const std::optional<std::string>& key);
};

}  // namespace qw
