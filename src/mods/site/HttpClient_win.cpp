/*
 * Performs one HTTP exchange at a time over WinHTTP, blocking the caller from the connection to
 * the last byte of the body. HttpClient owns the session; each Send builds a Stream, runs Start on
 * it until the headers are in, and hands it out inside a Response. The body is then pulled with
 * Read until it gives 0. One deadline, fixed when Start begins, covers both halves, while shorter
 * limits bound the single waits. Failures of an exchange leave as HttpException, which tells
 * time-outs from other transport errors.
 */
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "mods/site/HttpClient.h"
#include "runtime/windows/Wide.h"

namespace qw {

namespace {

// The system's sentence for a WinHTTP or system error code.
std::string MessageOf(DWORD code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, which is why a pointer to this pointer is passed under a cast. The buffer is then ours
    // to release with LocalFree.
    wchar_t* text = nullptr;
    // WinHTTP's own codes have their texts in winhttp.dll, so that module is searched as well as
    // the system table. No insert arguments are passed, so inserts such as %1 must be left as they
    // stand.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        GetModuleHandleW(L"winhttp.dll"), code, 0,
                                        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text != nullptr) {
        message = Narrow(std::wstring_view(text, length));
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    // System texts usually end in a line break, which would split a log line or a longer sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    // A code without a text still gives a message: 12999 without one becomes "WinHTTP error
    // 12999".
    if (message.empty()) {
        message = "WinHTTP error " + std::to_string(code);
    }
    return message;
}

// Sole owner of one WinHTTP handle, or of none when null. Copying is deleted because two owners
// would close the same handle twice.
class Handle {
public:
    Handle() = default;
    explicit Handle(HINTERNET handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr) {
            WinHttpCloseHandle(handle_);
        }
    }
    // Closes the old handle before taking the new one, so it must not be given the handle it
    // already holds.
    void Reset(HINTERNET handle) {
        if (handle_ != nullptr) {
            WinHttpCloseHandle(handle_);
        }
        handle_ = handle;
    }
    HINTERNET Get() const { return handle_; }

private:
    HINTERNET handle_ = nullptr;
};

// WinHTTP reports a time-out as its own error; Wine's reports the socket's.
bool IsTimeOut(DWORD code) {
    return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
}

// A duration in the range WinHTTP's time-out settings take. Zero would mean waiting without limit,
// so 0 or less becomes 1; the top is 2147483647, so that the value also fits the int that
// WinHttpSetTimeouts wants.
DWORD Milliseconds(std::chrono::milliseconds duration) {
    return static_cast<DWORD>(std::clamp<std::int64_t>(duration.count(), 1, 0x7FFFFFFF));
}

// Asks twice: first without a buffer to learn the size, then for the text. For a header of "1234"
// the first call asks for 10 bytes with the terminator, the second reports 8 without it, and 8 / 2
// gives the 4 characters. A header the answer lacks gives none.
std::optional<std::wstring> TextHeader(HINTERNET request, DWORD query) {
    DWORD bytes = 0;
    WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) {
        return std::nullopt;
    }
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1);
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    return std::wstring(text.data(), bytes / sizeof(wchar_t));
}

}  // namespace

// Defined here, so that the WinHTTP handle type stays within this source file.
struct HttpClient::Session {
    Handle session;
};

// One request and its answer. Start must succeed once before anything else is called, since it
// sets the deadline and the handles that Read uses.
class HttpClient::Response::Stream {
public:
    explicit Stream(std::chrono::milliseconds deadline) : deadline_length_(deadline) {}

