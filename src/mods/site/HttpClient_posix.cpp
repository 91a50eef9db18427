/*
 * Carries out HttpClient's requests with libcurl's multi interface, driven by the calling thread.
 * Send makes a Stream, whose Start sets up the handles and pumps the transfer until the headers
 * are complete; the Response then owns the Stream, and Read pumps again whenever no body bytes are
 * held. libcurl calls OnHeader and OnBody from inside those calls, so they share the Stream's
 * fields with Start and Read without a lock. One Response must therefore not be used by two
 * threads at once.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "mods/site/HttpClient.h"

namespace qw {

namespace {

// Body bytes held ahead of the reader before the transfer is paused.
constexpr std::size_t HeldBytes = 1048576;
// The longest single wait for the connection, so a stalled transfer is looked at now and then.
constexpr std::chrono::milliseconds PollSlice{1000};

void ReadyCurl() {
    // The static is initialized once even when several threads send their first request together.
    // A failure is remembered too, so each later request throws as well.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) {
        throw HttpException(HttpException::Kind::Transport, "libcurl could not be set up");
    }
}

const char* EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as not set.
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    // Folds only A to Z, so the result does not depend on the process's locale.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

std::string TrimmedLine(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace

// Nothing is kept between requests here, but the type must be complete where HttpClient's
// unique_ptr creates and destroys it.
struct HttpClient::Session {};

// One request and its answer. libcurl holds pointers to this object and to its error buffer, so a
// Stream must stay at one address; moving a Response moves only the unique_ptr.
class HttpClient::Response::Stream {
public:
    explicit Stream(std::chrono::milliseconds deadline) : deadline_length_(deadline) {}

    // Sends the request and waits for the answer's headers.
    void Start(const Request& request, const Settings& settings) {
        ReadyCurl();
        const Clock::time_point start = Clock::now();
        // Counted from before the connection is made, so connecting uses up part of both the
        // timeout and the deadline.
        deadline_ = start + settings.deadline;
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        // Send has finished constructing the Stream by now, so when this or a later step throws,
        // the destructor frees whatever was made.
        if (easy_ == nullptr || multi_ == nullptr) {
            throw HttpException(HttpException::Kind::Transport, "libcurl could not make a request");
        }
        // The array has no initializer, and Failure tells by its first character whether libcurl
        // wrote a message.
        error_[0] = '\0';
        curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
        // Keeps libcurl from using signals, which act on the whole process and do not suit
        // requests from several threads.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https,http");
        // A proxy's answer to the tunnel request is not the website's: its status line and blank line
        // would pass for the answer's headers.
        curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Stream::OnHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Stream::OnBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        // The certificates the process names, as OpenSSL itself would take them; a folder alone
        // replaces the built-in bundle, which need not exist there (Android).
        const char* file = EnvironmentValue("SSL_CERT_FILE");
        const char* folder = EnvironmentValue("SSL_CERT_DIR");
        if (file != nullptr) {
            curl_easy_setopt(easy_, CURLOPT_CAINFO, file);
        } else if (folder != nullptr) {
            curl_easy_setopt(easy_, CURLOPT_CAINFO, nullptr);
        }
        if (folder != nullptr) {
            curl_easy_setopt(easy_, CURLOPT_CAPATH, folder);
        }

        // libcurl's own "Accept: */*" and "Expect: 100-continue" are left out.
        Header("Accept:");
        Header("Expect:");
        if (request.bearer) {
            Header("Authorization: Bearer " + *request.bearer);
        }
        if (request.json) {
            Header("Content-Type: application/json; charset=utf-8");
            // CURLOPT_POSTFIELDS does not copy the data, so the body is kept in a member that
            // lives as long as the transfer. The explicit size spares libcurl from looking for a
            // terminating zero.
            body_ = *request.json;
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        }
        // Setting the post fields turns the request into a POST, so the method is named whenever
        // there is a body, even if it is "GET".
        if (request.method != "GET" || request.json) {
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        // libcurl keeps the pointer and does not copy the list, so it must not be freed before the
        // easy handle is.
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            throw HttpException(HttpException::Kind::Transport, "libcurl could not start a request");
        }
        added_ = true;

        // The earlier limit wins and decides the message: with a timeout of 15 s and a deadline of
        // 10 s, a missing answer is reported as a passed deadline.
        const Clock::time_point until = std::min(start + settings.timeout, deadline_);
        Pump(until, [this] { return headers_done_; });
        // A transfer that fails after its headers are complete still gives an answer; Read reports
        // the failure once the held bytes are used up.
        if (!headers_done_) {
            if (done_) {
                throw Failure();
            }
            if (until == deadline_) {
                throw PastDeadline(deadline_length_);
            }
            throw HttpException(HttpException::Kind::TimedOut,
                                "no answer came within " + DurationText(settings.timeout));
        }
        // libcurl gives -1 when no length is declared, which leaves length_ empty; a declared 0 is
        // kept.
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0) {
            length_ = static_cast<std::int64_t>(length);
        }
    }

    // The easy handle must leave the multi handle before either is cleaned up, and the header list
    // goes last because the easy handle refers to it.
    ~Stream() {
        if (added_) {
            curl_multi_remove_handle(multi_, easy_);
        }
        if (easy_ != nullptr) {
            curl_easy_cleanup(easy_);
        }
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
        curl_slist_free_all(headers_);
    }

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int Status() const { return status_; }
    const std::optional<std::string>& Location() const { return location_; }
    std::optional<std::int64_t> ContentLength() const { return length_; }

    // Hands out held bytes first, without touching the connection or the clock. The buffer must
    // have room: an empty one gives 0, which reads as the end of the body.
    std::size_t Read(std::span<char> buffer, std::chrono::milliseconds idle) {
        if (Held() == 0 && !done_) {
            if (paused_) {
                // Cleared before the call, because libcurl may deliver body bytes from inside
                // curl_easy_pause, and OnBody may then set the flag again.
                paused_ = false;
                curl_easy_pause(easy_, CURLPAUSE_CONT);
            }
            const Clock::time_point until = std::min(Clock::now() + idle, deadline_);
            Pump(until, [this] { return Held() > 0; });
            // A transfer that ended without more bytes is no timeout; it falls through to the
            // checks below.
            if (Held() == 0 && !done_) {
                if (until == deadline_) {
                    throw PastDeadline(deadline_length_);
                }
                throw Silent(idle);
            }
        }
        if (Held() > 0) {
            const std::size_t count = std::min(buffer.size(), Held());
            std::memcpy(buffer.data(), held_.data() + taken_, count);
            taken_ += count;
            return count;
        }
        // Looked at only when nothing is held, so bytes that came before a failure still reach the
        // caller.
        if (result_ != CURLE_OK) {
            throw Failure();
        }
        return 0;
    }

