/*
 * Fetches mod pictures, vets them and keeps them as files in a cache folder. Download takes the
 * bytes through SiteDownload::Fetch and passes them to RefusalOf before returning them; Store then
 * writes them under the name PathOf derives from the address. Prune works out the same names for
 * the addresses still in use and deletes the other files, so Store and Prune must go on sharing
 * PathOf.
 */
#include "mods/site/ModThumbnails.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "mods/site/SiteDownload.h"
#include "runtime/Files.h"
#include "runtime/Log.h"
#include "runtime/Sha256.h"
#include "runtime/TextHelpers.h"

namespace qw {

namespace {

// Going through u8string marks the bytes as UTF-8; on Windows a path built from plain char would
// be read in the system's code page.
std::filesystem::path PathFrom(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Needs four bytes from `at` on. The cast to an unsigned byte keeps values from 0x80 up from being
// sign-extended: 00 00 04 00 gives 1024.
std::uint32_t BigEndianAt(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

}  // namespace

const HttpClient& ModThumbnails::Http() {
    // Made on first use and never destroyed, so it stays usable while other statics are torn down
    // at exit.
    static const HttpClient& http = *new HttpClient({Timeout, Deadline});
    return http;
}

std::string ModThumbnails::Download(const std::string& url) {
    return Download(url, Http());
}

std::string ModThumbnails::Download(const std::string& url, const HttpClient& http) {
    std::string bytes = SiteDownload::Fetch(url, "thumbnail", MaxBytes, http, std::nullopt);
    // The refusal is the second half of a sentence, which the exception completes with "The
    // thumbnail " and a full stop.
    if (const auto refusal = RefusalOf(bytes)) {
        Log::Write("thumbnail " + url + " refused: " + *refusal);
        throw SiteDownloadException("The thumbnail " + *refusal + ".");
    }
    Log::Write("thumbnail " + url + " taken, " + std::to_string(bytes.size()) + " bytes");
    return bytes;
}

std::optional<std::string> ModThumbnails::RefusalOf(std::string_view bytes) {
    // Must come first: the reads below reach up to byte 23.
    if (bytes.size() < 24) {
        return "is no PNG";
    }
    for (std::size_t i = 0; i < PngSignature.size(); ++i) {
        if (static_cast<std::uint8_t>(bytes[i]) != PngSignature[i]) {
            return "is no PNG";
        }
    }
    // After the 8-byte signature come the chunk's length (4 bytes) and its type, so the type is at
    // 12, the width at 16 and the height at 20.
    if (bytes.substr(12, 4) != "IHDR") {
        return "is no PNG";
    }
    const std::uint32_t width = BigEndianAt(bytes, 16);
    const std::uint32_t height = BigEndianAt(bytes, 20);
    // Both ends are included: 1024x1024 passes, while 2000x100 or a side of 0 is refused with its
    // size in the text.
    if (width == 0 || width > MaxSide || height == 0 || height > MaxSide) {
        return "is " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels, not between 1x1 and " + std::to_string(MaxSide) + "x" + std::to_string(MaxSide);
    }
    return std::nullopt;
}

std::string ModThumbnails::PathOf(std::string_view url) {
    return std::string(Folder) + "/" + Sha256::HexOf(url).substr(0, NameLength) + ".png";
}

// Writes `png` as given, so it should come from Download, which has vetted it.
std::string ModThumbnails::Store(const std::string& gameFolder, const std::string& url,
                                 std::string_view png) {
    const std::string relative = PathOf(url);
    const std::filesystem::path full = PathFrom(gameFolder) / PathFrom(relative);
    const std::string target = TextOf(full);
    const std::string temporary = target + ".tmp";
    Files::CreateFolders(TextOf(full.parent_path()));
    // The final name only ever receives a finished file. If writing or moving fails, the temporary
    // file is removed and the original error goes on to the caller.
    try {
        Files::WriteFlushed(temporary, png);
        Files::MoveOver(temporary, target);
    } catch (...) {
        Files::TryDelete(temporary);
        throw;
    }
    return relative;
}

// An empty list clears the cache. A ".tmp" file matches no kept name and goes too, so this must
// not run during a Store in the same folder.
void ModThumbnails::Prune(const std::string& gameFolder, const std::vector<std::string>& urls) {
    const std::string folder = TextOf(PathFrom(gameFolder) / PathFrom(Folder));
    if (!Files::IsFolder(folder)) {
        return;
    }
    std::set<std::string> kept;
    for (const std::string& url : urls) {
        // File names on Windows ignore case, so both sides are compared in lower case.
        kept.insert(TextHelpers::ToLower(TextOf(PathFrom(PathOf(url)).filename())));
    }
    std::vector<std::string> stale;
    for (const Files::Entry& entry : Files::List(folder)) {
        if (entry.kind == Files::Kind::Folder) {
            continue;
        }
        if (!kept.contains(TextHelpers::ToLower(entry.name))) {
            stale.push_back(entry.name);
        }
    }
    for (const std::string& name : stale) {
        // A file that cannot be deleted is logged and skipped, so the others still go.
        try {
            Files::Delete(Files::Join(folder, name));
            Log::Write("thumbnail cache: deleted " + name + ", which no mod of the list shows");
        } catch (const std::system_error& failure) {
            Log::Write("thumbnail cache: " + name + " could not be deleted: " + failure.code().message());
        }
    }
}

}  // namespace qw
