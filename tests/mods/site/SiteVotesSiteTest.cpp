/*
 * Checks SiteVotes over real connections to the local test website: what is sent when voting,
 * fetching votes and forgetting the key, and how each kind of answer ends. Answers are registered
 * with Serve, the call is made, and then the recorded requests and the day log are compared.
 * Outcome turns a vote's result or exception into one text, so a table can hold good and bad cases
 * side by side. The key must reach the website in a header but must not show up in the log.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mods/site/SiteFixture.h"
#include "mods/site/SiteVotes.h"
#include "runtime/FailureText.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// One fixed text for all requests, so the header check and the search through the log look for the
// same characters.
const std::string Key = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";

class SiteVotesSite : public SiteFixture {
protected:
    // The error code a vote ended with, "ok <vote> <up>" for an answer, or "<kind>" for another failure.
    std::string Outcome(const std::optional<std::string>& vote, const HttpClient& http) {
        try {
            const VoteAnswer answer = SiteVotes::Vote("m", vote, Key, http);
            return "ok " + answer.vote.value_or("none") + " " + std::to_string(answer.up);
        } catch (const SiteVoteException& failure) {
            // The exception's text is the code itself, and it is empty when the website named
            // none.
            EXPECT_EQ(failure.Error(), failure.what());
            return "code " + failure.Error();
        } catch (const std::exception& failure) {
            return FailureText::Kind(failure);
        }
    }

    // Looks through the whole log so far, so it belongs at the end of a test.
    void ExpectNoKeyLogged() {
        for (const std::string& line : Logged()) {
            EXPECT_EQ(line.find(Key), std::string::npos) << line;
        }
    }

    // Ends stalled and silent answers after 300 ms, long before the deadline. The expected log
    // lines quote that number.
    HttpClient quick_{{.timeout = 300ms, .deadline = 20000ms}};
};

TEST_F(SiteVotesSite, EveryRequestCarriesTheKeyAndOnlyTheUpvoteABody) {
    EXPECT_EQ(SiteVotes::VotesAddress(), site_.BaseByName() + "/api/votes");
    EXPECT_EQ(SiteVotes::Http().Timeout(), 15000ms);
    EXPECT_EQ(SiteVotes::Http().Deadline(), 60000ms);
    // Without a method in front, the answer serves both the PUT and the DELETE of this target. The
    // slug's blank and slash are escaped as %20 and %2F, which keeps "tidy ui/x" a single path
    // segment.
    site_.Serve("/api/mods/tidy%20ui%2Fx/vote", SiteAnswer::Ok(R"({"vote":"up","up":12})"));
    site_.Serve("GET /api/votes", SiteAnswer::Ok(R"({"votes":[{"slug":"tidy ui/x","vote":"up"}]})"));
    SiteAnswer forgotten;
    forgotten.status = 204;
    // The two answers for /api/votes name their method, which the server looks up before the bare
    // target, so GET and DELETE can differ.
    site_.Serve("DELETE /api/votes", forgotten);

    EXPECT_EQ(SiteVotes::Vote("tidy ui/x", "up", Key), (VoteAnswer{"up", 12}));
    // No vote means taking it back, which goes out as a DELETE to the same address as the PUT.
    EXPECT_EQ(SiteVotes::Vote("tidy ui/x", std::nullopt, Key), (VoteAnswer{"up", 12}));
    EXPECT_EQ(SiteVotes::FetchVotes(Key), R"({"votes":[{"slug":"tidy ui/x","vote":"up"}]})");
    EXPECT_EQ(SiteVotes::Forget(Key), "");

    const auto requests = site_.Requests();
    // The loop below indexes sent by the request's number, so the count has to hold before it
    // starts.
    ASSERT_EQ(requests.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> sent = {{"PUT", "/api/mods/tidy%20ui%2Fx/vote"},
                                                                   {"DELETE", "/api/mods/tidy%20ui%2Fx/vote"},
                                                                   {"GET", "/api/votes"},
                                                                   {"DELETE", "/api/votes"}};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, sent[i].first);
        EXPECT_EQ(requests[i].target, sent[i].second);
        EXPECT_EQ(requests[i].headers.at("authorization"), "Bearer " + Key);
        EXPECT_FALSE(requests[i].headers.contains("user-agent"));
        // Only the first request, the PUT, has a body, and so only it names a content type.
        if (i == 0) {
            EXPECT_EQ(requests[i].body, R"({"vote":"up"})");
            EXPECT_EQ(requests[i].headers.at("content-type"), "application/json; charset=utf-8");
        } else {
            EXPECT_EQ(requests[i].body, "");
            EXPECT_FALSE(requests[i].headers.contains("content-type"));
        }
    }
    EXPECT_EQ(Logged(), Lines({"website PUT /api/mods/tidy%20ui%2Fx/vote: 200",
                               "website DELETE /api/mods/tidy%20ui%2Fx/vote: 200",
                               "website GET /api/votes: 200", "website DELETE /api/votes: 204"}));
}

TEST_F(SiteVotesSite, AVoteEndsWithTheAnswerOrTheCodeOfItsFailure) {
    const std::string fits = R"({"vote":"up","up":7})";
    struct Case {
        const char* name;
        SiteAnswer answer;
        std::string outcome;
        Lines logged;
    };
    auto status = [](int code, std::string body) {
        SiteAnswer answer = SiteAnswer::Ok(std::move(body));
        answer.status = code;
        return answer;
    };
    // The head arrives and the body never does, so the time-out strikes in the middle of an
    // answer.
    SiteAnswer stall = SiteAnswer::Ok(fits);
    stall.stall_after_headers = true;
    SiteAnswer silent;
    silent.silent = true;
    SiteAnswer reset;
    reset.reset = true;
    // The padding is made of blanks, which JSON allows after the object, so the size alone
    // decides: at MaxBytes the answer reads, one byte more ends as parse_error. A refusal past the
    // cap stays a refusal but loses its code. The stalled answer logs no 200, because the status
    // line is written only once the answer has come in whole.
    const std::vector<Case> cases = {
        {"200", SiteAnswer::Ok(fits), "ok up 7", {"website PUT /api/mods/m/vote: 200"}},
        {"200 exactly at the cap",
         SiteAnswer::Ok(fits + std::string(SiteVotes::MaxBytes - fits.size(), ' ')),
         "ok up 7",
         {"website PUT /api/mods/m/vote: 200"}},
        {"200 past the cap",
         SiteAnswer::Ok(fits + std::string(SiteVotes::MaxBytes + 1 - fits.size(), ' ')),
         "parse_error",
         {"website PUT /api/mods/m/vote: 200"}},
        {"204 without a body", status(204, ""), "parse_error", {"website PUT /api/mods/m/vote: 204"}},
        {"200 no JSON object",
         SiteAnswer::Ok("[1]"),
         "SiteFormatException",
         {"website PUT /api/mods/m/vote: 200"}},
        {"403 with a code",
         status(403, R"({"error":" NotDownloaded "})"),
         "code NotDownloaded",
         {"website PUT /api/mods/m/vote: 403", "the website refused the vote on m: 403 NotDownloaded"}},
        {"403 without a code",
         status(403, "Forbidden"),
         "code ",
         {"website PUT /api/mods/m/vote: 403", "the website refused the vote on m: 403 "}},
        {"403 past the cap",
         status(403, R"({"error":"Big"})" + std::string(SiteVotes::MaxBytes, ' ')),
         "code ",
         {"website PUT /api/mods/m/vote: 403", "the website refused the vote on m: 403 "}},
        {"500",
         status(500, R"({"error":"Broken"})"),
         "code Broken",
         {"website PUT /api/mods/m/vote: 500", "the website refused the vote on m: 500 Broken"}},
        {"302 is not followed",
         SiteAnswer::Redirect(302, "/elsewhere"),
         "code ",
         {"website PUT /api/mods/m/vote: 302", "the website refused the vote on m: 302 "}},
        {"a stalled body",
         stall,
         "code Unreachable",
         {"the vote on m could not reach the website: nothing came for 300 ms"}},
        {"no answer",
         silent,
         "code Unreachable",
         {"the vote on m could not reach the website: no answer came within 300 ms"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site_.Clear();
        site_.Serve("/api/mods/m/vote", c.answer);
        // The log grows from case to case, so only the lines added after this point are up for
        // comparison.
        const Lines before = Logged();
        EXPECT_EQ(Outcome("up", quick_), c.outcome);
        Lines expected = before;
        expected.insert(expected.end(), c.logged.begin(), c.logged.end());
        EXPECT_EQ(Logged(), expected);
        // A line of the test's own between the cases, so the day log never collapses them as repeats.
        Log::Write(std::string("case: ") + c.name);
    }
    // The reset stands outside the table because the transport words its cause, so only the start
    // of the line can be compared. It also takes the DELETE path, as no vote is given.
    site_.Clear();
    site_.Serve("/api/mods/m/vote", reset);
    EXPECT_EQ(Outcome(std::nullopt, quick_), "code Unreachable");
    EXPECT_TRUE(Logged().back().starts_with("the vote on m could not reach the website: "))
        << Logged().back();
    ExpectNoKeyLogged();
}

TEST_F(SiteVotesSite, TheVotesAnswerIsHandedBackOnlyWhenItReads) {
    SiteAnswer refused = SiteAnswer::Ok(R"({"error":"UnknownKey"})");
    refused.status = 403;
    // The root is an object, which is enough: a "votes" that is no array does not make the read
    // fail, and the body comes back as it was sent.
    site_.Serve("GET /api/votes", SiteAnswer::Ok(R"({"votes":"none"})"));
    EXPECT_EQ(SiteVotes::FetchVotes(Key), R"({"votes":"none"})");
    // Serving the same key again replaces the answer before it.
    site_.Serve("GET /api/votes", SiteAnswer::Ok(R"([])"));
    EXPECT_ANY_THROW(SiteVotes::FetchVotes(Key));
    site_.Serve("GET /api/votes", refused);
    EXPECT_THROW(SiteVotes::FetchVotes(Key), SiteVoteException);
    site_.Serve("DELETE /api/votes", refused);
    EXPECT_THROW(SiteVotes::Forget(Key), SiteVoteException);
    // The first two fetches log the same line, so the log folds the second into a repeat note. The
    // array that failed to read adds no line of its own.
    EXPECT_EQ(Logged(), Lines({"website GET /api/votes: 200", "(the line above repeated 1 time in all)",
                               "website GET /api/votes: 403",
                               "the website refused this install's votes: 403 UnknownKey",
                               "website DELETE /api/votes: 403",
                               "the website refused the forgetting of this install's key: 403 UnknownKey"}));
    ExpectNoKeyLogged();
}

}  // namespace
}  // namespace qw::test