private:
    // A line with nothing after the colon, such as "Accept:", makes libcurl leave that header out.
    // The list pointer is replaced only on success, so the old list can still be freed after a
    // failure.
    void Header(const std::string& line) {
        curl_slist* grown = curl_slist_append(headers_, line.c_str());
        if (grown == nullptr) {
            throw HttpException(HttpException::Kind::Transport, "libcurl could not add a header");
        }
        headers_ = grown;
    }

    std::size_t Held() const { return held_.size() - taken_; }

    HttpException Failure() const {
        // Prefers libcurl's detailed message and falls back to the general text for the result
        // code.
        std::string message = error_[0] != '\0' ? error_ : curl_easy_strerror(result_);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
            message.pop_back();
        }
        return HttpException(result_ == CURLE_OPERATION_TIMEDOUT ? HttpException::Kind::TimedOut
                                                                 : HttpException::Kind::Transport,
                             message);
    }

    // Runs the transfer until `reached` holds, the transfer ends, or `until` passes.
    void Pump(Clock::time_point until, const std::function<bool()>& reached) {
        // The transfer gets one round of work before the clock is checked, so bytes that are
        // already there count even if `until` has passed. The caller must check afterwards which
        // of the three endings it was.
        for (;;) {
            int running = 0;
            const CURLMcode code = curl_multi_perform(multi_, &running);
            if (code != CURLM_OK) {
                throw HttpException(HttpException::Kind::Transport, curl_multi_strerror(code));
            }
            int left = 0;
            // The multi handle carries a single transfer, so a finished message can only be about
            // this one.
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    done_ = true;
                    result_ = message->data.result;
                }
            }
            if (reached() || done_) {
                return;
            }
            const Clock::time_point now = Clock::now();
            if (now >= until) {
                return;
            }
            // The cast rounds down, so the extra millisecond keeps a remainder of 0.4 ms from
            // becoming a wait of 0 and a busy loop; 2.7 ms becomes 3.
            const auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
                                           std::chrono::milliseconds(1),
                                       PollSlice);
            curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }

    // Gets one header line per call. Returning anything but the full length would make libcurl
    // abort the transfer.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& stream = *static_cast<Stream*>(self);
        const std::string_view line(data, size * count);
        // A status line begins a new answer, so a Location from an interim one is forgotten.
        if (line.starts_with("HTTP/")) {
            stream.location_.reset();
        } else if (StartsWithIgnoringCase(line, "location:")) {
            // 9 is the length of "location:".
            stream.location_ = TrimmedLine(line.substr(9));
        } else if (line == "\r\n" || line == "\n") {
            long status = 0;
            curl_easy_getinfo(stream.easy_, CURLINFO_RESPONSE_CODE, &status);
            // An interim answer (100 Continue) is followed by the real one.
            if (status >= 200 || status < 100) {
                stream.status_ = static_cast<int>(status);
                stream.headers_done_ = true;
            }
        }
        return size * count;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& stream = *static_cast<Stream*>(self);
        // A paused chunk is not lost: libcurl delivers it again after Read resumes the transfer.
        // The check comes before the append, so the held bytes may pass the limit by up to one
        // chunk.
        if (stream.Held() >= HeldBytes) {
            stream.paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Emptying the string once all of it is taken keeps a long download from piling up in
        // memory.
        if (stream.taken_ > 0 && stream.taken_ == stream.held_.size()) {
            stream.held_.clear();
            stream.taken_ = 0;
        } else if (stream.taken_ > HeldBytes) {
            stream.held_.erase(0, stream.taken_);
            stream.taken_ = 0;
        }
        stream.held_.append(data, size * count);
        return size * count;
    }

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* headers_ = nullptr;
    bool added_ = false;
    char error_[CURL_ERROR_SIZE];
    std::string body_;
    // The length serves only the failure message; deadline_ is the point in time that the waits
    // are measured against.
    std::chrono::milliseconds deadline_length_;
    Clock::time_point deadline_;

    int status_ = 0;
    std::optional<std::string> location_;
    std::optional<std::int64_t> length_;
    bool headers_done_ = false;
    // Set when the transfer has ended, well or not; result_ tells which and means nothing before
    // that.
    bool done_ = false;
    bool paused_ = false;
    CURLcode result_ = CURLE_OK;
    std::string held_;
    // How much of held_ the reader has had; it never exceeds held_.size(), so Held cannot wrap
    // around.
    std::size_t taken_ = 0;
};

HttpClient::HttpClient(Settings settings) : settings_(settings), session_(std::make_unique<Session>()) {}

HttpClient::~HttpClient() = default;

// Reads only settings_ and gives each request its own Stream, which is what lets threads share one
// client.
HttpClient::Response HttpClient::Send(const Request& request) const {
    auto stream = std::make_unique<Response::Stream>(settings_.deadline);
    stream->Start(request, settings_);
    return Response(std::move(stream));
}

// These members are defined here because destroying a Stream needs its full type. A moved-from
// Response has no Stream, so the calls below must not be made on it.
HttpClient::Response::Response(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
HttpClient::Response::Response(Response&&) noexcept = default;
HttpClient::Response& HttpClient::Response::operator=(Response&&) noexcept = default;
HttpClient::Response::~Response() = default;

int HttpClient::Response::Status() const {
    return stream_->Status();
}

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
