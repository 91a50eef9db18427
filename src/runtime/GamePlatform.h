#pragma once

namespace qw {

// The platform the library runs on.
enum class GamePlatform { Windows = 0, Wine = 1, JoiPlay = 2 };

}  // namespace qw
