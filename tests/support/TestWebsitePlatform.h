#pragma once

#include <cstdint>

#include "support/TestWebsite.h"

// What the test website needs of the platform: TestWebsite_posix.cpp (sockets and OpenSSL) and
// TestWebsite_win.cpp (Winsock; its TLS is the test run's native front, tests/windows/site/tls_front.rb).
namespace qw::test::website {

// Sockets are held as integers; this one stands for none.
constexpr std::intptr_t NoSocket = -1;

// Makes the process ready to serve: broken connections do not end it, and no proxy stands between
// the library and 127.0.0.1.
void PrepareProcess();
// A listening socket on 127.0.0.1 at an ephemeral port (set in `port`), or NoSocket.
std::intptr_t ListenOnLoopback(std::uint16_t& port);
std::intptr_t Accept(std::intptr_t listener);
int Receive(std::intptr_t socket, char* data, int size);
int Send(std::intptr_t socket, const char* data, int size);
void Close(std::intptr_t socket);
void Stop(std::intptr_t socket);
void EndWrites(std::intptr_t socket);
void ReceiveTimeout(std::intptr_t socket, int milliseconds);
void ResetOnClose(std::intptr_t socket);

// The server's TLS for `security` (null for Plain); throws where it cannot be had.
void* ServerTls(TestWebsite::Security security);
void FreeServerTls(void* tls);
// The port the website is reached at, once it listens on `port`: the same, or where the TLS sits in
// front of it.
std::uint16_t PublicPort(void* tls, std::uint16_t port);
// A TLS session over an accepted socket, or null when the handshake failed.
void* AcceptTls(void* tls, std::intptr_t socket);
int ReadTls(void* session, char* data, int size);
int WriteTls(void* session, const char* data, int size);
// Ends and frees the session: closed in order, or dropped for a reset.
void EndTls(void* session, bool reset);
// A connection's thread is done with the website.
void ConnectionThreadEnds();
// Makes `shared` the process's own website.
void Share(TestWebsite& shared);

}  // namespace qw::test::website
