/*
 * Checks HttpClient against a local website over plain HTTP: what it hands back, which headers it
 * sends, how long it waits and how it reports failures. A test first tells the website what to
 * answer under a path, then sends a request built by Get and drains the body with ReadAll. After
 * that it compares the response, or the requests the website recorded. Failures arrive as
 * HttpException, either from Send or later while the body is read, so tests that expect one cover
 * both steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mods/site/HttpClient.h"
#include "support/TestWebsite.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;

// The client against the local website over plain HTTP, which both builds can serve: the same client
// code runs for https addresses, with TLS on top.
class HttpClientTest : public ::testing::Test {
protected:
    // Read fills the chunk and returns how many bytes it put there, 0 at the end of the body. The
    // idle wait applies to each Read by itself, not to their sum, and an HttpException from Read
    // goes on to the caller.
    static std::string ReadAll(HttpClient::Response& response, std::chrono::milliseconds idle = 2000ms) {
        std::string body;
        // The 200000 byte bodies do not fit in one chunk, so they need at least three reads and
        // show that the pieces are joined in order.
        std::vector<char> chunk(81920);
        while (const std::size_t count = response.Read(chunk, idle)) {
            body.append(chunk.data(), count);
        }
        return body;
    }

    // The target is appended to the base as it stands, so it has to begin with a slash. Tests that
    // need another method, a key or a JSON body change the returned request.
    HttpClient::Request Get(const std::string& target) const {
        return HttpClient::Request{.method = "GET", .url = site_.Base() + target, .bearer = {}, .json = {}};
    }

    // Each test gets its own website, so Requests() holds just what that test sent. It is declared
    // before the client and therefore outlives it.
    TestWebsite site_{TestWebsite::Security::Plain};
    HttpClient client_{{.timeout = 5000ms, .deadline = 20000ms}};
};

// One answer of the website and what the client should report of it. An empty location is compared
// and means that none may be reported; an empty length means that the length is not compared.
struct AnswerCase {
    const char* name;
    SiteAnswer answer;
    int status;
    std::optional<std::string> location;
    std::optional<std::int64_t> length;
    std::string body;
};

// The body's end is marked in three ways here: by a declared length, by chunks and by the
// connection closing. ReadAll must give the same bytes for each. The 204 case has no body at all.
TEST_F(HttpClientTest, GivesStatusLocationLengthAndBodyAsTheWebsiteSentThem) {
    SiteAnswer chunked = SiteAnswer::Ok(std::string(200000, 'c'));
    chunked.framing = SiteAnswer::Framing::Chunked;
    SiteAnswer closed = SiteAnswer::Ok("until the end");
    closed.framing = SiteAnswer::Framing::Closed;
    SiteAnswer empty;
    empty.status = 204;
    const std::vector<AnswerCase> cases = {
        {"sized", SiteAnswer::Ok("hello"), 200, std::nullopt, 5, "hello"},
        {"chunked", chunked, 200, std::nullopt, std::nullopt, std::string(200000, 'c')},
        {"closed", closed, 200, std::nullopt, std::nullopt, "until the end"},
        {"redirect", SiteAnswer::Redirect(302, "/elsewhere?x=1"), 302, "/elsewhere?x=1", 5, "moved"},
        {"no content", empty, 204, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round replaces the answer under the same path, so the cases must run one after the
        // other.
        site_.Serve("/answer", c.answer);
        HttpClient::Response response = client_.Send(Get("/answer"));
        EXPECT_EQ(response.Status(), c.status);
        EXPECT_EQ(response.Location(), c.location);
        if (c.length) {
            EXPECT_EQ(response.ContentLength(), c.length);
        }
        EXPECT_EQ(ReadAll(response), c.body);
    }
    // Redirects are never followed: the one request of the redirect case is all that was asked.
    std::vector<std::string> targets;
    for (const auto& request : site_.Requests()) {
        targets.push_back(request.target);
    }
    // Five cases give five targets. A followed redirect would put "/elsewhere?x=1" among them.
    EXPECT_EQ(targets, std::vector<std::string>(cases.size(), "/answer"));
}

// Sends a bare GET, a PUT with key and JSON and a DELETE with a key alone, then looks at what
// reached the website. The GET shows that the client adds no headers of its own accord from the
// list below.
TEST_F(HttpClientTest, SendsOnlyTheHeadersTheRequestNames) {
    site_.Serve("/plain", SiteAnswer::Ok("ok"));
    site_.Serve("/vote", SiteAnswer::Ok("{}"));
    site_.Serve("/forget", SiteAnswer::Ok("{}"));
    // ReadAll takes a reference it may change, which a temporary Response cannot bind to.
    // Dereferencing the pointer gives it one, and the Response lives until the end of the
    // statement.
    ReadAll(*std::make_unique<HttpClient::Response>(client_.Send(Get("/plain"))));
    HttpClient::Request vote = Get("/vote");
    vote.method = "PUT";
    vote.bearer = std::string(64, 'a');
    vote.json = "{\"up\":true}";
    ReadAll(*std::make_unique<HttpClient::Response>(client_.Send(vote)));
    HttpClient::Request forget = Get("/forget");
    forget.method = "DELETE";
    forget.bearer = "k";
    ReadAll(*std::make_unique<HttpClient::Response>(client_.Send(forget)));

    const auto requests = site_.Requests();
    // The checks below index into the list, so a wrong count has to stop the test here.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    for (const char* absent : {"user-agent", "accept", "authorization", "content-type", "expect"}) {
        EXPECT_FALSE(requests[0].headers.contains(absent)) << absent;
    }
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer " + std::string(64, 'a'));
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(requests[1].body, "{\"up\":true}");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].headers.at("authorization"), "Bearer k");
    EXPECT_TRUE(requests[2].body.empty());
}

// The idle wait starts anew with every read, so 600 ms are enough although the whole takes about
// 1200 ms. The client's deadline of 20000 ms is far off.
TEST_F(HttpClientTest, ABodyThatKeepsComingIsReadToItsEndHoweverLongItTakesInAll) {
    // Twenty bytes 60 ms apart: the whole body takes twice the idle wait, no single gap comes near it.
    SiteAnswer drip = SiteAnswer::Ok("twenty bytes of drip");
    drip.drip = 60ms;
    site_.Serve("/drip", drip);
    HttpClient::Response response = client_.Send(Get("/drip"));
    EXPECT_EQ(ReadAll(response, 600ms), "twenty bytes of drip");
}

TEST_F(HttpClientTest, OneClientServesManyThreadsAtOnce) {
    // Each body is dripped, so the requests are in flight together.
    constexpr int Threads = 8;
    // All answers are in place before the first thread starts, so no request can come before its
    // answer is known.
    for (int i = 0; i < Threads; ++i) {
        SiteAnswer answer = SiteAnswer::Ok("body " + std::to_string(i));
        answer.drip = 20ms;
        site_.Serve("/t" + std::to_string(i), answer);
    }
    // Sized in advance, so each thread writes to its own element and the vector never moves: no
    // lock is needed.
    std::vector<std::string> bodies(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([this, i, &bodies] {
            // An exception that left the thread's function would end the whole process. Its
            // message is stored as the body instead, so the comparison below fails and shows it.
            try {
                HttpClient::Response response = client_.Send(Get("/t" + std::to_string(i)));
                bodies[static_cast<std::size_t>(i)] = ReadAll(response);
            } catch (const HttpException& failure) {
                bodies[static_cast<std::size_t>(i)] = failure.what();
            }
        });
    }
    // The bodies may be read once every thread has been joined, not before.
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < Threads; ++i) {
        EXPECT_EQ(bodies[static_cast<std::size_t>(i)], "body " + std::to_string(i));
    }
}

// One slow answer, the client's limits as timeout and deadline, and the message that the limit
// must give. The flag before_headers says that Send itself has to fail, because no headers ever
// come.
struct TimeCase {
    const char* name;
    SiteAnswer answer;
    HttpClient::Settings settings;
    bool before_headers;
    std::string message;
};

// The shorter limit decides and the message names it. A silent website gives "no answer came
// within 300 ms" with limits of 300 and 20000 ms, but "the answer was not complete within 400 ms"
// with 5000 and 400 ms.
TEST_F(HttpClientTest, EachWaitAndTheWholeRequestAreBounded) {
    SiteAnswer silent;
    silent.silent = true;
    SiteAnswer stall = SiteAnswer::Ok("never sent");
    stall.stall_after_headers = true;
    // 100 bytes at 20 ms each take about 2000 ms. Every gap stays far below that case's timeout of
    // 2000 ms, so the deadline of 500 ms is what ends it.
    SiteAnswer drip = SiteAnswer::Ok(std::string(100, 'd'));
    drip.drip = 20ms;
    const std::vector<TimeCase> cases = {
        {"no headers", silent, {300ms, 20000ms}, true, "no answer came within 300 ms"},
        {"no headers before the deadline",
         silent,
         {5000ms, 400ms},
         true,
         "the answer was not complete within 400 ms"},
        {"stalled body", stall, {300ms, 20000ms}, false, "nothing came for 300 ms"},
        {"dripping past the deadline",
         drip,
         {2000ms, 500ms},
         false,
         "the answer was not complete within 500 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site_.Serve("/slow", c.answer);
        HttpClient client(c.settings);
        try {
            HttpClient::Response response = client.Send(Get("/slow"));
            // Reached when Send has returned, which means the headers came.
            EXPECT_FALSE(c.before_headers);
            // The case's own timeout is the idle wait here, so the stalled body ends after 300 ms
            // and not after ReadAll's default of 2000 ms.
            ReadAll(response, client.Timeout());
            ADD_FAILURE() << "the body was read whole";
        } catch (const HttpException& failure) {
            EXPECT_EQ(failure.Why(), HttpException::Kind::TimedOut);
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
}

// Covers a connection that breaks after it was made and one that is never made.
TEST_F(HttpClientTest, AResetOrRefusedConnectionIsATransportFailure) {
    SiteAnswer reset;
    reset.reset = true;
    site_.Serve("/reset", reset);
    // The reset may show up in Send or while the body is read, so both calls are in the block.
    EXPECT_THROW(
        {
            HttpClient::Response response = client_.Send(Get("/reset"));
            ReadAll(response);
        },
        HttpException);

    // The website is gone at the end of the block below, but its address is kept: nothing listens
    // on that port any more and the connection is refused.
    std::string closed_base;
    {
        TestWebsite gone(TestWebsite::Security::Plain);
        closed_base = gone.Base();
    }
    try {
        client_.Send(
            HttpClient::Request{.method = "GET", .url = closed_base + "/x", .bearer = {}, .json = {}});
        ADD_FAILURE() << "a closed port answered";
    } catch (const HttpException& failure) {
        EXPECT_EQ(failure.Why(), HttpException::Kind::Transport);
        // The wording of the cause is not fixed, so the test asks just for some text.
        EXPECT_NE(std::string(failure.what()), "");
    }
}

}  // namespace
}  // namespace qw::test
