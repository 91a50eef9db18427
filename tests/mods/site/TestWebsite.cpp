/*
 * Runs a small HTTP/1.1 server on the loopback address whose answers can be held back, stalled,
 * dripped, reset or given a false length. The constructor opens the listener and starts
 * AcceptLoop, which hands each connection to a detached thread, where Answer reads one request,
 * records it, sends the matching answer and closes. Answers, requests and open sockets are shared
 * under gate_, and wake_ announces changes. The destructor must outwait those threads, since they
 * use the object. Small socket functions hide the platform's differences, and TLS exists only
 * outside Windows.
 */
#ifdef _WIN32
// Winsock before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include "mods/site/TestWebsite.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>

namespace qw::test {

namespace {

#ifdef _WIN32
// The test program links no socket library, so Winsock is taken from ws2_32.dll at run time.
struct Winsock {
    // decltype takes the type from the header's declaration without calling the function, so
    // nothing has to be linked for it.
    decltype(&::WSAStartup) startup;
    decltype(&::socket) open;
    decltype(&::bind) bind;
    decltype(&::listen) listen;
    decltype(&::accept) accept;
    decltype(&::recv) recv;
    decltype(&::send) send;
    decltype(&::closesocket) close;
    decltype(&::shutdown) shutdown;
    decltype(&::getsockname) name;
    decltype(&::setsockopt) option;

    static const Winsock& Get() {
        // Made at the first call, under the language's guard for local statics, and kept until the
        // process ends. If the lambda throws, the next call tries again.
        static const Winsock& winsock = *[] {
            HMODULE module = LoadLibraryW(L"ws2_32.dll");
            if (module == nullptr) {
                throw std::runtime_error("ws2_32.dll could not be loaded");
            }
            auto* w = new Winsock;
            auto take = [module](auto& pointer, const char* name) {
                pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
                    reinterpret_cast<void*>(GetProcAddress(module, name)));
                // A missing function is reported here by name, instead of as a call through a null
                // pointer later.
                if (pointer == nullptr) {
                    throw std::runtime_error(std::string("ws2_32.dll lacks ") + name);
                }
            };
            take(w->startup, "WSAStartup");
            take(w->open, "socket");
            take(w->bind, "bind");
            take(w->listen, "listen");
            take(w->accept, "accept");
            take(w->recv, "recv");
            take(w->send, "send");
            take(w->close, "closesocket");
            take(w->shutdown, "shutdown");
            take(w->name, "getsockname");
            take(w->option, "setsockopt");
            WSADATA data;
            // Winsock must be started before any other of its calls. The functions below reach it
            // only through Get(), so none of them can come earlier.
            w->startup(MAKEWORD(2, 2), &data);
            return w;
        }();
        return winsock;
    }
};

using Socket = SOCKET;
// SOCKET is unsigned, so a failed call cannot be found by testing for a negative number. Callers
// compare with NoSocket on both platforms.
const Socket NoSocket = INVALID_SOCKET;
Socket OpenSocket() {
    return Winsock::Get().open(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}
int Bind(Socket s, const sockaddr_in& address) {
    return Winsock::Get().bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}
int Listen(Socket s) {
    return Winsock::Get().listen(s, 64);
}
Socket Accept(Socket s) {
    return Winsock::Get().accept(s, nullptr, nullptr);
}
int Receive(Socket s, char* data, int size) {
    return Winsock::Get().recv(s, data, size, 0);
}
int SendRaw(Socket s, const char* data, int size) {
    return Winsock::Get().send(s, data, size, 0);
}
void CloseSocket(Socket s) {
    Winsock::Get().close(s);
}
// Ends both directions and so wakes a thread that waits in a read, but leaves the handle open. Its
// number cannot pass to another socket while that thread still uses it.
void StopSocket(Socket s) {
    Winsock::Get().shutdown(s, SD_BOTH);
}
void EndWrites(Socket s) {
    Winsock::Get().shutdown(s, SD_SEND);
}
// Asks which port the system chose, as the constructor binds to port 0. Port 8080 is 0x1F90; in
// network order it reads as 0x901F on a little-endian machine, and swapping the bytes restores it.
std::uint16_t PortOf(Socket s) {
    sockaddr_in address{};
    int size = sizeof(address);
    Winsock::Get().name(s, reinterpret_cast<sockaddr*>(&address), &size);
    // Network order, swapped by hand: ntohs lives in ws2_32 too.
    return static_cast<std::uint16_t>((address.sin_port >> 8) | (address.sin_port << 8));
}
void ReceiveTimeout(Socket s, int milliseconds) {
    DWORD value = static_cast<DWORD>(milliseconds);
    Winsock::Get().option(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value), sizeof(value));
}
// Lingering switched on with zero seconds makes the close drop the connection with a reset, so the
// client sees a failure and not an orderly end.
void ResetOnClose(Socket s) {
    linger value{1, 0};
    Winsock::Get().option(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value), sizeof(value));
}
std::uint32_t Loopback() {
    return 0x0100007F;  // 127.0.0.1 in network order on a little-endian machine
}
#else
using Socket = int;
const Socket NoSocket = -1;
Socket OpenSocket() {
    return ::socket(AF_INET, SOCK_STREAM, 0);
}
int Bind(Socket s, const sockaddr_in& address) {
    return ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}
