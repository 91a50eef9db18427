#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/site/HttpClient.h"

namespace qw {

// Mod pictures: downloaded from the website (PNG only, within MaxBytes and MaxSide), cached under the
// game folder in a file named after the picture's address, and pruned when no listed mod shows them.
// Workers: a download blocks its caller, so it never runs on the script thread.
class ModThumbnails {
public:
    static constexpr std::string_view Folder = "Patch/Quillwork/Cache/Thumbnails";
    static constexpr std::int32_t MaxBytes = 2097152;
    static constexpr std::uint32_t MaxSide = 1024;
    static constexpr std::size_t NameLength = 16;
    static constexpr std::array<std::uint8_t, 8> PngSignature = {0x89, 0x50, 0x4E, 0x47,
                                                                 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::chrono::milliseconds Timeout{30000};
    static constexpr std::chrono::milliseconds Deadline{60000};

    // The client for pictures: timeout 30 s, deadline 60 s.
    static const HttpClient& Http();

    // The picture's bytes, or SiteDownloadException. No key is ever sent for a picture.
    static std::string Download(const std::string& url);
    static std::string Download(const std::string& url, const HttpClient& http);

    // None when the first 24 bytes are a PNG signature and an IHDR of 1x1 to MaxSide x MaxSide pixels;
    // else what follows "The thumbnail " in the failure text.
    static std::optional<std::string> RefusalOf(std::string_view bytes);

    // "Patch/Quillwork/Cache/Thumbnails/" + the first NameLength hexadecimal digits of the SHA-256 of
    // `url` + ".png".
    static std::string PathOf(std::string_view url);

    // Writes the picture to its cache file through a ".tmp" file beside it and gives PathOf(url).
    // A failure to write passes to the caller.
    static std::string Store(const std::string& gameFolder, const std::string& url, std::string_view png);

    // Deletes every file directly in the cache folder that none of `urls` names.
    static void Prune(const std::string& gameFolder, const std::vector<std::string>& urls);
};

}  // namespace qw
