/*
 * Downloads files from the one website the feed is configured for, and checks mod packages against
 * a listed hash. Get runs Fetch and then Checked; ModThumbnails calls Fetch directly with its own
 * cap and client. Fetch follows redirects by hand, testing each address with IsSite before it
 * sends anything there. Low-level HttpException failures are logged in detail and turned into one
 * sentence for the player.
 */
#include "mods/site/SiteDownload.h"

#include "mods/site/SiteFeed.h"
#include "runtime/Log.h"
#include "runtime/Sha256.h"
#include "runtime/TextHelpers.h"

namespace qw {

// Parsed once, on the first call, and never destroyed, so the reference stays valid. Later changes
// of the environment have no effect.
const std::optional<WebAddress>& SiteDownload::Website() {
    static const std::optional<WebAddress>& website = *new std::optional<WebAddress>(
        SiteFeed::Present() ? WebAddress::Parse(SiteFeed::Site()) : std::nullopt);
    return website;
}

const HttpClient& SiteDownload::Http() {
    static const HttpClient& http = *new HttpClient({Timeout, Deadline});
    return http;
}

// Scheme, host and port must all match; the path plays no part. A subdomain is another host, and
// the same host on another port is not the website either.
bool SiteDownload::IsSite(const WebAddress& url) {
    const std::optional<WebAddress>& website = Website();
    return website && url.Scheme() == website->Scheme() && url.Port() == website->Port() &&
           TextHelpers::EqualsIgnoreCase(url.Host(), website->Host());
}

bool SiteDownload::IsSite(std::string_view url) {
    const auto parsed = WebAddress::Parse(url);
    return parsed && IsSite(*parsed);
}

std::string SiteDownload::Fetch(const std::optional<std::string>& url, const std::string& what,
                                std::int32_t maxBytes, const HttpClient& http,
                                const std::optional<std::string>& key) {
    // Checked before the address, so that an absent website reads as unreachable and not as a
    // wrong address.
    if (!Website()) {
        throw SiteDownloadException(std::string(SiteFeed::Unreachable));
    }
    const std::string shown = url.value_or("?");
    std::optional<WebAddress> current = url ? WebAddress::Parse(*url) : std::nullopt;
    // Nothing has been sent yet at this point, so the key never goes to an address outside the
    // website.
    if (!current || !IsSite(*current)) {
        Log::Write("download of " + shown + " refused: it is not on the website");
        throw SiteDownloadException("The " + what + "'s address is not on the website.");
    }
    Log::Write("downloading " + shown);
    int redirects = 0;
    try {
        // One turn per request. `current` has passed IsSite at the top of each turn, which is what
        // allows `key` to be sent again after a redirect. Each Send starts a new deadline, so a
        // redirected download may take longer than one deadline in all.
        for (;;) {
            HttpClient::Request request{
                .method = "GET", .url = current->Text(), .bearer = key, .json = std::nullopt};
            HttpClient::Response response = http.Send(request);
            const int status = response.Status();
            Log::Write("website GET " + current->Path() + ": " + std::to_string(status));
            if (status >= 300 && status <= 399) {
                std::optional<WebAddress> target;
                if (response.Location()) {
                    // A Location may be relative, so it is resolved against the address that sent
                    // it, not the first one.
                    target = WebAddress::Resolve(*current, *response.Location());
                }
                if (target && IsSite(*target)) {
                    current = std::move(target);
                    // The count rises before the test: with MaxRedirects of 3 the third redirect
                    // is followed and the fourth throws, which makes four requests at most.
                    if (++redirects > MaxRedirects) {
                        throw SiteDownloadException("The " + what + " was sent on too often.");
                    }
                    continue;
                }
                Log::Write("download of " + shown + " refused: sent on to " +
                           (target ? target->Text() : std::string("nowhere")));
                throw SiteDownloadException("The " + what + " was sent on to " +
                                            (target ? target->Host() : std::string("nowhere")) +
                                            ", which is not the website.");
            }
            // Only 200 carries a file; other answers, even 204 or 206, end here.
            if (status != 200) {
                throw SiteDownloadException("The website answered " + std::to_string(status) + ".");
            }
            std::optional<std::string> body = SiteFeed::ReadBody(response, maxBytes, http);
            if (!body) {
                Log::Write("download of " + shown + " refused: more than " + std::to_string(maxBytes) +
                           " bytes");
                throw SiteDownloadException(TooLarge(what, maxBytes));
            }
            return std::move(*body);
        }
    } catch (const HttpException& failure) {
        // Only HttpException lands here, whether from Send or from reading the body. The
        // SiteDownloadExceptions thrown above are no HttpException and pass through with their own
        // texts.
        Log::Write("download of " + shown + " failed: " + failure.what());
        throw SiteDownloadException(std::string(SiteFeed::Unreachable));
    }
}

std::string SiteDownload::TooLarge(const std::string& what, std::int32_t maxBytes) {
    // The cap for mod packages has its own sentence. Other caps are named in whole megabytes,
    // 2097152 giving "2 MB"; the division drops a remainder, so a cap should be a multiple of
    // 1048576.
    if (maxBytes == MaxBytes) {
        return "The " + what + " is larger than the website takes.";
    }
    return "The " + what + " is larger than " + std::to_string(maxBytes / 1048576) + " MB.";
}

std::string SiteDownload::Checked(const std::string& url, std::string bytes,
                                  const std::optional<std::string>& sha256) {
    const std::string hash = Sha256::HexOf(bytes);
    // A missing hash is treated like a wrong one: without a listed SHA-256 the bytes are never
    // handed out.
    if (sha256 && TextHelpers::EqualsIgnoreCase(hash, *sha256)) {
        Log::Write(url + " matches the website's list, " + std::to_string(bytes.size()) + " bytes");
        return bytes;
    }
    Log::Write(url + " differs from the website's list: hash " + Log::Short(hash) + ", the list says " +
               Log::Short(sha256 ? std::optional<std::string_view>(*sha256) : std::nullopt));
    throw SiteDownloadException(std::string(DiffersText));
}

std::string SiteDownload::Get(const std::string& url, const std::optional<std::string>& sha256,
                              const std::optional<std::string>& key) {
    return Get(url, sha256, Http(), key);
}

std::string SiteDownload::Get(const std::string& url, const std::optional<std::string>& sha256,
                              const HttpClient& http, const std::optional<std::string>& key) {
    // Fetch throws before Checked is reached, so a hash is only computed over a complete body.
    return Checked(url, Fetch(url, "mod", MaxBytes, http, key), sha256);
}

}  // namespace qw
