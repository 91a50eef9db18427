#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mods/site/HttpClient.h"
#include "mods/site/SiteVoteException.h"
#include "mods/site/VoteAnswer.h"
#include "runtime/InstallKey.h"

namespace qw {

// The website's vote interface: vote on a mod or take the vote back, fetch this install's votes, and
// forget an old key with its votes. Every request carries the key as a bearer token and no log line
// shows it. Failures are SiteVoteException with the error code. No state but the client; the requests
// block their worker thread, the readers run on any thread.
class SiteVotes {
public:
    // Slug to vote ("up"), in ordinal order.
    using VoteMap = std::map<std::string, std::string, InstallKey::OrdinalLess>;

    static constexpr std::string_view Up = "up";
    static constexpr std::string_view Unreachable = "Unreachable";
    static constexpr std::int32_t MaxBytes = 1048576;
    static constexpr std::chrono::milliseconds Timeout{15000};
    static constexpr std::chrono::milliseconds Deadline{60000};
    static constexpr std::string_view UpBody = "{\"vote\":\"up\"}";

    // SiteFeed::Site() + "/api/votes".
    static const std::string& VotesAddress();
    // The client of the votes: timeout 15 s, deadline 60 s.
    static const HttpClient& Http();

    // Sends the upvote (PUT), or takes the vote back (DELETE) when `vote` is none, and reads the answer.
    // A 200 or 204 whose body is no vote answer throws the JSON reader's failure.
    static VoteAnswer Vote(const std::string& slug, const std::optional<std::string>& vote,
                           const std::string& key);
    static VoteAnswer Vote(const std::string& slug, const std::optional<std::string>& vote,
                           const std::string& key, const HttpClient& http);
    // The raw votes answer, once it has proved to read (the reader's failure passes on).
    static std::string FetchVotes(const std::string& key);
    static std::string FetchVotes(const std::string& key, const HttpClient& http);
    // Asks the website to forget `key` and its votes; gives the answer's body.
    static std::string Forget(const std::string& key);
    static std::string Forget(const std::string& key, const HttpClient& http);

    // The address of the vote on one mod: SiteFeed::Address() + "/" + the escaped slug + "/vote".
    static std::string VoteAddressOf(const std::string& slug);

    // Sends one request with `key` as its bearer token and gives the body of a 200 or 204 answer (empty
    // when it is over MaxBytes). `what` names the request in the log lines.
    static std::string Send(HttpClient::Request request, const std::string& key, const HttpClient& http,
                            const std::string& what);

    // The trimmed string "error" of an error answer, or "" when there is none or the body is no JSON.
    static std::string ErrorOf(const std::string& body);
    // A vote answer. Throws nlohmann::json::exception or SiteFormatException when it is no JSON object.
    static VoteAnswer AnswerOf(const std::string& body);
    // The up-votes of a votes answer. Throws as AnswerOf when it is no JSON object; everything inside
    // is lenient.
    static VoteMap ParseVotes(const std::string& body);
};

}  // namespace qw