int Listen(Socket s) {
    return ::listen(s, 64);
}
Socket Accept(Socket s) {
    return ::accept(s, nullptr, nullptr);
}
int Receive(Socket s, char* data, int size) {
    return static_cast<int>(::recv(s, data, static_cast<std::size_t>(size), 0));
}
// MSG_NOSIGNAL turns a write to a closed connection into an error result, where the signal SIGPIPE
// would otherwise end the process.
int SendRaw(Socket s, const char* data, int size) {
    return static_cast<int>(::send(s, data, static_cast<std::size_t>(size), MSG_NOSIGNAL));
}
void CloseSocket(Socket s) {
    ::close(s);
}
void StopSocket(Socket s) {
    ::shutdown(s, SHUT_RDWR);
}
void EndWrites(Socket s) {
    ::shutdown(s, SHUT_WR);
}
std::uint16_t PortOf(Socket s) {
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}
// The time is split into seconds and microseconds, as the second field must stay below a million:
// 10000 ms gives 10 and 0, 300 ms gives 0 and 300000.
void ReceiveTimeout(Socket s, int milliseconds) {
    timeval value{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value));
}
void ResetOnClose(Socket s) {
    linger value{1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_LINGER, &value, sizeof(value));
}
std::uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}
#endif

// A status not listed, such as 403, gets a filler word. Clients go by the number.
std::string ReasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Changes ASCII letters only, whatever the locale. Header names ignore case in HTTP, so storing
// them in one form lets a plain lookup find them.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace

// One accepted connection, over TLS or plain.
struct TestWebsite::Connection {
    Socket socket;
#ifndef _WIN32
    // Stays null for a plain website, and Read and Write choose their path by it.
    SSL* tls = nullptr;
#endif

    // Gives the number of bytes read. Zero or less means the peer ended, the read failed or the
    // receive time-out passed, and callers treat these alike.
    int Read(char* data, int size) {
#ifndef _WIN32
        if (tls != nullptr) {
            return SSL_read(tls, data, size);
        }
#endif
        return Receive(socket, data, size);
    }

    // Sends everything or returns false. One call may take only part of the bytes, hence the loop,
    // and the piece is capped at 1 MiB so that its size fits the int both senders take.
    bool Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
            int sent = 0;
#ifndef _WIN32
            if (tls != nullptr) {
                sent = SSL_write(tls, bytes.data(), size);
            } else
#endif
            {
                sent = SendRaw(socket, bytes.data(), size);
            }
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
};