    void Start(HINTERNET session, const Request& request, const Settings& settings) {
        // The clock starts before any work, so resolving, connecting, sending, headers and body
        // all draw on the same deadline.
        const Clock::time_point start = Clock::now();
        deadline_ = start + settings.deadline;

        const std::wstring url = Wide(request.url);
        // A length of -1 asks WinHttpCrackUrl for a pointer into `url` instead of a copy. These
        // parts are not null-terminated, so they are copied out by length, and `url` must live
        // until then.
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
            throw HttpException(HttpException::Kind::Transport, request.url + " is no address WinHTTP takes");
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        // The extra info holds the query and the fragment. A fragment is never sent to a server,
        // so "/a/b" with "?x=1#top" becomes "/a/b?x=1".
        std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
        target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (const std::size_t hash = target.find(L'#'); hash != std::wstring::npos) {
            target.erase(hash);
        }
        // An address of a host alone has no path, but a request line needs one.
        if (target.empty()) {
            target = L"/";
        }

        // This only records host and port; the network is first used by WinHttpSendRequest, so an
        // unknown host shows up there.
        connection_.Reset(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
        if (connection_.Get() == nullptr) {
            throw Failure(GetLastError());
        }
        const std::wstring method = Wide(request.method);
        // TLS comes from WINHTTP_FLAG_SECURE alone; port 443 without the flag would speak plain
        // HTTP.
        request_.Reset(WinHttpOpenRequest(connection_.Get(), method.c_str(), target.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
        if (request_.Get() == nullptr) {
            throw Failure(GetLastError());
        }
        // No single step may wait longer than the whole exchange: a timeout of 30 s and a deadline
        // of 60 s give 30000 ms, a deadline of 10 s would give 10000.
        const std::chrono::milliseconds wait = std::min(settings.timeout, settings.deadline);
        const int limit = static_cast<int>(Milliseconds(wait));
        // The same limit for resolving, connecting, sending and receiving. Read replaces the last
        // one before each piece of the body.
        WinHttpSetTimeouts(request_.Get(), limit, limit, limit, limit);
        // The receive time-out bounds each read; the headers have a time-out of their own.
        DWORD headers_limit = static_cast<DWORD>(limit);
        WinHttpSetOption(request_.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_limit,
                         sizeof(headers_limit));
        // WinHTTP would otherwise follow redirects itself. With this a 3xx answer comes back with
        // its Location, so SiteDownload::Fetch can check the target before the key goes there.
        DWORD feature = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(request_.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof(feature));

        std::wstring headers;
        if (request.bearer) {
            headers += L"Authorization: Bearer " + Wide(*request.bearer) + L"\r\n";
        }
        if (request.json) {
            headers += L"Content-Type: application/json; charset=utf-8\r\n";
        }
        // The body is passed whole with the send, so its length is also the total length and no
        // later write is needed. WinHTTP only reads the buffer, hence the const_cast; the request
        // must outlive Start's calls.
        const DWORD body_length = request.json ? static_cast<DWORD>(request.json->size()) : 0;
        void* body = request.json ? const_cast<char*>(request.json->data()) : WINHTTP_NO_REQUEST_DATA;
        // A header length of -1 lets WinHTTP measure the null-terminated string itself.
        if (!WinHttpSendRequest(
                request_.Get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                headers.empty() ? 0 : static_cast<DWORD>(-1L), body, body_length, body_length, 0)) {
            // `wait` equals the deadline when the timeout is no shorter, and then a time-out is
            // reported as the deadline's.
            throw NoAnswer(GetLastError(), wait == settings.deadline, settings.timeout);
        }
        // Resolving, connecting and sending each had the whole wait; the headers get what the
        // deadline leaves, so the steps never add up past it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            throw PastDeadline(deadline_length_);
        }
        // Settled before the wait, because afterwards the error code cannot tell which limit ran
        // out. With a 30 s timeout and a 60 s deadline of which 45 s are spent, 15 s are left, so
        // the headers get 15000 ms and a time-out counts as the deadline's.
        const bool headers_bounded_by_deadline = left < settings.timeout;
        headers_limit = Milliseconds(std::min(settings.timeout, left));
        WinHttpSetOption(request_.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_limit,
                         sizeof(headers_limit));
        if (!WinHttpReceiveResponse(request_.Get(), nullptr)) {
            throw NoAnswer(GetLastError(), headers_bounded_by_deadline, settings.timeout);
        }

        DWORD status = 0;
        DWORD size = sizeof(status);
        // WINHTTP_QUERY_FLAG_NUMBER makes WinHTTP write the status as a DWORD instead of text.
        if (!WinHttpQueryHeaders(request_.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            throw Failure(GetLastError());
        }
        status_ = static_cast<int>(status);
        if (auto location = TextHeader(request_.Get(), WINHTTP_QUERY_LOCATION)) {
            location_ = Narrow(*location);
        }
        if (auto length = TextHeader(request_.Get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
            const std::string digits = Narrow(*length);
            std::int64_t value = 0;
            // The length counts only when the whole header is one non-negative number. "1234" is
            // taken; "12x", "-5" or a number beyond 64 bits leaves it unset, as if the header were
            // absent.
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc() && end == digits.data() + digits.size() && value >= 0) {
                length_ = value;
            }
        }
    }

    int Status() const { return status_; }
    const std::optional<std::string>& Location() const { return location_; }
    std::optional<std::int64_t> ContentLength() const { return length_; }

    // Gives the next piece of the body, or 0 at its end. The buffer must not be empty, or a read
    // of nothing would look like the end.
    std::size_t Read(std::span<char> buffer, std::chrono::milliseconds idle) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            throw PastDeadline(deadline_length_);
        }
        // As the deadline nears, it takes over from `idle`: with 60 s of idle time and 12.5 s left
        // the wait is 12500 ms, and running out is then the deadline's failure, not silence.
        const bool bounded_by_deadline = left < idle;
        DWORD wait = Milliseconds(std::min(idle, left));
        WinHttpSetOption(request_.Get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof(wait));
        // A read of more than has arrived waits for the rest (or the end) however slowly it comes,
        // so the read takes only what is there, once something is; the next read checks the deadline.
        DWORD available = 0;
        // Blocks until something has arrived, the body has ended or the wait has run out.
        if (!WinHttpQueryDataAvailable(request_.Get(), &available)) {
            const DWORD code = GetLastError();
            if (IsTimeOut(code)) {
                if (bounded_by_deadline) {
                    throw PastDeadline(deadline_length_);
                }
                throw Silent(idle);
            }
            throw Failure(code);
        }
        if (available == 0) {
            return 0;
        }
        DWORD read = 0;
        // Takes the smallest of the three: a 65536-byte buffer with 1460 bytes available reads
        // 1460. What does not fit the buffer stays for the next call. The constant keeps the count
        // within a DWORD.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>({buffer.size(), 0x7FFFFFFF, available}));
        if (!WinHttpReadData(request_.Get(), buffer.data(), wanted, &read)) {
            const DWORD code = GetLastError();
            if (IsTimeOut(code)) {
                if (bounded_by_deadline) {
                    throw PastDeadline(deadline_length_);
                }
                throw Silent(idle);
            }
            throw Failure(code);
        }
        return read;
    }

private:
    // The failure of a request whose headers did not come: a time-out bounded by the deadline or by
    // the client's timeout, or another failure of the system.
    HttpException NoAnswer(DWORD code, bool bounded_by_deadline, std::chrono::milliseconds timeout) const {
        if (!IsTimeOut(code)) {
            return Failure(code);
        }
        if (bounded_by_deadline) {
            return PastDeadline(deadline_length_);
        }
        return HttpException(HttpException::Kind::TimedOut, "no answer came within " + DurationText(timeout));
    }

    static HttpException Failure(DWORD code) {
        return HttpException(
            code == ERROR_WINHTTP_TIMEOUT ? HttpException::Kind::TimedOut : HttpException::Kind::Transport,
            MessageOf(code));
    }

    // The length is kept for the failure texts, the point in time for the checks.
    std::chrono::milliseconds deadline_length_;
    Clock::time_point deadline_;
    // Members are destroyed in reverse order, so the request closes before the connection it was
    // opened on. Keep this order.
    Handle connection_;
    Handle request_;
    int status_ = 0;
    std::optional<std::string> location_;
    std::optional<std::int64_t> length_;
};

// A failed WinHttpOpen does not throw here; the handle stays null and Send reports it. The last
// argument, 0, opens the session without WINHTTP_FLAG_ASYNC, which is what lets Stream treat each
// call as finished on return.
HttpClient::HttpClient(Settings settings) : settings_(settings), session_(std::make_unique<Session>()) {
    // No user agent: the requests carry only the headers they name.
    session_->session.Reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0));
}

