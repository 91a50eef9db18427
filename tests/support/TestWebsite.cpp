/*
 * Runs a small HTTP/1.1 server inside the test process and sends back the answers a test has
 * registered, deliberate misbehaviour included. One thread accepts connections and hands each to a
 * detached thread, which reads one request, records it, picks an answer, writes it and closes.
 * Test threads and connection threads share the answers, requests, releases and open sockets under
 * gate_, and every wait sleeps on wake_ with its own condition. Destruction sets stopping_, which
 * ends those waits, and returns once no connection thread counts as active.
 */
#include "support/TestWebsite.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "support/TestWebsitePlatform.h"

// The website's HTTP side, the same on every platform; the sockets and TLS are in TestWebsite_posix.cpp
// and TestWebsite_win.cpp.

namespace qw::test {

namespace {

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
            // The reason phrase is for display, so any other status, such as 304, goes out with
            // this placeholder.
            return "Status";
    }
}

// Changes ASCII letters alone, whatever the locale, so header names can be looked up in one
// spelling.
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
    std::intptr_t socket;
    void* tls = nullptr;

    int Read(char* data, int size) {
        return tls != nullptr ? website::ReadTls(tls, data, size) : website::Receive(socket, data, size);
    }

    bool Write(std::string_view bytes) {
        while (!bytes.empty()) {
            // Sizes go to the socket layer as int, so one call is offered at most 1048576 bytes;
            // the loop also carries on after a partial send.
            const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
            const int sent = tls != nullptr ? website::WriteTls(tls, bytes.data(), size)
                                            : website::Send(socket, bytes.data(), size);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
};

TestWebsite::TestWebsite(Security security) : security_(security) {
    website::PrepareProcess();
    tls_ = website::ServerTls(security);
    listener_ = website::ListenOnLoopback(port_);
    // The destructor does not run when a constructor throws, so each failure path frees by hand
    // what was made before it.
    if (listener_ == website::NoSocket) {
        website::FreeServerTls(tls_);
        throw std::runtime_error("the test website could not listen on 127.0.0.1");
    }
    try {
        port_ = website::PublicPort(tls_, port_);
    } catch (...) {
        website::Close(listener_);
        website::FreeServerTls(tls_);
        throw;
    }
    // Started last: the thread uses listener_ and tls_ at once, and a throw with the thread
    // already running would destroy a joinable std::thread and end the process.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestWebsite::~TestWebsite() {
    {
        // Open sockets are stopped under gate_, the lock a connection thread holds while it erases
        // and closes its own, so no handle in open_ is already closed here.
        std::lock_guard lock(gate_);
        stopping_ = true;
        for (const std::intptr_t open : open_) {
            website::Stop(open);
        }
    }
    wake_.notify_all();
    website::Stop(listener_);
    website::Close(listener_);
    acceptor_.join();
    std::unique_lock lock(gate_);
    // Connection threads are detached and use this object, so its members and tls_ must outlast
    // the last of them.
    wake_.wait(lock, [this] { return active_ == 0; });
    lock.unlock();
    website::FreeServerTls(tls_);
}

TestWebsite& TestWebsite::Shared() {
    // The object is created once and deliberately not deleted here; the static is just a reference
    // to it.
    static TestWebsite& shared = *[] {
        auto* website = new TestWebsite(Security::Trusted);
        website::Share(*website);
        return website;
    }();
    return shared;
}

std::string TestWebsite::Base() const {
    return std::string(security_ == Security::Plain ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port_);
}

std::string TestWebsite::BaseByName() const {
    return std::string(security_ == Security::Plain ? "http" : "https") +
           "://localhost:" + std::to_string(port_);
}

void TestWebsite::Serve(const std::string& target, SiteAnswer answer) {
    std::lock_guard lock(gate_);
    answers_[target] = std::move(answer);
}

void TestWebsite::Release(const std::string& hold) {
    {
        std::lock_guard lock(gate_);
        released_.insert(hold);
    }
    wake_.notify_all();
}

// Connections() keeps its count, and a connection that has already copied its answer still sends
// that one.
void TestWebsite::Clear() {
    std::lock_guard lock(gate_);
    answers_.clear();
    requests_.clear();
    released_.clear();
}

bool TestWebsite::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(gate_);
    return wake_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

std::vector<SiteRequest> TestWebsite::Requests() const {
    std::lock_guard lock(gate_);
    return requests_;
}

bool TestWebsite::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(gate_);
    // Other events notify wake_ too; the condition keeps them from cutting the pause short.
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void TestWebsite::AcceptLoop() {
    for (;;) {
        const std::intptr_t accepted = website::Accept(listener_);
        if (accepted == website::NoSocket) {
            return;
        }
        std::lock_guard lock(gate_);
        // A connection accepted while the website stops is not in open_, so the destructor cannot
        // stop it and it is closed here.
        if (stopping_) {
            website::Close(accepted);
            return;
        }
        ++connections_;
        open_.insert(accepted);
        // Counted before the thread exists, so the destructor cannot see zero while a thread is
        // about to start.
        ++active_;
        std::thread([this, accepted] {
            Answer(accepted);
            // Once the connection counts as done, the website may stop and the process end.
            website::ConnectionThreadEnds();
            // Notifying with gate_ held keeps the destructor from seeing zero and destroying wake_
            // before this call is through.
            std::lock_guard done(gate_);
            --active_;
            wake_.notify_all();
        }).detach();
    }
}

void TestWebsite::Answer(std::intptr_t handle) {
    Connection connection{handle};
    website::ReceiveTimeout(connection.socket, 10000);
    // Every way out of this method calls this once. With reset it ends the connection abruptly,
    // otherwise in an orderly way.
    auto finish = [&](bool reset) {
        if (connection.tls != nullptr) {
            website::EndTls(connection.tls, reset);
        }
        if (reset) {
            website::ResetOnClose(connection.socket);
        } else {
            website::EndWrites(connection.socket);
        }
        std::lock_guard lock(gate_);
        open_.erase(handle);
        website::Close(connection.socket);
    };
    if (tls_ != nullptr) {
        connection.tls = website::AcceptTls(tls_, connection.socket);
        if (connection.tls == nullptr) {
            finish(true);
            return;
        }
    }

    // The request: its head, then as many body bytes as it declares.
    std::string received;
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    // The search runs before the size check, so a head completed by the read that passes 65536
    // bytes is still accepted; received can reach 65535 + 16384 = 81919 bytes.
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
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the method is the first 3 characters
    // and the target the 4 from index 4.
    const std::size_t first = request_line.find(' ');
    const std::size_t second = request_line.find(' ', first + 1);
    request.method = request_line.substr(0, first);
    request.target = request_line.substr(first + 1, second - first - 1);
    // line_end stands on the line break before the next header, hence the + 2. A repeated header
    // keeps its last value, and a line without a colon is skipped.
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
    // The reads above may have taken in part of the body or all of it; the loop below fetches just
    // the rest.
    request.body = received.substr(head_end + 4);
    if (auto length = request.headers.find("content-length"); length != request.headers.end()) {
        const std::size_t wanted = std::stoul(length->second);
        while (request.body.size() < wanted) {
            const int count = connection.Read(buffer, sizeof(buffer));
            if (count <= 0) {
                // A body cut short is still recorded, with the bytes that came.
                break;
            }
            request.body.append(buffer, static_cast<std::size_t>(count));
        }
    }

    SiteAnswer answer;
    {
        // The request is recorded before any hold, reset or silence, so a test can wait for it and
        // then act. The answer is copied, so a later Serve or Clear does not change it.
        std::lock_guard lock(gate_);
        requests_.push_back(request);
        auto found = answers_.find(request.method + " " + request.target);
        if (found == answers_.end()) {
            found = answers_.find(request.target);
        }
        if (found != answers_.end()) {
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
        // Stopping the website ends this pause early, so the hour does not delay the destructor.
        Pause(std::chrono::hours(1));
        finish(true);
        return;
    }

    std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonOf(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        reply += name + ": " + value + "\r\n";
    }
    const bool bodiless = answer.status == 204 || answer.status == 304;
    if (answer.framing == SiteAnswer::Framing::Chunked) {
        reply += "Transfer-Encoding: chunked\r\n";
    } else if (answer.framing == SiteAnswer::Framing::Sized && !bodiless) {
        // With a declared length of 5000 and an empty body, the client is promised 5000 bytes and
        // gets none.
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
    // Sends bytes as they are, or as one chunk with its size in hex: 65536 bytes start with
    // "10000". An empty piece would read as the final chunk, and neither loop below passes one.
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
            // The pause follows the last byte too: 3 bytes at 100 ms take about 300 ms. A stopping
            // website makes whole false, and the connection is reset.
            whole = piece(body.substr(i, 1)) && Pause(answer.drip);
        }
    } else {
        for (std::size_t at = 0; at < body.size() && whole; at += 65536) {
            whole = piece(body.substr(at, 65536));
        }
    }
    // The closing chunk follows a complete body alone, so the client can tell a cut one.
    if (whole && answer.framing == SiteAnswer::Framing::Chunked) {
        whole = connection.Write("0\r\n\r\n");
    }
    finish(!whole);
}

// Signature, chunk length, "IHDR" and two big-endian sides make 8 + 4 + 4 + 8 = 24 bytes; a width
// of 300 becomes 00 00 01 2C. A smaller total still gives 24. There is no image data, so this
// suits code that reads just the dimensions.
std::string PngOf(std::uint32_t width, std::uint32_t height, std::size_t total) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    png += std::string("\0\0\0\x0D", 4) + "IHDR";
    for (const std::uint32_t side : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<char>((side >> shift) & 0xFF));
        }
    }
    png.resize(std::max<std::size_t>(total, png.size()), '\0');
    return png;
}

}  // namespace qw::test
