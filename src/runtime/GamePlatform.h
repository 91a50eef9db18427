#pragma once

namespace qw {

// The platform the library runs on.
// A value: made on one thread, only read once another thread can see it.
enum class GamePlatform { Windows = 0, Wine = 1, JoiPlay = 2 };

}  // namespace qw
