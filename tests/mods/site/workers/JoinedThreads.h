#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qw::test {

// A worker's start routine whose threads the test joins, so no work outlives the test's worker.
class JoinedThreads {
public:
    ~JoinedThreads() { JoinAll(); }

    std::function<bool(std::function<void()>)> Start() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(gate_);
            threads_.emplace_back(std::move(work));
            return true;
        };
    }

    // Joins every thread started so far, and those they start meanwhile.
    void JoinAll() {
        for (;;) {
            std::vector<std::thread> running;
            {
                std::lock_guard lock(gate_);
                running.swap(threads_);
            }
            if (running.empty()) {
                return;
            }
            for (std::thread& thread : running) {
                thread.join();
            }
        }
    }

private:
    std::mutex gate_;
    std::vector<std::thread> threads_;
};

}  // namespace qw::test