// Defaulted here, where Session is complete, as unique_ptr needs the full type to delete it.
HttpClient::~HttpClient() = default;

HttpClient::Response HttpClient::Send(const Request& request) const {
    if (session_->session.Get() == nullptr) {
        throw HttpException(HttpException::Kind::Transport, "WinHTTP could not be set up");
    }
    // If Start throws, the unique_ptr destroys the stream and its handles close with it.
    auto stream = std::make_unique<Response::Stream>(settings_.deadline);
    stream->Start(session_->session.Get(), request, settings_);
    return Response(std::move(stream));
}

// The move members and the destructor are also defined where Stream is complete. A moved-from
// Response holds no stream, so none of its methods may be called.
HttpClient::Response::Response(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
HttpClient::Response::Response(Response&&) noexcept = default;
HttpClient::Response& HttpClient::Response::operator=(Response&&) noexcept = default;
HttpClient::Response::~Response() = default;

int HttpClient::Response::Status() const {
    return stream_->Status();
}

// The reference points into the stream and lasts only as long as this Response's stream.
const std::optional<std::string>& HttpClient::Response::Location() const {
    return stream_->Location();
}

std::optional<std::int64_t> HttpClient::Response::ContentLength() const {
    return stream_->ContentLength();
}

std::size_t HttpClient::Response::Read(std::span<char> buffer, std::chrono::milliseconds idle) {
    return stream_->Read(buffer, idle);
}

}  // namespace qw
