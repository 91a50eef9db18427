/*
 * Drives the ratings worker against a local website over HTTP, with threads and a clock that
 * belong to the test. Start checks a vote on the spot, refuses it with a code or sends it from a
 * thread, and the end is later collected with TakeEnded. Refresh works on the caller's thread, and
 * Turn changes the local state at once while the website is told in the background. The tests
 * compare four places that have to agree: the votes file, Install.ini, the upvote counts the
 * worker remembers and the requests the website received.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mods/site/SiteFixture.h"
#include "mods/site/workers/ModRatings.h"
#include "runtime/InstallKey.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Time = ModRatings::Clock::time_point;

// A made-up key of 64 hex digits. The tests look for it in the requests and make sure that it
// never gets into the log.
const std::string Key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string Empty = R"({"votes":[]})";

// The exact text the worker writes for a single upvote. The votes file is compared byte for byte,
// so a space here would break the tests.
std::string OneVote(const std::string& slug) {
    return R"({"votes":[{"slug":")" + slug + R"(","vote":"up"}]})";
}

SiteAnswer Status(int status, std::string body) {
    SiteAnswer answer = SiteAnswer::Ok(std::move(body));
    answer.status = status;
    return answer;
}

// The website keeps such an answer back until the test calls Release with the same name, which
// lets a test act while a request is under way.
SiteAnswer Held(SiteAnswer answer, std::string hold) {
    answer.hold = std::move(hold);
    return answer;
}

// The ratings worker of one test over the local website: its threads are the test's own, joined before
// the worker goes, and its clock is the test's.
class ModRatingsSite : public SiteFixture {
protected:
    // ratings_ is the last member, so all that Operations captures through this is built before
    // the worker and outlives it.
    ModRatingsSite() : ratings_(Operations()) {}
    // The body of a destructor runs before the members go, so the threads are joined even when an
    // ASSERT has left the test early.
    ~ModRatingsSite() override { JoinAll(); }

    ModRatings::Operations Operations() {
        return ModRatings::Operations{
            .fetch_votes = [this](const std::string& key) { return SiteVotes::FetchVotes(key, *client_); },
            .vote = [this](const std::string& slug, const std::optional<std::string>& vote,
                           const std::string& key) { return SiteVotes::Vote(slug, vote, key, *client_); },
            .forget = [this](const std::string& key) { SiteVotes::Forget(key, *client_); },
            .start =
                [this](std::function<void()> work) {
                    if (!starts_) {
                        return false;
                    }
                    // Work that is already running may start more work from its own thread while
                    // the test is joining, so the list needs a lock.
                    std::lock_guard lock(threads_gate_);
                    threads_.emplace_back(std::move(work));
                    return true;
                },
            .now = [this] { return Time(std::chrono::seconds(now_.load())); },
        };
    }

    void JoinAll() {
        for (;;) {
            // The threads are swapped out under the lock and joined without it: a thread that
            // starts another one needs the same lock and would otherwise wait for ever. The loop
            // goes round again until no new thread has turned up.
            std::vector<std::thread> running;
            {
                std::lock_guard lock(threads_gate_);
                running.swap(threads_);
            }
            if (running.empty()) {
                return;
            }
            for (std::thread& thread : running) {
                thread.join();
            }
        }
    }

    std::string Game() const { return tree_.Path(); }
    void Install(const std::string& lines) const { tree_.File("Patch/Quillwork/Install.ini", lines); }
    std::string VotesJson() const { return tree_.Read("Patch/Quillwork/Cache/votes.json"); }
    void PutVotes(const std::string& body) const { tree_.File("Patch/Quillwork/Cache/votes.json", body); }
    static Time At(long long seconds) { return Time(std::chrono::seconds(seconds)); }

    // Starts a vote, expecting it to start, and waits for its end.
    VoteEnded Voted(const std::string& slug, const std::optional<std::string>& cast) {
        EXPECT_EQ(ratings_.Start(Game(), slug, cast), std::nullopt);
        JoinAll();
        // TakeEnded also empties the worker's list, so a second call gives nothing. If no vote
        // ended, the size check fails the test and an empty result keeps the next line from
        // reading past the end.
        const std::vector<VoteEnded> ended = ratings_.TakeEnded();
        EXPECT_EQ(ended.size(), 1u);
        return ended.empty() ? VoteEnded{} : ended[0];
    }

    // One line for each request, made of method, target and authorization header, such as "PUT
    // /api/mods/a/vote Bearer ...". A request without that header shows "no key" instead.
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const SiteRequest& request : site_.Requests()) {
            const auto found = request.headers.find("authorization");
            sent.push_back(request.method + " " + request.target + " " +
                           (found == request.headers.end() ? "no key" : found->second));
        }
        return sent;
    }

    void ExpectNoKeyLogged() const {
        for (const std::string& line : Logged()) {
            EXPECT_EQ(line.find(Key), std::string::npos) << line;
        }
    }

    HttpClient http_{{.timeout = 5000ms, .deadline = 20000ms}};
    // Gives up after 300 ms, so a stalled answer does not hold the test for the 5 seconds of
    // http_.
    HttpClient quick_{{.timeout = 300ms, .deadline = 20000ms}};
    const HttpClient* client_ = &http_;
    std::atomic<bool> starts_{true};
    // Seconds. Atomic, as is starts_, because the worker's threads may read it while the test
    // changes it.
    std::atomic<long long> now_{1000000};
    std::mutex threads_gate_;
    std::vector<std::thread> threads_;
    ModRatings ratings_;
};

// Built from Key, which works because constants of one file are initialised in the order they are
// written.
const std::string Bearer = "Bearer " + Key;

TEST_F(ModRatingsSite, VotesThatCannotSucceedAreRefusedBeforeAnyRequest) {
    // The mod is listed as downloaded, so the turned-off ratings are the only reason left to
    // refuse.
    Install("ratings=off\nkey=" + Key + "\ndownloaded=a\n");
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), "RatingsOff");
    Install("key=" + Key + "\ndownloaded=a b\n");
    EXPECT_EQ(ratings_.Start(Game(), "c", "up"), "NotDownloaded");
    // Slugs are compared with their case, so "A" is not "a".
    EXPECT_EQ(ratings_.Start(Game(), "A", "up"), "NotDownloaded");
    starts_ = false;
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), "NotStarted");
    // A vote that never started leaves the mod free for the next one.
    starts_ = true;
    site_.Serve("/api/mods/a/vote", SiteAnswer::Ok(R"({"vote":"up","up":1})"));
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), std::nullopt);
    JoinAll();
    // One request in all: none of the four refused votes got as far as the website.
    EXPECT_EQ(Sent(), Lines({"PUT /api/mods/a/vote " + Bearer}));
    EXPECT_EQ(ratings_.TakeEnded(), (std::vector<VoteEnded>{{"a", "up", std::nullopt}}));
}

TEST_F(ModRatingsSite, AnUpvoteIsKeptAndItsCountShowsUntilTheListFollows) {
    Install("key=" + Key + "\ndownloaded=tidy-ui\n");
    site_.Serve("/api/mods/tidy-ui/vote", SiteAnswer::Ok(R"({"vote":"up","up":12})"));
    EXPECT_EQ(ratings_.VoteOf(Game(), "tidy-ui"), std::nullopt);
    EXPECT_EQ(Voted("tidy-ui", "up"), (VoteEnded{"tidy-ui", "up", std::nullopt}));
    EXPECT_EQ(ratings_.TakeEnded(), std::vector<VoteEnded>{});
    EXPECT_EQ(VotesJson(), OneVote("tidy-ui"));
    EXPECT_EQ(ratings_.VoteOf(Game(), "tidy-ui"), "up");
    EXPECT_EQ(ratings_.VoteOf(Game(), "other"), std::nullopt);

    // The answer came at second 1,000,000, and the count of 12 holds until the list is at least 60
    // seconds younger than that. A list of 1,000,059 still shows 12, one of 1,000,060 shows its
    // own 10.
    const long long answered = now_.load();
    EXPECT_EQ(ratings_.UpvotesOf("tidy-ui", 10, At(0)), 12);  // site.json missing: a time long past
    EXPECT_EQ(ratings_.UpvotesOf("tidy-ui", 10, At(answered + 59)), 12);
    EXPECT_EQ(ratings_.UpvotesOf("tidy-ui", 10, At(answered + 60)), 10);
    // Once the list has followed, the remembered count is gone.
    EXPECT_EQ(ratings_.UpvotesOf("tidy-ui", 10, At(0)), 10);
    EXPECT_EQ(ratings_.UpvotesOf("other", 4, At(0)), 4);

    // A vote of nullopt takes the old one back: it is sent as DELETE, and the website answers with
    // null.
    site_.Serve("/api/mods/tidy-ui/vote", SiteAnswer::Ok(R"({"vote":null,"up":11})"));
    now_ += 100;
    EXPECT_EQ(Voted("tidy-ui", std::nullopt), (VoteEnded{"tidy-ui", std::nullopt, std::nullopt}));
    EXPECT_EQ(VotesJson(), Empty);
    EXPECT_EQ(ratings_.VoteOf(Game(), "tidy-ui"), std::nullopt);
    // The new answer came at 1,000,100, so a list of 1,000,060 is too old for it and the
    // remembered 11 is shown.
    EXPECT_EQ(ratings_.UpvotesOf("tidy-ui", 10, At(answered + 60)), 11);

    EXPECT_EQ(Sent(),
              Lines({"PUT /api/mods/tidy-ui/vote " + Bearer, "DELETE /api/mods/tidy-ui/vote " + Bearer}));
    // Taking a vote back does not take the mod off the downloaded list.
    EXPECT_EQ(InstallKey::Downloaded(Game()), InstallKey::SlugSet({"tidy-ui"}));
    EXPECT_EQ(Logged(),
              Lines({"website PUT /api/mods/tidy-ui/vote: 200", "voted up on tidy-ui: 12 upvotes",
                     "website DELETE /api/mods/tidy-ui/vote: 200", "voted nothing on tidy-ui: 11 upvotes"}));
}

TEST_F(ModRatingsSite, AFailedVoteEndsWithItsCodeAndChangesNothing) {
    Install("key=" + Key + "\ndownloaded=a m\n");
    SiteAnswer stall = SiteAnswer::Ok(R"({"vote":"up","up":5})");
    // The headers arrive but the body does not, so the client runs into its timeout and the vote
    // ends as "Unreachable".
    stall.stall_after_headers = true;
    struct Case {
        const char* name;
        SiteAnswer answer;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"204 without a body", Status(204, ""), "parse_error"},
        {"200 past the cap",
         SiteAnswer::Ok(R"({"vote":"up","up":5})" + std::string(SiteVotes::MaxBytes, ' ')), "parse_error"},
        {"403 with a code", Status(403, R"({"error":"TooMany"})"), "TooMany"},
        {"403 without a code", Status(403, R"({"detail":"no"})"), ""},
        {"403 no JSON", Status(403, "<html>Forbidden</html>"), ""},
        {"500", Status(500, "oops"), ""},
        {"a stall", stall, "Unreachable"},
    };
    client_ = &quick_;
    // A vote on another mod is already on file, so the check after each case compares with real
    // content and not with a missing file.
    PutVotes(OneVote("a"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site_.Serve("/api/mods/m/vote", c.answer);
        EXPECT_EQ(Voted("m", "up"), (VoteEnded{"m", std::nullopt, c.error}));
        EXPECT_EQ(VotesJson(), OneVote("a"));
        EXPECT_EQ(ratings_.VoteOf(Game(), "m"), std::nullopt);
        EXPECT_EQ(ratings_.UpvotesOf("m", 3, At(0)), 3);
        Log::Write(std::string("case: ") + c.name);
    }
    // None of these failures says anything about the download, so the mod stays listed and can be
    // voted on again.
    EXPECT_EQ(InstallKey::Downloaded(Game()), InstallKey::SlugSet({"a", "m"}));
    const Lines lines = Logged();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "website PUT /api/mods/m/vote: 204");
    EXPECT_TRUE(lines[1].starts_with("the vote on m failed: ")) << lines[1];
    ExpectNoKeyLogged();
}

TEST_F(ModRatingsSite, TheWebsitesNotDownloadedDropsTheModSoTheNextVoteIsRefusedHere) {
    Install("key=" + Key + "\ndownloaded=a b\n");
    site_.Serve("/api/mods/a/vote", Status(403, R"({"error":"NotDownloaded"})"));
    // The website knows of no download, and the worker takes its word for it: a leaves
    // Install.ini, while b and the key stay.
    EXPECT_EQ(Voted("a", "up"), (VoteEnded{"a", std::nullopt, "NotDownloaded"}));
    EXPECT_EQ(InstallKey::Downloaded(Game()), InstallKey::SlugSet({"b"}));
    EXPECT_EQ(InstallKey::Current(Game()), Key);
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), "NotDownloaded");
    // The second vote was refused here, so the website saw only the first.
    EXPECT_EQ(site_.Requests().size(), 1u);
    EXPECT_EQ(Logged(), Lines({"website PUT /api/mods/a/vote: 403",
                               "the website refused the vote on a: 403 NotDownloaded"}));
}

TEST_F(ModRatingsSite, OneVoteAtATimeOnAModAndVotesOnOtherModsBeside) {
    Install("key=" + Key + "\ndownloaded=a b\n");
    site_.Serve("/api/mods/a/vote", Held(SiteAnswer::Ok(R"({"vote":"up","up":2})"), "a"));
    site_.Serve("/api/mods/b/vote", SiteAnswer::Ok(R"({"vote":"up","up":3})"));
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), std::nullopt);
    // Waits until the vote on a has reached the website, so the next calls are certain to meet it
    // halfway.
    ASSERT_TRUE(site_.WaitForRequests(1));
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), "Voting");
    // Taking a vote back counts as a vote too, so it cannot overtake the one under way.
    EXPECT_EQ(ratings_.Start(Game(), "a", std::nullopt), "Voting");
    EXPECT_EQ(ratings_.Start(Game(), "b", "up"), std::nullopt);
    ASSERT_TRUE(site_.WaitForRequests(2));
    // b ends while a still waits for its answer. The worker keeps the vote before it reports the
    // end, so the wait is for the report itself.
    std::vector<VoteEnded> ended;
    // JoinAll would hang here, as a's thread waits for the release. The loop polls instead, 500
    // times 10 ms, so 5 seconds at most.
    for (int i = 0; i < 500 && ended.empty(); ++i) {
        ended = ratings_.TakeEnded();
        if (ended.empty()) {
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_EQ(ended, (std::vector<VoteEnded>{{"b", "up", std::nullopt}})) << "b's vote never ended in 5 s";
    site_.Release("a");
    JoinAll();
    EXPECT_EQ(ratings_.TakeEnded(), (std::vector<VoteEnded>{{"a", "up", std::nullopt}}));
    // b was kept first, yet a stands first in the file, so the order is not that in which the
    // votes ended.
    EXPECT_EQ(VotesJson(), R"({"votes":[{"slug":"a","vote":"up"},{"slug":"b","vote":"up"}]})");
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), std::nullopt);
    JoinAll();
    // The two votes refused with "Voting" sent nothing: the three requests are a, b and a again.
    EXPECT_EQ(site_.Requests().size(), 3u);
}

TEST_F(ModRatingsSite, TurningRatingsOffDropsTheKeyAndTheWebsiteForgetsIt) {
    Install("key=" + Key + "\ndownloaded=a\n");
    site_.Serve("/api/mods/a/vote", SiteAnswer::Ok(R"({"vote":"up","up":12})"));
    site_.Serve("DELETE /api/votes", SiteAnswer::Ok(""));
    Voted("a", "up");
    ASSERT_EQ(VotesJson(), OneVote("a"));

    EXPECT_TRUE(ratings_.Turn(Game(), false));
    // The votes are gone at once, before the website has answered.
    EXPECT_EQ(VotesJson(), Empty);
    EXPECT_EQ(ratings_.VoteOf(Game(), "a"), std::nullopt);
    // The remembered count of 12 goes as well. Without that the mod would still show the player's
    // vote after the ratings were turned off.
    EXPECT_EQ(ratings_.UpvotesOf("a", 3, At(0)), 3);
    EXPECT_FALSE(InstallKey::RatingsOn(Game()));
    EXPECT_EQ(InstallKey::Current(Game()), std::nullopt);
    EXPECT_TRUE(InstallKey::Downloaded(Game()).empty());
    JoinAll();
    // The old key waits under ToForget until the website has agreed to drop it, and only then is
    // it gone from this install.
    EXPECT_EQ(InstallKey::ToForget(Game()), std::nullopt);
    EXPECT_EQ(Sent(), Lines({"PUT /api/mods/a/vote " + Bearer, "DELETE /api/votes " + Bearer}));

    // Off again changes nothing; on clears only the mark, and without a key nothing is fetched.
    EXPECT_TRUE(ratings_.Turn(Game(), false));
    EXPECT_TRUE(ratings_.Turn(Game(), true));
    EXPECT_TRUE(InstallKey::RatingsOn(Game()));
    EXPECT_EQ(InstallKey::Current(Game()), std::nullopt);
    ratings_.Refresh(Game());
    JoinAll();
    // Still the two requests from before: without a key a refresh has nothing to ask for.
    EXPECT_EQ(site_.Requests().size(), 2u);
    // Turning the ratings off also emptied the downloaded list, and turning them on does not bring
    // it back.
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), "NotDownloaded");
    EXPECT_EQ(tree_.Read("Patch/Quillwork/Install.ini"), "");
    EXPECT_EQ(Logged(), Lines({"website PUT /api/mods/a/vote: 200", "voted up on a: 12 upvotes",
                               "the player turned the ratings off", "website DELETE /api/votes: 200",
                               "the website forgot this install's old key and its votes",
                               "the player turned the ratings on"}));
    ExpectNoKeyLogged();
}

TEST_F(ModRatingsSite, AnOldKeyIsForgottenByEachRefreshUntilTheWebsiteAgrees) {
    Install("key=" + Key + "\ndownloaded=a\n");
    site_.Serve("DELETE /api/votes", Status(500, R"({"error":"Busy"})"));
    EXPECT_TRUE(ratings_.Turn(Game(), false));
    JoinAll();
    // The website refused, so the key must stay on file. If it were dropped now, nothing would be
    // left to ask the website with.
    EXPECT_EQ(InstallKey::ToForget(Game()), Key);
    ratings_.Refresh(Game());
    EXPECT_EQ(InstallKey::ToForget(Game()), Key);
    SiteAnswer agreed;
    agreed.status = 204;
    site_.Serve("DELETE /api/votes", agreed);
    ratings_.Refresh(Game());
    EXPECT_EQ(InstallKey::ToForget(Game()), std::nullopt);
    // Sends nothing, since the key is forgotten by now. The three requests come from Turn and the
    // two refreshes before this one.
    ratings_.Refresh(Game());
    EXPECT_EQ(Sent(), Lines({"DELETE /api/votes " + Bearer, "DELETE /api/votes " + Bearer,
                             "DELETE /api/votes " + Bearer}));
    EXPECT_EQ(VotesJson(), Empty);
    const Lines refused = {"website DELETE /api/votes: 500",
                           "the website refused the forgetting of this install's "
                           "key: 500 Busy",
                           "the website could not forget this install's old key yet: Busy"};
    Lines expected = {"the player turned the ratings off"};
    expected.insert(expected.end(), refused.begin(), refused.end());
    // The same three lines twice, once for Turn and once for the first refresh.
    expected.insert(expected.end(), refused.begin(), refused.end());
    expected.push_back("website DELETE /api/votes: 204");
    expected.push_back("the website forgot this install's old key and its votes");
    EXPECT_EQ(Logged(), expected);
}

TEST_F(ModRatingsSite, ARefreshKeepsTheWebsitesVotesAsTheyCameOrLeavesTheOldOnes) {
    Install("key=" + Key + "\ndownloaded=a\n");
    PutVotes(OneVote("a"));
    EXPECT_EQ(ratings_.VoteOf(Game(), "a"), "up");
    const std::string other =
        R"({ "votes": [ {"slug": "b", "vote": "up"}, {"slug": "c", "vote": "down"} ] })";
    site_.Serve("GET /api/votes", SiteAnswer::Ok(other));
    ratings_.Refresh(Game());
    // The answer is stored as it came, with its odd spaces and the "down" vote, and not written
    // anew from what was understood.
    EXPECT_EQ(VotesJson(), other);
    EXPECT_EQ(ratings_.VoteOf(Game(), "a"), std::nullopt);
    EXPECT_EQ(ratings_.VoteOf(Game(), "b"), "up");
    // The stored answer has a "down" for c, but it does not count as a vote here.
    EXPECT_EQ(ratings_.VoteOf(Game(), "c"), std::nullopt);

    // An object without "votes" is taken as an answer with no votes in it and replaces the file.
    // The refusal and the bare array below are failures and leave the file alone.
    site_.Serve("GET /api/votes", SiteAnswer::Ok(R"({"mine":[]})"));
    ratings_.Refresh(Game());
    EXPECT_EQ(VotesJson(), R"({"mine":[]})");
    EXPECT_EQ(ratings_.VoteOf(Game(), "b"), std::nullopt);

    for (const SiteAnswer& failing : {Status(403, R"({"error":"UnknownKey"})"), SiteAnswer::Ok("[]")}) {
        site_.Serve("GET /api/votes", failing);
        ratings_.Refresh(Game());
        EXPECT_EQ(VotesJson(), R"({"mine":[]})");
    }
    // Round brackets make four equal lines, one for each of the four refreshes.
    EXPECT_EQ(Sent(), Lines(4, "GET /api/votes " + Bearer));
    EXPECT_EQ(
        Logged(),
        Lines({"website GET /api/votes: 200", "(the line above repeated 1 time in all)",
               "website GET /api/votes: 403", "the website refused this install's votes: 403 UnknownKey",
               "could not fetch this install's votes: UnknownKey", "website GET /api/votes: 200",
               "could not fetch this install's votes: the votes answer is an array, not an object"}));
    ExpectNoKeyLogged();
}

TEST_F(ModRatingsSite, AVoteThatEndsAfterRatingsWereTurnedOffKeepsNothing) {
    Install("key=" + Key + "\ndownloaded=a\n");
    site_.Serve("/api/mods/a/vote", Held(SiteAnswer::Ok(R"({"vote":"up","up":9})"), "vote"));
    site_.Serve("DELETE /api/votes", SiteAnswer::Ok(""));
    EXPECT_EQ(ratings_.Start(Game(), "a", "up"), std::nullopt);
    ASSERT_TRUE(site_.WaitForRequests(1));
    // The vote is still waiting for its answer. The website will accept it, but the worker must
    // look at the ratings again before it keeps the result, or the vote would come back into the
    // emptied file.
    EXPECT_TRUE(ratings_.Turn(Game(), false));
    site_.Release("vote");
    JoinAll();
    // The vote is still reported, with "RatingsOff" as its error, so whoever waits for its end
    // does not wait in vain.
    EXPECT_EQ(ratings_.TakeEnded(), (std::vector<VoteEnded>{{"a", std::nullopt, "RatingsOff"}}));
    EXPECT_EQ(VotesJson(), Empty);
    EXPECT_EQ(ratings_.VoteOf(Game(), "a"), std::nullopt);
    EXPECT_EQ(ratings_.UpvotesOf("a", 4, At(0)), 4);
    EXPECT_EQ(InstallKey::Current(Game()), std::nullopt);
    EXPECT_EQ(InstallKey::ToForget(Game()), std::nullopt);
}

TEST_F(ModRatingsSite, ARefreshThatBeganBeforeAVoteEndedLeavesTheVote) {
    Install("key=" + Key + "\ndownloaded=a\n");
    site_.Serve("GET /api/votes", Held(SiteAnswer::Ok(Empty), "refresh"));
    site_.Serve("/api/mods/a/vote", SiteAnswer::Ok(R"({"vote":"up","up":1})"));
    // Refresh blocks until its answer is released, so it needs a thread of its own. This one is
    // not in threads_, and the JoinAll inside Voted does not wait for it.
    std::thread refresh([&] { ratings_.Refresh(Game()); });
    // The refresh has to reach the website before the vote starts, or the order under test would
    // not be certain.
    ASSERT_TRUE(site_.WaitForRequests(1));
    EXPECT_EQ(Voted("a", "up"), (VoteEnded{"a", "up", std::nullopt}));
    site_.Release("refresh");
    refresh.join();
    // The refresh brought an empty list from before the vote. Keeping it would have wiped out a
    // vote that the website had already accepted.
    EXPECT_EQ(VotesJson(), OneVote("a"));
    EXPECT_EQ(ratings_.VoteOf(Game(), "a"), "up");

    // A refresh that begins after the vote keeps what the website says.
    site_.Serve("GET /api/votes", SiteAnswer::Ok(Empty));
    ratings_.Refresh(Game());
    EXPECT_EQ(VotesJson(), Empty);
}

TEST_F(ModRatingsSite, AVoteWithoutAKeyMakesOneAndSendsIt) {
    // Downloaded with no key yet (an older Install.ini): the vote makes the key and sends it.
    Install("downloaded=a\n");
    site_.Serve("/api/mods/a/vote", SiteAnswer::Ok(R"({"vote":"up","up":1})"));
    EXPECT_EQ(Voted("a", "up"), (VoteEnded{"a", "up", std::nullopt}));
    const std::optional<std::string> made = InstallKey::Current(Game());
    ASSERT_TRUE(made.has_value());
    // The key that was sent is the one on file, so later votes and refreshes speak for the same
    // install.
    EXPECT_EQ(Sent(), Lines({"PUT /api/mods/a/vote Bearer " + *made}));
    const Lines lines = Logged();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "made this install's key for the website's ratings");
    // ExpectNoKeyLogged looks for the fixed Key and would miss this one, so the new key is
    // searched for here.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(*made), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace qw::test
