/*
 * Sends one HttpClient request to the test website through a small CONNECT proxy on the loopback
 * interface and checks that the caller sees the website's answer, not the proxy's. The proxy's
 * constructor opens its listener and starts a thread, which reads the CONNECT request, connects to
 * the port named there and then copies bytes both ways until one end stops. The test points
 * https_proxy at the proxy's port before it makes the client. The proxy must outlive the client
 * and the response, because its destructor waits for the thread.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "mods/site/HttpClient.h"
#include "support/ScopedVariable.h"
#include "support/TestWebsite.h"

namespace qw::test {
namespace {

using namespace std::chrono_literals;

// A proxy on 127.0.0.1 that takes one CONNECT, answers it and then passes bytes both ways to the port
// it names on 127.0.0.1.
class TunnelProxy {
public:
    // The port is left at 0, so the system picks a free one, and getsockname reads back which it
    // was. The socket already listens when the thread starts, so a client may connect as soon as
    // Port() can be called, even before the thread reaches accept.
    TunnelProxy() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        // The socket address holds the port in network byte order, while the proxy address in the
        // test needs the plain number.
        port_ = ntohs(address.sin_port);
        worker_ = std::thread([this] { Run(); });
    }
    // If no client ever came, the thread still waits in accept, and shutting the listener down
    // wakes it with an error. The descriptor is closed after the join, so the thread never works
    // with a number that has been closed and given out again.
    ~TunnelProxy() {
        ::shutdown(listener_, SHUT_RDWR);
        worker_.join();
        ::close(listener_);
    }
    // The thread holds a pointer to this object and the object owns the listener, so a copy would
    // close and join what belongs to the first.
    TunnelProxy(const TunnelProxy&) = delete;
    TunnelProxy& operator=(const TunnelProxy&) = delete;

    std::uint16_t Port() const { return port_; }

private:
    void Run() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        std::string request;
        char byte = 0;
        // One byte at a time, so that nothing past the blank line is taken: whatever the client
        // sends next belongs to the tunnel and must stay in the socket for Splice.
        while (request.find("\r\n\r\n") == std::string::npos && ::recv(client, &byte, 1, 0) == 1) {
            request += byte;
        }
        const std::size_t colon = request.find(':');
        const std::size_t space = request.find(' ', colon);
        const int target_port = colon != std::string::npos && request.starts_with("CONNECT ")
                                    ? std::atoi(request.substr(colon + 1, space - colon - 1).c_str())
                                    : 0;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(target_port));
        // Port 0 stands for a request that was no CONNECT or named no port. It gets no answer, as
        // does a port that refuses: the client just sees its connection close.
        if (target_port > 0 &&
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            // This has to go out before any website byte, since the client starts TLS with the
            // website once it has read it.
            const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
            ::send(client, established.data(), established.size(), MSG_NOSIGNAL);
            Splice(client, server);
        }
        ::close(server);
        ::close(client);
    }

    // Copies from whichever end has bytes to the other until one end closes or fails, a send takes
    // less than it was given, or nothing happens for 10 seconds. The caller closes both sockets.
    static void Splice(int one, int other) {
        pollfd ends[2] = {{one, POLLIN, 0}, {other, POLLIN, 0}};
        char buffer[16384];
        while (::poll(ends, 2, 10000) > 0) {
            for (int i = 0; i < 2; ++i) {
                // POLLHUP and POLLERR are reported without being asked for. They lead to recv as
                // well, whose 0 or -1 then ends the loop instead of letting poll return at once
                // again and again.
                if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t count = ::recv(ends[i].fd, buffer, sizeof(buffer), 0);
                if (count <= 0 ||
                    ::send(ends[1 - i].fd, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL) != count) {
                    return;
                }
            }
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread worker_;
};

// Through a proxy the answer to the tunnel request is not the website's answer: its status and body
// are the website's.
TEST(HttpClientProxy, TheWebsitesAnswerComesThroughATunnel) {
    TestWebsite& site = TestWebsite::Shared();
    site.Serve("/through", SiteAnswer::Ok("tunnelled"));
    TunnelProxy proxy;
    ScopedVariable https_proxy("https_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    // A no_proxy list in the surrounding environment that names the website's host would lead the
    // request past the tunnel, so both spellings are overridden.
    ScopedVariable no_proxy("no_proxy", std::nullopt);
    ScopedVariable upper_no_proxy("NO_PROXY", std::nullopt);

    HttpClient client({.timeout = 5000ms, .deadline = 20000ms});
    HttpClient::Response response =
        client.Send({.method = "GET", .url = site.BaseByName() + "/through", .bearer = {}, .json = {}});
    EXPECT_EQ(response.Status(), 200);
    std::string body;
    char buffer[64];
    // A count of 0 is the end of the body and ends the loop.
    while (const std::size_t count = response.Read(buffer, 5000ms)) {
        body.append(buffer, count);
    }
    // The proxy's own answer also has status 200 but no body, so the body is what tells the two
    // answers apart.
    EXPECT_EQ(body, "tunnelled");
}

}  // namespace
}  // namespace qw::test
