// Winsock before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <type_traits>

#include "support/TestWebsite.h"
#include "support/TestWebsitePlatform.h"

// The Windows build has no TLS server: its website serves plain HTTP only.

namespace qw::test {

const SiteCertificates& SiteCertificates::Made() {
    throw std::runtime_error("the Windows build has no TLS server");
}

bool TestWebsite::HasTls() {
    return false;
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

void* ServerTls(TestWebsite::Security security) {
    if (security != TestWebsite::Security::Plain) {
        throw std::runtime_error("the Windows build has no TLS server");
    }
    return nullptr;
}

void FreeServerTls(void*) {}

void* AcceptTls(void*, std::intptr_t) {
    return nullptr;
}

int ReadTls(void*, char*, int) {
    return -1;
}

int WriteTls(void*, const char*, int) {
    return -1;
}

void EndTls(void*, bool) {}

void ConnectionThreadEnds() {}

void Share(TestWebsite&) {}

}  // namespace website

}  // namespace qw::test
