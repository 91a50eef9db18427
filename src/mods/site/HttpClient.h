#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "mods/site/HttpException.h"

namespace qw {

// A blocking HTTPS client: libcurl on POSIX, WinHTTP on Windows. Redirects are never followed and no
// header is sent but those a request names (no user agent, no accept header). One client serves any
// number of threads at once; each request has its own connection.
class HttpClient {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        // Bounds the wait for an answer's headers and, through the caller, each read of its body.
        std::chrono::milliseconds timeout;
        // Bounds a whole request, from sending it to the last byte of its body.
        std::chrono::milliseconds deadline;
    };

    struct Request {
        std::string method = "GET";
        // An absolute address, sent as it is written.
        std::string url;
        // Sent as "Authorization: Bearer <key>".
        std::optional<std::string> bearer;
        // Sent as the body, marked "application/json; charset=utf-8".
        std::optional<std::string> json;
    };

    // An answer whose status line and headers have arrived; its body is read on demand. Releasing it
    // closes the connection, whatever of the body is left.
    class Response {
    public:
        class Stream;

        explicit Response(std::unique_ptr<Stream> stream);
        Response(Response&&) noexcept;
        Response& operator=(Response&&) noexcept;
        ~Response();

        int Status() const;
        // The Location header, when the answer has one.
        const std::optional<std::string>& Location() const;
        // The declared Content-Length, when the answer has one.
        std::optional<std::int64_t> ContentLength() const;

        // Reads at most buffer.size() bytes of the body, waiting at most `idle` for them (and never past
        // the request's deadline); 0 is the end of the body. Throws HttpException on a failure, a wait
        // longer than `idle` or a passed deadline.
        std::size_t Read(std::span<char> buffer, std::chrono::milliseconds idle);

    private:
        std::unique_ptr<Stream> stream_;
    };

    explicit HttpClient(Settings settings);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    std::chrono::milliseconds Timeout() const { return settings_.timeout; }
    std::chrono::milliseconds Deadline() const { return settings_.deadline; }

    // Sends the request and returns once the status line and the headers have arrived, waiting at most
    // the timeout for them. Throws HttpException.
    Response Send(const Request& request) const;

    // "15 s" for whole seconds, else "250 ms"; for failure messages.
    static std::string DurationText(std::chrono::milliseconds duration);
    // The failure of a request that outlived its deadline.
    static HttpException PastDeadline(std::chrono::milliseconds deadline);
    // The failure of a wait for more of an answer that lasted `idle`.
    static HttpException Silent(std::chrono::milliseconds idle);

private:
    struct Session;

    Settings settings_;
    std::unique_ptr<Session> session_;
};

}  // namespace qw
