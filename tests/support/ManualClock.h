#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qw::test {

// A monotonic clock the test moves by hand.
class ManualClock {
public:
    std::chrono::nanoseconds Now() const { return *now_; }
    void Advance(std::chrono::nanoseconds by) const { *now_ += by; }
    // The clock as the bridge takes it; it stays tied to this one.
    std::function<std::chrono::nanoseconds()> Source() const {
        return [now = now_] { return *now; };
    }

private:
    std::shared_ptr<std::chrono::nanoseconds> now_ = std::make_shared<std::chrono::nanoseconds>(1000000);
};

}  // namespace qw::test
