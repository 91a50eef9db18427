// The mod website of the end-to-end tests: the local HTTPS test website in a program of its own, which
// a Ruby test starts with a folder. It prints its address (by the name "localhost") and the path of the
// CA certificate that trusts it, one a line, then serves what the test writes into
// "<folder>/answers.json" ({target => {"status", "body" or "body_file", "location"}}, read again
// whenever it changes) and appends every request it receives to "<folder>/requests.jsonl" as
// {"method", "target", "authorization"}. It stops when its standard input ends.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/TestWebsite.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Serve(qw::test::TestWebsite& site, const std::string& text) {
    const nlohmann::json answers = nlohmann::json::parse(text, nullptr, false);
    if (!answers.is_object()) {
        return;
    }
    for (const auto& [target, told] : answers.items()) {
        qw::test::SiteAnswer answer;
        answer.status = told.value("status", 200);
        if (told.contains("body_file")) {
            answer.body = ReadAll(told["body_file"].get<std::string>());
        } else {
            answer.body = told.value("body", std::string());
        }
        if (told.contains("location")) {
            answer.headers.emplace_back("Location", told["location"].get<std::string>());
        }
        site.Serve(target, answer);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qw_e2e_site <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    qw::test::TestWebsite site(qw::test::TestWebsite::Security::Trusted);
    std::cout << site.BaseByName() << "\n" << qw::test::SiteCertificates::Made().ca << std::endl;

    std::atomic<bool> ended{false};
    std::thread input([&ended] {
        char c;
        while (std::cin.get(c)) {
        }
        ended = true;
    });
    std::string answers;
    std::size_t logged = 0;
    std::ofstream requests(folder + "/requests.jsonl", std::ios::app);
    while (!ended) {
        const std::string now = ReadAll(folder + "/answers.json");
        if (now != answers) {
            answers = now;
            Serve(site, answers);
        }
        const auto received = site.Requests();
        for (; logged < received.size(); ++logged) {
            const auto& request = received[logged];
            const auto key = request.headers.find("authorization");
            nlohmann::json line = {{"method", request.method},
                                   {"target", request.target},
                                   {"authorization", key == request.headers.end() ? nullptr : nlohmann::json(key->second)}};
            requests << line.dump() << std::endl;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    input.join();
    return 0;
}
