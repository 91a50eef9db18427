/*
 * Carries the vote requests of one install to the website and reads the answers. Vote, FetchVotes
 * and Forget each build a request and pass it to Send, which adds the key, logs the outcome and
 * turns a transport failure or refusal into SiteVoteException. The body that Send returns then
 * goes to AnswerOf or ParseVotes, or straight to the caller for Forget. Those two readers let
 * their parse failures through, while ErrorOf swallows them.
 */
#include "mods/site/SiteVotes.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "mods/records/JsonValues.h"
#include "mods/records/SiteFormatException.h"
#include "mods/records/SiteMeta.h"
#include "mods/site/SiteFeed.h"
#include "runtime/Log.h"
#include "runtime/TextHelpers.h"
#include "runtime/WebAddress.h"

namespace qw {

const std::string& SiteVotes::VotesAddress() {
    // Allocated once and never destroyed, so a worker thread still running while the process exits
    // does not meet a destroyed string.
    static const std::string& address = *new std::string(SiteFeed::Site() + "/api/votes");
    return address;
}

const HttpClient& SiteVotes::Http() {
    // Never destroyed, for the same reason as the address above.
    static const HttpClient& http = *new HttpClient({Timeout, Deadline});
    return http;
}

std::string SiteVotes::VoteAddressOf(const std::string& slug) {
    return SiteFeed::Address() + "/" + WebAddress::EscapeSegment(slug) + "/vote";
}

VoteAnswer SiteVotes::Vote(const std::string& slug, const std::optional<std::string>& vote,
                           const std::string& key) {
    return Vote(slug, vote, key, Http());
}

VoteAnswer SiteVotes::Vote(const std::string& slug, const std::optional<std::string>& vote,
                           const std::string& key, const HttpClient& http) {
    // Only the presence of `vote` counts, not its text: with a value the request is a PUT carrying
    // UpBody, without one a DELETE with no body. The bearer stays empty here because Send fills it
    // in.
    HttpClient::Request request{.method = vote ? "PUT" : "DELETE",
                                .url = VoteAddressOf(slug),
                                .bearer = std::nullopt,
                                .json = vote ? std::optional<std::string>(UpBody) : std::nullopt};
    return AnswerOf(Send(std::move(request), key, http, "the vote on " + slug));
}

std::string SiteVotes::FetchVotes(const std::string& key) {
    return FetchVotes(key, Http());
}

std::string SiteVotes::FetchVotes(const std::string& key, const HttpClient& http) {
    std::string body = Send(
        HttpClient::Request{
            .method = "GET", .url = VotesAddress(), .bearer = std::nullopt, .json = std::nullopt},
        key, http, "this install's votes");
    // The map is dropped; the call is there to throw before an unreadable body is returned.
    ParseVotes(body);
    return body;
}

std::string SiteVotes::Forget(const std::string& key) {
    return Forget(key, Http());
}

std::string SiteVotes::Forget(const std::string& key, const HttpClient& http) {
    return Send(
        HttpClient::Request{
            .method = "DELETE", .url = VotesAddress(), .bearer = std::nullopt, .json = std::nullopt},
        key, http, "the forgetting of this install's key");
}

std::string SiteVotes::Send(HttpClient::Request request, const std::string& key, const HttpClient& http,
                            const std::string& what) {
    // Checked before the key is put on the request, so nothing is sent when the website counts as
    // absent.
    if (!SiteFeed::Present()) {
        Log::Write(what + " could not reach the website: the website counts as absent");
        throw SiteVoteException(std::string(Unreachable));
    }
    const std::optional<WebAddress> address = WebAddress::Parse(request.url);
    // The log line shows just the path; the full address appears only if it does not parse.
    const std::string path = address ? address->Path() : request.url;
    request.bearer = key;
    try {
        HttpClient::Response response = http.Send(request);
        // A body over the cap becomes empty text instead of a failure. A refusal with such a body
        // therefore ends as SiteVoteException with the code "".
        std::string body = SiteFeed::ReadBody(response, MaxBytes, http).value_or(std::string());
        const int status = response.Status();
        Log::Write("website " + request.method + " " + path + ": " + std::to_string(status));
        if (status == 200 || status == 204) {
            return body;
        }
        const std::string code = ErrorOf(body);
        Log::Write("the website refused " + what + ": " + std::to_string(status) + " " + code);
        // Passes the handler below, which takes only HttpException, so the website's own code is
        // not replaced by "Unreachable".
        throw SiteVoteException(code);
    } catch (const HttpException& failure) {
        // Also reached when the connection fails while the body is being read, even though a
        // status had arrived.
        Log::Write(what + " could not reach the website: " + failure.what());
        throw SiteVoteException(std::string(Unreachable));
    }
}

// Lets no parse failure out, so that a refusal with an HTML page or an empty body still reaches
// the caller as a refusal. The body {"error":" closed "} gives "closed".
std::string SiteVotes::ErrorOf(const std::string& body) {
    try {
        const nlohmann::json document = SiteFeed::Json(body);
        if (!document.is_object()) {
            return "";
        }
        const auto error = document.find("error");
        if (error == document.end() || !error->is_string()) {
            return "";
        }
        return std::string(TextHelpers::Trim(error->get_ref<const std::string&>()));
    } catch (const nlohmann::json::exception&) {
        return "";
    } catch (const SiteFormatException&) {
        return "";
    }
}

VoteAnswer SiteVotes::AnswerOf(const std::string& body) {
    const nlohmann::json document = SiteFeed::Json(body);
    if (!document.is_object()) {
        JsonValues::WrongKind("the vote answer", document, "an object");
    }
    VoteAnswer answer;
    const auto vote = document.find("vote");
    // Any other text, kind or a missing key leaves the vote as none. The constant is stored, so a
    // padded " up " comes out as "up".
    if (vote != document.end() && vote->is_string() &&
        TextHelpers::Trim(vote->get_ref<const std::string&>()) == Up) {
        answer.vote = std::string(Up);
    }
    const auto up = document.find("up");
    if (up != document.end()) {
        // A count of -3, or a value Int32Of yields nothing for, becomes 0, which keeps the count
        // from being negative.
        answer.up = std::max<std::int32_t>(0, JsonValues::Int32Of(*up).value_or(0));
    }
    return answer;
}

SiteVotes::VoteMap SiteVotes::ParseVotes(const std::string& body) {
    const nlohmann::json document = SiteFeed::Json(body);
    if (!document.is_object()) {
        JsonValues::WrongKind("the votes answer", document, "an object");
    }
    VoteMap votes;
    // The elements are pointers, so `document` is kept alive for the whole loop.
    for (const nlohmann::json* element : SiteMeta::Objects(document, "votes")) {
        std::string slug = SiteMeta::Text(*element, "slug");
        // Entries without a slug or with another vote are skipped without failing the rest. A slug
        // listed twice gives one entry.
        if (!slug.empty() && SiteMeta::Text(*element, "vote") == Up) {
            votes.insert_or_assign(std::move(slug), std::string(Up));
        }
    }
    return votes;
}

}  // namespace qw
