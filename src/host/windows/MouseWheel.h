#pragma once

#include <cstdint>
#include <mutex>

namespace qw {

// Wheel turns of the game window, handed out in whole notches of 120; the rest waits for the next
// take. The game window's procedure turns; the script thread takes.
class MouseWheel {
public:
    static constexpr std::int32_t Notch = 120;

    // Adds a wheel delta.
    void Turn(std::int32_t delta);
    // The whole notches turned since the last take (rounded toward zero); the remainder, of the same
    // sign, stays.
    std::int32_t Take();

private:
    std::mutex gate_;
    std::int32_t turned_ = 0;
};

}  // namespace qw