// Runs the openssl tool once per process to make a test authority, a site certificate signed by it
// and another that signs itself. It then points SSL_CERT_FILE at the authority, so it must run
// before a client loads its trusted certificates, or the site certificate is refused too.
const SiteCertificates& SiteCertificates::Made() {
#ifdef _WIN32
    throw std::runtime_error("the Windows build has no TLS server");
#else
    static const SiteCertificates& made = *[] {
        namespace fs = std::filesystem;
        auto* c = new SiteCertificates;
        // The process number and a random number keep test programs that run at the same time out
        // of each other's folders.
        const fs::path folder = fs::temp_directory_path() / ("qw-site-ca-" + std::to_string(::getpid()) +
                                                             "-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        c->folder = folder.string();
        c->ca = (folder / "ca.pem").string();
        c->site = (folder / "site.pem").string();
        c->site_key = (folder / "site.key").string();
        c->other = (folder / "other.pem").string();
        c->other_key = (folder / "other.key").string();
        std::ofstream(folder / "names.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        const std::string in = "cd '" + c->folder + "' && ";
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // The steps are joined by && because they build on each other: the authority must exist
        // before it can sign site.csr, and the first failure stops the rest.
        const std::string commands =
            in + "openssl req -x509" + key +
            " -keyout ca.key -out ca.pem -days 3 -subj '/CN=Quillwork Test CA'" + " && openssl req" + key +
            " -keyout site.key -out site.csr -subj '/CN=127.0.0.1'" +
            " && openssl x509 -req -in site.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out site.pem" +
            " -days 2 -extfile names.cnf" + " && openssl req -x509" + key +
            " -keyout other.key -out other.pem -days 2 -subj '/CN=127.0.0.1'" +
            " -addext 'subjectAltName=IP:127.0.0.1,DNS:localhost'";
        if (std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) != 0) {
            throw std::runtime_error("the openssl tool could not make the test certificates");
        }
        ::setenv("SSL_CERT_FILE", c->ca.c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        // The servers hold their certificates in memory once made; the folder goes with the process.
        std::atexit([] {
            // With an error code passed in, a folder that cannot be removed does not throw while
            // the process is ending.
            std::error_code ignored;
            std::filesystem::remove_all(SiteCertificates::Made().folder, ignored);
        });
        return c;
    }();
    return made;
#endif
}

// Tells whether a website other than a plain one can be built here, and must agree with what the
// constructor refuses.
bool TestWebsite::HasTls() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

// SIGPIPE is ignored for the whole process because OpenSSL's writes do not pass MSG_NOSIGNAL. Once
// the constructor returns, the port is listening, so a client can connect even before the accept
// thread has come round.
TestWebsite::TestWebsite(Security security) : security_(security) {
#ifdef _WIN32
    if (security != Security::Plain) {
        throw std::runtime_error("the Windows build has no TLS server");
    }
#else
    ::signal(SIGPIPE, SIG_IGN);
    // The website is always asked directly, whatever proxy the machine names.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    if (security != Security::Plain) {
        const SiteCertificates& certificates = SiteCertificates::Made();
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        // The second certificate covers the same names but has no trusted signer, so a client that
        // verifies refuses it for that reason alone.
        const std::string& chain = security == Security::Trusted ? certificates.site : certificates.other;
        const std::string& key =
            security == Security::Trusted ? certificates.site_key : certificates.other_key;
        if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, chain.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("the test website's TLS could not be set up");
        }
        tls_ = context;
    }
#endif
    Socket listener = OpenSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free one, so several websites can run side by side.
    address.sin_port = 0;
    address.sin_addr.s_addr = Loopback();
    if (listener == NoSocket || Bind(listener, address) != 0 || Listen(listener) != 0) {
        throw std::runtime_error("the test website could not listen on 127.0.0.1");
    }
    listener_ = static_cast<std::intptr_t>(listener);
    port_ = PortOf(listener);
    // Started last, since AcceptLoop uses listener_ at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// Shuts down in a fixed order: the flag and the open sockets first, then the listener, then the
// accept thread, and at last the wait for the connection threads. After the join no new thread can
// start, so an active_ of zero is final and the members can go.
TestWebsite::~TestWebsite() {
    {
        std::lock_guard lock(gate_);
        // Set under the same lock that guards open_, so a connection accepted at this moment is
        // either in the set and stopped here, or seen and closed by AcceptLoop.
        stopping_ = true;
        for (const std::intptr_t open : open_) {
            StopSocket(static_cast<Socket>(open));
        }
    }
    // Frees the threads that wait on a hold or in Pause, which would otherwise sit there long
    // after their socket was stopped.
    wake_.notify_all();
    StopSocket(static_cast<Socket>(listener_));
    CloseSocket(static_cast<Socket>(listener_));
    acceptor_.join();
    std::unique_lock lock(gate_);
    wake_.wait(lock, [this] { return active_ == 0; });
    lock.unlock();
#ifndef _WIN32
    SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
#endif
}

// Made at the first call and shared by the whole process. It also sets HRG_MODS_SITE, so code that
// reads the variable finds this website only after that call.
TestWebsite& TestWebsite::Shared() {
    static TestWebsite& shared = *[] {
        auto* website = new TestWebsite(Security::Trusted);
#ifndef _WIN32
        ::setenv("HRG_MODS_SITE", website->BaseByName().c_str(), 1);
        // Stopped as the process ends, before OpenSSL cleans up after itself (its handler was registered
        // at the latest when the website's TLS was set up, so it runs after this one): no connection
        // thread is then still inside OpenSSL, or still holding state OpenSSL no longer frees.
        std::atexit([] { delete &Shared(); });
#endif
        return website;
    }();
    return shared;
}

std::string TestWebsite::Base() const {
    return std::string(security_ == Security::Plain ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port_);
}

// The same server as Base() under its host name, which the certificates cover as well.
std::string TestWebsite::BaseByName() const {
    return std::string(security_ == Security::Plain ? "http" : "https") +
           "://localhost:" + std::to_string(port_);
}

// The key is a target, or a method, a blank and a target, as in "GET /api/votes". A later call
// replaces the answer, but a connection that has already copied the old one still sends that.
void TestWebsite::Serve(const std::string& target, SiteAnswer answer) {
    std::lock_guard lock(gate_);
    answers_[target] = std::move(answer);
}

// The name stays released until Clear, so a request that arrives after this call is not held at
// all. The lock is dropped before the notice, so the woken threads can take it at once.
void TestWebsite::Release(const std::string& hold) {
    {
        std::lock_guard lock(gate_);
        released_.insert(hold);
    }
    wake_.notify_all();
}

// Connections already under way go on, and one that has not yet recorded its request can still do
// so afterwards.
void TestWebsite::Clear() {
    std::lock_guard lock(gate_);
    answers_.clear();
    requests_.clear();
    released_.clear();
}

// Counts the requests since the last Clear and gives false when the limit passes first.
bool TestWebsite::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(gate_);
    return wake_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

std::vector<SiteRequest> TestWebsite::Requests() const {
    std::lock_guard lock(gate_);
    return requests_;
}

// Gives true when the full time went by and false when the website is stopping. Other notices on
// wake_ do not cut it short, because the wait checks stopping_ again each time.
bool TestWebsite::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(gate_);
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void TestWebsite::AcceptLoop() {
    for (;;) {
        const Socket accepted = Accept(static_cast<Socket>(listener_));
        // Accept fails once the destructor has stopped the listener, which is how the loop
        // normally ends.
        if (accepted == NoSocket) {
            return;
        }
        std::lock_guard lock(gate_);
        if (stopping_) {
            CloseSocket(accepted);
            return;
        }
        ++connections_;
        open_.insert(static_cast<std::intptr_t>(accepted));
        // Counted before the thread exists, so the destructor cannot find zero while a connection
        // is about to start.
        ++active_;
        std::thread([this, accepted] {
            Answer(static_cast<std::intptr_t>(accepted));
#ifndef _WIN32
            // The thread's OpenSSL state (its random generators, its error queue) goes now rather
            // than as the thread ends: once the connection counts as done, the website may stop and
            // the process end, and OpenSSL's clean-up at exit frees no other thread's state.
            OPENSSL_thread_stop();
#endif
            std::lock_guard done(gate_);
            --active_;
            // Sent while gate_ is still held: the destructor cannot go on until the lock is
            // released, so wake_ is not destroyed in the middle of this call.
            wake_.notify_all();
        }).detach();
    }
}

// Serves exactly one request and then closes, as the reply's "Connection: close" announces. Each
// way out goes through finish once, which releases the TLS state and the socket.
void TestWebsite::Answer(std::intptr_t handle) {
    Connection connection{static_cast<Socket>(handle)};
    // Keeps a client that connects and then sends nothing from holding the thread for more than
    // ten seconds per read.
    ReceiveTimeout(connection.socket, 10000);
    auto finish = [&](bool reset) {
#ifndef _WIN32
        if (connection.tls != nullptr) {
            if (!reset) {
                SSL_shutdown(connection.tls);
            }
            SSL_free(connection.tls);
        }
#endif
        if (reset) {
            ResetOnClose(connection.socket);
        } else {
            EndWrites(connection.socket);
        }
        std::lock_guard lock(gate_);
        // Removed and closed under one lock: once closed, the number can be given to a new
        // connection, and the destructor must not stop that one by a stale entry.
        open_.erase(handle);
        CloseSocket(connection.socket);
    };
#ifndef _WIN32
    if (tls_ != nullptr) {
        connection.tls = SSL_new(static_cast<SSL_CTX*>(tls_));
        SSL_set_fd(connection.tls, connection.socket);
        // A client that refuses the certificate ends here, before any request is recorded.
        if (SSL_accept(connection.tls) != 1) {
            ERR_clear_error();
            finish(true);
            return;
        }
    }
#endif

    // The request: its head, then as many body bytes as it declares.
    std::string received;
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    // The whole text is searched after each read, so a blank line split across two reads is still
    // found. A head that reaches 65536 bytes without one is given up.
    while ((head_end = received.find("\r\n\r\n")) == std::string::npos && received.size() < 65536) {
        const int count = connection.Read(buffer, sizeof(buffer));
        if (count <= 0) {
            finish(true);
            return;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
    if (head_end == std::string::npos) {
        finish(true);
        return;
    }
    SiteRequest request;
    const std::string head = received.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    // For "GET /a?b HTTP/1.1" the blanks are at 3 and 8, so the method is the first 3 characters
    // and the target the 4 from position 4, with escapes and query left as sent.
    const std::size_t first = request_line.find(' ');
    const std::size_t second = request_line.find(' ', first + 1);
    request.method = request_line.substr(0, first);
    request.target = request_line.substr(first + 1, second - first - 1);
    // line_end stands on the line break before the next header, so the line starts two further on.
    // The last header has no break behind it, which ends the loop. A name sent twice keeps its
    // later value.
    while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t next = head.find("\r\n", line_end + 2);
        const std::string line =
            head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            request.headers[Lower(line.substr(0, colon))] = Trimmed(line.substr(colon + 1));
        }
        line_end = next;
    }
    // The last read may have brought part of the body along, so only the rest has to be fetched.
    request.body = received.substr(head_end + 4);
    if (auto length = request.headers.find("content-length"); length != request.headers.end()) {
        const std::size_t wanted = std::stoul(length->second);
        while (request.body.size() < wanted) {
            const int count = connection.Read(buffer, sizeof(buffer));
            if (count <= 0) {
                break;
            }
            request.body.append(buffer, static_cast<std::size_t>(count));
        }
    }

    SiteAnswer answer;
    {
        std::lock_guard lock(gate_);
        // Recorded before any hold or reset, so a test can wait for a request to arrive while its
        // answer is still held back.
        requests_.push_back(request);
        auto found = answers_.find(request.method + " " + request.target);
        if (found == answers_.end()) {
            found = answers_.find(request.target);
        }
        if (found != answers_.end()) {
            // Copied, because the rest runs without the lock while a test may replace or clear the
            // answers.
            answer = found->second;
        } else {
            answer.status = 404;
            answer.body = "no such page";
        }
    }
    wake_.notify_all();
    if (!answer.hold.empty()) {
        std::unique_lock lock(gate_);
        wake_.wait(lock, [&] { return stopping_ || released_.contains(answer.hold); });
    }
    if (answer.reset) {
        finish(true);
        return;
    }
    if (answer.silent) {
        // An hour stands for no answer at all. Pause returns early when the website stops, so this
        // does not delay the end of the process.
        Pause(std::chrono::hours(1));
        finish(true);
        return;
    }

    std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonOf(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        reply += name + ": " + value + "\r\n";
    }
    // HTTP allows no body with these two statuses, so no length is declared and nothing is sent
    // after the head.
    const bool bodiless = answer.status == 204 || answer.status == 304;
    if (answer.framing == SiteAnswer::Framing::Chunked) {
        reply += "Transfer-Encoding: chunked\r\n";
    } else if (answer.framing == SiteAnswer::Framing::Sized && !bodiless) {
        // A declared length takes the place of the real one, which lets a test announce more bytes
        // than will ever come.
        reply +=
            "Content-Length: " +
            std::to_string(answer.declared_length.value_or(static_cast<std::int64_t>(answer.body.size()))) +
            "\r\n";
    }
    reply += "Connection: close\r\n\r\n";
    if (!connection.Write(reply)) {
        finish(true);
        return;
    }
    if (answer.stall_after_headers) {
        Pause(std::chrono::hours(1));
        finish(true);
        return;
    }
    // A chunk is its size in hex, a line break, the bytes and another line break, so 65536 bytes
    // go out under "10000". It must not be called with no bytes, since a chunk of size zero ends
    // the body.
    auto piece = [&](std::string_view bytes) {
        if (answer.framing != SiteAnswer::Framing::Chunked) {
            return connection.Write(bytes);
        }
        char size[32];
        std::snprintf(size, sizeof(size), "%zx\r\n", bytes.size());
        return connection.Write(std::string(size) + std::string(bytes) + "\r\n");
    };
    const std::string_view body = bodiless ? std::string_view() : std::string_view(answer.body);
    bool whole = true;
    if (answer.drip.count() > 0) {
        for (std::size_t i = 0; i < body.size() && whole; ++i) {
            // A byte that could not be written, or a website that is stopping, ends the drip and
            // counts the body as cut off.
            whole = piece(body.substr(i, 1)) && Pause(answer.drip);
        }
    } else {
        for (std::size_t at = 0; at < body.size() && whole; at += 65536) {
            whole = piece(body.substr(at, 65536));
        }
    }
    if (whole && answer.framing == SiteAnswer::Framing::Chunked) {
        // The closing chunk goes out only after a complete body, so a client can tell a broken
        // answer from a finished one.
        whole = connection.Write("0\r\n\r\n");
    }
    // A body cut off on the way ends in a reset instead of an orderly close.
    finish(!whole);
}

// Gives the first 24 bytes of a PNG, up to its width and height, and fills up with zeros to the
// wanted size. A total below 24 still gives 24 bytes. There is no image data behind it, so it
// serves only readers that stop at the dimensions.
std::string PngOf(std::uint32_t width, std::uint32_t height, std::size_t total) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    // The length is passed because the text begins with zero bytes, at which a plain C string
    // would end.
    png += std::string("\0\0\0\x0D", 4) + "IHDR";
    for (const std::uint32_t side : {width, height}) {
        // Highest byte first, as PNG stores numbers: a width of 300 is 0x12C and becomes 00 00 01
        // 2C.
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<char>((side >> shift) & 0xFF));
        }
    }
    png.resize(std::max<std::size_t>(total, png.size()), '\0');
    return png;
}

}  // namespace qw::test
