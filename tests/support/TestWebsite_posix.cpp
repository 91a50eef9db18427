/*
 * Gives the test website its loopback sockets and OpenSSL server sessions, and makes the
 * certificates those sessions present. ServerTls loads one of two certificate pairs, made once per
 * process, into a context; AcceptTls turns an accepted socket into a session on that context, and
 * ReadTls, WriteTls and EndTls work on the session. A session never owns its socket, so the socket
 * has to be closed separately.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "support/TestWebsite.h"
#include "support/TestWebsitePlatform.h"

namespace qw::test {

// The first call runs the openssl tool and points SSL_CERT_FILE at the new CA, so it has to come
// before a client in this process loads OpenSSL's default trust. If making them throws, the static
// stays unset and the next call starts again in another folder.
const SiteCertificates& SiteCertificates::Made() {
    // The object is never deleted, so the exit handler below can still read its folder, whatever
    // order statics are destroyed in.
    static const SiteCertificates& made = *[] {
        namespace fs = std::filesystem;
        auto* c = new SiteCertificates;
        // The process id and a random number keep test runs going on at the same time out of each
        // other's folder.
        const fs::path folder = fs::temp_directory_path() / ("qw-site-ca-" + std::to_string(::getpid()) +
                                                             "-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        c->folder = folder.string();
        c->ca = (folder / "ca.pem").string();
        c->site = (folder / "site.pem").string();
        c->site_key = (folder / "site.key").string();
        c->other = (folder / "other.pem").string();
        c->other_key = (folder / "other.key").string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // openssl reads it through -extfile.
        std::ofstream(folder / "names.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        const std::string in = "cd '" + c->folder + "' && ";
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string commands =
            in + "openssl req -x509" + key +
            " -keyout ca.key -out ca.pem -days 3 -subj '/CN=Quillwork Test CA'" + " && openssl req" + key +
            " -keyout site.key -out site.csr -subj '/CN=127.0.0.1'" +
            " && openssl x509 -req -in site.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out site.pem" +
            " -days 2 -extfile names.cnf" + " && openssl req -x509" + key +
            " -keyout other.key -out other.pem -days 2 -subj '/CN=127.0.0.1'" +
            " -addext 'subjectAltName=IP:127.0.0.1,DNS:localhost'";
        // The parentheses send the output of the whole chain to /dev/null; without them only the
        // last command would be silenced.
        if (std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) != 0) {
            throw std::runtime_error("the openssl tool could not make the test certificates");
        }
        ::setenv("SSL_CERT_FILE", c->ca.c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        // The servers hold their certificates in memory once made; the folder goes with the process.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(SiteCertificates::Made().folder, ignored);
        });
        return c;
    }();
    return made;
}

bool TestWebsite::HasTls() {
    return true;
}

namespace website {

namespace {

// ListenOnLoopback and Accept widen int descriptors, so casting them back loses nothing.
int Fd(std::intptr_t socket) {
    return static_cast<int>(socket);
}

}  // namespace

void PrepareProcess() {
    ::signal(SIGPIPE, SIG_IGN);
    // The website is always asked directly, whatever proxy the machine names.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

std::intptr_t ListenOnLoopback(std::uint16_t& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) {
        return NoSocket;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port, which getsockname reads back once the socket is
    // bound.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener);
        return NoSocket;
    }
    // The port arrives in network order: 8080 (0x1F90) would read as 36895 (0x901F) on a
    // little-endian machine without the swap.
    port = ntohs(address.sin_port);
    return listener;
}

std::intptr_t Accept(std::intptr_t listener) {
    const int accepted = ::accept(Fd(listener), nullptr, nullptr);
    return accepted < 0 ? NoSocket : accepted;
}

// Gives recv's own result: the bytes read, 0 once the peer has ended its writes, or -1 on an
// error, which includes a ReceiveTimeout running out.
int Receive(std::intptr_t socket, char* data, int size) {
    return static_cast<int>(::recv(Fd(socket), data, static_cast<std::size_t>(size), 0));
}

// May take fewer than `size` bytes, so the caller has to look at the count.
int Send(std::intptr_t socket, const char* data, int size) {
    return static_cast<int>(::send(Fd(socket), data, static_cast<std::size_t>(size), MSG_NOSIGNAL));
}

void Close(std::intptr_t socket) {
    ::close(Fd(socket));
}

// Wakes a thread blocked in recv on this socket but keeps the descriptor, so its number cannot be
// reused under that thread before Close.
void Stop(std::intptr_t socket) {
    ::shutdown(Fd(socket), SHUT_RDWR);
}

// The peer reads the end of the stream but can still send, and Receive still gets what it sends.
void EndWrites(std::intptr_t socket) {
    ::shutdown(Fd(socket), SHUT_WR);
}

void ReceiveTimeout(std::intptr_t socket, int milliseconds) {
    // 1500 ms becomes 1 s and 500000 microseconds; 0 means no timeout.
    timeval value{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value));
}

void ResetOnClose(std::intptr_t socket) {
    // Lingering for zero seconds makes the later close drop unsent data and send a reset instead
    // of an orderly end, so this has to come before Close.
    linger value{1, 0};
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &value, sizeof(value));
}

void* ServerTls(TestWebsite::Security security) {
    if (security == TestWebsite::Security::Plain) {
        return nullptr;
    }
    const SiteCertificates& certificates = SiteCertificates::Made();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // Whatever is neither Plain nor Trusted gets the self-signed pair.
    const bool trusted = security == TestWebsite::Security::Trusted;
    const std::string& chain = trusted ? certificates.site : certificates.other;
    const std::string& key = trusted ? certificates.site_key : certificates.other_key;
    // The key is loaded after the certificate, so OpenSSL also refuses a key that does not match
    // it.
    if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, chain.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("the test website's TLS could not be set up");
    }
    return context;
}

void FreeServerTls(void* tls) {
    SSL_CTX_free(static_cast<SSL_CTX*>(tls));
}

std::uint16_t PublicPort(void*, std::uint16_t port) {
    return port;
}

// Blocks until the handshake is over. On null the socket is still open and the caller's to close.
void* AcceptTls(void* tls, std::intptr_t socket) {
    SSL* session = SSL_new(static_cast<SSL_CTX*>(tls));
    SSL_set_fd(session, Fd(socket));
    if (SSL_accept(session) != 1) {
        // The error queue belongs to the thread; an entry left here could be taken for the failure
        // of a later OpenSSL call.
        ERR_clear_error();
        SSL_free(session);
        return nullptr;
    }
    return session;
}

int ReadTls(void* session, char* data, int size) {
    return SSL_read(static_cast<SSL*>(session), data, size);
}

int WriteTls(void* session, const char* data, int size) {
    return SSL_write(static_cast<SSL*>(session), data, size);
}

void EndTls(void* session, bool reset) {
    // One call sends the closing alert without waiting for the peer's. A reset skips it, so the
    // client sees the connection break off.
    if (!reset) {
        SSL_shutdown(static_cast<SSL*>(session));
    }
    SSL_free(static_cast<SSL*>(session));
}

void ConnectionThreadEnds() {
    // The thread's OpenSSL state (its random generators, its error queue) goes now rather than as the
    // thread ends, and OpenSSL's clean-up at exit frees no other thread's state.
    OPENSSL_thread_stop();
}

// `shared` has to be the object TestWebsite::Shared() gives, made with new, and this may run only
// once, as each call registers another delete.
void Share(TestWebsite& shared) {
    ::setenv("HRG_MODS_SITE", shared.BaseByName().c_str(), 1);
    // Stopped as the process ends, before OpenSSL cleans up after itself (its handler was registered at
    // the latest when the website's TLS was set up, so it runs after this one): no connection thread is
    // then still inside OpenSSL, or still holding state OpenSSL no longer frees.
    std::atexit([] { delete &TestWebsite::Shared(); });
}

}  // namespace website

}  // namespace qw::test
