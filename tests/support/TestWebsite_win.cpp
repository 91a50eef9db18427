// Winsock before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "support/TestWebsite.h"
#include "support/TestWebsitePlatform.h"

// Wine has no TLS server, so the website serves plain HTTP itself and its HTTPS comes from the Wine
// test run's native TLS front (tests/windows/site/tls_front.rb), whose control port QW_TLS_FRONT names:
// the website tells the front its plain port and its security, and the front listens for TLS on another
// port, passing each connection on to the website.

namespace qw::test {

namespace {

// The front's control port, or 0 when the run has no front.
std::uint16_t FrontPort() {
    const char* value = std::getenv("QW_TLS_FRONT");
    if (value == nullptr) {
        return 0;
    }
    const int port = std::atoi(value);
    return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
}

}  // namespace

const SiteCertificates& SiteCertificates::Made() {
    throw std::runtime_error("under Wine the test certificates are the TLS front's");
}

bool TestWebsite::HasTls() {
    return FrontPort() != 0;
}

namespace website {

namespace {

// The test program links no socket library, so Winsock is taken from ws2_32.dll at run time.
struct Winsock {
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
    decltype(&::connect) connect;

    static const Winsock& Get() {
        static const Winsock& winsock = *[] {
            HMODULE module = LoadLibraryW(L"ws2_32.dll");
            if (module == nullptr) {
                throw std::runtime_error("ws2_32.dll could not be loaded");
            }
            auto* w = new Winsock;
            auto take = [module](auto& pointer, const char* name) {
                pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
                    reinterpret_cast<void*>(GetProcAddress(module, name)));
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
            take(w->connect, "connect");
            WSADATA data;
            w->startup(MAKEWORD(2, 2), &data);
            return w;
        }();
        return winsock;
    }
};

SOCKET Of(std::intptr_t socket) {
    return static_cast<SOCKET>(socket);
}

std::intptr_t Held(SOCKET socket) {
    return socket == INVALID_SOCKET ? NoSocket : static_cast<std::intptr_t>(socket);
}

}  // namespace

void PrepareProcess() {}

std::intptr_t ListenOnLoopback(std::uint16_t& port) {
    const Winsock& w = Winsock::Get();
    const SOCKET listener = w.open(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        return NoSocket;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = 0x0100007F;  // 127.0.0.1 in network order on a little-endian machine
    int size = sizeof(address);
    if (w.bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        w.listen(listener, 64) != 0 || w.name(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        w.close(listener);
        return NoSocket;
    }
    // Network order, swapped by hand: ntohs lives in ws2_32 too.
    port = static_cast<std::uint16_t>((address.sin_port >> 8) | (address.sin_port << 8));
    return Held(listener);
}

std::intptr_t Accept(std::intptr_t listener) {
    return Held(Winsock::Get().accept(Of(listener), nullptr, nullptr));
}

int Receive(std::intptr_t socket, char* data, int size) {
    return Winsock::Get().recv(Of(socket), data, size, 0);
}

int Send(std::intptr_t socket, const char* data, int size) {
    return Winsock::Get().send(Of(socket), data, size, 0);
}

void Close(std::intptr_t socket) {
    Winsock::Get().close(Of(socket));
}

void Stop(std::intptr_t socket) {
    Winsock::Get().shutdown(Of(socket), SD_BOTH);
}

void EndWrites(std::intptr_t socket) {
    Winsock::Get().shutdown(Of(socket), SD_SEND);
}

void ReceiveTimeout(std::intptr_t socket, int milliseconds) {
    DWORD value = static_cast<DWORD>(milliseconds);
    Winsock::Get().option(Of(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                          sizeof(value));
}

void ResetOnClose(std::intptr_t socket) {
    linger value{1, 0};
    Winsock::Get().option(Of(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value),
                          sizeof(value));
}

namespace {

// A website behind the front: its security, and its control connection once it is published.
struct Front {
    TestWebsite::Security security;
    SOCKET control = INVALID_SOCKET;
};

// A connection the front passed on: plain bytes on the accepted socket.
struct Passed {
    SOCKET socket;
};

}  // namespace

void* ServerTls(TestWebsite::Security security) {
    if (security == TestWebsite::Security::Plain) {
        return nullptr;
    }
    if (FrontPort() == 0) {
        throw std::runtime_error(
            "the Windows test website serves HTTPS only through the TLS front of scripts/run-wine-tests "
            "(QW_TLS_FRONT is not set)");
    }
    return new Front{security};
}

void FreeServerTls(void* tls) {
    auto* front = static_cast<Front*>(tls);
    if (front == nullptr) {
        return;
    }
    if (front->control != INVALID_SOCKET) {
        // The front closes the TLS listener, then the control connection: once that has happened, the
        // website's address refuses connections.
        const Winsock& w = Winsock::Get();
        w.shutdown(front->control, SD_SEND);
        char rest[64];
        while (w.recv(front->control, rest, sizeof(rest), 0) > 0) {
        }
        w.close(front->control);
    }
    delete front;
}

std::uint16_t PublicPort(void* tls, std::uint16_t port) {
    auto* front = static_cast<Front*>(tls);
    if (front == nullptr) {
        return port;
    }
    const Winsock& w = Winsock::Get();
    front->control = w.open(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const std::uint16_t control = FrontPort();
    address.sin_port = static_cast<std::uint16_t>((control >> 8) | (control << 8));
    address.sin_addr.s_addr = 0x0100007F;
    const std::string ask =
        std::string(front->security == TestWebsite::Security::Trusted ? "trusted " : "untrusted ") +
        std::to_string(port) + "\n";
    std::string answer;
    if (front->control != INVALID_SOCKET &&
        w.connect(front->control, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        w.send(front->control, ask.data(), static_cast<int>(ask.size()), 0) == static_cast<int>(ask.size())) {
        char c = 0;
        while (answer.size() < 8 && w.recv(front->control, &c, 1, 0) == 1 && c != '\n') {
            answer.push_back(c);
        }
    }
    const int published = std::atoi(answer.c_str());
    if (published <= 0 || published >= 65536) {
        throw std::runtime_error("the TLS front on port " + std::to_string(control) + " gave no port");
    }
    return static_cast<std::uint16_t>(published);
}

void* AcceptTls(void*, std::intptr_t socket) {
    return new Passed{Of(socket)};
}

int ReadTls(void* session, char* data, int size) {
    return Winsock::Get().recv(static_cast<Passed*>(session)->socket, data, size, 0);
}

int WriteTls(void* session, const char* data, int size) {
    return Winsock::Get().send(static_cast<Passed*>(session)->socket, data, size, 0);
}

void EndTls(void* session, bool) {
    delete static_cast<Passed*>(session);
}

void ConnectionThreadEnds() {}

void Share(TestWebsite& shared) {
    // The C runtime's copy of the environment, which the library reads.
    ::_putenv_s("HRG_MODS_SITE", shared.BaseByName().c_str());
}

}  // namespace website

}  // namespace qw::test
