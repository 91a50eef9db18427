#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qw::test {

// What the local test website answers to one request target (path and query), misbehaviour included.
struct SiteAnswer {
    enum class Framing {
        Sized,    // Content-Length of the body (or `declared_length`)
        Chunked,  // Transfer-Encoding: chunked, one chunk per write
        Closed,   // no length: the body ends when the connection closes
    };

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Framing framing = Framing::Sized;
    // A Content-Length other than the body's size (a declared length past a cap, with no body behind it).
    std::optional<std::int64_t> declared_length;
    // The request read, then no answer at all until the website stops.
    bool silent = false;
    // Headers, then nothing until the website stops.
    bool stall_after_headers = false;
    // The body one byte at a time, this far apart.
    std::chrono::milliseconds drip{0};
    // The connection reset once the request is read, with no answer at all.
    bool reset = false;
    // When set, the request is read and recorded, then the answer waits until the test calls
    // Release with this name (or the website stops).
    std::string hold;

    static SiteAnswer Ok(std::string body) {
        SiteAnswer answer;
        answer.body = std::move(body);
        return answer;
    }
    static SiteAnswer Redirect(int status, std::optional<std::string> location) {
        SiteAnswer answer;
        answer.status = status;
        if (location) {
            answer.headers.emplace_back("Location", *location);
        }
        answer.body = "moved";
        return answer;
    }
};

// One request the website received.
struct SiteRequest {
    std::string method;
    std::string target;
    // Header names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
};

// The test CA and the certificates of the local website, made with the openssl tool in a temporary
// folder on first use; the process then trusts the CA through SSL_CERT_FILE. POSIX only: under Wine the
// TLS front makes them and the test prefix trusts its CA.
struct SiteCertificates {
    std::string folder;
    std::string ca;                // the CA's certificate, the one SSL_CERT_FILE names
    std::string site, site_key;    // 127.0.0.1 and localhost, signed by the CA
    std::string other, other_key;  // the same names, self-signed: trusted by nobody

    static const SiteCertificates& Made();
};

// A local website on 127.0.0.1 with an ephemeral port: HTTPS with the test CA's certificate (or one
// from another CA), or plain HTTP. Under Wine the TLS is the Wine test run's native front (named by
// QW_TLS_FRONT), which passes each connection on to the website's plain port. It answers each
// target as told, 404 to anything else, one request to a connection, and records what it received.
class TestWebsite {
public:
    enum class Security { Plain, Trusted, Untrusted };

    explicit TestWebsite(Security security);
    ~TestWebsite();
    TestWebsite(const TestWebsite&) = delete;
    TestWebsite& operator=(const TestWebsite&) = delete;

    // The process's own website over trusted HTTPS, made on first use; HRG_MODS_SITE names it by
    // BaseByName(), so the library takes it for the mod website and 127.0.0.1 is another host. Its
    // answers are cleared for each test by the caller. Where it serves HTTPS it stops as the process
    // ends, waiting for its connections, before OpenSSL's own clean-up at exit.
    static TestWebsite& Shared();
    // Whether this build can serve HTTPS (on Windows: whether the TLS front is there).
    static bool HasTls();

    std::uint16_t Port() const { return port_; }
    // "https://127.0.0.1:<port>" (or http), without a trailing "/".
    std::string Base() const;
    // The same website under the name "localhost".
    std::string BaseByName() const;

    // Answers `target`; "<METHOD> <target>" answers only that method and comes before the target alone.
    void Serve(const std::string& target, SiteAnswer answer);
    // Lets the answers held under `hold` go, now and from now on (until Clear).
    void Release(const std::string& hold);
    void Clear();
    std::vector<SiteRequest> Requests() const;
    // Waits until `count` requests have arrived, at most `limit`; false when they did not.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Connections accepted so far.
    int Connections() const { return connections_.load(); }

private:
    struct Connection;

    void AcceptLoop();
    void Answer(std::intptr_t socket);
    // Waits up to `duration`; false when the website is stopping.
    bool Pause(std::chrono::milliseconds duration);

    Security security_;
    void* tls_ = nullptr;  // SSL_CTX on POSIX
    std::intptr_t listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};

    mutable std::mutex gate_;
    mutable std::condition_variable wake_;
    bool stopping_ = false;
    std::map<std::string, SiteAnswer> answers_;
    std::vector<SiteRequest> requests_;
    std::set<std::string> released_;
    std::set<std::intptr_t> open_;
    // Connection threads still running; they run detached, so a website that lives as long as the
    // process leaves no finished thread behind.
    int active_ = 0;
    std::thread acceptor_;
};

// A PNG header of the given size in pixels, padded with zero bytes to `total` bytes (at least 24).
std::string PngOf(std::uint32_t width, std::uint32_t height, std::size_t total = 64);

}  // namespace qw::test
